// Replay files and streams made by the native code, for the Python tests to compare the
// module's methods against.
//   replay_fixture write <parquet> <rounds> <rows_per_round> [--values]
//     writes a replay file of synthetic player rows through the native writer (ten rows per
//     tick, one round per row group); with --values prints what it wrote as JSON:
//     {"rounds": [{"round_number": k, "columns": {name: [values...]}}]}.
//   replay_fixture stream <parquet> <row_group> <metadata_json> <out> <tick>...
//     writes the native binary replay stream of one row group to <out>.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/replay/replay_binary_stream.h"
#include "kestrix/replay/replay_parquet_writer.h"
#include "kestrix/replay/testing/vector_column.h"

namespace {

using kestrix::replay::ReplayOutputColumn;
using kestrix::replay::testing::VectorColumn;

// An empty optional stands for a null cell in the column.
template <typename T>
using Opt = std::vector<std::optional<T>>;

constexpr int kPlayersPerTick = 10;

// Parallel vectors with one element per row, except ticks and rounds, which have one element per
// distinct tick. A new field must be pushed once per row in make_rows, or the columns fall out of
// step.
struct Rows {
  Opt<int32_t> tick, team, balance, equip, color;
  Opt<uint64_t> steamid;
  Opt<std::string> name;
  Opt<float> x, y, z, yaw, flash;
  Opt<uint32_t> health, armor;
  Opt<bool> alive, helmet, defuser, c4;
  std::vector<uint32_t> weapon_ids;
  std::vector<std::vector<std::string>> inventory;
  std::vector<int32_t> ticks, rounds;
};

// Row i of round k: player p = i % 10 at tick 100 * k + i / 10. Player 9 spectates (team 1),
// every 13th row has no health, every 97th no tick, one steamid is above 2^63.
Rows make_rows(int rounds, int rows_per_round) {
  Rows r;
  for (int k = 0; k < rounds; ++k) {
    for (int i = 0; i < rows_per_round; ++i) {
      const int p = i % kPlayersPerTick;
      // For k = 2 and i = 37 this is player 7 at tick 203. Rounds keep separate tick ranges up to
      // 1000 rows each; beyond that, round k would run into the ticks of round k + 1.
      const int32_t tick = 100 * k + i / kPlayersPerTick;
      // Player 0 opens each tick, so the tick and its round are listed once per ten rows, even
      // where that row's own tick is null below.
      if (p == 0) {
        r.ticks.push_back(tick);
        r.rounds.push_back(k);
      }
      // The row's index across all rounds. Patterns built on g run on from round to round, while
      // those on i and p restart in each.
      const int g = k * rows_per_round + i;
      // The first null falls at i = 96, so rounds of 96 rows or fewer have none.
      r.tick.push_back(i % 97 == 96 ? std::nullopt : std::optional<int32_t>(tick));
      r.team.push_back(p == 9 ? 1 : (p < 5 ? 2 : 3));
      r.balance.push_back(800 + g % 16000);
      r.equip.push_back(g % 7 == 0 ? std::nullopt : std::optional<int32_t>(200 * (g % 30)));
      r.color.push_back(p % 5);
      // Player 8's id is 2^63 + 7 = 9223372036854775815, which would turn negative if a reader
      // took it as signed. The other ids exceed 2^53, so passing them through a double could
      // change them.
      r.steamid.push_back(p == 8 ? (uint64_t{1} << 63) + 7 : 76561198000000000ull + static_cast<uint64_t>(p));
      // The non-ASCII letters and the quotes exercise UTF-8 handling and JSON escaping.
      r.name.push_back(p == 7 ? std::string("Ünïcode \"q\"") : "player" + std::to_string(p));
      r.x.push_back(static_cast<float>(g) * 0.5f);
      // Where g is a multiple of 4096, the first row included, this is -0.0 rather than 0.0.
      r.y.push_back(-static_cast<float>(g % 4096));
      r.z.push_back(64.25f);
      r.yaw.push_back(static_cast<float>(g % 360) - 180.0f);
      // Runs from -2.5 to 3.5, so negative durations occur as well.
      r.flash.push_back(static_cast<float>(g % 7) - 2.5f);
      r.health.push_back(g % 13 == 0 ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(100 - g % 101)));
      r.armor.push_back(static_cast<uint32_t>(g % 101));
      // Dead exactly where the health formula reaches 0, as at g = 100: 100 - 100 % 101 = 0.
      r.alive.push_back(g % 101 != 100);
      r.helmet.push_back(g % 2 == 0);
      r.defuser.push_back(g % 3 == 0);
      r.c4.push_back(p == 3);
      // The ids index the weapon list in write; 0xFFFFFFFF lies outside it and stands for no
      // weapon.
      r.weapon_ids.push_back(g % 11 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(g % 3));
      // Every fourth row has an empty list, which is a value and not a null.
      if (g % 4 == 0) {
        r.inventory.push_back({});
      } else {
        r.inventory.push_back({"weapon_knife", g % 4 == 1 ? "weapon_glock" : "weapon_ak47"});
      }
    }
  }
  return r;
}

