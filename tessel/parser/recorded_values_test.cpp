// Value rules of the field decoders checked against what the real recordings say elsewhere:
// bullet messages, kill events and the game's own arithmetic tie decoded fields to facts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tessel/entity/entity.h"
#include "tessel/event/game_event.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tests/support/recordings_dir.h"

namespace tessel::parser {
namespace {

constexpr uint32_t kIndexMask = 0x3FFF;  // the index bits of an entity handle

std::string demo_path(const std::string& name) { return vantora::testing::recordings_dir() + "/" + name; }

using Vec3 = std::array<float, 3>;

std::optional<Vec3> vec3_of(const entity::Entity& e, std::string_view name) {
  auto v = e.get_property(name);
  if (!v.has_value()) return std::nullopt;
  if (auto* a = std::get_if<Vec3>(&(*v)->storage())) return *a;
  return std::nullopt;
}

template <typename T>
std::optional<T> scalar_of(const entity::Entity& e, std::string_view name) {
  auto v = e.get_property(name);
  if (!v.has_value()) return std::nullopt;
  if (auto* a = std::get_if<T>(&(*v)->storage())) return *a;
  return std::nullopt;
}

// World position the way the game composes it: 512-unit cells around the map centre plus
// the offset inside the cell, all in single precision.
std::optional<Vec3> world_position(const entity::Entity& e) {
  static constexpr const char* kCell[3] = {"CBodyComponent.m_skeletonInstance.m_vecOrigin.m_cellX",
                                           "CBodyComponent.m_skeletonInstance.m_vecOrigin.m_cellY",
                                           "CBodyComponent.m_skeletonInstance.m_vecOrigin.m_cellZ"};
  static constexpr const char* kOffset[3] = {"CBodyComponent.m_skeletonInstance.m_vecOrigin.m_vecX",
                                             "CBodyComponent.m_skeletonInstance.m_vecOrigin.m_vecY",
                                             "CBodyComponent.m_skeletonInstance.m_vecOrigin.m_vecZ"};
  Vec3 out{};
  for (int axis = 0; axis < 3; ++axis) {
    auto cell = scalar_of<uint16_t>(e, kCell[axis]);
    auto offset = scalar_of<float>(e, kOffset[axis]);
    if (!cell || !offset) return std::nullopt;
    out[axis] = static_cast<float>(*cell) * 512.0f - 16384.0f + *offset;
  }
  return out;
}

// Difference of two angles in degrees, folded into [0, 180].
float angle_gap(float a, float b) {
  float d = std::fmod(std::fabs(a - b), 360.0f);
  return d > 180.0f ? 360.0f - d : d;
}

struct Shot {
  uint32_t tick = 0;
  uint32_t shooter = 0;       // pawn index from the message's player handle
  bool pawn_found = false;
  Vec3 angles{};              // the message's
  Vec3 eye_plus_punch{};      // the pawn's eye angles + 2 × aim punch when the message arrived
  Vec3 eye{}, punch{};
  std::optional<Vec3> origin; // the message's ent_origin
  std::optional<Vec3> position;
};

struct Kill {
  uint32_t tick = 0;
  uint32_t victim = 0;  // pawn indexes from the event's pawn handles
  uint32_t killer = 0;
  std::optional<int32_t> last_killer;  // the victim's m_nLastKillerIndex at the end of the tick
};

struct Observations {
  bool parsed = false;
  std::string error;
  std::vector<Shot> shots;
  std::vector<Kill> kills;
  uint64_t controller_checks = 0, controller_sim_not_create = 0, sim_not_whole = 0;
  uint64_t pawn_checks = 0, pawns_out_of_bounds = 0;
  std::string first_out_of_bounds;
};

class ValueProbe : public Observer {
 public:
  Interests interests() const override {
    return Interests::ENTITY_STATE | Interests::ENTITY_EVENTS | Interests::CS2_GAME_EVENT |
           Interests::BASE_GAME_EVENT | Interests::TICK_END;
  }

