/*
 * Builds the Python objects that carry parse results: event columns, ordered dictionaries, float
 * lists and single dictionary entries. An event column is checked as a whole first; then either
 * each row goes through one ElementMaker, or, for weapon cosmetics, the whole column goes through
 * JSON text and json.loads. Ownership runs through PyRef until a list slot or the caller takes the
 * reference. Failures travel on two paths, as a DemoParserError in the Result or as a null object
 * with the interpreter's error pending.
 */
#include "kestrix/module/conversions.h"

#include <unordered_map>

#include "kestrix/module/cosmetics_json.h"
#include "kestrix/module/list_builders.h"

namespace kestrix::module {
namespace {

using second_pass::Variant;
using second_pass::VariantKind;

// Kinds accepted here need a case in ElementMaker or a conversion of their own in
// event_column_to_list; otherwise their values would silently become None. The switch has no
// default label, so compiler warnings can point out an enumerator that was added but not sorted
// into either group.
bool is_event_column_kind(VariantKind kind) {
  switch (kind) {
    case VariantKind::Bool:
    case VariantKind::U32:
    case VariantKind::I32:
    case VariantKind::F32:
    case VariantKind::U64:
    case VariantKind::String:
    case VariantKind::VecXY:
    case VariantKind::VecXYZ:
    case VariantKind::StringVec:
    case VariantKind::U32Vec:
    case VariantKind::U64Vec:
    case VariantKind::Stickers:
    case VariantKind::InventoryWeaponCosmetics:
      return true;
    case VariantKind::U8Vec:
    case VariantKind::BoolVec:
    case VariantKind::VecXYZList:
    case VariantKind::InputHistory:
    case VariantKind::UserCmdSubtickMoves:
    case VariantKind::VecXYZW:
      return false;
  }
  return false;
}

}  // namespace

// Holds fewer fields than the JSON form of a sticker: rotation, scale and slot are left out.
PyObject* sticker_dict(const second_pass::Sticker& s) {
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  const std::pair<const char*, PyRef> items[] = {
      {"id", PyRef(PyLong_FromUnsignedLong(s.id))},
      {"name", PyRef(text_object(s.name))},
      {"wear", PyRef(float_object(s.wear))},
      {"x", PyRef(float_object(s.x))},
      {"y", PyRef(float_object(s.y))},
  };
  for (const auto& [key, value] : items) {
    // PyDict_SetItemString adds its own reference, so the PyRef in `items` still releases the one
    // it owns. The null check covers a value whose creation failed.
    if (!value || PyDict_SetItemString(dict.get(), key, value.get()) < 0) return nullptr;
  }
  return dict.release();
}

namespace {

// Makes the element of each present value of one column's kind. The caches make rows that
// repeat a number or a text (a player's steamid and name, a weapon, a place) share one object;
// the values must outlive the maker.
class ElementMaker {
 public:
  // Returns a new reference that the caller must place or release, or null when the creation
  // failed.
  PyObject* operator()(const Variant& v) {
    switch (v.kind()) {
      case VariantKind::Bool: return PyBool_FromLong(v.get<VariantKind::Bool>() ? 1 : 0);
      case VariantKind::U32: return u32_.get(v.get<VariantKind::U32>(), u32_object);
      case VariantKind::I32: return i32_.get(v.get<VariantKind::I32>(), i32_object);
      case VariantKind::F32: return floats_.get(v.get<VariantKind::F32>(), float_object);
      case VariantKind::U64: return u64_.get(v.get<VariantKind::U64>(), u64_object);
      case VariantKind::String: return texts_.get(v.get<VariantKind::String>());
      case VariantKind::VecXY: return list_of(v.get<VariantKind::VecXY>(), [this](float f) { return cached_float(f); });
      case VariantKind::VecXYZ: return list_of(v.get<VariantKind::VecXYZ>(), [this](float f) { return cached_float(f); });
      case VariantKind::StringVec:
        return list_of(v.get<VariantKind::StringVec>(), [this](const std::string& s) { return texts_.get(s); });
      case VariantKind::U32Vec:
        return list_of(v.get<VariantKind::U32Vec>(), [this](uint32_t x) { return u32_.get(x, u32_object); });
      case VariantKind::U64Vec:
        return list_of(v.get<VariantKind::U64Vec>(), [this](uint64_t x) { return u64_.get(x, u64_object); });
      case VariantKind::Stickers: {
        static const std::vector<second_pass::Sticker> kNone;
        const auto& list = v.get<VariantKind::Stickers>();
        // An unset sticker list gives an empty list, not None, matching what event_column_to_list
        // puts in rows without a value.
        return list_of(list ? *list : kNone, sticker_dict);
      }
      default: break;  // the JSON kind is converted as a whole column; the rest never reach here
    }
    Py_RETURN_NONE;
  }