// Converts the half-open range [begin, end), with null for each empty optional.
template <typename T>
nlohmann::ordered_json optional_values(const Opt<T>& values, size_t begin, size_t end) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (size_t i = begin; i < end; ++i) out.push_back(values[i] ? nlohmann::ordered_json(*values[i]) : nlohmann::ordered_json());
  return out;
}

int write(const std::string& path, int rounds, int rows_per_round, bool print) {
  Rows r = make_rows(rounds, rows_per_round);
  // The order matters: ids 0, 1 and 2 from make_rows index this list.
  const std::vector<std::string> weapons = {"weapon_ak47", "weapon_m4a1", "weapon_knife"};
  VectorColumn tick = VectorColumn::i32(r.tick), steamid = VectorColumn::u64(r.steamid),
               name = VectorColumn::strings(r.name), team = VectorColumn::i32(r.team), x = VectorColumn::f32(r.x),
               y = VectorColumn::f32(r.y), z = VectorColumn::f32(r.z), yaw = VectorColumn::f32(r.yaw),
               flash = VectorColumn::f32(r.flash), health = VectorColumn::u32(r.health),
               armor = VectorColumn::u32(r.armor), balance = VectorColumn::i32(r.balance),
               equip = VectorColumn::i32(r.equip), alive = VectorColumn::boolean(r.alive),
               helmet = VectorColumn::boolean(r.helmet), defuser = VectorColumn::boolean(r.defuser),
               c4 = VectorColumn::boolean(r.c4), inventory = VectorColumn::string_lists(r.inventory),
               weapon = VectorColumn::shared(weapons, r.weapon_ids), color = VectorColumn::i32(r.color);
  // The entries hold addresses of the local columns above, so those must stay alive until the
  // writer returns.
  const std::vector<ReplayOutputColumn> columns = {
      {"tick", &tick},       {"steamid", &steamid},       {"name", &name},
      {"team_num", &team},   {"X", &x},                   {"Y", &y},
      {"Z", &z},             {"yaw", &yaw},               {"flash_duration", &flash},
      {"health", &health},   {"armor", &armor},           {"balance", &balance},
      {"current_equip_value", &equip}, {"is_alive", &alive}, {"has_helmet", &helmet},
      {"has_defuser", &defuser}, {"has_c4", &c4},         {"inventory", &inventory},
      {"active_weapon", &weapon}, {"player_color", &color}};
  auto written = kestrix::replay::write_replay_parquet(path, &tick, columns, r.ticks, r.rounds);
  if (!written) {
    std::cerr << written.error().message << "\n";
    return 1;
  }
  if (!print) return 0;
  // Rows without a tick are not written.
  nlohmann::ordered_json out = {{"rounds", nlohmann::ordered_json::array()}};
  for (int k = 0; k < rounds; ++k) {
    std::vector<size_t> kept;
    // The indices run across all rounds: with 120 rows per round, round 1 covers 120 to 239. Index
    // 216 (i = 96) has no tick, so 119 rows are kept.
    for (size_t i = static_cast<size_t>(k) * rows_per_round; i < static_cast<size_t>(k + 1) * rows_per_round; ++i) {
      if (r.tick[i]) kept.push_back(i);
    }
    nlohmann::ordered_json cols = nlohmann::ordered_json::object();
    // Converts the whole column, then picks the kept rows, so each listed column skips the same
    // rows.
    auto pick = [&](const auto& values) {
      nlohmann::ordered_json all = optional_values(values, 0, values.size());
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (size_t i : kept) list.push_back(all[i]);
      return list;
    };
    nlohmann::ordered_json round_numbers = nlohmann::ordered_json::array();
    for (size_t n = 0; n < kept.size(); ++n) round_numbers.push_back(k);
    nlohmann::ordered_json inv = nlohmann::ordered_json::array(), weapon_names = nlohmann::ordered_json::array();
    for (size_t i : kept) {
      // Each inventory is printed as a string of JSON text, such as
      // ["weapon_knife","weapon_glock"], not as a nested array.
      inv.push_back(nlohmann::ordered_json(r.inventory[i]).dump());
      // The bounds check turns the id 0xFFFFFFFF into null instead of reading past the list.
      weapon_names.push_back(r.weapon_ids[i] < weapons.size() ? nlohmann::ordered_json(weapons[r.weapon_ids[i]]) : nlohmann::ordered_json());
    }
    out["rounds"].push_back({{"round_number", k},
                             {"columns",
                              {{"round_number", round_numbers}, {"tick", pick(r.tick)}, {"steamid", pick(r.steamid)},
                               {"name", pick(r.name)}, {"team_num", pick(r.team)}, {"X", pick(r.x)},
                               {"Y", pick(r.y)}, {"Z", pick(r.z)}, {"yaw", pick(r.yaw)},
                               {"flash_duration", pick(r.flash)}, {"health", pick(r.health)},
                               {"armor", pick(r.armor)}, {"balance", pick(r.balance)},
                               {"current_equip_value", pick(r.equip)}, {"is_alive", pick(r.alive)},
                               {"has_helmet", pick(r.helmet)}, {"has_defuser", pick(r.defuser)},
                               {"has_c4", pick(r.c4)}, {"inventory", inv}, {"active_weapon", weapon_names},
                               {"player_color", pick(r.color)}}}});
  }
  std::cout << out.dump() << "\n";
  return 0;
}

