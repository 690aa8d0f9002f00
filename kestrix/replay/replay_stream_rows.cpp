#include "kestrix/replay/replay_stream_rows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "kestrix/replay/parquet/row_batch_reader.h"
#include "kestrix/replay/replay_error.h"
#include "tessel/text/utf8.h"

namespace kestrix::replay {

namespace {

using parquet::ColumnBatch;
using parquet::FieldKind;
using Form = ReplayNumberForm;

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

bool is_text_role(Role role) {
  return role == Role::Name || role == Role::Inventory || role == Role::ActiveWeapon ||
         role == Role::ActiveWeaponName || role == Role::PlayerColor;
}

// What a text column's values give: a text's index, a byte array's index when it holds valid
// UTF-8, the index of an integer's decimal text (the player colour only), or always 0.
enum class TextForm : uint8_t { None, Text, Bytes, Number };

TextForm text_form(Role role, FieldKind kind) {
  if (kind == FieldKind::Str) return TextForm::Text;
  if (kind == FieldKind::Bytes) return TextForm::Bytes;
  if (role == Role::PlayerColor && (parquet::is_signed_integer(kind) || parquet::is_unsigned_integer(kind))) {
    return TextForm::Number;
  }
  return TextForm::None;
}

// Conversions of one entry (null or a value's bits) into its stream field; the fallback for
// a null and for every value outside what the field accepts.
template <typename T>
T integer_within(bool defined, Form form, uint64_t bits, int64_t low, int64_t high, T fallback) {
  if (!defined) return fallback;
  const std::optional<int64_t> i = replay_number_as_i64(form, bits);
  return i && *i >= low && *i <= high ? static_cast<T>(*i) : fallback;
}

float float_of(bool defined, Form form, uint64_t bits) {
  return defined ? replay_number_as_f32(form, bits).value_or(0.0f) : 0.0f;
}

uint64_t steamid_of(bool defined, Form form, uint64_t bits) {
  if (!defined) return 0;
  if (form == Form::Unsigned) return bits;
  return form == Form::Signed && static_cast<int64_t>(bits) >= 0 ? bits : 0;
}

bool flag_of(bool defined, Form form, uint64_t bits) {
  return defined && (form == Form::Bool || form == Form::Signed || form == Form::Unsigned) && bits != 0;
}

// The sample index: tick -> frame, a tick listed twice giving its last position. A table over
// the ticks' range when that is small (the usual evenly spaced samples), a hash map otherwise.
class FrameIndex {
 public:
  static constexpr int64_t kNotSampled = -1;

  explicit FrameIndex(std::span<const int32_t> ticks) {
    const auto [low, high] = std::minmax_element(ticks.begin(), ticks.end());
    const uint64_t range = static_cast<uint64_t>(int64_t{*high} - int64_t{*low}) + 1;
    if (range <= 4 * uint64_t{ticks.size()} + 4096 && ticks.size() < kNone) {
      low_ = *low;
      table_.assign(static_cast<size_t>(range), kNone);
      for (size_t i = 0; i < ticks.size(); ++i) table_[static_cast<size_t>(int64_t{ticks[i]} - low_)] = static_cast<uint32_t>(i);
    } else {
      map_ = position_index(ticks, 0);
    }
  }

  int64_t find(int32_t tick) const {
    if (table_.empty()) {
      const auto it = map_.find(tick);
      return it == map_.end() ? kNotSampled : static_cast<int64_t>(it->second);
    }
    const uint64_t at = static_cast<uint64_t>(int64_t{tick} - low_);
    if (at >= table_.size() || table_[static_cast<size_t>(at)] == kNone) return kNotSampled;
    return table_[static_cast<size_t>(at)];
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  int64_t low_ = 0;
  std::vector<uint32_t> table_;
  std::unordered_map<int32_t, size_t> map_;
};

// One column of the file that the stream reads.
struct StreamColumn {
  Role role;
  size_t column;  // in the batch reader; kAllNull for a nested field, whose rows read as nulls
  Form form;
  TextForm text;
  std::vector<uint32_t> text_ids;  // per dictionary entry: its string index once known
};

constexpr size_t kAllNull = static_cast<size_t>(-1);
constexpr uint32_t kUnknownText = 0xFFFFFFFFu;
constexpr uint32_t kDropped = 0xFFFFFFFFu;
// Text columns whose targets are looked up once per batch (a file may hold more, under
// repeated names).
constexpr size_t kMaxTextColumns = 8;
// Kept rows room is made for up front (at most the row group's rows): a round of a long match
// has some hundred thousand.
constexpr int64_t kReservedRows = int64_t{1} << 20;

class Gatherer {
 public:
  Gatherer(std::vector<StreamColumn> columns, std::span<const int32_t> sample_ticks, size_t expected_rows)
      : columns_(std::move(columns)), frames_(sample_ticks) {
    out_.rows.reserve(expected_rows);
    constexpr size_t n = parquet::ColumnChunkReader::kMaxBatch;
    nulls_defined_.assign(n, 0);
    nulls_bits_.assign(n, 0);
    nulls_bytes_.assign(n, {});
    tick_.resize(n);
    has_tick_.resize(n);
    team_.resize(n);
    slot_.resize(n);
    kept_.reserve(n);
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (is_text_role(columns_[c].role)) texts_.push_back(c);
      read_[static_cast<size_t>(columns_[c].role)] = true;
    }
  }

