/*
 * Turns the JSON text of a configuration into a Config tree of players and rewrite rules. Control
 * runs top down: from_path loads and checks the bytes, parse opens the root object, and one reader
 * per record type descends into nested objects and lists. A reader opens its object with a list of
 * field names and then asks for fields by their position in that list. The first failure is
 * returned straight up, so a caller gets a complete Config or an error. The readers check shape
 * and type, not whether values fit together, such as a rule naming a listed player.
 */
#include "dezi_zizozude_verizure/config/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dezi_zizozude_verizure/json/record_reader.h"
#include "dezi_zizozude_verizure/text/unicode_text.h"

namespace dezi::config {

using json::JsonValue;
using json::RecordReader;

// Returns string literals, so the caller frees nothing. The switch has no default, which lets a
// compiler warn when a new kind is not handled; the final return serves values outside the enum.
const char* item_kind_name(ItemKind kind) {
  switch (kind) {
    case ItemKind::Glove: return "Glove";
    case ItemKind::Knife: return "Knife";
    case ItemKind::Weapon: return "Weapon";
  }
  return "?";
}

// For high 1 and low 2 the text is "ItemIdentity { high: 1, low: 2 }".
std::string ItemIdentity::debug() const {
  return "ItemIdentity { high: " + std::to_string(high) + ", low: " + std::to_string(low) + " }";
}

namespace {

// Reads an optional field: absent or null stays nullopt.
template <typename T, typename F>
Status read_opt(const RecordReader& r, std::size_t i, std::optional<T>& out, F&& read) {
  // The reader runs just for a value that is there, and its error is passed on: a field of the
  // wrong type is a failure, not an absent field.
  if (const JsonValue* v = r.optional(i)) {
    VANTORA_ASSIGN_OR_RETURN(out, read(*v));
  }
  return ok();
}

// Like read_opt, but a missing field is an error, raised before the value reader is called. The
// index i is a position in the field list with which r was opened.
template <typename T, typename F>
Status read_req(const RecordReader& r, std::size_t i, T& out, F&& read) {
  VANTORA_ASSIGN_OR_RETURN(const JsonValue* v, r.required(i));
  VANTORA_ASSIGN_OR_RETURN(out, read(*v));
  return ok();
}

// Makes a value reader for the integer type T, in the shape that read_opt, read_req and read_list
// expect. T should match the target field, since it sets the width being read.
template <typename T>
auto integer() {
  return [](const JsonValue& v) { return json::read_integer<T>(v); };
}
constexpr auto kString = [](const JsonValue& v) { return json::read_string(v); };
constexpr auto kF32 = [](const JsonValue& v) { return json::read_f32(v); };

// Reads an array item by item in document order and stops at the first bad one, so a partial list
// is not returned. An empty array gives an empty vector. T cannot be deduced from the arguments,
// so callers name it.
template <typename T, typename F>
Result<std::vector<T>> read_list(const JsonValue& v, F&& read_item) {
  VANTORA_ASSIGN_OR_RETURN(auto items, json::read_array(v));
  std::vector<T> out;
  out.reserve(items.size());
  for (const JsonValue& item : items) {
    VANTORA_ASSIGN_OR_RETURN(T value, read_item(item));
    out.push_back(std::move(value));
  }
  return out;
}

// The numbers 0 and 1 are positions in kFields. This holds for the record readers below too:
// inserting or moving a name means renumbering the reads, or values land in the wrong members.
Result<ItemIdentity> read_item_identity(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"high", "low"};
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(v, "struct ItemIdentity", kFields));
  ItemIdentity out;
  VANTORA_TRY(read_req(r, 0, out.high, integer<uint32_t>()));
  VANTORA_TRY(read_req(r, 1, out.low, integer<uint32_t>()));
  return out;
}

