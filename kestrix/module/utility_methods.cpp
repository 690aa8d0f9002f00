// parse_grenades, parse_infernos, parse_utility_effects and parse_item_drops: thrown
// utility and dropped items as dictionaries of columns.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/module/arguments.h"
#include "kestrix/module/conversions.h"
#include "kestrix/module/methods.h"
#include "kestrix/module/parse_call.h"
#include "kestrix/module/prop_column_lists.h"
#include "kestrix/parser/first_pass/prop_names.h"

namespace kestrix::module {
namespace {

// Slot 0 is `extra` in both tables, and slot 1 is `grenades` for parse_grenades alone.
constexpr ArgumentSpec kGrenadeArguments[] = {{"extra", true, false}, {"grenades", true, false}};
constexpr ArgumentSpec kExtraArgument[] = {{"extra", true, false}};

// Defaults are resolved like names from the caller, so these spellings are also what the
// output-name map leads back to.
const std::vector<std::string> kDefaultInfernoProps = {"m_fireCount",          "m_firePositions",
                                                       "m_bFireIsBurning",     "m_nFireEffectTickBegin",
                                                       "m_nFireLifetime",      "m_fireParentPositions"};
// The six inferno defaults in another order, plus six for smoke and voxel data.
// parse_utility_effects needs both sets because it turns on projectiles and infernos together.
const std::vector<std::string> kDefaultUtilityProps = {
    "m_firePositions",  "m_fireParentPositions", "m_bFireIsBurning",       "m_fireCount",
    "m_nFireEffectTickBegin", "m_nFireLifetime", "m_VoxelFrameData",       "m_nVoxelFrameDataSize",
    "m_nVoxelUpdate",   "m_vSmokeDetonationPos", "m_bDidSmokeEffect",      "m_nSmokeEffectTickBegin"};

// `extra` as given, or the defaults when it is absent or None; false with an error raised.
bool extra_props(PyObject* value, const std::vector<std::string>& defaults, std::vector<std::string>& out) {
  // A given list replaces the defaults and is not added to them. An empty list is not None, so it
  // turns the defaults off.
  if (value == nullptr || value == Py_None) {
    out = defaults;
    return true;
  }
  return extract_text_list(value, "extra", out);
}

// Settings for wanted other props: resolved names, keyed back to the caller's names.
ParseSettings other_prop_settings(const DemoParserObject& parser, const std::vector<std::string>& wanted) {
  ParseSettings settings = base_settings(parser);
  settings.wanted_other_props = first_pass::resolve_wanted_prop_names(wanted).value();
  // Relies on the resolved names having the same order and length as the wanted ones. If two
  // wanted names resolve to one path, the later spelling stays in the map.
  for (size_t i = 0; i < wanted.size(); ++i) settings.real_name_to_user_name[settings.wanted_other_props[i]] = wanted[i];
  settings.parse_entities = true;
  return settings;
}

PyObject* run_columns_parse(PyObject* self, const ParseSettings& settings, ColumnDictForm form) {
  std::optional<ParseOutput> output = run_timed_parse(*as_demo_parser(self), settings);
  // The parse has already raised its error at this point; null only passes it on.
  if (!output) return nullptr;
  // The dictionary is built from columns that `output` owns, so this has to happen before it goes
  // out of scope.
  return prop_columns_dict(output->prop_controller.prop_infos(), output->prop_columns, form);
}

// A method whose only argument is `extra`: its props (or the defaults), the switches that
// `configure` sets, the prop columns as a dictionary.
template <typename Configure>
PyObject* extra_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, const char* function,
                       const std::vector<std::string>& defaults, ColumnDictForm form, Configure configure) {
  return guarded([&]() -> PyObject* {
    PyObject* slots[1];
    if (!bind_arguments(function, kExtraArgument, args, nargs, kwnames, slots)) return nullptr;
    std::vector<std::string> wanted;
    // Runs before any settings exist, so a wrong `extra` raises without a parse being started.
    if (!extra_props(slots[0], defaults, wanted)) return nullptr;
    ParseSettings settings = other_prop_settings(*as_demo_parser(self), wanted);
    // Called after the common settings are filled, so a method's own switches have the last word
    // over them.
    configure(settings);
    return run_columns_parse(self, settings, form);
  });
}

// One item-drop field over the records as a list (None where a record lacks it).
template <typename Field, typename Make>
PyObject* drop_column(const std::vector<second_pass::ItemRecord>& drops, Field field, Make make) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(drops.size()));
  if (list == nullptr) return nullptr;
  for (size_t i = 0; i < drops.size(); ++i) {
    // `field` is a pointer to member, so one loop serves all the columns. The member has to behave
    // like an optional: tested for a value, then dereferenced for `make`.
    const auto& value = drops[i].*field;
    // None needs a new reference as well, since the list takes over one reference per slot.
    PyObject* item = value ? make(*value) : Py_NewRef(Py_None);
    if (item == nullptr) {
      // The list is a raw pointer here and has to be released by hand. Slots not yet filled are
      // null, which the list's own cleanup accepts.
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// Unsigned conversion keeps large values positive: 4294967295 stays that number and does not turn
// into -1.
PyObject* unsigned_object(uint32_t v) { return PyLong_FromUnsignedLong(v); }

}  // namespace

PyObject* method_parse_grenades(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    PyObject* slots[2];
    if (!bind_arguments("parse_grenades", kGrenadeArguments, args, nargs, kwnames, slots)) return nullptr;
    std::vector<std::string> extra;
    // No defaults here: without `extra` the list of wanted props is empty, unlike in the inferno
    // and utility methods.
    if (!extra_props(slots[0], {}, extra)) return nullptr;
    std::optional<bool> grenades = true;  // absent: true; None: not given
    // None is handled before extract_bool because an empty result from that call means an error.
    // Passing None through would leave the two cases indistinguishable.
    if (slots[1] == Py_None) {
      grenades.reset();
    } else if (slots[1] != nullptr) {
      grenades = extract_bool(slots[1], "grenades");
      if (!grenades) return nullptr;
    }
    ParseSettings settings = other_prop_settings(*as_demo_parser(self), extra);
    settings.parse_projectiles = true;
    // Passed on as an optional, so the parser can tell an explicit false from a value not given.
    settings.grenades = grenades;
    return run_columns_parse(self, settings, kProjectileTableForm);
  });
}

