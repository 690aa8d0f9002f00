#!/bin/sh
# The analysis backend for the interface's development server (cd web && npm run dev, which
# forwards /api to port 8000): the module of a build tree, and the development server's origin
# trusted (VANTORA_DEVELOPMENT=1; an installed backend never trusts it).
#
#   scripts/dev-backend.sh [build tree, default build/release]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/release}
export CS2_QUORVIS_PORT=8000 VANTORA_DEVELOPMENT=1 KESTRIX_MODULE_DIR="$PWD/$build/kestrix/module"
exec "$(cat "$build/kestrix/module/interpreter.txt")" backend/app/run_server.py
