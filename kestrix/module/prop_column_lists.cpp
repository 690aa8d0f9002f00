#include "kestrix/module/prop_column_lists.h"

#include <variant>

#include "kestrix/module/list_builders.h"

namespace kestrix::module {
namespace {

using second_pass::ColumnKind;
using second_pass::ColumnValues;
using second_pass::Vec3;

PyObject* none() { return Py_NewRef(Py_None); }

// An optional element: None when missing, else make(value).
template <typename Make>
auto optional_of(Make make) {
  return [make](const auto& v) -> PyObject* { return v ? make(*v) : none(); };
}

PyObject* xyz_object(const Vec3& v) { return list_of(v, float_object); }
PyObject* bool_object(uint8_t b) { return PyBool_FromLong(b != 0 ? 1 : 0); }

}  // namespace

ColumnGroup column_group(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::U32:
    case ColumnKind::Bool:
    case ColumnKind::U64:
    case ColumnKind::F32:
    case ColumnKind::I32:
    case ColumnKind::String:
    case ColumnKind::SharedString: return ColumnGroup::Scalar;
    case ColumnKind::StringVec:
    case ColumnKind::U64Vec:
    case ColumnKind::U32Vec:
    case ColumnKind::U8Vec:
    case ColumnKind::BoolVec:
    case ColumnKind::VecXYZList:
    case ColumnKind::XYZVec: return ColumnGroup::Compound;
    case ColumnKind::XYVec:
    case ColumnKind::Stickers:
    case ColumnKind::InventoryWeaponCosmetics:
    case ColumnKind::InputHistory:
    case ColumnKind::UserCmdSubtickMoves: return ColumnGroup::Skipped;
  }
  return ColumnGroup::Skipped;
}

PyObject* column_list(const ColumnValues& column) {
  switch (column.kind()) {
    case ColumnKind::U32:
      return list_of(column.get<ColumnKind::U32>(), optional_of([](uint32_t v) { return PyLong_FromUnsignedLong(v); }));
    case ColumnKind::Bool:
      return list_of(column.get<ColumnKind::Bool>(),
                     [](uint8_t b) { return b == second_pass::kBoolMissing ? none() : bool_object(b); });
    case ColumnKind::U64:
      return list_of(column.get<ColumnKind::U64>(),
                     optional_of([](uint64_t v) { return PyLong_FromUnsignedLongLong(v); }));
    case ColumnKind::F32: return list_of(column.get<ColumnKind::F32>(), optional_of(float_object));
    case ColumnKind::I32:
      return list_of(column.get<ColumnKind::I32>(), optional_of([](int32_t v) { return PyLong_FromLong(v); }));
    case ColumnKind::String:
      return list_of(column.get<ColumnKind::String>(),
                     optional_of([](const std::string& s) { return text_object(s); }));
    case ColumnKind::SharedString: {
      const auto& dictionary = column.get<ColumnKind::SharedString>();
      return list_of(dictionary.rows(), [&](uint32_t id) {
        return id == second_pass::kMissingStringId ? none() : text_object(dictionary.text(id));
      });
    }
    case ColumnKind::StringVec:
      return list_of(column.get<ColumnKind::StringVec>(), [](const std::vector<std::string>& texts) {
        return list_of(texts, [](const std::string& s) { return text_object(s); });
      });
    case ColumnKind::U64Vec:
      return list_of(column.get<ColumnKind::U64Vec>(), [](const std::vector<uint64_t>& v) {
        return list_of(v, [](uint64_t x) { return PyLong_FromUnsignedLongLong(x); });
      });
    case ColumnKind::U32Vec:
      return list_of(column.get<ColumnKind::U32Vec>(), [](const std::vector<uint32_t>& v) {
        return list_of(v, [](uint32_t x) { return PyLong_FromUnsignedLong(x); });
      });
    case ColumnKind::U8Vec:
      return list_of(column.get<ColumnKind::U8Vec>(), optional_of([](const std::vector<uint8_t>& bytes) {
                       return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<Py_ssize_t>(bytes.size()));
                     }));
    case ColumnKind::BoolVec:
      return list_of(column.get<ColumnKind::BoolVec>(),
                     optional_of([](const std::vector<uint8_t>& v) { return list_of(v, bool_object); }));
    case ColumnKind::VecXYZList:
      return list_of(column.get<ColumnKind::VecXYZList>(),
                     optional_of([](const std::vector<Vec3>& v) { return list_of(v, xyz_object); }));
    case ColumnKind::XYZVec: return list_of(column.get<ColumnKind::XYZVec>(), optional_of(xyz_object));
    default: break;
  }
  PyErr_SetString(PyExc_SystemError, "column kind without a list form");
  return nullptr;
}

PyObject* prop_columns_dict(const std::vector<first_pass::PropInfo>& props, const second_pass::PropColumns& columns,
                            CompoundOrder order) {
  std::vector<NamedColumn> scalar;
  std::vector<NamedColumn> compound;
  for (const first_pass::PropInfo& prop : props) {
    const auto found = columns.find(prop.prop_id);
    if (found == columns.end() || !found->second.column()) continue;
    const ColumnValues& column = *found->second.column();
    const ColumnGroup group = column_group(column.kind());
    if (group == ColumnGroup::Skipped) continue;
    PyRef list(column_list(column));
    if (!list) return nullptr;
    (group == ColumnGroup::Scalar ? scalar : compound).emplace_back(prop.prop_friendly_name, std::move(list));
  }
  std::vector<std::string> names;
  names.reserve(scalar.size() + compound.size());
  if (order == CompoundOrder::Reversed) {
    for (auto it = compound.rbegin(); it != compound.rend(); ++it) names.push_back(it->first);
  } else {
    for (const NamedColumn& c : compound) names.push_back(c.first);
  }
  for (const NamedColumn& c : scalar) names.push_back(c.first);
  const std::vector<std::string_view> key_order(names.begin(), names.end());
  std::vector<NamedColumn> pairs = std::move(scalar);
  pairs.reserve(pairs.size() + compound.size());
  for (NamedColumn& c : compound) pairs.push_back(std::move(c));
  return build_ordered_dict(std::move(pairs), key_order);
}

}  // namespace kestrix::module
