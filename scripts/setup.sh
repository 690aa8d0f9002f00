#!/usr/bin/env bash
# Installs what is missing, builds the release tools and the Python module, and runs the main
# job on a bundled sample:
# a synthetic match written by the project's demo builder gets player aliases (morrand), its
# terminal game phase repaired (veltrix) and its input tracks reported (quillet); the module
# kestrix parses it and prints its header and event counts. Also installs and builds the web
# interface (web/dist), assembles the installation folder (build/release/installation) and runs
# its analysis backend on the bundled sample through HTTP, printing the analysis summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
web/scripts/install-and-build.sh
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
echo "== kestrix: the Python module"
py=$(cat build/release/kestrix/module/interpreter.txt)
PYTHONPATH=build/release/kestrix/module "$py" - "$out/sample.dem" <<'PY'
import os, sys
import kestrix
print("imported", os.path.basename(kestrix.__file__), "with classes",
      ", ".join(n for n in dir(kestrix) if not n.startswith("_")))
parser = kestrix.DemoParser(sys.argv[1])
print("DemoParser(%r): %d bytes, module build %s"
      % (os.path.basename(sys.argv[1]), os.path.getsize(sys.argv[1]), kestrix.DemoParser.cpu_runtime_revision()))
print("header:")
for key, value in sorted(parser.parse_header().items()):
    print("  %s = %r" % (key, value))
print("events:")
for name, table in sorted(parser.parse_events(["all"])):
    print("  %-28s %d" % (name, max((len(column) for column in table.values()), default=0)))
print("players:", ", ".join("%s (%s)" % pair for pair in zip(*[parser.parse_player_info()[k] for k in ("name", "steamid")])))
print("parsed in %.3f s" % parser.last_parse_seconds())
try:
    kestrix.DemoParser("missing.dem")
except Exception as error:
    print("a missing file raises %s.%s: %s" % (type(error).__module__, type(error).__name__, error))
PY
echo "outputs in $out/"
echo "== the installation folder"
scripts/assemble-installation.sh build/release build/release/installation
echo "== the analysis backend on the bundled sample, through its HTTP interface"
build/release/installation/python/bin/python3 backend/tools/sample_summary.py build/release/installation
echo "desktop application: build/release/installation/corvane (README, \"Desktop shell\")"