// Arguments from index 6 on are ticks, and there may be none. The others are the replay file (2),
// row group (3), metadata (4) and output path (5).
int stream(int argc, char** argv) {
  std::vector<int32_t> ticks;
  for (int i = 6; i < argc; ++i) ticks.push_back(static_cast<int32_t>(std::strtol(argv[i], nullptr, 10)));
  auto bytes = kestrix::replay::build_replay_binary_stream(argv[2], std::strtoull(argv[3], nullptr, 10), ticks, argv[4]);
  if (!bytes) {
    std::cerr << bytes.error() << "\n";
    return 1;
  }
  // Opened only once the bytes exist, so a failed build leaves an existing output file as it was.
  // Binary mode keeps newline bytes from being translated on platforms that do so.
  std::ofstream out(argv[5], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  return out ? 0 : 1;
}

}  // namespace

// Exit codes: 0 for success, 1 when building or writing fails, 2 for wrong usage. A sixth argument
// to write other than --values is accepted and simply prints nothing.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "write" && (argc == 5 || argc == 6)) {
    return write(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argc == 6 && std::string(argv[5]) == "--values");
  }
  if (command == "stream" && argc >= 6) return stream(argc, argv);
  std::cerr << "usage: replay_fixture write <parquet> <rounds> <rows_per_round> [--values]\n"
               "       replay_fixture stream <parquet> <row_group> <metadata_json> <out> <tick>...\n";
  return 2;
}
