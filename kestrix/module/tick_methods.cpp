// parse_ticks: per-tick player columns for the wanted props, restricted to the wanted players,
// ticks and prop states, as a dict of equally long lists.
#include <optional>
#include <utility>

#include "kestrix/module/arguments.h"
#include "kestrix/module/methods.h"
#include "kestrix/module/number_arguments.h"
#include "kestrix/module/parse_call.h"
#include "kestrix/module/prop_column_lists.h"
#include "kestrix/module/tick_settings.h"
#include "kestrix/module/wanted_prop_state.h"
#include "kestrix/parser/row_channels.h"

namespace kestrix::module {
namespace {

// The order fixes the slot numbers that tick_request reads: 0 for wanted_props up to 4 for
// _reference. Moving or inserting an entry means renumbering the slots there.
constexpr ArgumentSpec kTickArguments[] = {
    {"wanted_props", false, true},
    {"players", true, false},
    {"ticks", true, false},
    {"prop_states", true, false},
    {"_reference", true, false},
};

// The request from the arguments, converted in their order; nothing with an error raised.
std::optional<TickRequest> tick_request(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* slots[std::size(kTickArguments)];
  if (!bind_arguments("parse_ticks", kTickArguments, args, nargs, kwnames, slots)) return std::nullopt;
  TickRequest request;
  if (slots[0] == Py_None) {  // required: None is not an empty list here
    raise_chained_type_error("argument 'wanted_props': 'NoneType' object cannot be cast as 'Sequence'");
    return std::nullopt;
  }
  // Absent and None both leave the list empty, which the request reads as no restriction. Only
  // another value is extracted, and false then means an error has been raised.
  const auto optional_list = [](PyObject* value, const char* name, auto& out) {
    return value == nullptr || value == Py_None || extract_integer_list(value, name, out);
  };
  // The short-circuit keeps the argument order: after the first failure no later argument is
  // converted, so its error is the one the caller sees.
  if (!extract_text_list(slots[0], "wanted_props", request.wanted_props) ||
      !optional_list(slots[1], "players", request.players) || !optional_list(slots[2], "ticks", request.ticks)) {
    return std::nullopt;
  }
  // The item callback answers false when prop_state_from_object has raised. The states gathered
  // until then are dropped with the request.
  const bool states_ok = slots[3] == nullptr || slots[3] == Py_None || for_each_sequence_item(
      slots[3], "prop_states", [&](size_t hint) { request.prop_states.reserve(hint); },
      [&](PyObject* item) {
        std::optional<PropState> state = prop_state_from_object(item);
        if (state) request.prop_states.push_back(std::move(*state));
        return state.has_value();
      });
  if (!states_ok) return std::nullopt;
  // An empty optional here stands for a raised error; absence is covered by the false passed in.
  std::optional<bool> reference = extract_bool(slots[4], "_reference", false);
  if (!reference) return std::nullopt;
  request.reference = *reference;
  return request;
}

// The reference path runs the plain driver, the default path the row channels.
Result<ParseOutput> run_reference_driver(ParseSettings& settings, std::span<const uint8_t> data,
                                         FirstPassCache* cache) {
  return run_parse(settings, data, cache);
}
Result<ParseOutput> run_channel_driver(ParseSettings& settings, std::span<const uint8_t> data, FirstPassCache* cache) {
  return run_row_channels(settings, data, cache);
}

}  // namespace

PyObject* method_parse_ticks(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // All arguments are converted before any settings are built, so a bad argument fails without
    // starting a parse.
    std::optional<TickRequest> request = tick_request(args, nargs, kwnames);
    if (!request) return nullptr;
    DemoParserObject& parser = *as_demo_parser(self);
    // Read before the request is moved into fill_tick_settings, because it still has to pick the
    // driver afterwards.
    const bool reference = request->reference;
    ParseSettings settings = base_settings(parser);
    fill_tick_settings(std::move(*request), settings);
    // Both wrappers have the same signature, which lets the conditional expression yield one
    // function pointer type.
    std::optional<ParseOutput> output =
        run_timed_parse(parser, settings, reference ? run_reference_driver : run_channel_driver);
    if (!output) return nullptr;
    return prop_columns_dict(output->prop_controller.prop_infos(), output->prop_columns, kTickTableForm);
  });
}

}  // namespace kestrix::module
