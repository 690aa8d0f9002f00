/*
 * Collects parsed values into typed columns and joins the columns of successive segments, giving
 * each input row exactly one output row. LazyColumn counts missing rows until a present value or
 * an explicit request fixes the kind; it then back-fills the count and passes later rows to
 * ColumnValues. ColumnValues keeps its rows in a variant whose index is the kind, so picking the
 * right alternative is also the type check. Values that do not fit become missing elements instead
 * of being dropped, which keeps the columns aligned by row.
 */
#include "kestrix/parser/second_pass/values/columns.h"

#include <iterator>

namespace kestrix::second_pass {

// The switch has no default, so a compiler that checks enum switches can point out a new kind
// without a name. A number outside the enum gives "?". debug_text puts this name before the
// opening bracket.
const char* column_kind_name(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::U32: return "U32";
    case ColumnKind::Bool: return "Bool";
    case ColumnKind::U64: return "U64";
    case ColumnKind::F32: return "F32";
    case ColumnKind::I32: return "I32";
    case ColumnKind::String: return "String";
    case ColumnKind::SharedString: return "SharedString";
    case ColumnKind::StringVec: return "StringVec";
    case ColumnKind::U64Vec: return "U64Vec";
    case ColumnKind::U32Vec: return "U32Vec";
    case ColumnKind::U8Vec: return "U8Vec";
    case ColumnKind::BoolVec: return "BoolVec";
    case ColumnKind::VecXYZList: return "VecXYZList";
    case ColumnKind::XYVec: return "XYVec";
    case ColumnKind::XYZVec: return "XYZVec";
    case ColumnKind::Stickers: return "Stickers";
    case ColumnKind::InventoryWeaponCosmetics: return "InventoryWeaponCosmetics";
    case ColumnKind::InputHistory: return "InputHistory";
    case ColumnKind::UserCmdSubtickMoves: return "UserCmdSubtickMoves";
  }
  return "?";
}

