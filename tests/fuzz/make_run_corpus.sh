#!/usr/bin/env bash
# Remakes tests/fuzz/run_corpus, the minimised corpus of fuzz_run that the
# DOSBox check runs: the seeds from the fixture builder and a short
# campaign grown from them, merged so that only inputs that add coverage
# stay.
#   tests/fuzz/make_run_corpus.sh BUILD_DIR [SECONDS]
# BUILD_DIR is a build configured with clang and -DKVNX_FUZZ=ON.
set -euo pipefail

build=$(cd "${1:?usage: make_run_corpus.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-180}
corpus=$(cd "$(dirname "$0")" && pwd)/run_corpus

cmake --build "$build" -j 4 --target kvnx_fuzz_seeds kvnx_fuzz_run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/grown"
"$build/tests/fuzz/kvnx_fuzz_seeds" "$work/all-seeds"
mv "$work/all-seeds/fuzz_run" "$work/seeds"

fuzz="$build/tests/fuzz/kvnx_fuzz_run"
limits=(-max_len=100000 -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=64)
findings="$build/fuzz-findings/fuzz_run"
mkdir -p "$findings"
(cd "$work" && "$fuzz" "${limits[@]}" -max_total_time="$seconds" -fork=3 \
   -artifact_prefix="$findings/" "$work/grown" "$work/seeds") \
  > "$work/campaign.log" 2>&1 ||
  { echo "the campaign found a fault: see $findings" >&2; exit 1; }

rm -rf "$corpus"
mkdir "$corpus"
(cd "$work" && "$fuzz" "${limits[@]}" -merge=1 "$corpus" "$work/seeds" \
   "$work/grown") > "$work/merge.log" 2>&1
echo "run_corpus: $(ls "$corpus" | wc -l) inputs"
