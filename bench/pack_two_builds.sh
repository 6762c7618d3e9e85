#!/bin/sh
# Times kvnx-pack of two builds against each other, and against `cp` (for
# --check) or `cp` followed by `sync` (for -o), on the largest corpus
# program (SCCV.EXE) and on the overlaid one (SERIE900.EXE and its
# overlays): ROUNDS rounds of RUNS runs each, the builds and the copy taking
# turns, the best round of each kept, so that a busy machine weighs on all
# three alike. Each -o run writes into a fresh folder made beforehand.
# Usage: bench/pack_two_builds.sh OLD_BUILD_DIR NEW_BUILD_DIR [RUNS [ROUNDS [CORPUS_DIR]]]
set -e
old=$(cd "$1" && pwd)/kvnx-pack
new=$(cd "$2" && pwd)/kvnx-pack
runs=${3:-30}
rounds=${4:-5}
corpus=$(cd "${5:-$(dirname "$0")/../../shared/corpus}" && pwd)
. "$(dirname "$0")/pack_setup.sh"

# Microseconds a run: `once` given the program, the run's fresh folder.
per_run() { echo $(($(time_runs "$@") / runs / 1000)); }
check() { "$1" --check "$2"; }
write() { "$1" -o "$3/$(basename "$2")" "$2"; }
# The copy takes the program's files, its overlays with it, as -o writes
# them all.
files_of() { case "$1" in */*) echo "${1%/*}"/* ;; *) echo "$1" ;; esac; }
copy() { cp $(files_of "$2") "$3/"; }
copy_sync() { cp $(files_of "$2") "$3/" && sync "$3"/*; }

printf '%-22s %9s %9s %9s %7s %7s\n' run old new cp old/cp new/cp
for program in SCCV.EXE G900/SERIE900.EXE; do
  for mode in check write; do
    base=copy
    [ $mode = write ] && base=copy_sync
    best_old=999999999 best_new=999999999 best_cp=999999999
    r=0
    while [ $r -lt "$rounds" ]; do
      a=$(per_run $mode "$old" "$program")
      b=$(per_run $mode "$new" "$program")
      c=$(per_run $base none "$program")
      [ "$a" -lt "$best_old" ] && best_old=$a
      [ "$b" -lt "$best_new" ] && best_new=$b
      [ "$c" -lt "$best_cp" ] && best_cp=$c
      r=$((r + 1))
    done
    awk -v n="$(basename "$program") $mode" -v a="$best_old" -v b="$best_new" \
      -v c="$best_cp" 'BEGIN { printf "%-22s %6d us %6d us %6d us %7.2f %7.2f\n",
      n, a, b, c, a / c, b / c }'
  done
done
