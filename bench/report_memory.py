#!/usr/bin/env python3
"""The memory of kvnx-report's processes against the number of programs:
for each COUNT, COUNT generated programs of 40 entries in one directory,
one run of kvnx-report -j JOBS over them, and the largest resident set
(VmHWM) of the report itself and of its largest worker, read from /proc
while they run. A worker is the report's binary started again, so its
figure should not move with COUNT; the parent's grows with the paths it
holds.

Usage: bench/report_memory.py BUILD_DIR [JOBS [COUNT...]]
(JOBS 4; COUNTs 1000 and 100000. The programs are written to a scratch
directory and removed after.)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def high_water_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def workers(pid):
    """The children of `pid` that are workers already: between the spawn
    and the exec a child still shares the report's memory."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as listed:
            found = [int(word) for word in listed.read().split()]
    except OSError:
        return []
    started = []
    for child in found:
        try:
            with open(f"/proc/{child}/cmdline", "rb") as words:
                if b"\0--worker\0" in words.read():
                    started.append(child)
        except OSError:
            pass
    return started


def measure(report, jobs, folder):
    """The parent's and the largest worker's VmHWM in KiB during one run."""
    run = subprocess.Popen([report, "-j", str(jobs), folder],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    parent = worker = 0
    while run.poll() is None:
        parent = max(parent, high_water_kib(run.pid))
        for child in workers(run.pid):
            worker = max(worker, high_water_kib(child))
        time.sleep(0.005)
    return parent, worker


def main():
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    counts = [int(word) for word in sys.argv[3:]] or [1000, 100000]
    report = os.path.join(build, "kvnx-report")
    print(f"{'programs':>9} {'report KiB':>11} {'worker KiB':>11}")
    for count in counts:
        scratch = tempfile.mkdtemp(prefix="kvnx-report-memory-")
        try:
            folder = os.path.join(scratch, "p")
            os.mkdir(folder)
            subprocess.run([os.path.join(build, "kvnx_report_bench_programs"),
                            folder, str(count), "40"],
                           stdout=subprocess.DEVNULL, check=True)
            parent, worker = measure(report, jobs, folder)
            print(f"{count:>9} {parent:>11} {worker:>11}")
        finally:
            shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