  CallbackResult on_cs2_game_event(const Context& ctx, uint32_t type, std::span<const uint8_t> payload) override {
    if (type != proto::GE_FireBulletsId) return {};
    proto::CMsgTeFireBullets m;
    if (!proto::decode(payload, m).has_value()) return CallbackError("FireBullets does not decode");
    Shot shot;
    shot.tick = ctx.tick;
    shot.shooter = m.player.value_or(0) & kIndexMask;
    if (m.angles) shot.angles = {m.angles->x.value_or(0), m.angles->y.value_or(0), m.angles->z.value_or(0)};
    if (m.ent_origin)
      shot.origin = Vec3{m.ent_origin->x.value_or(0), m.ent_origin->y.value_or(0), m.ent_origin->z.value_or(0)};
    auto pawn = ctx.entities.get_by_index(shot.shooter);
    if (pawn.has_value() && (*pawn)->entity_class->name == "CCSPlayerPawn") {
      auto eye = vec3_of(**pawn, "m_angEyeAngles");
      auto punch = vec3_of(**pawn, "m_aimPunchAngle");
      if (eye && punch) {
        shot.pawn_found = true;
        shot.eye = *eye;
        shot.punch = *punch;
        for (int i = 0; i < 3; ++i) shot.eye_plus_punch[i] = (*eye)[i] + 2.0f * (*punch)[i];
      }
      shot.position = world_position(**pawn);
    }
    out.shots.push_back(shot);
    return {};
  }

  CallbackResult on_game_event(const Context& ctx, const event::GameEvent& e) override {
    if (e.name() != "player_death") return {};
    auto victim = e.get_value("userid_pawn");
    auto killer = e.get_value("attacker_pawn");
    if (!victim.has_value() || !killer.has_value()) return CallbackError("player_death without pawn handles");
    auto v = (*victim)->try_into<int32_t>();
    auto k = (*killer)->try_into<int32_t>();
    if (!v.has_value() || !k.has_value()) return CallbackError("pawn handles are not integers");
    out.kills.push_back(Kill{ctx.tick, static_cast<uint32_t>(*v) & kIndexMask, static_cast<uint32_t>(*k) & kIndexMask,
                             std::nullopt});
    return {};
  }

  CallbackResult on_tick_end(const Context& ctx) override {
    for (Kill& k : out.kills) {
      if (k.tick != ctx.tick) continue;
      auto victim = ctx.entities.get_by_index(k.victim);
      if (victim.has_value()) k.last_killer = scalar_of<int32_t>(**victim, "m_nLastKillerIndex");
    }
    for (const entity::Entity& e : ctx.entities.iter()) {
      const std::string& cls = e.entity_class->name;
      if (cls == "CCSPlayerController") {
        auto sim = scalar_of<float>(e, "m_flSimulationTime");
        auto created = scalar_of<float>(e, "m_flCreateTime");
        if (sim && created) {
          ++out.controller_checks;
          if (*sim != *created) ++out.controller_sim_not_create;
          const float ticks = *sim / ctx.tick_interval;
          if (ticks != std::floor(ticks)) ++out.sim_not_whole;
        }
      } else if (cls == "CCSPlayerPawn") {
        auto health = scalar_of<int32_t>(e, "m_iHealth");
        auto pos = world_position(e);
        if (!health || *health <= 0 || !pos) continue;
        ++out.pawn_checks;
        if (std::fabs((*pos)[0]) >= 16384.0f || std::fabs((*pos)[1]) >= 16384.0f ||
            std::fabs((*pos)[2]) >= 16384.0f) {
          if (out.pawns_out_of_bounds++ == 0)
            out.first_out_of_bounds = "pawn " + std::to_string(e.index) + " at tick " + std::to_string(ctx.tick);
        }
      }
    }
    return {};
  }

