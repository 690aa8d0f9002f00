// RewriteInterests: the nine-bit set with which a rewriter declares what the demo writer must
// decode and offer to it; the writer decodes only what the union of its rewriters asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel::parser::demo::writer {

class RewriteInterests {
 public:
  constexpr RewriteInterests() = default;
  constexpr explicit RewriteInterests(uint32_t bits) : bits_(bits) {}

  static const RewriteInterests DEMO_MESSAGE;
  static const RewriteInterests PACKET_MESSAGE;
  static const RewriteInterests PACKET_MESSAGES;
  static const RewriteInterests DEMO_STRING_TABLES;
  static const RewriteInterests STRING_TABLE_ENTRIES;
  static const RewriteInterests SVC_CREATE_STRING_TABLE;
  static const RewriteInterests SVC_UPDATE_STRING_TABLE;
  static const RewriteInterests ENTITY_FIELDS;
  static const RewriteInterests PACKET_ENTITIES_POST_STATE;

  static constexpr RewriteInterests empty() { return RewriteInterests(); }
  // Every named bit.
  static constexpr RewriteInterests all() { return RewriteInterests(0x1FF); }

  constexpr uint32_t bits() const { return bits_; }
  constexpr bool is_empty() const { return bits_ == 0; }
  // All bits of `other` set.
  constexpr bool contains(RewriteInterests other) const { return (bits_ & other.bits_) == other.bits_; }
  // Any bit of `other` set.
  constexpr bool intersects(RewriteInterests other) const { return (bits_ & other.bits_) != 0; }
  constexpr RewriteInterests& insert(RewriteInterests other) {
    bits_ |= other.bits_;
    return *this;
  }

  // (name, value) of each named bit the set holds, in declaration order.
  std::vector<std::pair<const char*, uint32_t>> iter_names() const;
  // Names joined by " | ", then unnamed bits as one "0x..." part; the empty set is "".
  std::string display() const;
  // As display(), but "0x0" for the empty set.
  std::string debug() const;
  // Reads the display form (names and "0x" parts joined by '|', blanks allowed around them);
  // none for an unknown name or a malformed number. "" is the empty set.
  static std::optional<RewriteInterests> parse(std::string_view text);

  friend constexpr RewriteInterests operator|(RewriteInterests a, RewriteInterests b) {
    return RewriteInterests(a.bits_ | b.bits_);
  }
  friend constexpr RewriteInterests operator&(RewriteInterests a, RewriteInterests b) {
    return RewriteInterests(a.bits_ & b.bits_);
  }
  friend constexpr bool operator==(RewriteInterests a, RewriteInterests b) { return a.bits_ == b.bits_; }

 private:
  uint32_t bits_ = 0;
};

inline constexpr RewriteInterests RewriteInterests::DEMO_MESSAGE{0x1};
inline constexpr RewriteInterests RewriteInterests::PACKET_MESSAGE{0x2};
inline constexpr RewriteInterests RewriteInterests::PACKET_MESSAGES{0x4};
inline constexpr RewriteInterests RewriteInterests::DEMO_STRING_TABLES{0x8};
inline constexpr RewriteInterests RewriteInterests::STRING_TABLE_ENTRIES{0x10};
inline constexpr RewriteInterests RewriteInterests::SVC_CREATE_STRING_TABLE{0x20};
inline constexpr RewriteInterests RewriteInterests::SVC_UPDATE_STRING_TABLE{0x40};
inline constexpr RewriteInterests RewriteInterests::ENTITY_FIELDS{0x80};
inline constexpr RewriteInterests RewriteInterests::PACKET_ENTITIES_POST_STATE{0x100};

}  // namespace tessel::parser::demo::writer
