// Debug text of a column: the kind's name and its elements, as the replay writer quotes a
// column it refuses. Elements reuse the Variant debug forms (numbers, texts, lists, records).
#include "kestrix/parser/second_pass/values/variants.h"

namespace kestrix::second_pass {
namespace {

// The payload part of a value's debug text, without "Kind(" and ")".
void append_payload(std::string& out, const Variant& value) {
  const size_t skip = std::string_view(variant_kind_name(value.kind())).size() + 1;
  std::string text = variant_debug(value);
  out.append(text, skip, text.size() - skip - 1);
}

template <size_t I, typename T>
void append_element(std::string& out, const T& element) {
  append_payload(out, Variant::of<I>(element));
}

// Variant payload index of each column kind's element.
template <size_t ColumnIndex>
constexpr size_t kVariantIndex = [] {
  constexpr size_t table[] = {1, 0, 4, 3, 2, 5, 5, 8, 10, 9, 11, 12, 13, 6, 7, 14, 15, 16, 17};
  return table[ColumnIndex];
}();

template <size_t ColumnIndex, typename T>
void append_optional(std::string& out, const std::optional<T>& element) {
  if (!element) {
    out += "None";
    return;
  }
  out += "Some(";
  append_element<kVariantIndex<ColumnIndex>>(out, *element);
  out += ')';
}

template <size_t ColumnIndex, typename Elements>
void append_elements(std::string& out, const Elements& elements) {
  out += '[';
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i != 0) out += ", ";
    const auto& element = elements[i];
    using T = std::decay_t<decltype(element)>;
    if constexpr (std::is_same_v<T, uint8_t>) {  // Bool
      out += element == kBoolMissing ? "None" : element == kBoolTrue ? "Some(true)" : "Some(false)";
    } else if constexpr (requires { element.has_value(); }) {
      append_optional<ColumnIndex>(out, element);
    } else {
      append_element<kVariantIndex<ColumnIndex>>(out, element);
    }
  }
  out += ']';
}

template <size_t... I>
void append_storage(std::string& out, const ColumnStorage& storage, std::index_sequence<I...>) {
  ((storage.index() == I ? (void)[&] {
     const auto& elements = std::get<I>(storage);
     if constexpr (I == 6) {
       elements.append_debug(out);
     } else {
       append_elements<I>(out, elements);
     }
   }()
                         : (void)0),
   ...);
}

}  // namespace

std::string ColumnValues::debug_text() const {
  std::string out = column_kind_name(kind());
  out += '(';
  append_storage(out, storage_, std::make_index_sequence<kColumnKindCount>{});
  out += ')';
  return out;
}

}  // namespace kestrix::second_pass
