#!/bin/sh
# Times KVNX.COM in DOSBox on the benchmark programs: each one in a DOSBox
# run of its own, less the time of a DOSBox run that only starts and ends.
# Every time is the shortest of RUNS runs (3 unless set).
# Usage: bench/run_dosbox_bench.sh BUILD_DIR
set -e
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-3}
com="$build/platform/real_dos/KVNX.COM"
[ -f "$com" ] || { echo "no $com: build KVNX.COM first" >&2; exit 1; }
command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/C"
"$build/kvnx_bench_programs" "$work/C"
cp "$com" "$work/C/KVNX.COM"

# The DOSBox check's machine: no window, no sound, cycles=max. The
# autoexec runs one command (or none) and ends DOSBox.
write_conf() {
  cat > "$work/dosbox.conf" <<EOF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[autoexec]
mount C "$work/C"
C:
$1
exit
EOF
}

# The shortest of the runs of one DOSBox session, in seconds.
shortest_run() {
  write_conf "$1"
  best=
  i=0
  while [ "$i" -lt "$runs" ]; do
    start=$(date +%s.%N)
    (cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
       timeout 3600 dosbox -conf dosbox.conf -noconsole >/dev/null 2>&1)
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc)" = 1 ]; then
      best=$took
    fi
    i=$((i + 1))
  done
  echo "$best"
}

echo "KVNX.COM: $(wc -c < "$com") bytes"
startup=$(shortest_run "")
echo "DOSBox start and end alone: $startup s"
for program in DISTINCT HALF SAME; do
  total=$(shortest_run "KVNX.COM $program")
  echo "$program $(echo "$total - $startup" | bc) s"
done