// SharedString is not among the results: a String value creates a plain String column, and a
// SharedString column has to be asked for by kind. push_value also uses this mapping as its test
// of whether a value fits the column.
std::optional<ColumnKind> column_kind_for(VariantKind kind) {
  switch (kind) {
    case VariantKind::Bool: return ColumnKind::Bool;
    case VariantKind::U32: return ColumnKind::U32;
    case VariantKind::I32: return ColumnKind::I32;
    case VariantKind::F32: return ColumnKind::F32;
    case VariantKind::U64: return ColumnKind::U64;
    case VariantKind::String: return ColumnKind::String;
    case VariantKind::VecXY: return ColumnKind::XYVec;
    case VariantKind::VecXYZ: return ColumnKind::XYZVec;
    case VariantKind::StringVec: return ColumnKind::StringVec;
    case VariantKind::U32Vec: return ColumnKind::U32Vec;
    case VariantKind::U64Vec: return ColumnKind::U64Vec;
    case VariantKind::U8Vec: return ColumnKind::U8Vec;
    case VariantKind::BoolVec: return ColumnKind::BoolVec;
    case VariantKind::VecXYZList: return ColumnKind::VecXYZList;
    case VariantKind::Stickers: return ColumnKind::Stickers;
    case VariantKind::InventoryWeaponCosmetics: return ColumnKind::InventoryWeaponCosmetics;
    case VariantKind::InputHistory: return ColumnKind::InputHistory;
    case VariantKind::UserCmdSubtickMoves: return ColumnKind::UserCmdSubtickMoves;
    case VariantKind::VecXYZW: return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// Selects the alternative by index because element types repeat: U8Vec and BoolVec have the same
// array type, so construction by type would be ambiguous.
template <ColumnKind K>
ColumnStorage empty_storage() {
  return ColumnStorage(std::in_place_index<static_cast<size_t>(K)>);
}

// Turns a run-time kind into the compile-time index that empty_storage needs. kind() reads the
// variant index back as the kind, so each case must name the same kind on both sides.
ColumnStorage storage_of_kind(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::U32: return empty_storage<ColumnKind::U32>();
    case ColumnKind::Bool: return empty_storage<ColumnKind::Bool>();
    case ColumnKind::U64: return empty_storage<ColumnKind::U64>();
    case ColumnKind::F32: return empty_storage<ColumnKind::F32>();
    case ColumnKind::I32: return empty_storage<ColumnKind::I32>();
    case ColumnKind::String: return empty_storage<ColumnKind::String>();
    case ColumnKind::SharedString: return empty_storage<ColumnKind::SharedString>();
    case ColumnKind::StringVec: return empty_storage<ColumnKind::StringVec>();
    case ColumnKind::U64Vec: return empty_storage<ColumnKind::U64Vec>();
    case ColumnKind::U32Vec: return empty_storage<ColumnKind::U32Vec>();
    case ColumnKind::U8Vec: return empty_storage<ColumnKind::U8Vec>();
    case ColumnKind::BoolVec: return empty_storage<ColumnKind::BoolVec>();
    case ColumnKind::VecXYZList: return empty_storage<ColumnKind::VecXYZList>();
    case ColumnKind::XYVec: return empty_storage<ColumnKind::XYVec>();
    case ColumnKind::XYZVec: return empty_storage<ColumnKind::XYZVec>();
    case ColumnKind::Stickers: return empty_storage<ColumnKind::Stickers>();
    case ColumnKind::InventoryWeaponCosmetics: return empty_storage<ColumnKind::InventoryWeaponCosmetics>();
    case ColumnKind::InputHistory: return empty_storage<ColumnKind::InputHistory>();
    case ColumnKind::UserCmdSubtickMoves: return empty_storage<ColumnKind::UserCmdSubtickMoves>();
  }
  return empty_storage<ColumnKind::U32>();
}

// The missing element of each element array.
template <typename T>
struct MissingElement {
  static T make() { return T{}; }  // std::nullopt, or an empty list for StringVec, U64Vec, U32Vec
};
template <>
struct MissingElement<uint8_t> {
  // The general T{} would give 0, which is kBoolFalse, and a missing row would read as a real
  // false.
  static uint8_t make() { return kBoolMissing; }
};
template <typename T>
struct MissingElement<SharedList<T>> {
  // The general T{} would be a null pointer. Copying this reference keeps each row pointing at a
  // list and allocates no new list per row.
  static SharedList<T> make() { return shared_empty_list<T>(); }
};

template <typename T>
void fill_missing(std::vector<T>& elements, size_t count) {
  elements.insert(elements.end(), count, MissingElement<T>::make());
}

// Overload for the dictionary kind: a missing row is only a reserved id among the row ids, and no
// text is added.
void fill_missing(StringDictionary& dictionary, size_t count) {
  dictionary.rows().insert(dictionary.rows().end(), count, kMissingStringId);
}

// A shared list that the producer left null counts as the shared empty list.
template <typename T>
SharedList<T> shared_or_empty(SharedList<T>&& list) {
  return list ? std::move(list) : shared_empty_list<T>();
}

// Puts `count` missing elements before the first row (one shift of the array).
void prepend_missing(ColumnStorage& storage, size_t count) {
  if (count == 0) return;
  std::visit(
      [count](auto& elements) {
        using Elements = std::decay_t<decltype(elements)>;
        if constexpr (std::is_same_v<Elements, StringDictionary>) {
          // Only the row ids shift. Ids index the dictionary's texts, not its rows, so the
          // existing ones stay valid.
          elements.rows().insert(elements.rows().begin(), count, kMissingStringId);
        } else {
          using T = typename Elements::value_type;
          // One insert of the whole count moves the existing elements once; inserting singly at
          // the front would move them `count` times.
          elements.insert(elements.begin(), count, MissingElement<T>::make());
        }
      },
      storage);
}

// Concatenates two element arrays of one kind (the dictionary kind is handled apart); the
// first segment's array is reused when it is empty.
template <size_t... I>
void append_same_kind(ColumnStorage& into, ColumnStorage& from, std::index_sequence<I...>) {
  ((from.index() == I ? (void)[&] {
     // 6 is the index of SharedString, whose ids have meaning only within their own dictionary and
     // cannot simply be concatenated. The number must follow the enum if kinds are reordered.
     if constexpr (I != 6) {
       // Only the index of `from` is tested before this, so the caller must ensure that both
       // storages hold the same kind; otherwise std::get throws.
       auto& to = std::get<I>(into);
       auto& next = std::get<I>(from);
       if (to.empty()) {
         to = std::move(next);
       } else {
         // Moves strings, lists and shared pointers instead of copying them. `next` keeps its
         // length but holds moved-from elements.
         to.insert(to.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
       }
     }
   }()
                      : (void)0),
   ...);
}

}  // namespace

ColumnValues::ColumnValues(ColumnKind kind) : storage_(storage_of_kind(kind)) {}

// For the dictionary kind this counts rows, not distinct texts: rows "b", "a", "b" give 3 although
// two texts are stored.
size_t ColumnValues::size() const {
  return std::visit(
      [](const auto& elements) -> size_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(elements)>, StringDictionary>) {
          return elements.rows().size();
        } else {
          return elements.size();
        }
      },
      storage_);
}

