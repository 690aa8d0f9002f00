// Rewriting throughput on a long builder demo, file to file: the identity rewrite (no
// rewriter) against a plain copy of the same file, and a rewrite of one field of every player
// controller against the parser's full decoding of the same file; each rewrite also runs its
// reference and reports the reference's MB/s and the ratio (rewrite time / reference time).
// Demo size: VANTORA_BENCH_WRITER_MB, else 300 MB with VANTORA_BENCH_LONG=1, else 30 MB. The
// demo is built once into the temp folder and reused by later runs of the same size.
// Outputs: see output_path().
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessel/entity/entity.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/parser/demo/writer/rewriter.h"
#include "tessel/parser/parser.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/buffered_sink.h"
#include "tessel/stream/writer/file_sink.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace {

namespace fs = std::filesystem;
using tessel::Status;
using tessel::parser::Interests;
using tessel::parser::Parser;
using tessel::parser::demo::writer::DemoRewriter;
using tessel::parser::demo::writer::DemoWriter;
using tessel::parser::demo::writer::RewriteInterests;

uint64_t demo_megabytes() {
  if (const char* mb = std::getenv("VANTORA_BENCH_WRITER_MB"); mb != nullptr && std::atoi(mb) > 0) {
    return static_cast<uint64_t>(std::atoi(mb));
  }
  const char* long_run = std::getenv("VANTORA_BENCH_LONG");
  return long_run != nullptr && std::string_view(long_run) == "1" ? 300 : 30;
}

struct DemoFile {
  fs::path path;
  uint64_t bytes = 0;
  std::string error;  // empty when the demo is there
};

const DemoFile& demo_file() {
  static const DemoFile file = [] {
    DemoFile f;
    const uint64_t mb = demo_megabytes();
    f.path = fs::temp_directory_path() / ("vantora_writer_benchmark_" + std::to_string(mb) + "mb.dem");
    if (!fs::exists(f.path)) {
      vantora::testing::BuildOptions options;
      options.track_values = false;  // the truth of a long demo is not needed and costs memory
      auto truth = vantora::testing::write_demo_file(vantora::testing::long_match(mb << 20), f.path.string(), options);
      if (!truth.has_value()) {
        f.error = truth.error().display();
        fs::remove(f.path);
        return f;
      }
    }
    f.bytes = fs::file_size(f.path);
    std::fprintf(stderr, "writer benchmark demo: %s (%llu bytes)\n", f.path.c_str(),
                 static_cast<unsigned long long>(f.bytes));
    return f;
  }();
  return file;
}

// Outputs go to VANTORA_BENCH_OUT_DIR when set (e.g. /dev/shm, to time the CPU work without
// the disk's write-back), else to the temp folder.
fs::path output_path(std::string_view what) {
  const char* dir = std::getenv("VANTORA_BENCH_OUT_DIR");
  const fs::path base = dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::temp_directory_path();
  return base / ("vantora_writer_benchmark_out_" + std::string(what) + ".dem");
}

// read/write through one 1 MiB buffer: what any tool that changes nothing would cost.
std::optional<std::string> plain_copy(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return "cannot open " + from.string();
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return "cannot create " + to.string();
  }
  std::vector<char> buffer(1 << 20);
  std::optional<std::string> error;
  while (!error) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) error = "read failed";
    if (got <= 0) break;
    for (ssize_t done = 0; done < got && !error;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put <= 0) error = "write failed";
      else done += put;
    }
  }
  ::close(in);
  ::close(out);
  return error;
}

// Renames every player controller, as the alias tool does: only controllers are tracked and
// offered, every other entity is skipped undecoded.
class RenameControllers final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::ENTITY_FIELDS; }
  bool should_track_entity(const tessel::parser::Context&, bool, const tessel::entity::Entity& e) override {
    return e.entity_class->name == "CCSPlayerController";
  }
  std::optional<tessel::entity::FieldValue> replace_entity_field(const tessel::parser::Context&, bool,
                                                                 const tessel::entity::Entity& e,
                                                                 std::string_view field,
                                                                 const tessel::entity::FieldValue&) override {
    if (field != "m_iszPlayerName") return std::nullopt;
    ++replaced;
    return tessel::entity::FieldValue(std::string("Player ") + std::to_string(e.index));
  }
  uint64_t replaced = 0;
};

// One writer run file to file through the tools' 1 MiB buffered sink; `setup` registers the
// rewriters. Returns the error text on failure.
std::optional<std::string> rewrite_file(const fs::path& from, const fs::path& to,
                                        const std::function<void(DemoWriter&)>& setup) {
  auto source = tessel::stream::FileSource::open(from.string());
  if (!source.has_value()) return source.error().display();
  auto file = tessel::stream::FileSink::create(to.string());
  if (!file.has_value()) return file.error().display();
  auto writer = DemoWriter::from_reader(std::move(*source),
                                        std::make_unique<tessel::stream::BufferedSink>(std::move(*file)));
  if (!writer.has_value()) return writer.error().display();
  setup(*writer);
  if (Status s = writer->run(); !s.has_value()) return s.error().display();
  auto parts = std::move(*writer).into_parts();
  auto inner = static_cast<tessel::stream::BufferedSink&>(*parts.second).into_inner();
  if (!inner.has_value()) return inner.error().display();
  return std::nullopt;
}

