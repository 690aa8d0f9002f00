// Projected string columns: texts of a player row that repeat across many rows (names, team
// names, crosshair codes, weapon and finish names, numbers shown as text) go straight into the
// prop's column as dictionary ids, without a Variant per row. A projection that declines a row
// leaves it to the collector's ordinary path.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kestrix/parser/second_pass/entities/entities.h"
#include "kestrix/parser/second_pass/values/columns.h"

namespace kestrix::second_pass {

struct SecondPassParser;

inline constexpr uint8_t kNotProjected = 255;

// The entities of one row a projection reads; each may be absent.
struct ProjectionEntities {
  const EntityRecord* controller = nullptr;
  const EntityRecord* team = nullptr;
  const EntityRecord* active_weapon = nullptr;
};

// Appends the row's text (or a missing element) for a projected prop and returns true, or
// declines (appending nothing) and returns false.
bool push_projected_string(const SecondPassParser& parser, uint8_t projection, uint32_t prop_id,
                           const PlayerRecord& record, const ProjectionEntities& entities, LazyColumn& column);

// Appends one row holding a text or nothing: an absent column counts a missing row or becomes
// a SharedString column; String and SharedString columns take the text; a column of any other
// kind takes a missing element.
void push_text(LazyColumn& column, std::optional<std::string_view> text);
// Appends one row holding a number's decimal text (32-bit keys read as signed, 64-bit keys as
// unsigned); a SharedString column formats each number once through its numeric-key cache.
void push_number_text(LazyColumn& column, NumericKey key);

}  // namespace kestrix::second_pass
