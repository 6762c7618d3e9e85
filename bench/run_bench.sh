#!/bin/sh
# Times whole runs of kvnx (no screen, no tone waits) on the benchmark
# programs and on the help screen. Usage: bench/run_bench.sh BUILD_DIR
set -e
build=${1:-build}
dir=$(mktemp -d)
"$build/kvnx_bench_programs" "$dir"
export KVNX_SCREEN=off KVNX_PASS_NS=0 KVNX_SOUND=off
time_runs() { # name, then kvnx arguments; ten runs, seconds in total
  start=$(date +%s.%N)
  for i in 1 2 3 4 5 6 7 8 9 10; do (cd "$dir" && "$OLDPWD/$build/kvnx" "$@" >/dev/null) || true; done
  end=$(date +%s.%N)
  echo "$1 $(echo "$end - $start" | bc)"
}
time_runs help
time_runs distinct DISTINCT
time_runs half HALF
time_runs same SAME
rm -rf "$dir"