  void add(const parquet::RowBatchReader& batches) {
    const size_t n = batches.rows();
    batch_.resize(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
      batch_[c] = columns_[c].column == kAllNull ? nulls(n) : batches.column(columns_[c].column);
    }
    keep_rows(n);
    const size_t base = out_.rows.size();
    out_.rows.grow(kept_.size());
    for (size_t j = 0; j < kept_.size(); ++j) {
      out_.rows.frame[base + j] = kept_frame_[j];
      out_.rows.team_num[base + j] = team_[kept_[j]];
    }
    zero_unread_fields(base);
    for (size_t c = 0; c < columns_.size(); ++c) fill_numbers(columns_[c], batch_[c], base);
    if (!texts_.empty()) intern_texts(batches, n, base);
  }

  ReplayStreamGather take() { return std::move(out_); }

 private:
  bool read(Role role) const { return read_[static_cast<size_t>(role)]; }

  // The fields of the new rows that no column sets are 0; the flags start at 0 before the
  // flag columns add theirs.
  void zero_unread_fields(size_t base) {
    ReplayStreamRows& r = out_.rows;
    const auto zero = [&](auto& column, Role role) {
      if (!read(role)) std::fill(column.begin() + static_cast<std::ptrdiff_t>(base), column.end(), 0);
    };
    std::fill(r.flags.begin() + static_cast<std::ptrdiff_t>(base), r.flags.end(), uint8_t{0});
    zero(r.steamid, Role::SteamId);
    zero(r.name_id, Role::Name);
    zero(r.health, Role::Health);
    zero(r.armor, Role::Armor);
    zero(r.balance, Role::Balance);
    zero(r.equipment_value, Role::EquipmentValue);
    zero(r.x, Role::X);
    zero(r.y, Role::Y);
    zero(r.z, Role::Z);
    zero(r.yaw, Role::Yaw);
    zero(r.flash_duration, Role::FlashDuration);
    zero(r.inventory_id, Role::Inventory);
    zero(r.active_weapon_id, Role::ActiveWeapon);
    zero(r.active_weapon_name_id, Role::ActiveWeaponName);
    zero(r.player_color_id, Role::PlayerColor);
  }

  ColumnBatch nulls(size_t n) const {
    return ColumnBatch{n, nulls_defined_.data(), nulls_bits_.data(), nulls_bytes_.data(), nullptr};
  }

  // Each row's tick and team (the last column of each name wins), then the rows kept and
  // their frames.
  void keep_rows(size_t n) {
    std::fill_n(has_tick_.begin(), n, uint8_t{0});
    std::fill_n(team_.begin(), n, int8_t{0});
    for (size_t c = 0; c < columns_.size(); ++c) {
      const StreamColumn& column = columns_[c];
      const ColumnBatch& b = batch_[c];
      if (column.role == Role::Tick) {
        for (size_t i = 0; i < n; ++i) {
          const std::optional<int64_t> t =
              b.defined[i] != 0 ? replay_number_as_i64(column.form, b.bits[i]) : std::nullopt;
          const bool usable = t && *t >= INT32_MIN && *t <= INT32_MAX;
          has_tick_[i] = usable ? 1 : 0;
          tick_[i] = usable ? static_cast<int32_t>(*t) : 0;
        }
      } else if (column.role == Role::TeamNum) {
        for (size_t i = 0; i < n; ++i) {
          team_[i] = integer_within<int8_t>(b.defined[i] != 0, column.form, b.bits[i], -128, 127, -1);
        }
      }
    }
    kept_.clear();
    kept_frame_.clear();
    for (size_t i = 0; i < n; ++i) {
      slot_[i] = kDropped;
      if ((team_[i] != 2 && team_[i] != 3) || has_tick_[i] == 0) continue;
      const int64_t frame = frames_.find(tick_[i]);
      if (frame == FrameIndex::kNotSampled) continue;
      slot_[i] = static_cast<uint32_t>(kept_.size());
      kept_.push_back(static_cast<uint32_t>(i));
      kept_frame_.push_back(static_cast<uint32_t>(frame));
    }
    all_kept_ = kept_.size() == n;
  }

