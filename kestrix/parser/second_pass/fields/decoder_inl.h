// The inline form of decode_field_value_into for the entity update's loop: the demo library's
// value decoder (its one switch, inlined) writing into a Variant by the second pass's value
// kinds.
#pragma once

#include <string>
#include <utility>

#include "kestrix/parser/second_pass/fields/decoder.h"

namespace kestrix::second_pass {

namespace detail {

// Stores a value of kind K; a slot that already holds kind K is overwritten in place (a
// text keeps its buffer).
template <VariantKind K, typename T>
void put(Variant& out, T&& value) {
  constexpr size_t I = variant_index(K);
  VariantStorage& s = out.storage();
  if (s.index() == I) {
    *std::get_if<I>(&s) = std::forward<T>(value);
  } else {
    s.emplace<I>(std::forward<T>(value));
  }
}

// The value kinds of the second pass: integers widened to 32 bits (signed or not), the wide
// types and 64-bit numbers as U64, a clip's count wrapping below zero.
struct VariantSink {
  Variant& out;
  DemoParserError* error;

  void put(bool b) { detail::put<VariantKind::Bool>(out, b); }
  void put(int8_t v) { detail::put<VariantKind::I32>(out, int32_t{v}); }
  void put(int16_t v) { detail::put<VariantKind::I32>(out, int32_t{v}); }
  void put(int32_t v) { detail::put<VariantKind::I32>(out, v); }
  void put(uint8_t v) { detail::put<VariantKind::U32>(out, uint32_t{v}); }
  void put(uint16_t v) { detail::put<VariantKind::U32>(out, uint32_t{v}); }
  void put(uint32_t v) { detail::put<VariantKind::U32>(out, v); }
  void put(uint64_t v) { detail::put<VariantKind::U64>(out, v); }
  void put(tessel::entity::WideUnsigned v) { detail::put<VariantKind::U64>(out, v.value); }
  void put(tessel::entity::CountPlusOneValue v) { detail::put<VariantKind::U32>(out, v.wire - 1u); }
  void put(float v) { detail::put<VariantKind::F32>(out, v); }
  void put(const std::array<float, 2>& v) { detail::put<VariantKind::VecXY>(out, v); }
  void put(const std::array<float, 3>& v) { detail::put<VariantKind::VecXYZ>(out, v); }
  void put(const std::array<float, 4>& v) { detail::put<VariantKind::VecXYZW>(out, v); }
  std::string& text_slot() {
    constexpr size_t I = variant_index(VariantKind::String);
    VariantStorage& s = out.storage();
    if (auto* held = std::get_if<I>(&s)) return *held;
    return s.emplace<I>();
  }
  void malformed() {
    if (error != nullptr) *error = DemoParserError(ErrorKind::MalformedMessage);
  }
  void short_data(uint64_t have, uint64_t want) {
    if (error != nullptr) *error = DemoParserError::failed_byte_read(have, want);
  }
};

// Reads a value past: the same switch as VariantSink's, so the same bits and the same
// failures, with the numbers dropped (the compiler then leaves out their arithmetic and
// stores). A text still needs a buffer to be read into: the scratch value's.
struct PastSink {
  VariantSink scratch;

  template <typename T>
  void put(const T&) {}
  std::string& text_slot() { return scratch.text_slot(); }
  void malformed() { scratch.malformed(); }
  void short_data(uint64_t have, uint64_t want) { scratch.short_data(have, want); }
};

}  // namespace detail

// decode_field_value_into with the value decoder's switch inline.
[[gnu::always_inline]] inline DecodeStatus decode_value_inline(const tessel::entity::FieldDecoder& decoder,
                                                               tessel::stream::SliceReader& r, Variant& out,
                                                               DemoParserError* error) {
  detail::VariantSink sink{out, error};
  return decoder.decode_to(r, sink) ? DecodeStatus::Decoded : DecodeStatus::Failed;
}

// decode_value_inline for a value nothing keeps: its bits are read and checked, and `scratch`
// changes only when the value is a text.
[[gnu::always_inline]] inline DecodeStatus read_value_past_inline(const tessel::entity::FieldDecoder& decoder,
                                                                  tessel::stream::SliceReader& r, Variant& scratch,
                                                                  DemoParserError* error) {
  detail::PastSink sink{{scratch, error}};
  return decoder.decode_to(r, sink) ? DecodeStatus::Decoded : DecodeStatus::Failed;
}

}  // namespace kestrix::second_pass