  Observations out;
};

// One parse per recording, shared by the tests below; null when the file is absent.
const Observations* observations(const std::string& file) {
  static std::map<std::string, Observations> cache;
  const std::string path = demo_path(file);
  if (!std::filesystem::exists(path)) return nullptr;
  auto it = cache.find(file);
  if (it != cache.end()) return &it->second;
  Observations& obs = cache[file];
  auto parser = Parser::from_file(path);
  if (!parser.has_value()) {
    obs.error = parser.error().display();
    return &obs;
  }
  auto probe = parser->add_observer(ValueProbe());
  Status run = parser->run_to_end();
  obs = probe->borrow()->out;
  obs.parsed = run.has_value();
  if (!run.has_value()) obs.error = run.error().display();
  return &obs;
}

class RecordedValues : public testing::TestWithParam<const char*> {
 protected:
  const Observations& get() {
    const Observations* obs = observations(GetParam());
    if (obs == nullptr) return empty_;
    return *obs;
  }
  bool present() const { return observations(GetParam()) != nullptr; }
  Observations empty_;
};

// The message's angles are where the shot went: the eye angles pushed by twice the aim punch.
// On the 10498 build the networked punch is the one of the shot (equal to the precision of
// the encoding); the 10750 build networks it one decay step later (factor 2.05 to 2.15 in
// place of 2) and bots on either build lag by a tick, so the bound for every shot is 0.5°;
// a wrong angle offset or scale would miss by far more.
TEST_P(RecordedValues, BulletAnglesAreEyeAnglesPlusTwiceTheAimPunch) {
  if (!present()) GTEST_SKIP() << "recording not present";
  const Observations& obs = get();
  ASSERT_TRUE(obs.parsed) << obs.error;
  size_t exact = 0, compared = 0;
  for (const Shot& s : obs.shots) {
    SCOPED_TRACE("shot of pawn " + std::to_string(s.shooter) + " at tick " + std::to_string(s.tick));
    ASSERT_TRUE(s.pawn_found);
    ++compared;
    bool match = true;
    for (int i = 0; i < 3; ++i) {
      EXPECT_LT(angle_gap(s.angles[i], s.eye_plus_punch[i]), 0.5f) << "component " << i;
      match &= angle_gap(s.angles[i], s.eye_plus_punch[i]) < 0.002f;
    }
    exact += match;
  }
  EXPECT_EQ(compared, obs.shots.size());
  if (std::string(GetParam()) == "14090.dem") {
    EXPECT_EQ(compared, 42u);
    EXPECT_EQ(exact, 40u);  // all but the two shots of the bot in slot 536
  }
}

// The message's ent_origin is the shooter's world position, composed from cell and offset.
TEST_P(RecordedValues, BulletOriginIsTheShootersCellPosition) {
  if (!present()) GTEST_SKIP() << "recording not present";
  const Observations& obs = get();
  ASSERT_TRUE(obs.parsed) << obs.error;
  for (const Shot& s : obs.shots) {
    SCOPED_TRACE("shot of pawn " + std::to_string(s.shooter) + " at tick " + std::to_string(s.tick));
    ASSERT_TRUE(s.origin.has_value());
    ASSERT_TRUE(s.position.has_value());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR((*s.position)[i], (*s.origin)[i], 1.0f / 32.0f) << "axis " << i;
  }
}

// Every living pawn stands inside the map's cube at every tick end.
TEST_P(RecordedValues, LivingPawnsStayInsideTheMap) {
  if (!present()) GTEST_SKIP() << "recording not present";
  const Observations& obs = get();
  ASSERT_TRUE(obs.parsed) << obs.error;
  EXPECT_GT(obs.pawn_checks, 100u);
  EXPECT_EQ(obs.pawns_out_of_bounds, 0u) << obs.first_out_of_bounds;
}

// A kill leaves the killer's entity index (a signed index, read as is) on the victim.
TEST_P(RecordedValues, VictimKeepsTheKillersEntityIndex) {
  if (!present()) GTEST_SKIP() << "recording not present";
  const Observations& obs = get();
  ASSERT_TRUE(obs.parsed) << obs.error;
  const size_t expected_kills = std::string(GetParam()) == "14090.dem" ? 2 : 0;
  ASSERT_EQ(obs.kills.size(), expected_kills);
  for (const Kill& k : obs.kills) {
    SCOPED_TRACE("kill at tick " + std::to_string(k.tick));
    ASSERT_TRUE(k.last_killer.has_value());
    EXPECT_EQ(*k.last_killer, static_cast<int32_t>(k.killer));
    EXPECT_NE(k.killer, k.victim);
  }
}

// Controllers never move: their simulation time stays at their creation time, and both are
// whole ticks (the wire carries the tick count, the value is count × interval).
TEST_P(RecordedValues, ControllerSimulationTimeIsItsCreationTick) {
  if (!present()) GTEST_SKIP() << "recording not present";
  const Observations& obs = get();
  ASSERT_TRUE(obs.parsed) << obs.error;
  EXPECT_GT(obs.controller_checks, 0u);
  EXPECT_EQ(obs.controller_sim_not_create, 0u);
  EXPECT_EQ(obs.sim_not_whole, 0u);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordedValues, testing::Values("14090.dem", "14150_ag2.dem", "14132.dem"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace tessel::parser
