/*
 * Turns a JSON file of id and nickname pairs into a checked map, in two separate stages.
 * load_alias_map() reads the whole file, refuses text that is not UTF-8 and parses it into a
 * RawAliasMap whose keys are still text. validate_alias_map() then checks the count, keys and
 * nicknames and builds the map with numeric keys. Loading does not run the second stage, so the
 * caller has to. The first failure ends either stage, and no partial map is returned.
 */
#include "dezi_zizozude_verizure/player_aliases/alias_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dezi_zizozude_verizure/json/json_value.h"
#include "dezi_zizozude_verizure/json/record_reader.h"
#include "dezi_zizozude_verizure/player_aliases/steam_id.h"
#include "dezi_zizozude_verizure/text/unicode_text.h"

namespace dezi::player_aliases {
namespace {

constexpr const char* kBlankOrControl = "nickname must be nonblank and contain no control characters";
constexpr const char* kTooLong = "nickname exceeds 32 UTF-16 units or 127 UTF-8 bytes";

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

Result<std::string> read_text_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::os(errno);
  std::string text;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal arrived before any data was read; the read is just repeated.
      if (errno == EINTR) continue;
      // Saved first, because close() may overwrite errno.
      const int e = errno;
      ::close(fd);
      return Error::os(e);
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!text::is_valid_utf8(text)) return Error::make(ErrorKind::Io, "stream did not contain valid UTF-8");
  return text;
}

}  // namespace

Status validate_alias(std::string_view nickname) {
  if (text::trim_unicode_whitespace(nickname).empty()) return Error::make(ErrorKind::Alias, kBlankOrControl);
  size_t utf16_units = 0;
  for (size_t pos = 0; pos < nickname.size();) {
    const text::DecodedChar c = text::decode_utf8_at(nickname, pos);
    // Nicknames come from JSON strings and are valid UTF-8; a stray byte still counts as one unit.
    if (c.valid && is_control(c.code_point)) return Error::make(ErrorKind::Alias, kBlankOrControl);
    // A code point above U+FFFF takes a surrogate pair in UTF-16, so 16 such characters fill all
    // 32 units with 64 bytes.
    utf16_units += (c.valid && c.code_point > 0xFFFF) ? 2 : 1;
    pos += c.size;
  }
  // Tested after the loop, so a control character is reported even when the nickname is also too
  // long.
  if (utf16_units > kMaxNicknameUtf16Units || nickname.size() > kMaxNicknameUtf8Bytes) {
    return Error::make(ErrorKind::Alias, kTooLong);
  }
  return ok();
}

Result<AliasMap> validate_alias_map(const RawAliasMap& raw) {
  if (raw.empty() || raw.size() > kMaxAliases) return Error::make(ErrorKind::Alias, "expected 1 to 64 player aliases");
  AliasMap out;
  for (const auto& [key, nickname] : raw) {
    VANTORA_ASSIGN_OR_RETURN(const uint64_t steam_id, parse_alias_key(key));
    VANTORA_TRY(validate_alias(nickname));
    out.emplace(steam_id, nickname);
  }
  return out;
}

Result<RawAliasMap> parse_alias_map_json(std::string_view text) {
  VANTORA_ASSIGN_OR_RETURN(const json::JsonValue doc, json::parse_json(text));
  // An empty object passes and gives an empty map, which validate_alias_map() refuses by its
  // count.
  if (doc.type != json::JsonType::Object) return json::invalid_type(doc, "a map");
  RawAliasMap out;
  for (const json::JsonMember& member : doc.members) {
    if (member.value.type != json::JsonType::String) return json::invalid_type(member.value, "a string");
    out.insert_or_assign(member.key, member.value.text);
  }
  return out;
}

Result<RawAliasMap> load_alias_map(const std::filesystem::path& path) {
  VANTORA_ASSIGN_OR_RETURN(const std::string text, read_text_file(path));
  return parse_alias_map_json(text);
}

}  // namespace dezi::player_aliases
