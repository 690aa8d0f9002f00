/*
 * Turns text into 64-bit Steam ids with one strict digit parser under two sets of rules. Alias
 * keys must print back exactly as written and report why they fail, while event texts may use
 * several forms and simply give none. The bracket and STEAM forms both yield a 32-bit account
 * number that is added to kSteamId64Base.
 */
#include "dezi_zizozude_verizure/player_aliases/steam_id.h"

#include <string>

namespace dezi::player_aliases {
namespace {

enum class DigitsError : uint8_t { Empty, InvalidDigit, TooLarge };

// Plain decimal digits into a u64; no sign, no blanks.
std::optional<DigitsError> parse_digits(std::string_view text, uint64_t& out) {
  if (text.empty()) return DigitsError::Empty;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return DigitsError::InvalidDigit;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With 1844674407370955161 read so far, a next digit 5
    // gives exactly UINT64_MAX and passes, while for 6 the limit drops to 1844674407370955160 and
    // the text is refused.
    if (value > (UINT64_MAX - digit) / 10) return DigitsError::TooLarge;
    value = value * 10 + digit;
  }
  out = value;
  return std::nullopt;
}

const char* digits_error_text(DigitsError e) {
  switch (e) {
    case DigitsError::Empty:
      return "cannot parse integer from empty string";
    case DigitsError::InvalidDigit:
      return "invalid digit found in string";
    case DigitsError::TooLarge:
      return "number too large to fit in target type";
  }
  return "invalid number";
}

// Decimal with one optional leading "+", as the event texts write numbers.
std::optional<uint64_t> parse_event_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  uint64_t v = 0;
  if (parse_digits(text, v)) return std::nullopt;
  return v;
}

// On a mismatch the text is left untouched, so another prefix can be tried on it.
bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

std::optional<uint64_t> parse_u_form(std::string_view text) {
  if (!consume(text, "[U:1:") || !text.ends_with(']')) return std::nullopt;
  text.remove_suffix(1);
  const auto n = parse_event_number(text);
  if (!n || *n == 0 || *n > UINT32_MAX) return std::nullopt;
  return kSteamId64Base + *n;
}

std::optional<uint64_t> parse_steam_form(std::string_view text) {
  if (!consume(text, "STEAM_0:") && !consume(text, "STEAM_1:")) return std::nullopt;
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto x = parse_event_number(text.substr(0, colon));
  const auto y = parse_event_number(text.substr(colon + 1));
  // These bounds come before the sum, so it cannot overflow and is at most 1 + 2 * (2^31 - 1),
  // which is UINT32_MAX. STEAM_0:1:3 gives 1 + 2 * 3 = 7. A further colon would end up in the last
  // part and fail there as a non-digit.
  if (!x || !y || *x > 1 || *y >= (1ull << 31)) return std::nullopt;
  const uint64_t account = *x + 2 * *y;
  if (account == 0 || account > UINT32_MAX) return std::nullopt;
  return kSteamId64Base + account;
}

}  // namespace

Result<uint64_t> parse_alias_key(std::string_view key) {
  uint64_t value = 0;
  // A leading "+" is not a digit to the number parser but must fail as non-canonical,
  // like a leading zero: both are numbers written the wrong way.
  std::string_view digits = key;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (auto e = parse_digits(digits, value)) {
    return Error::make(ErrorKind::Alias, digits_error_text(*e)).context("invalid SteamID64");
  }
  // Compares with the whole key, including a "+" skipped above, so "+5" and "05" both parse to 5
  // but are refused here.
  if (value == 0 || std::to_string(value) != key) {
    return Error::make(ErrorKind::Alias, "SteamID64 must be canonical nonzero decimal");
  }
  return value;
}

std::optional<uint64_t> parse_steam_id_text(std::string_view text) {
  // A text that is a plain number cannot match the other forms, so zero ends the search at once.
  if (auto n = parse_event_number(text)) {
    if (*n != 0) return n;
    return std::nullopt;
  }
  if (auto u = parse_u_form(text)) return u;
  return parse_steam_form(text);
}

}  // namespace dezi::player_aliases
