/*
 * Runs a parse driver over the object's mapped bytes and turns its outcome into an output or a
 * pending interpreter exception. Both public overloads wrap their driver in a lambda and share one
 * template, which times the run, stores the duration in the object and reports failures as the
 * exception type the caller chose. An empty optional therefore tells the caller to return null at
 * once.
 */
#include "kestrix/module/parse_call.h"

#include <chrono>
#include <new>

#include "kestrix/module/exception.h"
#include "kestrix/parser/internal_error.h"

namespace kestrix::module {
namespace {

void raise_failure(ParseFailure failure, const std::string& text) {
  if (failure == ParseFailure::ValueError) {
    PyErr_SetString(PyExc_ValueError, text.c_str());
  } else {
    raise_demo_parser_exception(text);
  }
}

}  // namespace

PyObject* raise_native_failure(const char* what) { return raise_demo_parser_exception(what); }

ParseSettings base_settings(const DemoParserObject& self) {
  ParseSettings settings;
  settings.lookup_table = self.lookup_table;
  settings.second_pass_mode = SecondPassMode::ParallelWhenSafe;
  return settings;
}

namespace {

template <typename Run>
std::optional<ParseOutput> timed_parse(DemoParserObject& self, ParseFailure failure, Run run) {
  const auto start = std::chrono::steady_clock::now();
  // Only these two exception types are reported as the chosen failure. Others leave this frame,
  // and a surrounding guarded() turns those derived from std::exception into the module's
  // exception.
  try {
    Result<ParseOutput> output = run(self.mapping->bytes());
    if (!output.has_value()) {
      raise_failure(failure, output.error().display());
      return std::nullopt;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Whole seconds are split off first: 2.5 s gives 2 and 500,000,000, stored as 2,500,000,000. A
    // failed result has returned before this point, so the earlier duration stays.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    self.last_parse_nanoseconds =
        static_cast<uint64_t>(seconds.count()) * 1'000'000'000ull + static_cast<uint64_t>(nanoseconds.count());
    return std::move(output).value();
  } catch (const std::bad_alloc&) {
    raise_failure(failure, "out of memory while parsing the demo");
  } catch (const InternalError& error) {
    raise_failure(failure, error.what());
  }
  return std::nullopt;
}

}  // namespace

std::optional<ParseOutput> run_timed_parse(DemoParserObject& self, const ParseSettings& settings,
                                           ParseFailure failure) {
  return timed_parse(self, failure,
                     [&](std::span<const uint8_t> bytes) { return run_parse(settings, bytes, self.first_pass); });
}

std::optional<ParseOutput> run_timed_parse(DemoParserObject& self, ParseSettings& settings, const ParseDriver& driver,
                                           ParseFailure failure) {
  return timed_parse(self, failure,
                     [&](std::span<const uint8_t> bytes) { return driver(settings, bytes, self.first_pass); });
}

}  // namespace kestrix::module
