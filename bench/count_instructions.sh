#!/bin/sh
# Instructions counted by callgrind, which the machine's load does not move:
# kvnx on the benchmark's 18,000 distinct entries against a table of one
# entry (the difference over 17,999 is the work of an entry), unwatched
# (no screen) and watched (the final screen printed); kvnx-report with one
# worker on 100 programs of 4,000 entries against 100 of 40 (the work of an
# entry) and on 200 programs of 40 entries against none (the work of a
# small program); cat's share of the same files beside it.
# Usage: bench/count_instructions.sh BUILD_DIR
set -e
build=$(cd "${1:-build}" && pwd)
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
none=$(count "$build/kvnx-report" -j 1 none)
r40=$(count "$build/kvnx-report" -j 1 r40)
r4k=$(count "$build/kvnx-report" -j 1 r4k)
r4k40=$(count "$build/kvnx-report" -j 1 r4k40)
cat40=$(count sh -c "find r40 -name '*.EXE' -print0 | xargs -0 cat")
catnone=$(count sh -c "find none -name '*.EXE' -print0 | xargs -0 cat")

awk -v one="$one" -v off="$off" -v text_one="$text_one" -v text="$text" \
  -v none="$none" -v r40="$r40" -v r4k="$r4k" -v r4k40="$r4k40" \
  -v cat40="$cat40" -v catnone="$catnone" 'BEGIN {
  printf "%-46s %14s\n", "run", "instructions"
  printf "%-46s %14d\n", "kvnx, a table of one entry", one
  printf "%-46s %14d\n", "kvnx, 18,000 distinct entries", off
  printf "%-46s %14.0f\n", "  per entry, unwatched", (off - one) / 17999
  printf "%-46s %14.0f\n", "  per entry, watched (KVNX_SCREEN=text)", (text - text_one) / 17999
  printf "%-46s %14d\n", "kvnx-report -j 1, no program", none
  printf "%-46s %14.0f\n", "  per program of 40 entries", (r40 - none) / 200
  printf "%-46s %14.0f\n", "  cat'\''s share per program of 40 entries", (cat40 - catnone) / 200
  printf "%-46s %14.0f\n", "  per entry, 100 programs of 4,000", (r4k - r4k40) / (100 * 3960)
}'
