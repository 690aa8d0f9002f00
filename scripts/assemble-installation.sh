#!/usr/bin/env bash
# Assembles the installation folder from a release build:
#   corvane                      the desktop shell
#   python/bin/python3           the interpreter the kestrix module was built for (a symbolic link)
#   backend/app/…                run_server.py, desktop_data_migration.py and the backend's packages
#   backend/app/lib/             the kestrix module (the backend's bootstrap puts it on its path)
#   shared-data/                 what the backend and the interface both read (item catalog, tag table)
#   web/dist/                    the built interface, served by the backend to a plain browser
#   data/sample.dem              the bundled sample: the demo builder's whole match
# Usage: scripts/assemble-installation.sh [BUILD_DIR (build/release)] [DEST (BUILD_DIR/installation)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
dest=${2:-$build/installation}

interpreter=$(head -n 1 "$build/kestrix/module/interpreter.txt")
module=$(find "$build/kestrix/module" -maxdepth 1 -name 'kestrix.cpython-*.so' | head -n 1)
[ -x "$interpreter" ] || { echo "no interpreter at '$interpreter' (build kestrix first)" >&2; exit 1; }
[ -n "$module" ] || { echo "no kestrix module in $build/kestrix/module (build the target kestrix)" >&2; exit 1; }
[ -x "$build/tests/support/make_sample_demo" ] || { echo "no make_sample_demo in $build (build it)" >&2; exit 1; }

rm -rf "$dest"
mkdir -p "$dest/python/bin" "$dest/backend" "$dest/data"
if [ -x "$build/corvane/corvane" ]; then
  cp "$build/corvane/corvane" "$dest/corvane"
else
  echo "note: $build/corvane/corvane is not built; the installation has no shell" >&2
fi
ln -s "$interpreter" "$dest/python/bin/python3"
# -L: files the backend links from elsewhere in the tree (the highlight tag table) are copied as files.
cp -rL backend/app "$dest/backend/app"
# What the backend and the interface both read (item catalog, tag table), beside backend/ as in the tree.
cp -r shared-data "$dest/shared-data"
find "$dest/backend/app" -name __pycache__ -prune -exec rm -rf {} +
mkdir -p "$dest/backend/app/lib"
cp "$module" "$dest/backend/app/lib/"
if [ -f web/dist/index.html ]; then
  mkdir -p "$dest/web" && cp -r web/dist "$dest/web/dist"
fi
"$build/tests/support/make_sample_demo" "$dest/data/sample.dem" match > /dev/null
echo "installation in $dest"
