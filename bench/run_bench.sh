#!/bin/sh
# Times whole runs of kvnx (no screen, no tone waits, no sound) on the
# benchmark programs and on the help screen, each against `cat` of the
# largest program in the same run: what starting a process and reading the
# file costs anyway. Usage: bench/run_bench.sh BUILD_DIR [RUNS]
set -e
build=$(cd "${1:-build}" && pwd)
runs=${2:-50}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/kvnx_bench_programs" "$dir" >/dev/null
export KVNX_SCREEN=off KVNX_PASS_NS=0 KVNX_SOUND=off
cd "$dir"

now() { date +%s%N; }
# Nanoseconds for $runs runs of the command given.
time_runs() {
  start=$(now)
  i=0
  while [ $i -lt "$runs" ]; do "$@" >/dev/null || true; i=$((i + 1)); done
  echo $(($(now) - start))
}

printf '%-10s %10s %10s %6s\n' run kvnx cat ratio
for case in help DISTINCT HALF SAME; do
  if [ $case = help ]; then set -- "$build/kvnx"; else set -- "$build/kvnx" $case; fi
  # Alternate the two so that a busy machine weighs on both alike.
  k1=$(time_runs "$@"); c1=$(time_runs cat DISTINCT.EXE)
  k2=$(time_runs "$@"); c2=$(time_runs cat DISTINCT.EXE)
  awk -v k=$((k1 + k2)) -v c=$((c1 + c2)) -v n=$((2 * runs)) -v name=$case \
    'BEGIN { printf "%-10s %8.2f ms %7.2f ms %6.2f\n", name, k / n / 1e6, c / n / 1e6, k / c }'
done
