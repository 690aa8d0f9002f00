/*
 * Renders values from two unrelated type systems in one notation, so that equal values give equal
 * strings. A leading letter marks the category: b, u, i, f, s or v. Integer width is dropped but
 * signedness is not, so a 32-bit and a 64-bit unsigned 7 are both "u7" while a signed 7 is "i7".
 */
#include "kestrix/parser/testing/value_text.h"

#include <bit>

namespace kestrix::testing {
namespace {

std::string bits(float f) { return std::to_string(std::bit_cast<uint32_t>(f)); }

template <size_t N>
std::string floats(const std::array<float, N>& a) {
  // The length is not written but shows in the number of components: {1.0f, 0.0f} becomes
  // "v1065353216,0".
  std::string out = "v";
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) out += ',';
    out += bits(a[i]);
  }
  return out;
}

}  // namespace

std::string value_text(const second_pass::Variant& v) {
  using K = second_pass::VariantKind;
  switch (v.kind()) {
    case K::Bool: return std::string("b") + (v.get<K::Bool>() ? "1" : "0");
    case K::U32: return "u" + std::to_string(v.get<K::U32>());
    case K::I32: return "i" + std::to_string(v.get<K::I32>());
    case K::F32: return "f" + bits(v.get<K::F32>());
    case K::U64: return "u" + std::to_string(v.get<K::U64>());
    case K::String: return "s" + v.get<K::String>();
    case K::VecXY: return floats(v.get<K::VecXY>());
    case K::VecXYZ: return floats(v.get<K::VecXYZ>());
    case K::VecXYZW: return floats(v.get<K::VecXYZW>());
    // Kinds without a case above yield just their name; the value itself does not enter the text.
    default: return std::string("kind ") + second_pass::variant_kind_name(v.kind());
  }
}

std::string value_text(const tessel::entity::FieldValue& v) {
  using K = tessel::entity::FieldValueKind;
  const auto& s = v.storage();
  // The kind must agree with the alternative held in the storage, otherwise std::get throws
  // std::bad_variant_access.
  switch (v.kind()) {
    case K::Boolean: return std::string("b") + (std::get<bool>(s) ? "1" : "0");
    case K::String: return "s" + std::get<std::string>(s);
    case K::Float: return "f" + bits(std::get<float>(s));
    case K::Vector2D: return floats(std::get<std::array<float, 2>>(s));
    case K::Vector3D: return floats(std::get<std::array<float, 3>>(s));
    case K::Vector4D: return floats(std::get<std::array<float, 4>>(s));
    // std::to_string promotes the 8-bit types to int, so they print as numbers and not as
    // characters.
    case K::Signed8: return "i" + std::to_string(std::get<int8_t>(s));
    case K::Signed16: return "i" + std::to_string(std::get<int16_t>(s));
    case K::Signed32: return "i" + std::to_string(std::get<int32_t>(s));
    case K::Signed64: return "i" + std::to_string(std::get<int64_t>(s));
    case K::Unsigned8: return "u" + std::to_string(std::get<uint8_t>(s));
    case K::Unsigned16: return "u" + std::to_string(std::get<uint16_t>(s));
    case K::Unsigned32: return "u" + std::to_string(std::get<uint32_t>(s));
    case K::Unsigned64: return "u" + std::to_string(std::get<uint64_t>(s));
  }
  // Reached only by a kind without a case. Leaving out a default lets compiler switch warnings
  // point to a newly added enumerator.
  return "?";
}

}  // namespace kestrix::testing
