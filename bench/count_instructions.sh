#!/bin/sh
# Instructions counted by callgrind, which the machine's load does not move:
# kvnx on the benchmark's 18,000 distinct entries against a table of one
# entry (the difference over 17,999 is the work of an entry), unwatched
# (no screen) and watched (the final screen printed); kvnx-report with one
# worker on 100 programs of 4,000 entries against 100 of 40 (the work of an
# entry) and on 200 programs of 40 entries against none (the work of a
# small program); cat's share of the same files beside it. The report's
# workers are left to end by themselves (bench/workers_end_alone.cpp), since
# callgrind counts nothing of a process that is killed.
# With SHARED_DIR, also kvnx-report with one worker on one copy of every
# program of its corpus and near-misses, each folder with its files.
# Usage: bench/count_instructions.sh BUILD_DIR [SHARED_DIR]
set -e
build=$(cd "${1:-build}" && pwd)
shared=${2:+$(cd "$2" && pwd)}
if ! command -v valgrind >/dev/null; then
  echo "count_instructions: valgrind is not installed; no counts" >&2
  exit 0
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/kvnx_bench_programs" "$dir" >/dev/null
mkdir "$dir/r40" "$dir/r4k" "$dir/r4k40" "$dir/none"
"$build/kvnx_report_bench_programs" "$dir/r40" 200 40 >/dev/null
"$build/kvnx_report_bench_programs" "$dir/r4k" 100 4000 >/dev/null
"$build/kvnx_report_bench_programs" "$dir/r4k40" 100 40 >/dev/null
cd "$dir"

alone="$build/bench/libkvnx_bench_workers_end_alone.so"
if [ ! -f "$alone" ]; then
  echo "count_instructions: no $alone; build the benchmarks first" >&2
  exit 1
fi

# The instructions of every process of the command.
count() {
  rm -f cg.*
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=cg.%p \
    "$@" >/dev/null 2>&1 || true
  cat cg.* | awk '/^summary:/ { s += $2 } END { print s }'
}

export KVNX_PASS_NS=0 KVNX_SOUND=off
one=$(KVNX_SCREEN=off count "$build/kvnx" ONE)
off=$(KVNX_SCREEN=off count "$build/kvnx" DISTINCT)
text_one=$(KVNX_SCREEN=text count "$build/kvnx" ONE)
text=$(KVNX_SCREEN=text count "$build/kvnx" DISTINCT)
report() { LD_PRELOAD="$alone" count "$build/kvnx-report" -j 1 "$@"; }
none=$(report none)
r40=$(report r40)
r4k=$(report r4k)
r4k40=$(report r4k40)
cat40=$(count sh -c "find r40 -name '*.EXE' -print0 | xargs -0 cat")
real=""
if [ -n "$shared" ] && [ -d "$shared/corpus" ]; then
  mkdir real
  n=0
  find "$shared/corpus" "$shared/near-misses" -iname '*.exe' -exec dirname {} \; |
    sort -u >folders
  while IFS= read -r folder; do
    mkdir "real/$n"
    find "$folder" -maxdepth 1 -type f -exec cp {} "real/$n/" \;
    n=$((n + 1))
  done <folders
  real=$(report real)
fi
catnone=$(count sh -c "find none -name '*.EXE' -print0 | xargs -0 cat")

awk -v one="$one" -v off="$off" -v text_one="$text_one" -v text="$text" \
  -v none="$none" -v r40="$r40" -v r4k="$r4k" -v r4k40="$r4k40" \
  -v cat40="$cat40" -v catnone="$catnone" -v real="$real" 'BEGIN {
  printf "%-46s %14s\n", "run", "instructions"
  printf "%-46s %14d\n", "kvnx, a table of one entry", one
  printf "%-46s %14d\n", "kvnx, 18,000 distinct entries", off
  printf "%-46s %14.0f\n", "  per entry, unwatched", (off - one) / 17999
  printf "%-46s %14.0f\n", "  per entry, watched (KVNX_SCREEN=text)", (text - text_one) / 17999
  printf "%-46s %14d\n", "kvnx-report -j 1, no program", none
  printf "%-46s %14.0f\n", "  per program of 40 entries", (r40 - none) / 200
  printf "%-46s %14.0f\n", "  cat'\''s share per program of 40 entries", (cat40 - catnone) / 200
  printf "%-46s %14.0f\n", "  per entry, 100 programs of 4,000", (r4k - r4k40) / (100 * 3960)
  if (real != "")
    printf "%-46s %14d\n", "kvnx-report -j 1, the shared programs once", real
}'
