#!/usr/bin/env python3
"""The live screen's cost on a whole analysis of the largest table that the
default memory admits (18,000 entries): kvnx runs in an 80 x 25
pseudo-terminal with KVNX_SCREEN=ansi, and again with KVNX_SCREEN=off; the
tone waits are set to take no time (KVNX_PASS_NS=0), so the times are the
time outside the waits. Prints the bytes written to the terminal per run and
the median times.

Usage: bench/terminal_bench.py BUILD_DIR [RUNS]
(BUILD_DIR holds kvnx and kvnx_bench_programs.)
"""
import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time


def run_in_pty(kvnx, cwd, screen, program):
    """One run; returns (seconds, bytes the terminal received)."""
    env = dict(os.environ, KVNX_SCREEN=screen, KVNX_PASS_NS="0",
               KVNX_SOUND="off", TERM="xterm")
    env.pop("NO_COLOR", None)
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = time.perf_counter()
    child = subprocess.Popen([kvnx, program, "/d"], cwd=cwd, env=env,
                             stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    received = 0
    while True:
        ready, _, _ = select.select([master], [], [], 5)
        if not ready:
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the child has gone and closed its side
            break
        if not chunk:
            break
        received += len(chunk)
    child.wait()
    seconds = time.perf_counter() - start
    os.close(master)
    return seconds, received


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    kvnx = os.path.abspath(os.path.join(build, "kvnx"))
    maker = os.path.abspath(os.path.join(build, "kvnx_bench_programs"))
    with tempfile.TemporaryDirectory() as cwd:
        subprocess.run([maker, cwd], check=True)
        for program in ("DISTINCT", "HALF", "SAME"):
            results = {}
            for screen in ("off", "ansi"):
                times, sizes = [], []
                for _ in range(runs):
                    seconds, received = run_in_pty(kvnx, cwd, screen, program)
                    times.append(seconds)
                    sizes.append(received)
                results[screen] = (statistics.median(times), max(sizes))
            off, ansi = results["off"], results["ansi"]
            print(f"{program}: ansi {ansi[1]} bytes to the terminal "
                  f"({ansi[1] / 1024:.1f} KiB), "
                  f"time ansi {ansi[0] * 1000:.1f} ms, off {off[0] * 1000:.1f} "
                  f"ms, ratio {ansi[0] / off[0]:.2f}")


if __name__ == "__main__":
    main()
