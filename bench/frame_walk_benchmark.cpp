// Frame-walk throughput over the real recordings (from memory and from the file, payloads
// decompressed) and the cost of decoding field-path lists.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if VANTORA_BENCH_HAS_LONG_REAL_DEMO
#include "bench/long_real_demo_path.h"
#endif
#include "tessel/stream/field_path/field_path_codec.h"
#include "tessel/stream/reader/seekable_reader.h"

namespace {

using tessel::stream::DemoFrame;
using tessel::stream::SeekableReader;

// The benchmark argument indexes this array without a bounds check, so the DenseRange(0, 2) on
// both recording benchmarks has to match its three entries.
const char* const kDemos[] = {"14090.dem", "14132.dem", "14150_ag2.dem"};

std::string demo_path(int index) { return std::string(VANTORA_DEMO_DIR) + "/" + kDemos[index]; }

// Walks every frame; returns the number of payload bytes seen (decompressed).
size_t walk(SeekableReader& reader, benchmark::State& state) {
  if (!reader.seek(tessel::stream::kDemoHeaderSize).has_value()) state.SkipWithError("seek failed");
  DemoFrame frame;
  size_t payload = 0;
  while (true) {
    auto got = reader.read_next_message(frame);
    if (!got.has_value()) {
      state.SkipWithError(got.error().display().c_str());
      break;
    }
    // A result that holds false is the normal end of the demo, while a result without a value is a
    // read error and marks the benchmark as failed.
    if (!*got) break;
    payload += frame.payload.size();
  }
  return payload;
}

void BM_FrameWalkMemory(benchmark::State& state) {
  const std::string path = demo_path(static_cast<int>(state.range(0)));
  std::ifstream in(path, std::ios::binary);
  if (!in) return state.SkipWithError("recording not present");
  // The whole file is loaded before the timed loop, so disk reads stay out of the in-memory
  // figure.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  for (auto _ : state) {
    auto reader = SeekableReader::create(std::make_unique<tessel::stream::MemorySource>(bytes));
    benchmark::DoNotOptimize(walk(*reader, state));
  }
  // Throughput is counted in bytes of the recording as stored, not in the decompressed payload
  // bytes that walk() adds up.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetLabel(kDemos[state.range(0)]);
}
BENCHMARK(BM_FrameWalkMemory)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Walks the file at `path` once per iteration; returns its size (0 after an error).
uint64_t walk_file(benchmark::State& state, const std::string& path) {
  // This overload of file_size throws when the file is missing, so callers check the path before
  // they come here.
  const auto size = std::filesystem::file_size(path);
  for (auto _ : state) {
    // Opening the file sits inside the loop, so its cost is part of each timed iteration, unlike
    // the load in BM_FrameWalkMemory.
    auto reader = SeekableReader::open_file(path);
    if (!reader.has_value()) {
      state.SkipWithError(reader.error().display().c_str());
      return 0;
    }
    benchmark::DoNotOptimize(walk(*reader, state));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  return size;
}

void BM_FrameWalkFile(benchmark::State& state) {
  const std::string path = demo_path(static_cast<int>(state.range(0)));
  if (!std::filesystem::exists(path)) return state.SkipWithError("recording not present");
  walk_file(state, path);
  state.SetLabel(kDemos[state.range(0)]);
}
BENCHMARK(BM_FrameWalkFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#if VANTORA_BENCH_HAS_LONG_REAL_DEMO
void BM_FrameWalkLongRealDemo(benchmark::State& state) {
  const std::string& path = vantora::bench::long_real_demo_path();
  if (path.empty()) return state.SkipWithError("recording not present");
  // walk_file() runs the whole benchmark loop while this label is being built. The size is cut to
  // whole millions of bytes, so 300,900,000 shows as 300 MB.
  state.SetLabel(std::to_string(walk_file(state, path) / 1'000'000) + " MB real-packet demo");
}
BENCHMARK(BM_FrameWalkLongRealDemo)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

// A delta-like list: mostly small steps of the last component, some pushes and pops.
std::vector<uint8_t> field_path_list(size_t count) {
  using namespace tessel::stream;
  const FieldPathCodec codec;
  // A fixed seed with plain remainders gives the same list on every run and platform, which the
  // standard's distributions would not guarantee.
  std::mt19937 rng(42);
  std::vector<uint8_t> data;
  BitstreamWriter w(data);
  FieldPath prev, path = FieldPath::of({0});
  for (size_t i = 0; i < count; ++i) {
    const uint32_t pick = rng() % 10;
    if (pick < 6 || path.last == 0) {
      // A step adds 1 to 3, so even 4096 of them raise a component by at most 12288, well inside
      // uint16_t.
      path.components[path.last] = static_cast<uint16_t>(path.components[path.last] + 1 + rng() % 3);
    } else if (pick < 8 && path.last < 3) {
      path.components[++path.last] = static_cast<uint16_t>(rng() % 8);
    } else {
      --path.last;
      ++path.components[path.last];
    }
    (void)write_transition(codec, w, prev, path);
    // Each transition is encoded relative to the path before it, so prev has to follow every
    // write.
    prev = path;
  }
  (void)write_op(codec, w, FieldOp::EndOfPaths);
  w.finish();
  return data;
}

// The op mix of game deltas: mostly 1-bit IncLast1, some short pushes and pops.
std::vector<uint8_t> game_like_list(size_t count) {
  using namespace tessel::stream;
  const FieldPathCodec codec;
  std::mt19937 rng(7);
  std::vector<uint8_t> data;
  BitstreamWriter w(data);
  // Mirrors the index of the decoder's last component while the ops are written: a push adds one,
  // a pop takes one away and a reset returns it to 0. The guards below keep it between 0 and 5, so
  // no pop is written at depth 0.
  uint32_t last = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t pick = rng() % 100;
    // Picks 80 to 89 are meant for pops, but at depth 0 there is nothing to pop and they become
    // IncLast1. At depth 5 the push picks 70 to 79 fall through to the pop branch instead: pick 75
    // pops there, and pushes at any lower depth.
    if (pick < 60 || (pick >= 80 && pick < 90 && last == 0)) {
      (void)write_op(codec, w, FieldOp::IncLast1);
    } else if (pick < 70) {
      (void)write_op(codec, w, FieldOp::IncLast2);
    } else if (pick < 80 && last < 5) {
      (void)write_op(codec, w, FieldOp::IncLastBits3PushBits3);
      // The two operands come straight after their op, 3 bits each, and the remainder by 8 keeps
      // them within 0 to 7.
      w.write_bits(rng() % 8, 3);
      w.write_bits(rng() % 8, 3);
      ++last;
    } else if (pick < 90 && last > 0) {
      (void)write_op(codec, w, FieldOp::PopIncLast1);
      --last;
    } else if (pick < 95) {
      (void)write_op(codec, w, FieldOp::IncLastFpPlus5);
      w.write_ubit_var_fp(rng() % 16);
    } else {
      (void)write_op(codec, w, FieldOp::ResetIncFirst1);
      last = 0;
    }
  }
  (void)write_op(codec, w, FieldOp::EndOfPaths);
  w.finish();
  return data;
}

void BM_FieldPathDecode(benchmark::State& state) {
  using namespace tessel::stream;
  const size_t count = static_cast<size_t>(state.range(0));
  // The second benchmark argument chooses the list: 0 for field_path_list, 1 for game_like_list.
  const bool game_like = state.range(1) != 0;
  const std::vector<uint8_t> data = game_like ? game_like_list(count) : field_path_list(count);
  state.SetLabel(game_like ? "game op mix" : "rewriter op mix");
  // Built once outside the loop, so that setting up the codec is not timed.
  const FieldPathCodec codec;
  for (auto _ : state) {
    SliceReader reader(data);
    // Ops change the path left by the op before, so each iteration needs a fresh path along with a
    // fresh reader.
    FieldPath path;
    size_t n = 0;
    while (true) {
      const FieldOp op = read_op(codec, reader);
      if (op == FieldOp::EndOfPaths || !execute_field_op(op, reader, path)) break;
      ++n;
    }
    // EndOfPaths leaves the loop uncounted, so a list made with count 64 must give n = 64. An op
    // that fails early leaves n short, and the run is reported as an error rather than as a fast
    // decode.
    if (n != count || !reader.ok()) state.SkipWithError("decode mismatch");
    benchmark::DoNotOptimize(path);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_FieldPathDecode)->Args({64, 0})->Args({4096, 0})->Args({64, 1})->Args({4096, 1});

}  // namespace

BENCHMARK_MAIN();