// Just id is required. The steam_id64 field is kept as text and not converted here.
Result<PlayerConfig> read_player(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"id", "account_id", "steam_id64", "name_hint"};
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(v, "struct PlayerConfig", kFields));
  PlayerConfig out;
  VANTORA_TRY(read_req(r, 0, out.id, kString));
  VANTORA_TRY(read_opt(r, 1, out.account_id, integer<uint32_t>()));
  VANTORA_TRY(read_opt(r, 2, out.steam_id64, kString));
  VANTORA_TRY(read_opt(r, 3, out.name_hint, kString));
  return out;
}

// The two arrays run in parallel: read_enum returns the position of the matching text, which then
// picks the value. "knife" is at position 1 and gives ItemKind::Knife. A new kind must be added at
// the same place in both.
Result<ItemKind> read_item_kind(const JsonValue& v) {
  static constexpr std::string_view kTexts[] = {"glove", "knife", "weapon"};
  static constexpr ItemKind kValues[] = {ItemKind::Glove, ItemKind::Knife, ItemKind::Weapon};
  VANTORA_ASSIGN_OR_RETURN(std::size_t i, json::read_enum(v, "enum ItemKind", kTexts));
  return kValues[i];
}

// Both spellings of a team are listed and map to one value: "ct" is at position 5 and "CT" at 4,
// and both give Team::Ct. The mixed form "Ct" is not in the list.
Result<Team> read_team(const JsonValue& v) {
  static constexpr std::string_view kTexts[] = {"ANY", "any", "T", "t", "CT", "ct"};
  static constexpr Team kValues[] = {Team::Any, Team::Any, Team::T, Team::T, Team::Ct, Team::Ct};
  VANTORA_ASSIGN_OR_RETURN(std::size_t i, json::read_enum(v, "enum Team", kTexts));
  return kValues[i];
}

// Same paired arrays as in read_item_kind, so text and value must keep the same position.
Result<MissingEconPolicy> read_policy(const JsonValue& v) {
  static constexpr std::string_view kTexts[] = {"existing_only", "materialize"};
  static constexpr MissingEconPolicy kValues[] = {MissingEconPolicy::ExistingOnly, MissingEconPolicy::Materialize};
  VANTORA_ASSIGN_OR_RETURN(std::size_t i, json::read_enum(v, "enum MissingEconPolicy", kTexts));
  return kValues[i];
}

// The JSON key "class" is stored in class_name, as class is a reserved word in C++. The source
// definition index may be left out; the other three fields are required.
Result<EntitySelector> read_selector(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"kind", "class", "item_id", "source_definition_index"};
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(v, "struct EntitySelector", kFields));
  EntitySelector out;
  VANTORA_TRY(read_req(r, 0, out.kind, read_item_kind));
  VANTORA_TRY(read_req(r, 1, out.class_name, kString));
  VANTORA_TRY(read_req(r, 2, out.item_id, read_item_identity));
  VANTORA_TRY(read_opt(r, 3, out.source_definition_index, integer<uint16_t>()));
  return out;
}

// Internally tagged: the object's "kind" names the variant; other keys belong to it and any
// key the variant does not know is ignored.
Result<KnifeMappingSource> read_mapping_source(const JsonValue& v) {
  static constexpr std::string_view kTag[] = {"kind"};
  static constexpr std::string_view kVariants[] = {"observed_in_input", "versioned"};
  static constexpr std::string_view kVersioned[] = {"kind", "patch_versions", "source"};
  // Checked before the object is opened, so a value of another type is reported under the name of
  // the tagged enum.
  if (v.type != json::JsonType::Object) return json::invalid_type(v, "internally tagged enum KnifeMappingSource");
  // First of two passes over the same object. The variant is not known yet, so just the tag is
  // asked for and the other keys are let through.
  VANTORA_ASSIGN_OR_RETURN(auto tag, RecordReader::open(v, "internally tagged enum KnifeMappingSource", kTag,
                                                     json::UnknownKeys::Ignore));
  VANTORA_ASSIGN_OR_RETURN(const JsonValue* kind, tag.required(0));
  // Other JSON types are turned away here, so the name lookup below sees strings only.
  if (kind->type != json::JsonType::String) return json::invalid_type(*kind, "variant identifier");
  VANTORA_ASSIGN_OR_RETURN(std::size_t variant, json::read_enum(*kind, "variant identifier", kVariants));
  KnifeMappingSource out;
  // Position 0 is "observed_in_input", which has no further data. The untouched default is
  // returned, so the default kind of KnifeMappingSource has to stand for this variant.
  if (variant == 0) return out;
  out.kind = KnifeMappingSource::Kind::Versioned;
  // Second pass with the fields of the versioned variant. The tag holds position 0 in the list and
  // was read above, so the reads start at 1.
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(v, "struct variant KnifeMappingSource::Versioned", kVersioned,
                                                   json::UnknownKeys::Ignore));
  VANTORA_TRY(read_req(r, 1, out.patch_versions,
                    [](const JsonValue& list) { return read_list<int32_t>(list, integer<int32_t>()); }));
  VANTORA_TRY(read_req(r, 2, out.source, kString));
  return out;
}

