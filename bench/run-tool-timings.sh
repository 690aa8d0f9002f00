#!/usr/bin/env bash
# Times the alias tool (morrand) on a long builder demo against a full-decoding parse of the
# same file, and prints both times and their ratio.
#
# usage: bench/run-tool-timings.sh [build-dir] [size-MB]
#   build-dir  a configured Release build (default: build/release); the needed targets are built
#   size-MB    demo size (default: 300); the demo is kept in ${TMPDIR:-/tmp} and reused
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build/release}"
mb="${2:-300}"
tmp="${TMPDIR:-/tmp}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  echo "run-tool-timings: $build is not a configured build (cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release)" >&2
  exit 2
fi
cmake --build "$build" --target make_sample_demo morrand writer_benchmark >/dev/null

# The writer benchmark looks for its demo under this name, so its parse runs on the same file.
demo="$tmp/vantora_writer_benchmark_${mb}mb.dem"
if [[ ! -f "$demo" ]]; then
  "$build/tests/support/make_sample_demo" "$demo" "long:$((mb << 20))"
fi
bytes=$(stat -c %s "$demo")

work="$(mktemp -d "$tmp/vantora_tool_timings.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Two of the builder's human players; morrand renames their controllers, userinfo and events.
printf '{"76561198000000001": "Vantora Tester", "76561198000000006": "Second Alias"}\n' >"$work/aliases.json"

now() { date +%s.%N; }

# Warm the page cache so neither run pays for the first read of the file.
cat "$demo" >/dev/null

start=$(now)
"$build/dezi_zizozude_verizure/bin/morrand" --input "$demo" --output "$work/aliased.dem" \
  --config "$work/aliases.json" >"$work/morrand.json"
morrand_s=$(echo "$(now) - $start" | bc -l)

VANTORA_BENCH_WRITER_MB="$mb" "$build/bench/writer_benchmark" --benchmark_filter='^BM_FullDecodingParse/' \
  --benchmark_out="$work/parse.json" --benchmark_out_format=json >/dev/null 2>"$work/parse.err" || {
  cat "$work/parse.err" >&2
  exit 1
}
parse_s=$(python3 -c 'import json,sys
b=json.load(open(sys.argv[1]))["benchmarks"][0]
if b.get("error_occurred"): sys.exit("parse: " + b.get("error_message", "failed"))
scale={"ns":1e-9,"us":1e-6,"ms":1e-3,"s":1.0}[b["time_unit"]]
print(b["real_time"]*scale)' "$work/parse.json")

printf 'demo            %s (%.1f MB)\n' "$demo" "$(echo "$bytes / 1000000" | bc -l)"
printf 'morrand         %.3f s  (%.1f MB/s)\n' "$morrand_s" "$(echo "$bytes / 1000000 / $morrand_s" | bc -l)"
printf 'full parse      %.3f s  (%.1f MB/s)\n' "$parse_s" "$(echo "$bytes / 1000000 / $parse_s" | bc -l)"
printf 'morrand/parse   %.2f\n' "$(echo "$morrand_s / $parse_s" | bc -l)"
printf 'morrand report  %s\n' "$(head -c 300 "$work/morrand.json")"