  // One numeric stream field from one column, for the kept rows of the batch.
  // Calls `each(j, i)` for the j-th kept row, row i of the batch; when every row is kept,
  // without the indirection.
  template <typename Each>
  void for_kept(Each each) const {
    const size_t count = kept_.size();
    if (all_kept_) {
      for (size_t j = 0; j < count; ++j) each(j, j);
    } else {
      const uint32_t* rows = kept_.data();
      for (size_t j = 0; j < count; ++j) each(j, size_t{rows[j]});
    }
  }

  // One numeric stream field from one column, for the kept rows of the batch.
  template <typename T, typename Convert>
  void fill(const ColumnBatch& b, T* out, Convert convert) const {
    for_kept([&](size_t j, size_t i) { out[j] = convert(b.defined[i] != 0, b.bits[i]); });
  }

  template <Form F>
  void fill_flag(const ColumnBatch& b, uint8_t bit, uint8_t* out) const {
    for_kept([&](size_t j, size_t i) { out[j] |= flag_of(b.defined[i] != 0, F, b.bits[i]) ? bit : 0; });
  }

  // The conversions for one form, which every value of the column has: the compiler drops
  // the tests of the other forms.
  template <Form F>
  void fill_numbers_of(Role role, const ColumnBatch& b, size_t base) {
    ReplayStreamRows& r = out_.rows;
    const auto to_float = [](bool d, uint64_t bits) { return float_of(d, F, bits); };
    const auto to_u16 = [](bool d, uint64_t bits) { return integer_within<uint16_t>(d, F, bits, 0, 65535, 0); };
    const auto to_money = [](bool d, uint64_t bits) { return integer_within<int32_t>(d, F, bits, 0, INT32_MAX, 0); };
    switch (role) {
      case Role::SteamId:
        return fill(b, r.steamid.data() + base, [](bool d, uint64_t bits) { return steamid_of(d, F, bits); });
      case Role::X: return fill(b, r.x.data() + base, to_float);
      case Role::Y: return fill(b, r.y.data() + base, to_float);
      case Role::Z: return fill(b, r.z.data() + base, to_float);
      case Role::Yaw: return fill(b, r.yaw.data() + base, to_float);
      case Role::FlashDuration:
        return fill(b, r.flash_duration.data() + base, [](bool d, uint64_t bits) {
          const float f = float_of(d, F, bits);
          return std::isnan(f) || f < 0.0f ? 0.0f : f;
        });
      case Role::Health: return fill(b, r.health.data() + base, to_u16);
      case Role::Armor: return fill(b, r.armor.data() + base, to_u16);
      case Role::Balance: return fill(b, r.balance.data() + base, to_money);
      case Role::EquipmentValue: return fill(b, r.equipment_value.data() + base, to_money);
      case Role::IsAlive: return fill_flag<F>(b, 0x1, r.flags.data() + base);
      case Role::HasHelmet: return fill_flag<F>(b, 0x2, r.flags.data() + base);
      case Role::HasDefuser: return fill_flag<F>(b, 0x4, r.flags.data() + base);
      case Role::HasC4: return fill_flag<F>(b, 0x8, r.flags.data() + base);
      default: return;  // the tick and team (kept_rows), the texts (intern_texts)
    }
  }

