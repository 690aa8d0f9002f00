// The per-tick player rows the demo library's entity state implies, for tessel_reference:
// after every packet-entities message of a packet or sign-on frame (never a full packet), one
// row per player record in ascending pawn index, with X, Y, Z, health, team, alive, yaw,
// pitch, the active weapon's name and the game rules' phase; beside them one row per sky entity
// (tick, index, material handle). A player record is a controller's pawn index with a
// non-zero steamid and a team other than spectators; a steamid that moves to another pawn
// moves its record.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tessel/parser/observer.h"

namespace kestrix::module {

class ReferenceTickRows final : public tessel::parser::Observer {
 public:
  tessel::parser::Interests interests() const override;
  tessel::parser::CallbackResult on_svc_message(const tessel::parser::Context& ctx, uint32_t type,
                                                std::span<const uint8_t>) override;
  tessel::parser::CallbackResult on_demo_command(const tessel::parser::Context&, uint32_t command,
                                                 std::span<const uint8_t>) override;

  // Columns by name ("tick", "steamid", "name", then the values), one element per row.
  nlohmann::json columns() const { return columns_; }
  // The sky rows' columns: "tick", "index", "handle".
  nlohmann::json sky_columns() const { return sky_columns_; }

 private:
  struct Record {
    uint64_t steamid = 0;
    nlohmann::json name;
  };
  void update_records(const tessel::parser::Context& ctx);
  void stage_rows(const tessel::parser::Context& ctx);

  std::map<uint32_t, Record> records_;  // by pawn index
  std::vector<nlohmann::json> staged_;  // rows of the frame being read, kept once it is no full packet
  std::vector<nlohmann::json> staged_sky_;
  nlohmann::json columns_ = nlohmann::json::object();
  nlohmann::json sky_columns_ = nlohmann::json::object();
};

}  // namespace kestrix::module
