#!/usr/bin/env bash
# Installs what is missing, builds the release tools and runs the main job on a bundled sample:
# a synthetic match written by the project's demo builder gets player aliases (morrand), its
# terminal game phase repaired (veltrix) and its input tracks reported (quillet).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"

bin=build/release/dezi_zizozude_verizure/bin
out=build/sample
rm -rf "$out" && mkdir -p "$out"
build/release/tests/support/make_sample_demo "$out/sample.dem" small
cat > "$out/aliases.json" <<'JSON'
{"76561198000000001": "Nova", "76561198000000003": "Quill"}
JSON

echo "== morrand: player aliases"
"$bin/morrand" --input "$out/sample.dem" --output "$out/sample-aliased.dem" --config "$out/aliases.json"
echo "== veltrix: terminal-phase repair"
"$bin/veltrix" --input "$out/sample-aliased.dem" --output "$out/sample-repaired.dem"
echo "== quillet: input tracks"
"$bin/quillet" --input "$out/sample.dem" --output "$out/input-tracks.json"
echo "outputs in $out/"
echo "desktop shell: build/release/corvane/corvane (README, \"Desktop shell\", for its installation folder)"
