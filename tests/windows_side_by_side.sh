#!/usr/bin/env bash
# windows_side_by_side.sh LINUX_BUILD WINDOWS_BUILD PROGRAMS
# Every program below PROGRAMS (each *.EXE, in any letter case) through the
# three commands of the Linux build and of the Windows build under Wine:
# kvnx's screen, trace and return code; kvnx-report in every form; and
# kvnx-pack in place (overlaid programs with their overlay files), with -o
# and with --json, the files it writes compared byte for byte. The outputs
# must be the same bytes, but for the paths: a Windows path is shown with
# "\" and its drive, and a folder of each build's own stands at its start.
# Prints each difference and ends with 1 when there is any.
set -u
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
programs=$(cd "$3" && pwd)
export WINEPREFIX=$windows/wine-prefix WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
# The same clock and country on both sides.
export TZ=UTC0 LC_ALL=C KVNX_SOUND=off KVNX_SCREEN=text
unset LANG LC_TIME

work=$(mktemp -d "${TMPDIR:-/tmp}/kvnx-side-by-side.XXXXXX")
wineserver -p 2>/dev/null # one server for every run of this check
trap 'wineserver -k 2>/dev/null; [ -n "${KVNX_KEEP:-}" ] || rm -rf "$work"' EXIT
differences=0

# Both outputs with the paths made alike: the Windows form of a folder of
# the check as the folder itself, every "\" (or "\\" in JSON) as "/".
alike() {
  sed -e 's|Z:\\\\|/|g' -e 's|Z:\\|/|g' -e 's|\\\\|/|g' -e 's|\\|/|g' \
    -e "s|$work/fat/linux|TREE|g" -e "s|$work/fat/windows|TREE|g" \
    -e "s|$work/linux|TREE|g" -e "s|$work/windows|TREE|g"
}

compare() { # what, then the two files
  if ! cmp -s "$2" "$3"; then
    echo "differs: $1"
    diff "$2" "$3" | head -20
    differences=$((differences + 1))
  fi
}

# run SIDE OUTPUT-PREFIX COMMAND ARGS...: standard output, standard error
# and the exit code, the paths made alike.
run() {
  local side=$1 out=$2 program=$3
  shift 3
  local code
  if [ "$side" = linux ]; then
    "$linux/$program" "$@" >"$out.raw" 2>"$out.err.raw" </dev/null
    code=$?
  else
    wine "$windows/$program.exe" "$@" >"$out.raw" 2>"$out.err.raw" </dev/null
    code=$?
  fi
  alike <"$out.raw" >"$out"
  alike <"$out.err.raw" >"$out.err"
  echo "exit $code" >>"$out"
}

both() { # name, the folder to run in, the command and its arguments
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && run linux "$work/l.out" "$@")
  (cd "$dir" && run windows "$work/w.out" "$@")
  compare "$name" "$work/l.out" "$work/w.out"
  compare "$name (standard error)" "$work/l.out.err" "$work/w.out.err"
}

mapfile -t found < <(cd "$programs" && find . -type f -iname '*.exe' | sort)
echo "side by side: ${#found[@]} programs below $programs"

# kvnx: the screen and the trace, run from the program's folder by its
# DOS name, as a user runs it.
for program in "${found[@]}"; do
  dir=$programs/$(dirname "$program")
  name=$(basename "$program")
  KVNX_TRACE=$work/l.trace bash -c "cd '$dir' && '$linux/kvnx' '$name'" \
    >"$work/l.kvnx" 2>&1 </dev/null
  echo "exit $?" >>"$work/l.kvnx"
  (cd "$dir" && KVNX_TRACE='Z:'$(echo "$work/w.trace" | tr / '\\') \
    wine "$windows/kvnx.exe" "$name" >"$work/w.kvnx" 2>&1 </dev/null)
  echo "exit $?" >>"$work/w.kvnx"
  compare "kvnx $program" "$work/l.kvnx" "$work/w.kvnx"
  compare "kvnx $program (trace)" "$work/l.trace" "$work/w.trace"
done

# kvnx-report, every form, over the whole folder; a glob in a form is the
# report's, not the shell's.
set -f
for form in "" --json --jsonl --csv "-s" "-s --json" --by-symbol \
  "--by-symbol --csv" "--sort duplicates" "--packable --json" \
  "--no-unpack --csv" "-j1 --jsonl" "-j4 --json -s" "--kind summer87 -q" \
  "--exclude near* --csv" "--exclude [a-m]* --exclude *9*" \
  "--max-depth 1 --json" "--max-depth 0" "--timeout 60 -j2 --csv"; do
  # shellcheck disable=SC2086
  both "kvnx-report $form" "$programs" kvnx-report $form .
