#!/usr/bin/env python3
"""kvnx-report over generated programs in one directory, against
`find DIR -name '*.EXE' -print0 | xargs -0 cat` reading all of them, in the
same run on the same files (the page cache warm for both). Prints, best of
five, the wall-clock time and the CPU time (user and system, of every
process of the run) of each, their ratios to cat's, and the peak memory:
the largest resident set of any one process of the report (the parent or a
worker).

Usage: bench/report_bench.py BUILD_DIR [COUNT [ENTRIES]]
       bench/report_bench.py BUILD_DIR --shared SHARED_DIR [COPIES]
(BUILD_DIR holds kvnx-report and kvnx_report_bench_programs; COUNT
programs, 1,000 by default, of tables of 400 to 4,000 entries, or all of
ENTRIES entries. With --shared: COPIES copies, 200 by default, of every
program of SHARED_DIR's corpus and near-misses, each folder with the files
beside its program, copied rather than linked, since the report takes a
file it has met once only once.)
"""
import glob
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def best_times(command, runs=5):
    """The least wall-clock time and the least CPU time of `runs` runs."""
    best_wall = best_cpu = None
    for _ in range(runs):
        cpu = children_cpu()
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        wall = time.perf_counter() - start
        cpu = children_cpu() - cpu
        best_wall = wall if best_wall is None else min(best_wall, wall)
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
    return best_wall, best_cpu


def peak_kib(command):
    """The largest resident set of the command or any process it waited for."""
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        os.execv(command[0], command)
    _, _, usage = os.wait4(pid, 0)
    return usage.ru_maxrss


def copy_shared(shared, copies, tmp):
    """COPIES copies of each folder of the shared programs."""
    folders = []
    for top in ("corpus", "near-misses"):
        for dirpath, _, names in os.walk(os.path.join(shared, top)):
            if any(n.upper().endswith(".EXE") for n in names):
                folders.append((dirpath, names))
    for i in range(copies):
        for n, (dirpath, names) in enumerate(folders):
            dest = os.path.join(tmp, f"{i:04d}", str(n))
            os.makedirs(dest)
            for name in names:
                shutil.copyfile(os.path.join(dirpath, name),
                                os.path.join(dest, name))


def make_programs(build, words, tmp):
    """The programs that `words` ask for, in `tmp`: [COUNT [ENTRIES]],
    made by BUILD's kvnx_report_bench_programs, or --shared SHARED_DIR
    [COPIES]."""
    if words[:1] == ["--shared"]:
        copies = int(words[2]) if len(words) > 2 else 200
        copy_shared(words[1], copies, tmp)
    else:
        count = words[0] if words else "1000"
        subprocess.run([os.path.join(build, "kvnx_report_bench_programs"),
                        tmp, count] + words[1:2], check=True,
                       stdout=subprocess.DEVNULL)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    report = os.path.join(build, "kvnx-report")
    with tempfile.TemporaryDirectory() as tmp:
        make_programs(build, sys.argv[2:], tmp)
        files = [f for f in glob.glob(os.path.join(tmp, "**", "*"),
                                      recursive=True)
                 if f.upper().endswith(".EXE")]
        total = sum(os.path.getsize(f) for f in files)
        cat = ["sh", "-c",
               f"find '{tmp}' -iname '*.EXE' -print0 | xargs -0 cat"]
        best_times(cat, 1)  # the files into the page cache
        cat_wall, cat_cpu = best_times(cat)
        rows = [("kvnx-report DIR", [report, tmp]),
                ("kvnx-report --jsonl --symbols DIR",
                 [report, "--jsonl", "--symbols", tmp]),
                ("kvnx-report --by-symbol DIR", [report, "--by-symbol", tmp]),
                ("kvnx-report -j 1 DIR", [report, "-j", "1", tmp])]
        print(f"{len(files):,} programs, {total:,} bytes; cores: "
              f"{len(os.sched_getaffinity(0))}")
        print("| Run | Wall | Against cat | CPU | Against cat | "
              "CPU per program | Peak memory of one process |")
        print("|---|---|---|---|---|---|---|")
        print(f"| find \\| xargs cat | {cat_wall * 1000:.1f} ms | 1.00 | "
              f"{cat_cpu * 1000:.1f} ms | 1.00 | "
              f"{cat_cpu * 1e6 / len(files):.1f} µs | |")
        for name, command in rows:
            wall, cpu = best_times(command)
            print(f"| {name} | {wall * 1000:.1f} ms | {wall / cat_wall:.2f} | "
                  f"{cpu * 1000:.1f} ms | {cpu / cat_cpu:.2f} | "
                  f"{cpu * 1e6 / len(files):.1f} µs | "
                  f"{peak_kib(command):,} KiB |")


if __name__ == "__main__":
    main()