// The three fields are required: a knife variant without its mapping source is refused rather than
// filled with a default.
Result<KnifeVariant> read_knife_variant(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"subclass_token", "model_resource_handle", "mapping_source"};
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(v, "struct KnifeVariant", kFields));
  KnifeVariant out;
  VANTORA_TRY(read_req(r, 0, out.subclass_token, integer<uint32_t>()));
  VANTORA_TRY(read_req(r, 1, out.model_resource_handle, kString));
  VANTORA_TRY(read_req(r, 2, out.mapping_source, read_mapping_source));
  return out;
}

// The expected current id is optional, so no expectation (nullopt) stays distinct from an expected
// id of 0.
Result<StickerReplacement> read_sticker(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"slot", "sticker_id", "expected_current_id"};
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(v, "struct StickerReplacement", kFields));
  StickerReplacement out;
  VANTORA_TRY(read_req(r, 0, out.slot, integer<uint8_t>()));
  VANTORA_TRY(read_req(r, 1, out.sticker_id, integer<uint32_t>()));
  VANTORA_TRY(read_opt(r, 2, out.expected_current_id, integer<uint32_t>()));
  return out;
}

Result<CharmReplacement> read_charm(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"charm_id", "expected_current_id"};
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(v, "struct CharmReplacement", kFields));
  CharmReplacement out;
  VANTORA_TRY(read_req(r, 0, out.charm_id, integer<uint32_t>()));
  VANTORA_TRY(read_opt(r, 1, out.expected_current_id, integer<uint32_t>()));
  return out;
}

// The mask stays a string here, with no check that it reads as a number; the body group is signed.
Result<VisualState> read_visual_state(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"mesh_group_mask", "body_group"};
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(v, "struct VisualState", kFields));
  VisualState out;
  VANTORA_TRY(read_req(r, 0, out.mesh_group_mask, kString));
  VANTORA_TRY(read_req(r, 1, out.body_group, integer<int32_t>()));
  return out;
}

// No field is required, so a replacement may set as few values as it likes. The optional members
// keep "not given" apart from zero, for example a wear of 0 from no wear at all.
Result<CosmeticReplacement> read_replacement(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"item_id",       "definition_index", "paint_kit", "pattern_seed",
                                                 "wear",          "knife_variant",    "custom_name", "stickers",
                                                 "charm",         "visual_state"};
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(v, "struct CosmeticReplacement", kFields));
  CosmeticReplacement out;
  VANTORA_TRY(read_opt(r, 0, out.item_id, read_item_identity));
  VANTORA_TRY(read_opt(r, 1, out.definition_index, integer<uint16_t>()));
  VANTORA_TRY(read_opt(r, 2, out.paint_kit, integer<uint32_t>()));
  VANTORA_TRY(read_opt(r, 3, out.pattern_seed, kF32));
  VANTORA_TRY(read_opt(r, 4, out.wear, kF32));
  VANTORA_TRY(read_opt(r, 5, out.knife_variant, read_knife_variant));
  VANTORA_TRY(read_opt(r, 6, out.custom_name, kString));
  if (const JsonValue* stickers = r.present(7)) {  // default: null is refused, not "absent"
    VANTORA_ASSIGN_OR_RETURN(out.stickers, read_list<StickerReplacement>(*stickers, read_sticker));
  }
  // The index goes on at 8 because stickers, read separately above, take position 7.
  VANTORA_TRY(read_opt(r, 8, out.charm, read_charm));
  VANTORA_TRY(read_opt(r, 9, out.visual_state, read_visual_state));
  return out;
}