void ColumnValues::push_missing(size_t count) {
  if (count == 0) return;
  std::visit([count](auto& elements) { fill_missing(elements, count); }, storage_);
}

// Adds one row on every path. A String value for a SharedString column is handled first, then
// values of other kinds become missing, and the switch stores what is left.
bool ColumnValues::push_value(Variant&& value) {
  const ColumnKind own = kind();
  // Must come before the general kind test: column_kind_for gives String for this value, so the
  // test below would turn the text into a missing row.
  if (own == ColumnKind::SharedString && value.kind() == VariantKind::String) {
    auto& dictionary = get<ColumnKind::SharedString>();
    dictionary.rows().push_back(dictionary.intern(value.get<VariantKind::String>()));
    return true;
  }
  // For example, an I32 value 2 offered to a U32 column is not converted but becomes a missing
  // row.
  if (column_kind_for(value.kind()) != own) {
    push_missing();
    return false;
  }
  // From here the value's kind maps to the column's own kind, so the get calls below name the
  // alternative that is in use.
  switch (value.kind()) {
    case VariantKind::Bool:
      // Stored as a byte because the element needs a third state for missing.
      get<ColumnKind::Bool>().push_back(value.get<VariantKind::Bool>() ? kBoolTrue : kBoolFalse);
      break;
    case VariantKind::U32: get<ColumnKind::U32>().emplace_back(value.get<VariantKind::U32>()); break;
    case VariantKind::I32: get<ColumnKind::I32>().emplace_back(value.get<VariantKind::I32>()); break;
    case VariantKind::F32: get<ColumnKind::F32>().emplace_back(value.get<VariantKind::F32>()); break;
    case VariantKind::U64: get<ColumnKind::U64>().emplace_back(value.get<VariantKind::U64>()); break;
    case VariantKind::String:
      get<ColumnKind::String>().emplace_back(std::move(value.get<VariantKind::String>()));
      break;
    case VariantKind::VecXY: get<ColumnKind::XYVec>().emplace_back(value.get<VariantKind::VecXY>()); break;
    case VariantKind::VecXYZ: get<ColumnKind::XYZVec>().emplace_back(value.get<VariantKind::VecXYZ>()); break;
    case VariantKind::StringVec:
      get<ColumnKind::StringVec>().push_back(std::move(value.get<VariantKind::StringVec>()));
      break;
    case VariantKind::U32Vec: get<ColumnKind::U32Vec>().push_back(std::move(value.get<VariantKind::U32Vec>())); break;
    case VariantKind::U64Vec: get<ColumnKind::U64Vec>().push_back(std::move(value.get<VariantKind::U64Vec>())); break;
    case VariantKind::U8Vec: get<ColumnKind::U8Vec>().emplace_back(std::move(value.get<VariantKind::U8Vec>())); break;
    case VariantKind::BoolVec:
      get<ColumnKind::BoolVec>().emplace_back(std::move(value.get<VariantKind::BoolVec>()));
      break;
    case VariantKind::VecXYZList:
      get<ColumnKind::VecXYZList>().emplace_back(std::move(value.get<VariantKind::VecXYZList>()));
      break;
    case VariantKind::Stickers:
      // The four shared record kinds replace a null list here, so that rows added through
      // push_value do not hold null pointers.
      get<ColumnKind::Stickers>().push_back(shared_or_empty(std::move(value.get<VariantKind::Stickers>())));
      break;
    case VariantKind::InventoryWeaponCosmetics:
      get<ColumnKind::InventoryWeaponCosmetics>().push_back(
          shared_or_empty(std::move(value.get<VariantKind::InventoryWeaponCosmetics>())));
      break;
    case VariantKind::InputHistory:
      get<ColumnKind::InputHistory>().push_back(shared_or_empty(std::move(value.get<VariantKind::InputHistory>())));
      break;
    case VariantKind::UserCmdSubtickMoves:
      get<ColumnKind::UserCmdSubtickMoves>().push_back(
          shared_or_empty(std::move(value.get<VariantKind::UserCmdSubtickMoves>())));
      break;
    case VariantKind::VecXYZW: push_missing(); return false;  // no column kind (handled above)
  }
  return true;
}

