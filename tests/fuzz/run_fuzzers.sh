#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on its corpus, the seeds from the
# fixture builder included.
#   tests/fuzz/run_fuzzers.sh BUILD_DIR [SECONDS_PER_TARGET] [WORKERS]
# BUILD_DIR is a build configured with clang and -DKVNX_FUZZ=ON (best with
# -DKVNX_SANITIZE=ON too); the targets are built there if need be. The
# corpora grow in BUILD_DIR/fuzz-corpus/<target>; a finding is written to
# BUILD_DIR/fuzz-findings/<target>/ and makes the script fail. With
# FUZZ_PARALLEL=1 the targets run at the same time rather than in turn;
# FUZZ_TARGETS names a subset ("fuzz_run").
set -euo pipefail

build=${1:?usage: run_fuzzers.sh BUILD_DIR [SECONDS] [WORKERS]}
seconds=${2:-60}
workers=${3:-1}
all_targets="fuzz_run fuzz_command_line fuzz_lzexe fuzz_host_run"
all_targets+=" fuzz_settings fuzz_report fuzz_unique_index fuzz_pack"
read -r -a targets <<< "${FUZZ_TARGETS:-$all_targets}"
build=$(cd "$build" && pwd)

cmake --build "$build" -j "$(nproc)" --target kvnx_fuzz_seeds \
  "${targets[@]/#/kvnx_}"

seeds="$build/fuzz-seeds"
"$build/tests/fuzz/kvnx_fuzz_seeds" "$seeds"
# The real LZEXE-packed programs seed the unpacker where ../shared is
# present; libFuzzer only reads them, writing to the first corpus alone.
packed_programs=$(cd "$(dirname "$0")/../../.." && pwd)/shared/corpus/MC3ETQ
# The packer's inputs pick a corpus program and patch it: one seed for
# each program, unchanged.
mkdir -p "$seeds/fuzz_pack"
for program in 0 1 2 3 4; do
  printf "\\$(printf %o $program)" > "$seeds/fuzz_pack/program_$program"
done

run_target() {
  local target=$1
  local corpus="$build/fuzz-corpus/$target"
  local findings="$build/fuzz-findings/$target"
  local logs="$build/fuzz-logs/$target"
  mkdir -p "$corpus" "$findings" "$logs"
  # A whole run with an overlaid target needs inputs of some 70 KB; the
  # command tail never holds more than 127 bytes worth trying, nor a
  # setting more than a path's worth; the packed programs are up to 102 KB.
  local max_len=100000
  local more_seeds=()
  case $target in
    fuzz_command_line) max_len=160 ;;
    fuzz_settings) max_len=1024 ;;
    fuzz_report) max_len=8192 ;;
    # A program and a few dozen patches of five bytes.
    fuzz_pack) max_len=256 ;;
    fuzz_lzexe)
      max_len=110000
      [ -d "$packed_programs" ] && more_seeds=("$packed_programs") ;;
  esac
  mkdir -p "$seeds/$target"
  # Several workers fork from one fuzzer that goes on past a finding, so a
  # long campaign keeps all its workers to the end.
  local parallel=()
  [ "$workers" -gt 1 ] && parallel=(-fork="$workers" -ignore_crashes=1
                                     -ignore_timeouts=1 -ignore_ooms=1)
  (cd "$logs" && "$build/tests/fuzz/kvnx_$target" \
     -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
     -rss_limit_mb=1024 -malloc_limit_mb=64 -print_final_stats=1 \
     "${parallel[@]}" \
     -artifact_prefix="$findings/" \
     "$corpus" "$seeds/$target" "${more_seeds[@]}") \
    > "$logs/summary.log" 2>&1
}

status=0
if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
  pids=()
  for target in "${targets[@]}"; do
    run_target "$target" & pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
else
  for target in "${targets[@]}"; do run_target "$target" || status=1; done
fi

for target in "${targets[@]}"; do
  found=$(find "$build/fuzz-findings/$target" -type f | wc -l)
  echo "$target: corpus $(ls "$build/fuzz-corpus/$target" | wc -l) inputs," \
       "$found findings"
  [ "$found" -eq 0 ] || status=1
done
exit $status
