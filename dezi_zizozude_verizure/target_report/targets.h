// Observer of plenko: at every tick end inside a range it builds one row per player
// controller (its pawn, whether the pawn points back and is alive) and keeps only changes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tessel/entity/entity.h"
#include "tessel/parser/context.h"
#include "tessel/parser/observer.h"

namespace dezi::target_report {

// An entity field as JSON: null, boolean, integer or string (unsigned 64-bit values are
// written as decimal strings so they survive readers with 53-bit numbers).
using JsonScalar = std::variant<std::monostate, bool, int64_t, std::string>;

// The field by exact dotted name, else the first field whose last dotted component equals
// `name`; absent for a missing value and for floats, vectors and signed 8-, 16-, 64-bit values.
std::optional<JsonScalar> field(const tessel::entity::Entity& entity, std::string_view name);

// One report row; members in the JSON's key order (ascending byte order of the keys).
struct TargetRow {
  bool alive = false;
  bool body_known = false;
  uint32_t controller_handle = 0;
  JsonScalar name;
  std::optional<uint32_t> pawn;
  std::optional<int64_t> pawn_handle;
  std::optional<int64_t> reverse_handle;
  uint32_t slot = 0;
  JsonScalar steamid;
  bool takeover = false;
  uint32_t tick = 0;
  bool valid = false;

  friend bool operator==(const TargetRow&, const TargetRow&) = default;
};

// The row of controller `controller` as the entity slots of `entities` show it now.
TargetRow controller_row(const tessel::entity::Entities& entities, const tessel::entity::Entity& controller);

class Targets final : public tessel::parser::Observer {
 public:
  Targets(uint32_t start, uint32_t end) : start_(start), end_(end) {}

  tessel::parser::Interests interests() const override;
  tessel::parser::CallbackResult on_tick_end(const tessel::parser::Context& ctx) override;
  // The logic of on_tick_end for the tick `tick` that ends.
  void tick_ended(uint32_t tick, const tessel::entity::Entities& entities);

  const std::vector<TargetRow>& rows() const { return rows_; }
  std::optional<uint32_t> first_tick() const { return first_tick_; }
  std::optional<uint32_t> last_tick() const { return last_tick_; }
  uint32_t start() const { return start_; }
  uint32_t end() const { return end_; }

 private:
  std::vector<TargetRow> rows_;
  std::optional<uint32_t> first_tick_;
  std::optional<uint32_t> last_tick_;
  std::map<uint32_t, TargetRow> previous_;  // rows of the previous tick, "tick" left at 0
  std::map<uint32_t, TargetRow> current_;   // rows of the tick being ended
  uint32_t start_;
  uint32_t end_;
};

// {"end":E,"rows":[...],"start":S,"version":1}, compact, no final line break.
std::string report_json(uint32_t start, uint32_t end, const std::vector<TargetRow>& rows);

}  // namespace dezi::target_report