  void fill_numbers(const StreamColumn& column, const ColumnBatch& b, size_t base) {
    if (kept_.empty()) return;
    switch (column.form) {
      case Form::None: return fill_numbers_of<Form::None>(column.role, b, base);
      case Form::Signed: return fill_numbers_of<Form::Signed>(column.role, b, base);
      case Form::Unsigned: return fill_numbers_of<Form::Unsigned>(column.role, b, base);
      case Form::Half: return fill_numbers_of<Form::Half>(column.role, b, base);
      case Form::Float: return fill_numbers_of<Form::Float>(column.role, b, base);
      case Form::Double: return fill_numbers_of<Form::Double>(column.role, b, base);
      case Form::Bool: return fill_numbers_of<Form::Bool>(column.role, b, base);
    }
  }

  ReplayStreamColumn<uint32_t>& text_target(Role role) {
    ReplayStreamRows& r = out_.rows;
    switch (role) {
      case Role::Name: return r.name_id;
      case Role::Inventory: return r.inventory_id;
      case Role::ActiveWeapon: return r.active_weapon_id;
      case Role::ActiveWeaponName: return r.active_weapon_name_id;
      default: return r.player_color_id;
    }
  }

  // The string index of a value seen for the first time (or of a value that is not
  // dictionary-coded).
  uint32_t new_text_id(const StreamColumn& column, const ColumnBatch& b, size_t i) {
    switch (column.text) {
      case TextForm::Text: return intern_string(b.bytes[i], out_.strings);
      case TextForm::Bytes:
        return tessel::text::is_valid_utf8(b.bytes[i]) ? intern_string(b.bytes[i], out_.strings) : 0;
      case TextForm::Number: {
        const std::optional<int64_t> v = replay_number_as_i64(column.form, b.bits[i]);
        if (!v) return 0;
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, *v).ptr;
        return intern_string(std::string_view(digits, static_cast<size_t>(end - digits)), out_.strings);
      }
      case TextForm::None: break;
    }
    return 0;
  }

  uint32_t text_id(StreamColumn& column, const ColumnBatch& b, size_t i) {
    if (b.defined[i] == 0) return 0;
    if (b.dictionary_index == nullptr) return new_text_id(column, b, i);
    uint32_t& id = column.text_ids[b.dictionary_index[i]];
    if (id == kUnknownText) id = new_text_id(column, b, i);
    return id;
  }

  // Writes the kept rows' text indices column by column when every text of the batch is
  // one whose index is known (a dictionary entry met before, a null, a column that gives 0
  // throughout); false, with nothing to rely on written, when one is not.
  bool copy_known_texts(size_t n, size_t base) {
    for (size_t c : texts_) {
      const StreamColumn& column = columns_[c];
      const ColumnBatch& b = batch_[c];
      uint32_t* out = text_target(column.role).data() + base;
      if (column.text == TextForm::None) {
        for_kept([&](size_t j, size_t) { out[j] = 0; });
        continue;
      }
      if (b.dictionary_index == nullptr) {
        if (std::find(b.defined, b.defined + n, uint8_t{1}) != b.defined + n) return false;
        for_kept([&](size_t j, size_t) { out[j] = 0; });
        continue;
      }
      const uint32_t* ids = column.text_ids.data();
      const uint32_t* index = b.dictionary_index;
      const uint8_t* defined = b.defined;
      bool unknown = false;
      if (all_kept_) {
        for (size_t i = 0; i < n; ++i) {
          const uint32_t id = defined[i] != 0 ? ids[index[i]] : 0;
          unknown |= id == kUnknownText;
          out[i] = id;
        }
      } else {
        for (size_t i = 0; i < n; ++i) {
          const uint32_t id = defined[i] != 0 ? ids[index[i]] : 0;
          unknown |= id == kUnknownText;
          if (slot_[i] != kDropped) out[slot_[i]] = id;
        }
      }
      if (unknown) return false;
    }
    return true;
  }

  // Every row's texts in row order, and within a row in column order, dropped rows included:
  // the string table's order. A dictionary entry is looked up once; a batch whose texts are
  // all known changes nothing in the table, so its indices are copied column by column.
  void intern_texts(const parquet::RowBatchReader& batches, size_t n, size_t base) {
    for (size_t c : texts_) {
      StreamColumn& column = columns_[c];
      if (batch_[c].dictionary_index != nullptr) {
        const size_t entries = batches.reader(column.column).dictionary_size();
        if (column.text_ids.size() != entries) column.text_ids.assign(entries, kUnknownText);
      }
    }
    if (copy_known_texts(n, base)) return;
    uint32_t* targets[kMaxTextColumns];
    const size_t columns = std::min(texts_.size(), kMaxTextColumns);
    for (size_t t = 0; t < columns; ++t) targets[t] = text_target(columns_[texts_[t]].role).data() + base;
    for (size_t i = 0; i < n; ++i) {
      for (size_t t = 0; t < texts_.size(); ++t) {
        const size_t c = texts_[t];
        const uint32_t id = text_id(columns_[c], batch_[c], i);
        if (slot_[i] == kDropped) continue;
        if (t < columns) {
          targets[t][slot_[i]] = id;
        } else {
          text_target(columns_[c].role)[base + slot_[i]] = id;
        }
      }
    }
  }

