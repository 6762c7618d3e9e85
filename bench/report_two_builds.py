#!/usr/bin/env python3
"""kvnx-report of two builds against each other and against
`find DIR -iname '*.EXE' -print0 | xargs -0 cat`, on the report benchmark's
generated programs: the two reports (-j 1, then with all cores) and cat take
turns, RUNS rounds, and the least CPU time (user and system, of every
process of the run) and wall-clock time of each is kept, so that a busy
machine weighs on all of them alike.

Usage: bench/report_two_builds.py OLD_BUILD_DIR NEW_BUILD_DIR [RUNS [COUNT]]
(RUNS: 9 by default; COUNT programs, 1,000 by default, of tables of 400 to
4,000 entries, made by NEW_BUILD_DIR's kvnx_report_bench_programs.)
"""
import os
import resource
import subprocess
import sys
import tempfile
import time


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command):
    """The CPU time and the wall-clock time of one run."""
    cpu = children_cpu()
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return children_cpu() - cpu, time.perf_counter() - start


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    old, new = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    count = sys.argv[4] if len(sys.argv) > 4 else "1000"
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([os.path.join(new, "kvnx_report_bench_programs"), tmp,
                        count], check=True, stdout=subprocess.DEVNULL)
        cat = ["sh", "-c",
               f"find '{tmp}' -iname '*.EXE' -print0 | xargs -0 cat"]
        timed(cat)  # the files into the page cache
        commands = {"find | xargs cat": cat}
        for name, build in (("old", old), ("new", new)):
            report = os.path.join(build, "kvnx-report")
            commands[f"{name} kvnx-report -j 1"] = [report, "-j", "1", tmp]
            commands[f"{name} kvnx-report"] = [report, tmp]
        best = {}
        for _ in range(runs):
            for name, command in commands.items():
                cpu, wall = timed(command)
                was = best.get(name, (cpu, wall))
                best[name] = (min(was[0], cpu), min(was[1], wall))
        cat_cpu, cat_wall = best["find | xargs cat"]
        print(f"{count} programs, best of {runs}; cores: "
              f"{len(os.sched_getaffinity(0))}")
        print(f"{'run':28} {'CPU':>9} {'x cat':>6} {'wall':>9} {'x cat':>6}")
        for name, (cpu, wall) in best.items():
            print(f"{name:28} {cpu * 1000:6.1f} ms {cpu / cat_cpu:6.2f} "
                  f"{wall * 1000:6.1f} ms {wall / cat_wall:6.2f}")


if __name__ == "__main__":
    main()
