#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the web interface (type check,
# build, unit and browser tests), release (with the backend's suites and the browser tests of the
# interface on the real backend; once with the real recordings, once with them hidden as on a
# clone without them), then debug with AddressSanitizer/UBSan, then the parallel parse under
# ThreadSanitizer, then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# On CI each build tree goes once its stage has passed: the disk is shared and the four trees
# together would hold several gigabytes at once.
done_with() { if [[ "${CI:-}" == "true" ]]; then rm -rf "$1"; fi; }
# Independent Parquet reader and writer for the interop tests (pinned by the lock file).
(cd kestrix/replay/parquet/interop && npm ci --no-audit --no-fund --loglevel=error)

web/scripts/test.sh

# The desktop shell's window tests (corvane_window_*) start a virtual display each and stop it
# when they end, within their time limit; their displays and shells die with them.
cmake --preset release
cmake --build --preset release -j "$jobs"
# The release tests run the shell's window tests on the assembled installation, with the real
# backend; then the built interface served by that backend, in Chromium.
scripts/assemble-installation.sh build/release build/release/installation
release_tests() {
  CORVANE_TEST_INSTALLATION="$PWD/build/release/installation" ctest --preset release -j "$jobs"
  (cd web && node --test --test-concurrency=1 tests/real-backend/ && npm run --silent test:real-backend)
}
release_tests
# Again without the recordings: every test reads their folder from VANTORA_DEMO_DIR, and one
# that needs them skips, or builds its input with the demo builder.
no_recordings=$(mktemp -d)
trap 'rm -rf "$no_recordings"' EXIT
VANTORA_DEMO_DIR="$no_recordings" release_tests
done_with build/release

cmake --preset debug
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"
done_with build/debug

# The parallel segments, the first pass on the pool, the pool itself and the replay file written
# while the parse runs under ThreadSanitizer: a short run of the tests that use them.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target kestrix_parser_test kestrix_replay_parse_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build/tsan/kestrix/parser/kestrix_parser_test \
  --gtest_filter='ThreadPool*:FirstPassOnAPool*:FrameWalk*:Segments*:CombineSegments*:EventsMatchParse*:Recordings/RecordedEvents.SingleAndParallel*:UtilityMatch.*:RowPieces.*:FirstPassCache.*'
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build/tsan/kestrix/replay/kestrix_replay_parse_test \
  --gtest_filter='ReplayRecorded.WritingWhileParsing*'
done_with build/tsan

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs" --target fuzzers
scripts/run-fuzzers.sh build/fuzz "${FUZZ_SECONDS:-20}"
done_with build/fuzz