 private:
  PyObject* cached_float(float f) { return floats_.get(f, float_object); }

  RecentNumbers<uint32_t> u32_;
  RecentNumbers<int32_t> i32_;
  RecentNumbers<uint64_t> u64_;
  RecentNumbers<float, 8> floats_;
  RecentTexts<> texts_;
};

// Makes one JSON array for all rows, so json.loads runs once per column. Rows that are absent, of
// another kind or without records become JSON null and arrive as None, which keeps list positions
// equal to row positions.
Result<PyRef> cosmetics_column(std::span<const Variant* const> values, std::string_view name) {
  nlohmann::json rows = nlohmann::json::array();
  for (const Variant* v : values) {
    if (v != nullptr && v->kind() == VariantKind::InventoryWeaponCosmetics &&
        v->get<VariantKind::InventoryWeaponCosmetics>()) {
      rows.push_back(cosmetics_to_json(*v->get<VariantKind::InventoryWeaponCosmetics>()));
    } else {
      rows.push_back(nullptr);
    }
  }
  const auto refused = [&] { return DemoParserError::with_text(ErrorKind::UnknownGameEventVariant, std::string(name)); };
  std::string text;
  try {
    // Compact output without ASCII escaping. The `replace` handler puts U+FFFD in place of invalid
    // UTF-8, where the library's default would throw.
    text = rows.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception&) {
    return refused();
  }
  PyRef json_module(PyImport_ImportModule("json"));
  if (!json_module) {
    // The failure is reported through the Result, so the interpreter's own error must not stay
    // pending beside it.
    PyErr_Clear();
    return refused();
  }
  PyRef list(json_loads(json_module.get(), std::move(text)));
  if (!list) {
    PyErr_Clear();
    return refused();
  }
  return list;
}

}  // namespace

PyObject* text_object(std::string_view text) {
  // Invalid bytes become U+FFFD instead of raising, so text from a demo cannot fail for its
  // encoding.
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject* build_ordered_dict(std::vector<NamedColumn> columns, std::span<const std::string_view> key_order) {
  // The keys are views into the names held by `columns`, so that vector must not grow or be
  // reordered while the map is in use.
  std::unordered_map<std::string_view, size_t> by_name;
  by_name.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    auto [slot, inserted] = by_name.try_emplace(columns[i].first, i);
    if (!inserted) {
      // With columns tick, x, tick the entry for tick first points to 0; at i = 2 the object of
      // column 0 is released and the entry moves to 2.
      columns[slot->second].second = PyRef();  // the later column of a name replaces the earlier
      slot->second = i;
    }
  }
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  for (std::string_view name : key_order) {
    auto found = by_name.find(name);
    if (found == by_name.end()) continue;
    PyRef value = std::move(columns[found->second].second);
    // Its object has been moved out, so the entry has to go: a name repeated in `key_order` is
    // then skipped rather than inserted with a null value.
    by_name.erase(found);
    PyRef key(text_object(name));
    if (!key || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return nullptr;
  }
  return dict.release();
}

Result<PyRef> event_column_to_list(std::span<const Variant* const> values, std::string_view name) {
  // The first present value decides the kind of the column. The loop still visits every row, so an
  // unsupported kind is refused wherever it stands, before any object is made.
  std::optional<VariantKind> kind;
  for (const Variant* v : values) {
    if (v == nullptr) continue;
    if (!is_event_column_kind(v->kind())) {
      return DemoParserError::with_text(ErrorKind::UnknownGameEventVariant, std::string(name));
    }
    if (!kind) kind = v->kind();
  }
  if (kind == VariantKind::InventoryWeaponCosmetics) return cosmetics_column(values, name);
  PyRef list(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return PyRef();
  ElementMaker element_of;
  for (size_t i = 0; i < values.size(); ++i) {
    const Variant* v = values[i];
    PyObject* item = nullptr;
    // A value of another kind than the first counts as missing: the rows null, U32 5, String "a"
    // become [None, 5, None]. Without any present value `kind` stays empty and each row becomes
    // None.
    if (v != nullptr && v->kind() == kind) {
      item = element_of(*v);
    } else if (kind == VariantKind::Stickers) {
      item = PyList_New(0);
    } else {
      item = Py_NewRef(Py_None);
    }
    // The unfilled slots are still null at this point, which the list's deallocation accepts, so
    // dropping the partial list releases just the items placed so far.
    if (item == nullptr) return PyRef();
    // Takes over the reference to `item`, so it must not be released here as well.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

PyObject* json_loads(PyObject* json_module, std::string text) {
  PyRef argument(text_object(text));
  if (!argument) return nullptr;
  return PyObject_CallMethod(json_module, "loads", "O", argument.get());
}

PyObject* xy_list(const std::optional<std::array<float, 2>>& value) {
  if (!value) Py_RETURN_NONE;
  return float_list(*value);
}

PyObject* xyz_list(const std::optional<second_pass::Vec3>& value) {
  if (!value) Py_RETURN_NONE;
  return float_list(*value);
}

PyObject* float4_list(const std::array<double, 4>& value) { return list_of(value, PyFloat_FromDouble); }

namespace {
// Takes over `value`, even when the insertion fails. A null value returns false with its creation
// error still pending, so the setters can pass a freshly made object without checking it.
bool set_owned(PyObject* dict, const char* key, PyObject* value) {
  PyRef owned(value);
  return owned && PyDict_SetItemString(dict, key, owned.get()) == 0;
}
}  // namespace

bool set_item_optional_float(PyObject* dict, const char* key, std::optional<float> value) {
  return set_owned(dict, key, value ? float_object(*value) : Py_NewRef(Py_None));
}

bool set_item_optional_int(PyObject* dict, const char* key, std::optional<int32_t> value) {
  return set_owned(dict, key, value ? PyLong_FromLong(*value) : Py_NewRef(Py_None));
}

bool set_item_float(PyObject* dict, const char* key, float value) { return set_owned(dict, key, float_object(value)); }

bool set_item_row_groups(PyObject* dict, const char* key, std::vector<PyRef> row_groups) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(row_groups.size()));
  if (list == nullptr) return false;
  for (size_t i = 0; i < row_groups.size(); ++i) {
    // The slot takes over the reference that release() gives up. The macro checks nothing, so each
    // row group must hold an object.
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), row_groups[i].release());
  }
  return set_owned(dict, key, list);
}

bool set_item_round_number(PyObject* dict, const char* key, int32_t value) {
  return set_owned(dict, key, PyLong_FromLong(value));
}

bool set_item_parquet_rows(PyObject* dict, const char* key, int64_t value) {
  // The long long conversion keeps all 64 bits on platforms whose long has 32.
  return set_owned(dict, key, PyLong_FromLongLong(value));
}

}  // namespace kestrix::module