  std::vector<StreamColumn> columns_;
  std::vector<size_t> texts_;  // the text columns, in column order
  std::array<bool, static_cast<size_t>(Role::PlayerColor) + 1> read_{};  // the roles some column has
  FrameIndex frames_;
  ReplayStreamGather out_;

  // Scratch of one batch.
  std::vector<ColumnBatch> batch_;
  std::vector<uint8_t> nulls_defined_;
  std::vector<uint64_t> nulls_bits_;
  std::vector<std::string_view> nulls_bytes_;
  std::vector<int32_t> tick_;
  std::vector<uint8_t> has_tick_;
  std::vector<int8_t> team_;
  std::vector<uint32_t> slot_;  // each row's place among the kept rows, or kDropped
  std::vector<uint32_t> kept_;  // the kept rows
  std::vector<uint32_t> kept_frame_;
  bool all_kept_ = false;
};

}  // namespace

void ReplayStreamRows::reserve(size_t n) {
  frame.reserve(n);
  steamid.reserve(n);
  name_id.reserve(n);
  team_num.reserve(n);
  flags.reserve(n);
  health.reserve(n);
  armor.reserve(n);
  balance.reserve(n);
  equipment_value.reserve(n);
  x.reserve(n);
  y.reserve(n);
  z.reserve(n);
  yaw.reserve(n);
  flash_duration.reserve(n);
  inventory_id.reserve(n);
  active_weapon_id.reserve(n);
  active_weapon_name_id.reserve(n);
  player_color_id.reserve(n);
}

void ReplayStreamRows::grow(size_t n) {
  const size_t size = frame.size() + n;
  frame.resize(size);
  steamid.resize(size);
  name_id.resize(size);
  team_num.resize(size);
  flags.resize(size);
  health.resize(size);
  armor.resize(size);
  balance.resize(size);
  equipment_value.resize(size);
  x.resize(size);
  y.resize(size);
  z.resize(size);
  yaw.resize(size);
  flash_duration.resize(size);
  inventory_id.resize(size);
  active_weapon_id.resize(size);
  active_weapon_name_id.resize(size);
  player_color_id.resize(size);
}

parquet::Result<ReplayStreamGather, std::string> gather_replay_stream(const parquet::RowGroupReader& group,
                                                                      std::span<const int32_t> sample_ticks) {
  const parquet::FileSchema& schema = group.schema();
  std::vector<StreamColumn> columns;
  std::vector<parquet::RowBatchReader::Column> decoded;
  for (size_t f = 0; f < schema.fields.size(); ++f) {
    const parquet::TopField& field = schema.fields[f];
    const Role role = role_of(field.name);
    if (role == Role::Ignored) continue;
    if (field.shape != parquet::TopField::Shape::Primitive) {
      columns.push_back({role, kAllNull, Form::None, TextForm::None, {}});
      continue;
    }
    parquet::Result<parquet::ColumnChunkReader> reader = group.column(f);
    if (!reader) return stream_row_iterator_text(reader.error().message);
    const FieldKind kind = reader->values().kind;
    columns.push_back({role, decoded.size(), replay_number_form(kind),
                       is_text_role(role) ? text_form(role, kind) : TextForm::None, {}});
    decoded.push_back({field.name, std::move(reader).value()});
  }
  parquet::RowBatchReader batches(std::move(decoded), group.num_rows());
  Gatherer gatherer(std::move(columns), sample_ticks, static_cast<size_t>(std::min<int64_t>(group.num_rows(), kReservedRows)));
  while (true) {
    parquet::Result<bool> more = batches.next();
    if (!more) return stream_row_read_text(more.error().message);
    if (!*more) break;
    gatherer.add(batches);
  }
  return gatherer.take();
}

}  // namespace kestrix::replay
