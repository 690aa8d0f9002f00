#include "kestrix/replay/replay_binary_stream.h"

#include <bit>
#include <cmath>
#include <type_traits>
#include <cstring>
#include <iterator>
#include <optional>

#include "kestrix/replay/replay_metadata_json.h"
#include "kestrix/replay/replay_round_source.h"
#include "kestrix/replay/replay_stream_primitives.h"
#include "tessel/text/utf8.h"

namespace kestrix::replay {

namespace {

using parquet::FieldKind;
using parquet::FieldValue;

enum class Role : uint8_t {
  Ignored,
  Tick,
  SteamId,
  Name,
  TeamNum,
  X,
  Y,
  Z,
  Yaw,
  FlashDuration,
  Health,
  Armor,
  Balance,
  EquipmentValue,
  IsAlive,
  HasHelmet,
  HasDefuser,
  HasC4,
  Inventory,
  ActiveWeapon,
  ActiveWeaponName,
  PlayerColor,
};

Role role_of(std::string_view name) {
  // A constant (no guarded first-call initialisation): this runs without the interpreter lock,
  // and a fork made while another thread sat in a guarded initialisation would leave the
  // child waiting for it forever.
  static constexpr struct {
    std::string_view name;
    Role role;
  } kRoles[] = {
      {"tick", Role::Tick},
      {"steamid", Role::SteamId},
      {"name", Role::Name},
      {"team_num", Role::TeamNum},
      {"X", Role::X},
      {"Y", Role::Y},
      {"Z", Role::Z},
      {"yaw", Role::Yaw},
      {"flash_duration", Role::FlashDuration},
      {"health", Role::Health},
      {"armor", Role::Armor},
      {"balance", Role::Balance},
      {"current_equip_value", Role::EquipmentValue},
      {"is_alive", Role::IsAlive},
      {"has_helmet", Role::HasHelmet},
      {"has_defuser", Role::HasDefuser},
      {"has_c4", Role::HasC4},
      {"inventory", Role::Inventory},
      {"active_weapon", Role::ActiveWeapon},
      {"active_weapon_name", Role::ActiveWeaponName},
      {"player_color", Role::PlayerColor},
  };
  for (const auto& r : kRoles) {
    if (r.name == name) return r.role;
  }
  return Role::Ignored;
}

// Integers of any width as int64; unsigned values above 2^63 - 1 and other kinds give none.
std::optional<int64_t> integer_of(const FieldValue& v) {
  if (parquet::is_signed_integer(v.kind)) return v.as_i64();
  if (parquet::is_unsigned_integer(v.kind) && v.as_u64() <= static_cast<uint64_t>(INT64_MAX)) {
    return static_cast<int64_t>(v.as_u64());
  }
  return std::nullopt;
}

template <typename T>
T integer_within(const FieldValue& v, int64_t low, int64_t high, T fallback) {
  const std::optional<int64_t> i = integer_of(v);
  return i && *i >= low && *i <= high ? static_cast<T>(*i) : fallback;
}

// A text, or a byte array holding valid UTF-8 (texts are checked when read).
uint32_t text_id(const FieldValue& v, ReplayStringTable& strings) {
  if (v.kind == FieldKind::Str) return intern_string(v.data, strings);
  if (v.kind == FieldKind::Bytes && tessel::text::is_valid_utf8(v.data)) return intern_string(v.data, strings);
  return 0;
}

bool flag_of(const FieldValue& v) {
  if (v.kind == FieldKind::Bool) return v.as_bool();
  if (parquet::is_signed_integer(v.kind) || parquet::is_unsigned_integer(v.kind)) return v.bits != 0;
  return false;
}

struct RowState {
  ReplayPlayerRow record;
  std::optional<int32_t> tick;
};

void apply(Role role, const FieldValue& v, RowState& row, ReplayStringTable& strings) {
  ReplayPlayerRow& r = row.record;
  switch (role) {
    case Role::Ignored:
      return;
    case Role::Tick: {
      const std::optional<int64_t> i = integer_of(v);
      row.tick = i && *i >= INT32_MIN && *i <= INT32_MAX ? std::optional<int32_t>(static_cast<int32_t>(*i))
                                                           : std::nullopt;
      return;
    }
    case Role::SteamId:
      if (parquet::is_unsigned_integer(v.kind)) {
        r.steamid = v.as_u64();
      } else {
        r.steamid = parquet::is_signed_integer(v.kind) && v.as_i64() >= 0 ? static_cast<uint64_t>(v.as_i64()) : 0;
      }
      return;
    case Role::Name: r.name_id = text_id(v, strings); return;
    case Role::TeamNum: r.team_num = integer_within<int8_t>(v, -128, 127, static_cast<int8_t>(-1)); return;
    case Role::X: r.x = parquet_field_to_f32(v).value_or(0.0f); return;
    case Role::Y: r.y = parquet_field_to_f32(v).value_or(0.0f); return;
    case Role::Z: r.z = parquet_field_to_f32(v).value_or(0.0f); return;
    case Role::Yaw: r.yaw = parquet_field_to_f32(v).value_or(0.0f); return;
    case Role::FlashDuration: {
      const float f = parquet_field_to_f32(v).value_or(0.0f);
      r.flash_duration = std::isnan(f) || f < 0.0f ? 0.0f : f;
      return;
    }
    case Role::Health: r.health = integer_within<uint16_t>(v, 0, 65535, 0); return;
    case Role::Armor: r.armor = integer_within<uint16_t>(v, 0, 65535, 0); return;
    case Role::Balance: r.balance = integer_within<int32_t>(v, 0, INT32_MAX, 0); return;
    case Role::EquipmentValue: r.equipment_value = integer_within<int32_t>(v, 0, INT32_MAX, 0); return;
    case Role::IsAlive: r.flags |= flag_of(v) ? 0x1 : 0; return;
    case Role::HasHelmet: r.flags |= flag_of(v) ? 0x2 : 0; return;
    case Role::HasDefuser: r.flags |= flag_of(v) ? 0x4 : 0; return;
    case Role::HasC4: r.flags |= flag_of(v) ? 0x8 : 0; return;
    case Role::Inventory: r.inventory_id = text_id(v, strings); return;
    case Role::ActiveWeapon: r.active_weapon_id = text_id(v, strings); return;
    case Role::ActiveWeaponName: r.active_weapon_name_id = text_id(v, strings); return;
    case Role::PlayerColor:
      if (v.kind == FieldKind::Str || v.kind == FieldKind::Bytes) {
        r.player_color_id = text_id(v, strings);
      } else if (const std::optional<int64_t> i = integer_of(v)) {
        r.player_color_id = intern_string(std::to_string(*i), strings);
      } else {
        r.player_color_id = 0;
      }
      return;
  }
}

void push_bytes(std::vector<uint8_t>& out, std::string_view bytes) {
  const size_t at = out.size();
  out.resize(at + bytes.size());
  if (!bytes.empty()) std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

static_assert(std::endian::native == std::endian::little, "the stream's columns are the host's little-endian arrays");

// One pass over the kept rows per column: the column's bytes are appended in one block and
// filled in place.
template <typename Get>
void push_column(std::vector<uint8_t>& out, const std::vector<std::vector<ReplayPlayerRow>>& frames, size_t rows,
                 Get get) {
  using V = std::remove_cv_t<decltype(get(std::declval<const ReplayPlayerRow&>()))>;
  const size_t at = out.size();
  out.resize(at + rows * sizeof(V));
  uint8_t* p = out.data() + at;
  for (const auto& frame : frames) {
    for (const ReplayPlayerRow& r : frame) {
      const V v = get(r);
      std::memcpy(p, &v, sizeof v);
      p += sizeof v;
    }
  }
}

}  // namespace

std::vector<uint8_t> lay_out_replay_stream(std::span<const int32_t> sample_ticks,
                                           const std::vector<std::vector<ReplayPlayerRow>>& frames,
                                           std::string_view metadata) {
  size_t rows = 0;
  for (const auto& f : frames) rows += f.size();
  std::vector<uint8_t> out;
  out.reserve(62 * rows + 8 * frames.size() + metadata.size() + 64);
  push_bytes(out, "CS2RPL01");
  push_u16_le(out, 1);
  push_u16_le(out, 0);
  push_u32_le(out, static_cast<uint32_t>(metadata.size()));
  push_bytes(out, metadata);
  pad_to_alignment(out, 4);
  for (int32_t tick : sample_ticks) push_u32_le(out, static_cast<uint32_t>(tick));
  uint32_t offset = 0;
  for (const auto& f : frames) {
    push_u32_le(out, offset);
    offset += static_cast<uint32_t>(f.size());
  }
  push_u32_le(out, offset);
  pad_to_alignment(out, 8);
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.steamid; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.name_id; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.team_num; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.flags; });
  pad_to_alignment(out, 2);
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.health; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.armor; });
  pad_to_alignment(out, 4);
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.balance; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.equipment_value; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.x; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.y; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.z; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.yaw; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.flash_duration; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.inventory_id; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.active_weapon_id; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.active_weapon_name_id; });
  push_column(out, frames, rows, [](const ReplayPlayerRow& r) { return r.player_color_id; });
  return out;
}

