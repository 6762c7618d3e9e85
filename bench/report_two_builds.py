#!/usr/bin/env python3
"""kvnx-report of two builds against each other and against
`find DIR -iname '*.EXE' -print0 | xargs -0 cat`, on the report
benchmark's generated programs (or copies of the shared programs), with
`-j 1` and with every core: ROUNDS rounds in which the cat, the old build
and the new build take turns, one run each, so that a busy machine weighs
on all three alike. Prints the least CPU time (user and system, of every
process of the run) and wall-clock time of each, a program's share of the
CPU, and the ratios to cat's.

Usage: bench/report_two_builds.py OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS [COUNT]]
       bench/report_two_builds.py OLD NEW ROUNDS --shared SHARED_DIR [COPIES]
(ROUNDS 15 by default; COUNT programs, 1,000 by default, made by the new
build's kvnx_report_bench_programs.)
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report_bench import best_times, make_programs  # noqa: E402


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    old, new = (os.path.join(b, "kvnx-report") for b in sys.argv[1:3])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    with tempfile.TemporaryDirectory() as tmp:
        make_programs(sys.argv[2], sys.argv[4:], tmp)
        programs = sum(1 for _, _, names in os.walk(tmp) for n in names
                       if n.upper().endswith(".EXE"))
        cat = ["sh", "-c",
               f"find '{tmp}' -iname '*.EXE' -print0 | xargs -0 cat"]
        best_times(cat, 1)  # the files into the page cache
        runs = {"cat": cat}
        for jobs, flag in (("-j 1", ["-j", "1"]), ("all cores", [])):
            runs[f"old {jobs}"] = [old] + flag + [tmp]
            runs[f"new {jobs}"] = [new] + flag + [tmp]
        best = {name: (None, None) for name in runs}
        for _ in range(rounds):
            for name, command in runs.items():
                wall, cpu = best_times(command, 1)
                was_wall, was_cpu = best[name]
                best[name] = (wall if was_wall is None else min(wall, was_wall),
                              cpu if was_cpu is None else min(cpu, was_cpu))
        cat_wall, cat_cpu = best["cat"]
        print(f"{programs:,} programs, best of {rounds} rounds")
        print("| Run | CPU | per program | against cat | Wall | against cat |")
        print("|---|---|---|---|---|---|")
        for name, (wall, cpu) in best.items():
            print(f"| {name} | {cpu * 1000:.1f} ms | "
                  f"{cpu * 1e6 / programs:.1f} µs | {cpu / cat_cpu:.2f} | "
                  f"{wall * 1000:.1f} ms | {wall / cat_wall:.2f} |")


if __name__ == "__main__":
    main()