void ColumnValues::append(ColumnValues&& next) {
  const ColumnKind own = kind();
  const ColumnKind other = next.kind();
  if (own == other) {
    if (own == ColumnKind::SharedString) {
      // Ids of `next` are translated while appending: with texts a, b here and b, c there, its ids
      // 0 and 1 become 1 and 2.
      get<ColumnKind::SharedString>().append_rows_of(next.get<ColumnKind::SharedString>());
      return;
    }
    append_same_kind(storage_, next.storage_, std::make_index_sequence<kColumnKindCount>{});
    return;
  }
  if (own == ColumnKind::String && other == ColumnKind::SharedString) {
    auto& into = get<ColumnKind::String>();
    const auto& from = next.get<ColumnKind::SharedString>();
    into.reserve(into.size() + from.rows().size());
    for (uint32_t id : from.rows()) {
      // Tested before the lookup because the missing id does not stand for a stored text.
      if (id == kMissingStringId) {
        into.emplace_back();
      } else {
        // Each row gets its own copy of the text, so a text that repeats in the dictionary's rows
        // is stored once per row here.
        into.emplace_back(std::string(from.text(id)));
      }
    }
    return;
  }
  if (own == ColumnKind::SharedString && other == ColumnKind::String) {
    auto& into = get<ColumnKind::SharedString>();
    into.rows().reserve(into.rows().size() + next.size());
    for (const auto& text : next.get<ColumnKind::String>()) {
      // A text already in the dictionary yields its existing id, so repeated texts add rows but no
      // new entries.
      into.rows().push_back(text ? into.intern(*text) : kMissingStringId);
    }
    return;
  }
  // The values of `next` are given up but its rows are kept: U32 [1] followed by I32 [2, 3] gives
  // U32 [1, missing, missing].
  push_missing(next.size());
}

void ColumnValues::reserve(size_t rows) {
  std::visit(
      [rows](auto& elements) {
        if constexpr (std::is_same_v<std::decay_t<decltype(elements)>, StringDictionary>) {
          // Makes room for row ids only; the number of distinct texts is not known from the row
          // count.
          elements.rows().reserve(rows);
        } else {
          elements.reserve(rows);
        }
      },
      storage_);
}

void LazyColumn::push_value(std::optional<Variant>&& value) {
  if (!value) {
    push_missing();
    return;
  }
  if (!column_) {
    const std::optional<ColumnKind> kind = column_kind_for(value->kind());
    if (!kind) {
      // A value without a column kind cannot fix the kind, so it counts as missing and a later
      // value still may.
      ++pending_missing_;
      return;
    }
    // Back-fills the counted rows before the value is appended, which keeps the value at its own
    // row number.
    column_of_kind(*kind);
  }
  // The result can be ignored: a value of a foreign kind has already added its missing row.
  column_->push_value(std::move(*value));
}

void LazyColumn::push_missing(uint64_t count) {
  if (column_) {
    column_->push_missing(count);
  } else {
    pending_missing_ += count;
  }
}

ColumnValues& LazyColumn::column_of_kind(ColumnKind kind) {
  if (!column_) {
    column_.emplace(kind);
    // The count must be written out before it is cleared. From the emplace on, row_count reads the
    // column's size and no longer the count.
    column_->push_missing(pending_missing_);
    pending_missing_ = 0;
  }
  return *column_;
}

// Segments must be appended in row order, since the rows of `next` go after those already here.
void LazyColumn::append(LazyColumn&& next) {
  if (!next.column_) {
    push_missing(next.pending_missing_);
    return;
  }
  if (!column_) {
    column_ = std::move(next.column_);
    // A moved-from optional still holds a value, so without the reset `next` would go on reporting
    // a column.
    next.column_.reset();
    // The rows counted here come before the adopted ones: 2 pending rows and then U32 [1, missing]
    // give [missing, missing, 1, missing].
    prepend_missing(column_->storage(), pending_missing_);
    pending_missing_ = 0;
    return;
  }
  column_->append(std::move(*next.column_));
  next.column_.reset();
}

}  // namespace kestrix::second_pass
