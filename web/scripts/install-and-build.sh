#!/usr/bin/env bash
# Installs the web interface's locked npm packages and builds it into web/dist.
set -euo pipefail
cd "$(dirname "$0")/.."
node scripts/check-node.cjs
npm ci --no-audit --no-fund
npm run build
