#!/usr/bin/env bash
# Grows tests/fuzz/run_corpus, the minimised corpus of fuzz_run that the
# DOSBox check runs with KVNX.COM and with the host build: a campaign
# starts from the stored corpus and the seeds of the fixture builder, then
# a merge keeps, of all three, only the inputs that add coverage.
#   tests/fuzz/make_run_corpus.sh BUILD_DIR [SECONDS] [WORKERS]
# BUILD_DIR is a build configured with clang and -DKVNX_FUZZ=ON; SECONDS
# (180) is the campaign's length, WORKERS (3) its forks. To refresh the
# stored corpus:
#   1. tests/fuzz/make_run_corpus.sh build-fuzz 600 4
#   2. in a build with KVNX.COM and DOSBox: ctest -R DosBoxCorpus
#      --output-on-failure. Each input that differs is a fault of one of the
#      builds, or a difference that rightful_difference names and explains;
#      a fault is mended and its input kept in tests/regressions/run/.
#   3. commit tests/fuzz/run_corpus with the figures of the campaign in
#      tests/fuzz/README.md.
# A finding of the campaign stops the script before the corpus changes.
set -euo pipefail

build=$(cd "${1:?usage: make_run_corpus.sh BUILD_DIR [SECONDS] [WORKERS]}" && pwd)
seconds=${2:-180}
workers=${3:-3}
corpus=$(cd "$(dirname "$0")" && pwd)/run_corpus

cmake --build "$build" -j 4 --target kvnx_fuzz_seeds kvnx_fuzz_run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/fuzz/kvnx_fuzz_seeds" "$work/all-seeds"
mv "$work/all-seeds/fuzz_run" "$work/seeds"
mkdir "$work/grown" "$work/merged"
cp "$corpus"/* "$work/grown/" 2>/dev/null || true

fuzz="$build/tests/fuzz/kvnx_fuzz_run"
limits=(-max_len=100000 -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=64)
findings="$build/fuzz-findings/fuzz_run"
mkdir -p "$findings"
(cd "$work" && "$fuzz" "${limits[@]}" -max_total_time="$seconds" \
   -fork="$workers" -artifact_prefix="$findings/" "$work/grown" "$work/seeds") \
  > "$work/campaign.log" 2>&1 ||
  { echo "the campaign found a fault: see $findings" >&2; exit 1; }
grep -E '^#[0-9]+: cov:' "$work/campaign.log" | tail -1 || true

(cd "$work" && "$fuzz" "${limits[@]}" -merge=1 "$work/merged" "$corpus" \
   "$work/seeds" "$work/grown") > "$work/merge.log" 2>&1
before=$(ls "$corpus" | wc -l)
rm -rf "$corpus"
mv "$work/merged" "$corpus"
echo "run_corpus: $before inputs before, $(ls "$corpus" | wc -l) now"
