// parse_ticks as the module runs it, for X, Y, Z, health, tick, steamid and name at every tick:
// the driver (row channels, 8 workers) and the conversion of its columns into interpreter
// objects, over the long demo of real packets and the builder's long demo. Reports the driver's
// and the conversion's seconds, the whole call against the driver alone, the rows and the
// process's peak resident memory after the driver and after the conversion.
//   VANTORA_BENCH_LONG_REAL_DEMO_MB=N  size of the real-packet demo (300 by default)
//   VANTORA_BENCH_LONG_DEMO_MB=N       size of the builder's demo (300 by default)
#include <Python.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/long_builder_demo_path.h"
#include "bench/long_real_demo_path.h"
#include "kestrix/module/py_ref.h"
#include "kestrix/module/prop_column_lists.h"
#include "kestrix/module/tick_settings.h"
#include "kestrix/parser/row_channels.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/thread_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Input {
  std::string label;
  std::vector<uint8_t> bytes;
};

const std::vector<Input>& inputs() {
  static const std::vector<Input> all = [] {
    std::vector<Input> v;
    if (const std::string& real = vantora::bench::long_real_demo_path(); !real.empty())
      v.push_back({"real packets", kestrix::testing::read_file(real)});
    v.push_back({"builder", kestrix::testing::read_file(vantora::bench::long_builder_demo_path())});
    return v;
  }();
  return all;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_ParseTicks(benchmark::State& state) {
  if (!Py_IsInitialized()) Py_Initialize();
  const Input& input = inputs()[static_cast<size_t>(state.range(0))];
  static kestrix::ThreadPool pool(8);
  double driver = 0, conversion = 0, rows = 0, rss_driver = 0;
  for (auto _ : state) {
    kestrix::module::TickRequest request;
    request.wanted_props = {"X", "Y", "Z", "health", "tick", "steamid", "name"};
    kestrix::ParseSettings settings;
    settings.lookup_table = &kestrix::second_pass::field_path_lookup_table();
    kestrix::module::fill_tick_settings(std::move(request), settings);
    auto start = Clock::now();
    auto output = kestrix::run_row_channels(settings, input.bytes, pool);
    driver += seconds_since(start);
    if (!output.has_value()) {
      state.SkipWithError(output.error().display().c_str());
      break;
    }
    rss_driver = peak_rss_mb();
    start = Clock::now();
    kestrix::module::PyRef dict(kestrix::module::prop_columns_dict(
        output->prop_controller.prop_infos(), output->prop_columns, kestrix::module::kTickTableForm));
    conversion += seconds_since(start);
    if (!dict) {
      PyErr_Print();
      state.SkipWithError("conversion failed");
      break;
    }
    PyObject* ticks = PyDict_GetItemString(dict.get(), "tick");
    rows = ticks != nullptr ? static_cast<double>(PyList_GET_SIZE(ticks)) : 0;
  }
  const double n = static_cast<double>(state.iterations());
  state.SetLabel(input.label + " " + std::to_string(input.bytes.size() / 1000000) + " MB");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.bytes.size()));
  state.counters["driver_s"] = driver / n;
  state.counters["conversion_s"] = conversion / n;
  state.counters["whole_over_driver"] = driver > 0 ? (driver + conversion) / driver : 0;
  state.counters["driver_GBps"] = driver > 0 ? static_cast<double>(input.bytes.size()) * n / driver / 1e9 : 0;
  state.counters["rows"] = rows;
  state.counters["peak_rss_mb_driver"] = rss_driver;
  state.counters["peak_rss_mb_whole"] = peak_rss_mb();
  state.counters["file_mb"] = static_cast<double>(input.bytes.size()) / 1e6;
}

BENCHMARK(BM_ParseTicks)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
