#!/usr/bin/env python3
"""kvnx-report over 1,000 generated programs in one directory, against cat
reading all of them, in the same run on the same files (the page cache warm
for both). Prints the best of five wall-clock times of each, their ratio,
and the peak memory: the largest resident set of any one process of the
report (the parent or a worker) and of the report with one worker.

Usage: bench/report_bench.py BUILD_DIR [COUNT]
(BUILD_DIR holds kvnx-report and kvnx_report_bench_programs.)
"""
import glob
import os
import resource
import subprocess
import sys
import tempfile
import time


def best_time(command, runs=5):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=False)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def peak_kib(command):
    """The largest resident set of the command or any process it waited for."""
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.execv(command[0], command)
    _, _, usage = os.wait4(pid, 0)
    return usage.ru_maxrss


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    count = sys.argv[2] if len(sys.argv) > 2 else "1000"
    report = os.path.join(build, "kvnx-report")
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([os.path.join(build, "kvnx_report_bench_programs"), tmp,
                        count], check=True)
        files = sorted(glob.glob(os.path.join(tmp, "*.EXE")))
        total = sum(os.path.getsize(f) for f in files)
        cat = ["cat"] + files
        best_time(cat, 1)  # the files into the page cache
        cat_s = best_time(cat)
        rows = [("kvnx-report DIR", [report, tmp]),
                ("kvnx-report --json --symbols DIR",
                 [report, "--json", "--symbols", tmp]),
                ("kvnx-report -j 1 DIR", [report, "-j", "1", tmp])]
        print(f"{len(files)} programs, {total:,} bytes; cores: "
              f"{len(os.sched_getaffinity(0))}")
        print(f"| Run | Best of 5 | Against cat | Peak memory of one process |")
        print(f"|---|---|---|---|")
        print(f"| cat of all the files | {cat_s * 1000:.1f} ms | 1.00 | |")
        for name, command in rows:
            seconds = best_time(command)
            print(f"| {name} | {seconds * 1000:.1f} ms | "
                  f"{seconds / cat_s:.2f} | {peak_kib(command):,} KiB |")


if __name__ == "__main__":
    main()
