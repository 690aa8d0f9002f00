// The frame of every method that runs the parse driver: a request with the object's lookup
// table, the timed driver call over the mapped bytes, and failures as interpreter exceptions.
#pragma once

#include <Python.h>

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>

#include "kestrix/module/demo_parser_object.h"
#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/parse_settings.h"

namespace kestrix::module {

// Settings with the object's lookup table and the defaults every method shares.
ParseSettings base_settings(const DemoParserObject& self);

// How a failed parse reaches the interpreter.
enum class ParseFailure : uint8_t { ModuleException, ValueError };

// Runs the driver. On success records the duration (whole seconds x 1e9 + nanoseconds) and
// returns the output; on failure raises the error kind's display text (as the module's
// exception or as ValueError), leaves the duration unchanged and returns nothing. Running
// out of memory and broken invariants raise the module's exception too.
std::optional<ParseOutput> run_timed_parse(DemoParserObject& self, const ParseSettings& settings,
                                           ParseFailure failure = ParseFailure::ModuleException);
// The same frame around another driver (the row-channel parse of the per-tick requests, which
// may change the settings it is given); the driver takes the object's first pass.
using ParseDriver = std::function<Result<ParseOutput>(ParseSettings&, std::span<const uint8_t>, FirstPassCache*)>;
std::optional<ParseOutput> run_timed_parse(DemoParserObject& self, ParseSettings& settings, const ParseDriver& driver,
                                           ParseFailure failure = ParseFailure::ModuleException);

// Runs a method body, turning std::bad_alloc and InternalError thrown by native code into the
// module's exception (the interpreter is never ended by them).
PyObject* raise_native_failure(const char* what);
template <typename Body>
PyObject* guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return raise_native_failure("out of memory");
  } catch (const std::exception& error) {
    return raise_native_failure(error.what());
  }
}

}  // namespace kestrix::module