// When econ is absent, the default policy of MissingFields stays in force. An explicit null goes
// to read_policy instead of counting as absent.
Result<MissingFields> read_missing_fields(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"econ"};
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(v, "struct MissingFields", kFields));
  MissingFields out;
  if (const JsonValue* econ = r.present(0)) {
    VANTORA_ASSIGN_OR_RETURN(out.econ, read_policy(*econ));
  }
  return out;
}

// The id, player, entity and replacement must be given. Team and missing_fields keep the defaults
// of RewriteRule when absent, and use present rather than optional so that null does not count as
// absent.
Result<RewriteRule> read_rule(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"id", "player", "team", "entity", "replacement", "missing_fields"};
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(v, "struct RewriteRule", kFields));
  RewriteRule out;
  VANTORA_TRY(read_req(r, 0, out.id, kString));
  VANTORA_TRY(read_req(r, 1, out.player, kString));
  if (const JsonValue* team = r.present(2)) {
    VANTORA_ASSIGN_OR_RETURN(out.team, read_team(*team));
  }
  VANTORA_TRY(read_req(r, 3, out.entity, read_selector));
  VANTORA_TRY(read_req(r, 4, out.replacement, read_replacement));
  if (const JsonValue* missing = r.present(5)) {
    VANTORA_ASSIGN_OR_RETURN(out.missing_fields, read_missing_fields(*missing));
  }
  return out;
}

// Reads the file through system calls so that a failure carries the errno of the call that failed.
Result<std::string> read_file(const std::filesystem::path& path) {
  int fd;
  // A signal can interrupt open before it finishes; that is retried, while other errors are
  // returned.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::os(errno);
  std::string data;
  char buf[65536];
  // One read may return less than asked, so the loop runs until read gives 0, the end of the file.
  // A file of 70000 bytes needs at least two reads with data, as the buffer holds 65536.
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno and hide the real cause.
      const int err = errno;
      ::close(fd);
      return Error::os(err);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Checked on the whole text, not per block, since a character of several bytes may be split
  // between two reads. An empty file passes here and is left to the parser.
  if (!text::is_valid_utf8(data)) return Error::make(ErrorKind::Config, "stream did not contain valid UTF-8");
  return data;
}

}  // namespace

// Fields are read in the order version, players, rewrites, so a bad player is reported before a
// bad rule is looked at. The schema version is stored for the caller and not compared with a
// supported value here.
Result<Config> Config::parse(std::string_view text) {
  static constexpr std::string_view kFields[] = {"schema_version", "players", "rewrites"};
  VANTORA_ASSIGN_OR_RETURN(JsonValue root, json::parse_json(text));
  VANTORA_ASSIGN_OR_RETURN(auto r, RecordReader::open(root, "struct Config", kFields));
  Config out;
  VANTORA_TRY(read_req(r, 0, out.schema_version, integer<uint32_t>()));
  VANTORA_TRY(read_req(r, 1, out.players, [](const JsonValue& v) { return read_list<PlayerConfig>(v, read_player); }));
  VANTORA_TRY(read_req(r, 2, out.rewrites, [](const JsonValue& v) { return read_list<RewriteRule>(v, read_rule); }));
  return out;
}

// The two steps add different context, so a message tells an unreadable file from one with bad
// content, and both name the path. The text stays alive until parse, which takes just a view of
// it, has finished.
Result<Config> Config::from_path(const std::filesystem::path& path) {
  VANTORA_ASSIGN_OR_RETURN(std::string text, with_context(read_file(path), [&] {
    return "failed to read config " + path.string();
  }));
  return with_context(parse(text), [&] { return "failed to parse config " + path.string(); });
}

}  // namespace dezi::config
