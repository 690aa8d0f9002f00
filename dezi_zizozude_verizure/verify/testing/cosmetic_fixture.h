// A small synthetic match for the cosmetic pipeline's tests: two players with controllers and
// pawns (one wearing real gloves), a skinned rifle with a sticker and a charm, a knife, an
// unrelated rifle and knife, and a default rifle, written with the demo builder in the game's econ schema.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tessel/parser/parser.h"

#include "tests/support/demo_builder/demo_script.h"

namespace dezi::testing {

struct CosmeticFixture {
  static constexpr uint32_t kSerial = 3;
  static constexpr uint64_t kAuroraSteam = 76561198000000001ull;  // T, wears gloves
  static constexpr uint64_t kBirchSteam = 76561198000000002ull;   // CT
  static constexpr uint32_t kAuroraAccount = 39734273;
  static constexpr uint32_t kBirchAccount = 39734274;
  static constexpr uint32_t kAuroraPawn = 100;
  static constexpr uint32_t kBirchPawn = 101;
  static constexpr uint32_t kRifle = 200;         // Aurora's CAK47, item {1, 7001}, sticker slot 0, charm
  static constexpr uint32_t kKnife = 201;         // Aurora's CKnife, item {1, 7002}
  static constexpr uint32_t kOtherRifle = 202;    // Birch's CAK47, item {1, 8001}: never targeted
  static constexpr uint32_t kDefaultRifle = 203;  // Birch's default CAK47, item {0, 0}
  static constexpr uint32_t kOtherKnife = 204;    // Birch's CKnife, item {1, 8002}, definition 507
  static constexpr uint32_t kStickerId = 4321;    // raw bits of the rifle's sticker slot 0
  static constexpr uint32_t kCharmId = 77;        // raw bits of the rifle's charm
  static constexpr uint32_t kKnifeSubclass = 111;
  static constexpr uint64_t kKnifeModel = 222;
  static constexpr uint32_t kOtherKnifeSubclass = 333;
  static constexpr uint64_t kOtherKnifeModel = 444;

  static uint32_t handle(uint32_t index) { return (kSerial << 14) | index; }
};

// The match as a script; ticks 1 to 6, the rifle's paint attribute re-sent at tick 4.
vantora::testing::DemoScript cosmetic_match();
// Writes cosmetic_match() to `path`.
void write_cosmetic_match(const std::filesystem::path& path);

// The parser after a whole run with entity decoding on: its context holds the last state.
std::unique_ptr<tessel::parser::Parser> parse_to_end(const std::filesystem::path& path);
// The occupied entity at `index` of a parser's context; throws when the slot is empty.
const tessel::entity::Entity& entity_at(const tessel::parser::Parser& parser, uint32_t index);

// A configuration document: both players with their SteamID64 and `rules` (JSON array items).
std::string cosmetic_config(const std::string& rules);

// Writes an executable shell script standing in for the interpreter of the independent check.
void write_stand_in(const std::filesystem::path& path, const std::string& body);

}  // namespace dezi::testing