done
set +f

# kvnx-pack: each program in a tree of each side's own, in place, then
# the trees compared whole; then with -o into a folder of their own.
for side in linux windows; do
  mkdir -p "$work/$side"
  cp -r "$programs"/. "$work/$side/"
  chmod -R u+w "$work/$side"
done
for program in "${found[@]}"; do
  both "kvnx-pack --check $program" "$work/linux" kvnx-pack --check "$program"
  (cd "$work/linux" && run linux "$work/l.out" kvnx-pack --json "$program")
  (cd "$work/windows" && run windows "$work/w.out" kvnx-pack --json "$program")
  compare "kvnx-pack --json $program" "$work/l.out" "$work/w.out"
done
if ! diff -r "$work/linux" "$work/windows" >"$work/trees.diff"; then
  echo "differs: the files kvnx-pack wrote in place"
  head -20 "$work/trees.diff"
  differences=$((differences + 1))
fi
rm -rf "$work/linux" "$work/windows"
for side in linux windows; do
  mkdir -p "$work/$side/out"
  cp -r "$programs"/. "$work/$side/"
  chmod -R u+w "$work/$side"
done
for program in "${found[@]}"; do
  out=out/$(basename "$program")
  (cd "$work/linux" && run linux "$work/l.out" kvnx-pack -o "$out" "$program")
  (cd "$work/windows" &&
    run windows "$work/w.out" kvnx-pack -o "$out" "$program")
  compare "kvnx-pack -o $program" "$work/l.out" "$work/w.out"
  if ! diff -r "$work/linux/out" "$work/windows/out" >/dev/null; then
    echo "differs: the files kvnx-pack -o wrote for $program"
    differences=$((differences + 1))
  fi
  rm -f "$work"/linux/out/* "$work"/windows/out/* 2>/dev/null
done

# kvnx-pack in place on a FAT volume, with no hard links or permission
# bits, where a name differs from the stored one only in letter case
# (esto.exe): mounted with fusefat where FUSE and the tools are there.
fat_tools() {
  [ -r /dev/fuse ] && [ -w /dev/fuse ] && command -v fusefat >/dev/null &&
    command -v fusermount >/dev/null &&
    { command -v mkfs.fat || [ -x /usr/sbin/mkfs.fat ]; } >/dev/null
}
corpus=$programs/corpus
if fat_tools && [ -f "$corpus/TM.EXE" ] && [ -d "$corpus/G900" ]; then
  PATH=$PATH:/usr/sbin mkfs.fat -C "$work/fat.img" 32768 >/dev/null
  mkdir -p "$work/fat"
  fusefat -o rw+ "$work/fat.img" "$work/fat" >"$work/fat.log" 2>&1
  trap 'fusermount -u "$work/fat" 2>/dev/null; wineserver -k 2>/dev/null
    [ -n "${KVNX_KEEP:-}" ] || rm -rf "$work"' EXIT
  for side in linux windows; do
    mkdir -p "$work/fat/$side"
    cp "$corpus/TM.EXE" "$corpus"/G900/* "$work/fat/$side/"
    cp "$corpus/ESTO.EXE" "$work/fat/$side/esto.exe"
  done
  both "kvnx-report --csv on FAT" "$work/fat/linux" kvnx-report --csv .
  for program in "--keep-time TM.EXE" SERIE900.EXE ESTO.EXE SERIE900.EXE; do
    # shellcheck disable=SC2086
    (cd "$work/fat/linux" && run linux "$work/l.out" kvnx-pack $program)
    # shellcheck disable=SC2086
    (cd "$work/fat/windows" && run windows "$work/w.out" kvnx-pack $program)
    compare "kvnx-pack $program on FAT" "$work/l.out" "$work/w.out"
    compare "kvnx-pack $program on FAT (standard error)" "$work/l.out.err" \
      "$work/w.out.err"
  done
  if ! diff -r "$work/fat/linux" "$work/fat/windows" >"$work/trees.diff"; then
    echo "differs: the files kvnx-pack wrote on FAT"
    head -20 "$work/trees.diff"
    differences=$((differences + 1))
  fi
  echo "side by side: kvnx-pack in place on FAT as well"
  fusermount -u "$work/fat"
else
  echo "side by side: no FAT volume (FUSE, fusefat or mkfs.fat missing)"
fi

if [ "$differences" -ne 0 ]; then
  echo "side by side: $differences differences"
  exit 1
fi
echo "side by side: the same on every program"
