// Debug text of a column: the kind's name and its elements, as the replay writer quotes a
// column it refuses. Elements reuse the Variant debug forms (numbers, texts, lists, records).
#include "kestrix/parser/second_pass/values/columns.h"

namespace kestrix::second_pass {
namespace {

// The payload part of a value's debug text, without "Kind(" and ")".
void append_payload(std::string& out, const Variant& value) {
  // Length of the kind name plus the opening bracket. For "U32(7)" the skip is 4 and the length
  // taken below is 6 - 4 - 1 = 1, leaving "7". This depends on variant_debug writing exactly the
  // kind name, a bracket, the payload and a closing bracket.
  const size_t skip = std::string_view(variant_kind_name(value.kind())).size() + 1;
  std::string text = variant_debug(value);
  out.append(text, skip, text.size() - skip - 1);
}

// Wraps the element in a temporary Variant of kind K, so columns and single values share one text
// form.
template <VariantKind K, typename T>
void append_element(std::string& out, const T& element) {
  append_payload(out, Variant::of<K>(element));
}

// The Variant kind whose debug form shows an element of the column kind.
constexpr VariantKind element_kind(ColumnKind kind) {
  // Evaluated at compile time, because the result is used as a template argument. The names differ
  // for XYVec and XYZVec, which map to VecXY and VecXYZ. append_storage prints a SharedString
  // column through its dictionary and does not come through here.
  switch (kind) {
    case ColumnKind::U32: return VariantKind::U32;
    case ColumnKind::Bool: return VariantKind::Bool;
    case ColumnKind::U64: return VariantKind::U64;
    case ColumnKind::F32: return VariantKind::F32;
    case ColumnKind::I32: return VariantKind::I32;
    case ColumnKind::String: return VariantKind::String;
    case ColumnKind::SharedString: return VariantKind::String;
    case ColumnKind::StringVec: return VariantKind::StringVec;
    case ColumnKind::U64Vec: return VariantKind::U64Vec;
    case ColumnKind::U32Vec: return VariantKind::U32Vec;
    case ColumnKind::U8Vec: return VariantKind::U8Vec;
    case ColumnKind::BoolVec: return VariantKind::BoolVec;
    case ColumnKind::VecXYZList: return VariantKind::VecXYZList;
    case ColumnKind::XYVec: return VariantKind::VecXY;
    case ColumnKind::XYZVec: return VariantKind::VecXYZ;
    case ColumnKind::Stickers: return VariantKind::Stickers;
    case ColumnKind::InventoryWeaponCosmetics: return VariantKind::InventoryWeaponCosmetics;
    case ColumnKind::InputHistory: return VariantKind::InputHistory;
    case ColumnKind::UserCmdSubtickMoves: return VariantKind::UserCmdSubtickMoves;
  }
  return VariantKind::Bool;
}

// Used for kinds whose element can be absent, so a present but empty byte list prints as Some([])
// and stays distinct from None.
template <ColumnKind K, typename T>
void append_optional(std::string& out, const std::optional<T>& element) {
  if (!element) {
    out += "None";
    return;
  }
  out += "Some(";
  append_element<element_kind(K)>(out, *element);
  out += ')';
}

template <ColumnKind K, typename Elements>
void append_elements(std::string& out, const Elements& elements) {
  out += '[';
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i != 0) out += ", ";
    const auto& element = elements[i];
    using T = std::decay_t<decltype(element)>;
    // Matches only the Bool column: the elements of U8Vec and BoolVec are optional byte lists, not
    // single bytes.
    if constexpr (std::is_same_v<T, uint8_t>) {  // Bool
      out += element == kBoolMissing ? "None" : element == kBoolTrue ? "Some(true)" : "Some(false)";
    } else if constexpr (requires { element.has_value(); }) {
      append_optional<K>(out, element);
    } else {
      // Plain and shared lists have no absent form, so a missing row prints as [] just like a
      // present empty list.
      append_element<element_kind(K)>(out, element);
    }
  }
  out += ']';
}

// Expands to one test per kind, of which only the one matching the storage's index runs. That
// turns the run-time index into the constant that std::get and the element printer need.
template <size_t... I>
void append_storage(std::string& out, const ColumnStorage& storage, std::index_sequence<I...>) {
  ((storage.index() == I ? (void)[&] {
     const auto& elements = std::get<I>(storage);
     constexpr auto kind = static_cast<ColumnKind>(I);
     if constexpr (kind == ColumnKind::SharedString) {
       elements.append_debug(out);
     } else {
       append_elements<kind>(out, elements);
     }
   }()
                         : (void)0),
   ...);
}

}  // namespace

std::string ColumnValues::debug_text() const {
  std::string out = column_kind_name(kind());
  out += '(';
  // The sequence must cover all kinds; an index beyond it would match no test and leave the
  // brackets empty.
  append_storage(out, storage_, std::make_index_sequence<kColumnKindCount>{});
  out += ')';
  return out;
}

}  // namespace kestrix::second_pass
