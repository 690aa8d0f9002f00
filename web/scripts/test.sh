#!/usr/bin/env bash
# The web interface's test stage: locked install, type check, build, then the unit tests and
# the browser tests (system Chromium through playwright-core, against the test backend).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-and-build.sh
npx vitest run
