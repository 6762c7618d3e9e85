# Sourced by the kvnx-pack benchmarks, with $corpus and $runs set: copies
# SCCV.EXE and the G900 folder into a scratch folder removed at the exit,
# moves there, and gives time_runs.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$corpus/SCCV.EXE" "$dir/"
mkdir "$dir/G900"
cp "$corpus"/G900/* "$dir/G900/"
cd "$dir"

now() { date +%s%N; }
# Nanoseconds for $runs runs of the command given, each with a fresh
# output folder (out/N, made beforehand) as its last word.
time_runs() {
  rm -rf out
  i=0
  while [ $i -lt "$runs" ]; do mkdir -p out/$i; i=$((i + 1)); done
  start=$(now)
  i=0
  while [ $i -lt "$runs" ]; do "$@" out/$i >/dev/null; i=$((i + 1)); done
  echo $(($(now) - start))
}