parquet::Result<std::vector<uint8_t>, std::string> build_replay_binary_stream(const std::string& parquet_path,
                                                                             uint64_t row_group,
                                                                             std::span<const int32_t> sample_ticks,
                                                                             std::string_view metadata_json) {
  if (sample_ticks.empty()) return std::string("sample_ticks must not be empty");
  ReplayResult<std::unique_ptr<ReplayRoundSource>> source =
      open_replay_round(parquet_path, row_group, ReplayErrorType::DemoParserException);
  if (!source) return std::move(source).error().message;
  parquet::RowIterator& rows = *(*source)->rows;

  const std::unordered_map<int32_t, size_t> frame_of = position_index(sample_ticks, 0);
  std::vector<std::vector<ReplayPlayerRow>> frames(sample_ticks.size());
  ReplayStringTable strings;
  std::vector<Role> roles;
  size_t kept = 0;
  while (true) {
    parquet::Result<bool> more = rows.next();
    if (!more) return stream_row_read_text(more.error().message);
    if (!*more) break;
    const std::span<const parquet::RowField> fields = rows.row();
    if (roles.empty()) {
      for (const parquet::RowField& f : fields) roles.push_back(role_of(f.name));
    }
    RowState row;
    for (size_t i = 0; i < fields.size(); ++i) apply(roles[i], fields[i].value, row, strings);
    if (row.record.team_num != 2 && row.record.team_num != 3) continue;
    if (!row.tick) continue;
    const auto frame = frame_of.find(*row.tick);
    if (frame == frame_of.end()) continue;
    frames[frame->second].push_back(row.record);
    ++kept;
  }
  ReplayResult<std::string> metadata =
      build_replay_metadata(metadata_json, sample_ticks.size(), kept, strings.texts());
  if (!metadata) return std::move(metadata).error().message;
  return lay_out_replay_stream(sample_ticks, frames, *metadata);
}

}  // namespace kestrix::replay
