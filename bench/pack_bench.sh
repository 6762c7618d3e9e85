#!/bin/sh
# Times kvnx-pack on the largest corpus program (SCCV.EXE, 362,544 bytes)
# and on the overlaid one (SERIE900.EXE and its five overlay files) against
# `cp` of the same files in the same run: what starting a process, reading
# the files and writing a copy cost anyway. `--check` reads, packs and
# proves in memory; `-o` also writes the packed files, each flushed to the
# disk, so `cp` followed by `sync` of the copies is timed beside it.
# Usage: bench/pack_bench.sh BUILD_DIR [RUNS] [CORPUS_DIR]
set -e
build=$(cd "${1:-build}" && pwd)
runs=${2:-50}
corpus=$(cd "${3:-$(dirname "$0")/../../shared/corpus}" && pwd)
. "$(dirname "$0")/pack_setup.sh"
pack="$build/kvnx-pack"

sccv_check() { "$pack" --check SCCV.EXE; }
sccv_out() { "$pack" -o "$1/SCCV.EXE" SCCV.EXE; }
sccv_cp() { cp SCCV.EXE "$1/"; }
sccv_cp_sync() { cp SCCV.EXE "$1/" && sync "$1/SCCV.EXE"; }
serie_check() { "$pack" --check G900/SERIE900.EXE; }
serie_out() { "$pack" -o "$1/SERIE900.EXE" G900/SERIE900.EXE; }
serie_cp() { cp G900/* "$1/"; }
serie_cp_sync() { cp G900/* "$1/" && sync "$1"/*; }

printf '%-30s %10s %10s %6s\n' run kvnx-pack cp ratio
row() {
  # Alternate the two so that a busy machine weighs on both alike.
  p1=$(time_runs $2); c1=$(time_runs $3)
  p2=$(time_runs $2); c2=$(time_runs $3)
  awk -v p=$((p1 + p2)) -v c=$((c1 + c2)) -v n=$((2 * runs)) -v name="$1" \
    'BEGIN { printf "%-30s %7.2f ms %7.2f ms %6.2f\n", name, p / n / 1e6, c / n / 1e6, p / c }'
}
row "SCCV --check" sccv_check sccv_cp
row "SCCV -o" sccv_out sccv_cp
row "SCCV -o, against cp and sync" sccv_out sccv_cp_sync
row "SERIE900 --check" serie_check serie_cp
row "SERIE900 -o" serie_out serie_cp
row "SERIE900 -o, against cp, sync" serie_out serie_cp_sync
