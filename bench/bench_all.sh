#!/bin/sh
# Every benchmark, one after another: kvnx against cat, the instruction
# counts, kvnx-report against cat on generated programs and on copies of
# the shared programs, the LZEXE unpacker alone on the packed ones,
# kvnx-pack against cp. `make bench` runs it.
# Usage: bench/bench_all.sh BUILD_DIR [SHARED_DIR]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
shared=${2:-$here/../../shared}
echo "== kvnx against cat (bench/run_bench.sh)"
sh "$here/run_bench.sh" "$build" 50
echo
echo "== instructions (bench/count_instructions.sh)"
sh "$here/count_instructions.sh" "$build" "$shared"
echo
echo "== kvnx-report against cat, generated programs (bench/report_bench.py)"
python3 "$here/report_bench.py" "$build"
if [ -d "$shared/corpus" ]; then
  echo
  echo "== kvnx-report against cat, copies of the shared programs"
  python3 "$here/report_bench.py" "$build" --shared "$shared" 100
  echo
  echo "== the LZEXE unpacker alone (build/kvnx_bench_lzexe)"
  "$build/kvnx_bench_lzexe" "$shared"/corpus/MC3ETQ/*.EXE
  echo
  echo "== kvnx-pack against cp (bench/pack_bench.sh)"
  sh "$here/pack_bench.sh" "$build" 30 "$shared/corpus"
else
  echo "(no $shared/corpus: the shared programs' benchmarks are left out)"
fi
