/*
 * Writes one player's text for one column, picking the source by projection number.
 * push_projected_string reads the player record or one of the row's entities and ends in
 * push_text, in push_number_text, or in a refusal. A refusal happens before the column is touched,
 * so the caller can still append the row's value by its ordinary path without shifting later rows.
 * Texts in SharedString columns are interned, and a row stores just the id.
 */
#include "kestrix/parser/second_pass/collectors/entity_projection.h"

#include <charconv>
#include <cmath>
#include <string>

#include "kestrix/parser/second_pass/id_names/id_name_tables.h"
#include "kestrix/parser/second_pass/parser.h"

namespace kestrix::second_pass {
namespace {

namespace SpecialProp = first_pass::SpecialProp;

// A text, no text, or a declined row.
struct Projected {
  // Kept apart from an empty text: no text appends a missing element, while a declined row appends
  // nothing and goes back to the caller.
  bool declined = false;
  std::optional<std::string_view> text;
};

const Variant* entity_value(const EntityRecord* entity, std::optional<uint32_t> id) {
  if (entity == nullptr || !id) return nullptr;
  return entity->props.find(*id);
}

// An absent value is simply no text. A value of another kind declines the row, so that the
// ordinary path can store it as it is.
Projected string_of(const EntityRecord* entity, uint32_t prop_id) {
  const Variant* v = entity_value(entity, prop_id);
  if (v == nullptr) return {};
  if (v->kind() != VariantKind::String) return {true, std::nullopt};
  return {false, std::string_view(v->get<VariantKind::String>())};
}

// The buffer fits the longest results, 20 digits for an unsigned 64-bit value and 11 characters
// for -2147483648. A narrow key of 4294967295 prints as "-1". to_chars writes no terminator, so
// the end pointer sets the length.
std::string number_text(NumericKey key) {
  char buffer[24];
  const auto end = key.wide ? std::to_chars(buffer, buffer + sizeof buffer, key.value).ptr
                            : std::to_chars(buffer, buffer + sizeof buffer,
                                            static_cast<int32_t>(static_cast<uint32_t>(key.value))).ptr;
  return std::string(buffer, end);
}

// The id is stored as a float, and just whole, non-negative values count: 44.0 looks up id 44,
// while 3.5, -1.0 and NaN give nothing. Large values are clamped first, because converting a float
// outside the integer's range is undefined.
std::optional<std::string_view> paint_kit_name(const EntityRecord* weapon) {
  const Variant* raw = entity_value(weapon, first_pass::kWeaponAttributeValueBase);
  if (raw == nullptr || raw->kind() != VariantKind::F32) return std::nullopt;
  const float value = raw->get<VariantKind::F32>();
  if (!(value >= 0.0f) || std::trunc(value) != value) return std::nullopt;
  const uint32_t id = value >= 4294967295.0f ? 4294967295u : static_cast<uint32_t>(value);
  return id_names::lookup_id_name(id_names::kPaintKitNames, id);
}

}  // namespace

void push_text(LazyColumn& column, std::optional<std::string_view> text) {
  if (!column.has_column()) {
    // With no text yet, the row is counted without creating a column, so its kind stays open until
    // a value arrives.
    if (!text) {
      column.push_missing();
      return;
    }
    column.column_of_kind(ColumnKind::SharedString);
  }
  ColumnValues& values = *column.column();
  switch (values.kind()) {
    case ColumnKind::String:
      values.get<ColumnKind::String>().push_back(text ? std::optional<std::string>(std::string(*text)) : std::nullopt);
      return;
    case ColumnKind::SharedString: {
      StringDictionary& dictionary = values.get<ColumnKind::SharedString>();
      dictionary.rows().push_back(text ? dictionary.intern(*text) : kMissingStringId);
      return;
    }
    // A column of another kind cannot hold the text, but it still needs an element to stay aligned
    // with the rows.
    default: values.push_missing(); return;
  }
}

void push_number_text(LazyColumn& column, NumericKey key) {
  if (!column.has_column()) column.column_of_kind(ColumnKind::SharedString);
  ColumnValues& values = *column.column();
  switch (values.kind()) {
    case ColumnKind::String: values.get<ColumnKind::String>().push_back(number_text(key)); return;
    case ColumnKind::SharedString: {
      StringDictionary& dictionary = values.get<ColumnKind::SharedString>();
      auto& cache = dictionary.numeric_ids();
      auto it = cache.find(key);
      // A miss formats and interns the number once; later rows with the same key reuse the id
      // without building a string.
      if (it == cache.end()) it = cache.emplace(key, dictionary.intern(number_text(key))).first;
      dictionary.rows().push_back(it->second);
      return;
    }
    default: values.push_missing(); return;
  }
}

bool push_projected_string(const SecondPassParser& parser, uint8_t projection, uint32_t prop_id,
                           const PlayerRecord& record, const ProjectionEntities& entities, LazyColumn& column) {
  const auto& special = parser.special_ids();
  Projected row;
  switch (projection) {
    case 0:
      if (record.name) row.text = *record.name;
      break;
    case 1: row = string_of(entities.controller, prop_id); break;
    case 2: row = string_of(entities.team, prop_id); break;
    case 3: row = string_of(entities.active_weapon, prop_id); break;
    case 5: {
      const Variant* v = entity_value(entities.controller, prop_id);
      if (v != nullptr && v->kind() == VariantKind::I32) {
        const int32_t colour = v->get<VariantKind::I32>();
        if (colour >= 0) row.text = id_names::lookup_id_name(id_names::kTeammateColourNames, static_cast<uint32_t>(colour));
        // A colour without a name is shown as its number, so -1 skips the lookup and becomes "-1".
        // The return matters: the row is already appended, and going on to push_text would add a
        // second element.
        if (!row.text) {
          push_number_text(column, NumericKey::narrow(static_cast<uint32_t>(colour)));
          return true;
        }
      }
      break;
    }
    case 6: {
      // Unlike the colour case, an id without a name gives a missing element, not the number.
      const Variant* v = entity_value(entities.active_weapon, special[SpecialProp::kItemDefinitionIndex]);
      if (v != nullptr && v->kind() == VariantKind::U32)
        row.text = id_names::lookup_id_name(id_names::kWeaponNames, v->get<VariantKind::U32>());
      break;
    }
    case 7: row.text = paint_kit_name(entities.active_weapon); break;
    case 8: {
      const Variant* low = entity_value(entities.active_weapon, special[SpecialProp::kOriginalOwnerXuidLow]);
      const Variant* high = entity_value(entities.active_weapon, special[SpecialProp::kOriginalOwnerXuidHigh]);
      if (low != nullptr && high != nullptr && low->kind() == VariantKind::U32 && high->kind() == VariantKind::U32) {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301. If either half is absent or not a U32, the
        // row is missing.
        push_number_text(column, NumericKey::wide_key((uint64_t{high->get<VariantKind::U32>()} << 32) |
                                                      low->get<VariantKind::U32>()));
        return true;
      }
      break;
    }
    // The agent name comes from the item collectors; every other prop is not projected.
    default: return false;
  }
  if (row.declined) return false;
  push_text(column, row.text);
  return true;
}

}  // namespace kestrix::second_pass
