#!/usr/bin/env bash
# Runs every built fuzz target for a short time over a corpus seeded from the real recordings
# (VANTORA_DEMO_DIR, else ../shared/fixtures/demos; without them from the target's own seeds or
# an empty corpus).
set -euo pipefail
build_dir=$1
seconds=$2
demos="${VANTORA_DEMO_DIR:-$(cd "$(dirname "$0")/.." && pwd)/../shared/fixtures/demos}"
shopt -s nullglob
targets=("$build_dir"/fuzz/fuzz_*)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built"; exit 0; }
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build_dir/corpus/$name"
  mkdir -p "$corpus"
  seeds="$(dirname "$0")/../fuzz/seeds/$name"
  if [ -d "$seeds" ]; then
    cp "$seeds"/* "$corpus"/
  elif [ -d "$demos" ]; then
    for d in "$demos"/*.dem; do head -c 65536 "$d" > "$corpus/$(basename "$d").head"; done
  fi
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 "$corpus" \
    > "$build_dir/$name.log" 2>&1 || { tail -50 "$build_dir/$name.log"; echo "$name failed"; exit 1; }
done
echo "fuzzing finished without findings"