// Everything the parser decodes, as the parser benchmark's full run.
class FullDecoding final : public tessel::parser::Observer {
 public:
  Interests interests() const override {
    return Interests::ENTITY_STATE | Interests::ENTITY_EVENTS | Interests::STRING_TABLE_STATE |
           Interests::STRING_TABLE_ENTRIES | Interests::BASE_GAME_EVENT | Interests::TICK_END;
  }
  tessel::parser::CallbackResult on_entity(const tessel::parser::Context&, tessel::parser::EntityEvent,
                                           const tessel::entity::Entity&) override {
    ++entity_events;
    return {};
  }
  uint64_t entity_events = 0;
};

std::optional<std::string> parse_file(const fs::path& path) {
  auto parser = Parser::from_file(path.string());
  if (!parser.has_value()) return parser.error().display();
  auto seen = parser->add_observer(FullDecoding());
  if (Status s = parser->run_to_end(); !s.has_value()) return s.error().display();
  benchmark::DoNotOptimize(seen->borrow()->entity_events);
  return std::nullopt;
}

double seconds_of(const std::function<std::optional<std::string>()>& work, std::string& error) {
  const auto start = std::chrono::steady_clock::now();
  if (auto e = work()) error = *e;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::optional<std::string> copy_reference() { return plain_copy(demo_file().path, output_path("copy")); }
std::optional<std::string> parse_reference() { return parse_file(demo_file().path); }

double megabytes_per_second(double seconds) { return static_cast<double>(demo_file().bytes) / 1e6 / seconds; }

// Times the loop by hand. With a reference, every iteration also runs the reference right
// after the work, untimed by the framework, so both see the same machine load and page cache
// and the ratio (work time / reference time, summed over the iterations) stays fair on a
// busy machine.
using Work = std::function<std::optional<std::string>()>;
void run_timed(benchmark::State& state, const Work& work, const Work* reference = nullptr,
               const char* ref_name = nullptr) {
  const DemoFile& demo = demo_file();
  if (!demo.error.empty()) return state.SkipWithError(("builder demo: " + demo.error).c_str());
  double total = 0;
  double ref_total = 0;
  for (auto _ : state) {
    std::string error;
    const double s = seconds_of(work, error);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    state.SetIterationTime(s);
    total += s;
    if (reference != nullptr) {
      ref_total += seconds_of(*reference, error);
      if (!error.empty()) return state.SkipWithError((std::string(ref_name) + ": " + error).c_str());
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * demo.bytes));
  state.SetLabel(std::to_string(demo.bytes >> 20) + " MiB builder demo");
  state.counters["MB/s"] = megabytes_per_second(total / n);
  if (reference != nullptr) {
    state.counters[std::string(ref_name) + "_MB/s"] = megabytes_per_second(ref_total / n);
    state.counters["ratio_vs_" + std::string(ref_name)] = total / ref_total;
  }
}

void BM_FileCopy(benchmark::State& state) {
  run_timed(state, copy_reference);
}

void BM_IdentityRewrite(benchmark::State& state) {
  const Work reference = copy_reference;
  run_timed(
      state,
      []() -> std::optional<std::string> {
        if (auto error = rewrite_file(demo_file().path, output_path("identity"), [](DemoWriter&) {})) return error;
        // An identity run copies every frame: anything but the input's size means lost frames.
        if (fs::file_size(output_path("identity")) != demo_file().bytes) return std::string("identity output differs");
        return std::nullopt;
      },
      &reference, "copy");
}

void BM_FullDecodingParse(benchmark::State& state) {
  run_timed(state, parse_reference);
}

void BM_ControllerNameRewrite(benchmark::State& state) {
  uint64_t replaced = 0;
  const Work reference = parse_reference;
  run_timed(
      state,
      [&replaced]() -> std::optional<std::string> {
        tessel::parser::Shared<RenameControllers> handle;
        auto error = rewrite_file(demo_file().path, output_path("names"),
                                  [&handle](DemoWriter& w) { handle = w.add_rewriter(RenameControllers()); });
        if (error) return error;
        replaced = handle->borrow()->replaced;
        if (replaced == 0) return std::string("no controller name was replaced");
        return std::nullopt;
      },
      &reference, "parse");
  state.counters["names_replaced"] = static_cast<double>(replaced);
}

// Whole-file runs take from a fraction of a second to several seconds: a few iterations suffice.
BENCHMARK(BM_FileCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_IdentityRewrite)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FullDecodingParse)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ControllerNameRewrite)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