PyObject* method_parse_infernos(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Infernos share the table form of parse_grenades, but the projectile switch is not set here.
  return extra_method(self, args, nargs, kwnames, "parse_infernos", kDefaultInfernoProps, kProjectileTableForm,
                      [](ParseSettings& settings) { settings.parse_infernos = true; });
}

PyObject* method_parse_utility_effects(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return extra_method(self, args, nargs, kwnames, "parse_utility_effects", kDefaultUtilityProps,
                      kUtilityEffectsForm, [](ParseSettings& settings) {
                        settings.parse_projectiles = true;
                        settings.grenades = true;
                        settings.parse_infernos = true;
                      });
}

PyObject* method_parse_item_drops(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    // Starts from the plain base settings: no props are wanted, and the result is read from the
    // item-drop records, not from the prop columns.
    ParseSettings settings = base_settings(*as_demo_parser(self));
    settings.option_6 = true;
    std::optional<ParseOutput> output = run_timed_parse(*as_demo_parser(self), settings);
    if (!output) return nullptr;
    using second_pass::ItemRecord;
    const auto& drops = output->item_drops;
    std::vector<NamedColumn> columns;
    const auto add = [&](const char* name, PyObject* list) {
      // The list is wrapped even when it is null, so ownership is settled before the test. The
      // columns already built are released with the vector on failure.
      columns.emplace_back(name, PyRef(list));
      return list != nullptr;
    };
    // The chain stops at the first failed column, so no further objects are created while an error
    // is pending. paint_wear goes through the unsigned conversion too and reaches the caller as an
    // integer.
    const bool built =
        add("account_id", drop_column(drops, &ItemRecord::accountid, unsigned_object)) &&
        add("def_index", drop_column(drops, &ItemRecord::defindex, unsigned_object)) &&
        add("dropreason", drop_column(drops, &ItemRecord::dropreason, unsigned_object)) &&
        add("inventory", drop_column(drops, &ItemRecord::inventory, unsigned_object)) &&
        add("item_id", drop_column(drops, &ItemRecord::itemid, [](uint64_t v) { return PyLong_FromUnsignedLongLong(v); })) &&
        add("paint_index", drop_column(drops, &ItemRecord::paintindex, unsigned_object)) &&
        add("paint_seed", drop_column(drops, &ItemRecord::paintseed, unsigned_object)) &&
        add("paint_wear", drop_column(drops, &ItemRecord::paintwear, unsigned_object)) &&
        add("custom_name", drop_column(drops, &ItemRecord::custom_name, [](const std::string& s) { return text_object(s); }));
    if (!built) return nullptr;
    // Holds the same nine names as the calls above, in the same order. A column added there needs
    // its entry here and a larger array size.
    static constexpr std::array<std::string_view, 9> kOrder = {"account_id", "def_index",  "dropreason",
                                                                "inventory",  "item_id",    "paint_index",
                                                                "paint_seed", "paint_wear", "custom_name"};
    return build_ordered_dict(std::move(columns), kOrder);
  });
}

}  // namespace kestrix::module
