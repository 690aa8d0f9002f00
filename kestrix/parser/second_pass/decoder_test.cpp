/*
 * Checks the decoders against hand-made bit patterns and the debug texts against fixed strings.
 * The first test runs a table of cases through decode_field_value, each with its own reader but
 * with one shared context, and compares the result's debug text, the error kind and the number of
 * bits consumed. The second covers Decoder::debug and FieldInfo::debug.
 */
#include "kestrix/parser/second_pass/decoder.h"

#include <gtest/gtest.h>

#include "tessel/entity/field/field_decoder.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace kestrix::second_pass {
namespace {

using K = DecoderKind;

// One row of the table: a decoder, its input and what must come out. A row with `error` set is
// judged by the error kind alone, so its `value` and `bits_read` are not looked at.
struct Case {
  const char* name;
  Decoder decoder;
  std::vector<uint8_t> bytes;
  std::string value;      // debug form, or empty for an error
  uint64_t bits_read = 0;  // 0: not checked
  std::optional<ErrorKind> error = std::nullopt;
};

// Packs (value, width) pairs one after another, for inputs whose fields do not end on byte
// boundaries. The writer fills `out` by reference, so finish has to run before `out` is returned.
std::vector<uint8_t> bits(std::initializer_list<std::pair<uint64_t, uint32_t>> fields) {
  std::vector<uint8_t> out;
  tessel::stream::BitstreamWriter w(out);
  for (auto [v, n] : fields) w.write_bits(v, n);
  w.finish();
  return out;
}

TEST(DecodeFieldValue, BitLayoutsAndResults) {
  QuantizedFloatTable table;
  // An 8-bit code over 0 to 1: 0x00 decodes to 0.0 and 0xFF to 1.0.
  tessel::entity::FieldProperties unit;
  unit.bit_count = 8;
  unit.high_value = 1.0f;
  // The order of the add calls matters: this set is found under payload 0 and the next under
  // payload 1. Nothing is added for 7, which the cases without parameters rely on.
  table.add({tessel::entity::QuantizedFloat(unit), false});
  // Copies the first set and changes the flags alone. The case that uses it reads a single set bit
  // and expects 0.99609375, which is 1 - 1/256.
  tessel::entity::FieldProperties rounded = unit;
  rounded.encode_flags = 1 | 2;  // round down and up: two flag bits before the value
  table.add({tessel::entity::QuantizedFloat(rounded), false});
  // With 1/64 second per tick, the simulation time case reads the varint 80 01 as 128 ticks and
  // expects 128 / 64 = 2.0 seconds.
  const DecodeContext context{&table, 1.0f / 64.0f};

  // Some rows worked out. Signed 05 is zigzag: (5 >> 1) ^ -1 = -3. Unsigned 81 five times is 1 +
  // 2^7 + 2^14 + 2^21 + 2^28 = 270549121, and reading stops after 40 bits although the fifth byte
  // still has its top bit set. Ammo 00 is 0 - 1, which wraps to 4294967295. "coord both" has two
  // presence flags, a clear sign, 1 stored for the integer 2, and 16/32 as fraction: 2.5 in 2 + 1
  // + 14 + 5 = 22 bits.
  const std::vector<Case> cases = {
      {"bool", {K::BooleanDecoder}, {0x01}, "Bool(true)", 1},
      {"component", {K::ComponentDecoder}, {0x00}, "Bool(false)", 1},
      {"signed 05", {K::SignedDecoder}, {0x05}, "I32(-3)", 8},
      {"signed 06", {K::SignedDecoder}, {0x06}, "I32(3)", 8},
      // Zigzag over all 32 bits: the largest codes are the extremes, not -1 and 0.
      {"signed FE FF FF FF 0F", {K::SignedDecoder}, {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}, "I32(2147483647)", 40},
      {"signed FF FF FF FF 0F", {K::SignedDecoder}, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "I32(-2147483648)", 40},
      {"unsigned five bytes", {K::UnsignedDecoder}, {0x81, 0x81, 0x81, 0x81, 0x81}, "U32(270549121)", 40},
      {"u64 all ones", {K::Unsigned64Decoder}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       "U64(18446744073709551615)", 80},
      {"u64 tenth byte 2", {K::Unsigned64Decoder}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, "", 0,
       ErrorKind::MalformedMessage},
      {"u64 eleven bytes", {K::Unsigned64Decoder},
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x00}, "", 0, ErrorKind::MalformedMessage},
      {"ammo 00", {K::AmmoDecoder}, {0x00}, "U32(4294967295)", 8},
      {"ammo 0A", {K::AmmoDecoder}, {0x0A}, "U32(9)", 8},
      {"fixed8 signed", {K::Fixed8SignedDecoder}, {0xFE}, "I32(-2)", 8},
      {"fixed8", {K::Fixed8Decoder}, {0xAB}, "U32(171)", 8},
      {"fixed8 u64", {K::Fixed8Unsigned64Decoder}, {0xAB}, "U64(171)", 8},
      {"fixed64", {K::Fixed64Decoder}, {1, 0, 0, 0, 0, 0, 0, 0x80}, "U64(9223372036854775809)", 64},
      {"fixed64 short", {K::Fixed64Decoder}, {1, 2, 3}, "", 0, ErrorKind::FailedByteRead},
      {"coord zero", {K::FloatCoordDecoder}, bits({{0, 2}}), "F32(0.0)", 2},
      {"coord integer", {K::FloatCoordDecoder}, bits({{1, 1}, {0, 1}, {1, 1}, {4, 14}}), "F32(-5.0)", 17},
      {"coord both", {K::FloatCoordDecoder}, bits({{3, 2}, {0, 1}, {1, 14}, {16, 5}}), "F32(2.5)", 22},
      {"noscale", {K::NoscaleDecoder}, {0x00, 0x00, 0xC0, 0x3F}, "F32(1.5)", 32},
      {"simulation time", {K::FloatSimulationTimeDecoder}, {0x80, 0x01}, "F32(2.0)", 16},
      {"normal vector, no components", {K::VectorNormalDecoder}, bits({{0, 3}}), "VecXYZ([0.0, 0.0, 1.0])", 3},
      {"normal vector, negative z", {K::VectorNormalDecoder}, bits({{0, 2}, {1, 1}}), "VecXYZ([0.0, 0.0, -1.0])", 3},
      {"qangle var, presence first", {K::QangleVarDecoder}, bits({{0b010, 3}, {1, 1}, {0, 1}, {0, 1}, {89, 14}}),
       "VecXYZ([0.0, 90.0, 0.0])", 20},
      {"qangle precise", {K::QanglePresDecoder}, bits({{0b001, 3}, {1u << 19, 20}}), "VecXYZ([0.0, 0.0, 0.0])", 23},
      {"qangle3 of 8 bits", {K::Qangle3Decoder, 8}, bits({{64, 8}, {128, 8}, {0, 8}}), "VecXYZ([90.0, 180.0, 0.0])", 24},
      {"pitch and yaw of 8 bits", {K::QanglePitchYawCodesDecoder, 8}, bits({{64, 8}, {192, 8}, {255, 8}}),
       "VecXYZ([90.0, 270.0, 0.0])", 16},
      // 32-bit components are raw floats (angular velocities, negative ones included).
      {"qangle3 of 32 bits", {K::Qangle3Decoder, 32}, {0, 0, 0x40, 0xC1, 0, 0, 0x80, 0x3F, 0, 0, 0, 0},
       "VecXYZ([-12.0, 1.0, 0.0])", 96},
      {"game-mode rules selector 1", {K::GameModeRulesDecoder}, bits({{1, 1}, {0x10, 6}, {5, 4}}), "Bool(true)", 11},
      {"game-mode rules selector 3", {K::GameModeRulesDecoder}, bits({{0, 1}, {0x30, 6}, {0, 28}}), "Bool(false)", 35},
      {"binary block empty", {K::BinaryBlockDecoder}, {0x00}, "String(\"\")", 8},
      {"binary block not utf-8", {K::BinaryBlockDecoder}, {0x02, 'a', 0xFF}, "String(\"a\xEF\xBF\xBD\")", 24},
      {"binary block short", {K::BinaryBlockDecoder}, {0x05, 'a'}, "", 0, ErrorKind::FailedByteRead},
      {"string", {K::StringDecoder}, {'h', 'i', 0, 'x'}, "String(\"hi\")", 24},
      {"quantized", {K::QuantalizedFloatDecoder, 0}, {0xFF}, "F32(1.0)", 8},
      // A round-up flag that survives the grid check: one flag bit, set, gives high.
      {"quantized round-up flag", {K::QuantalizedFloatDecoder, 1}, {0x01}, "F32(0.99609375)", 1},
      {"quantized without parameters", {K::QuantalizedFloatDecoder, 7}, {0xFF}, "", 0, ErrorKind::MalformedMessage},
      {"two raw floats", {K::Vector2DNoscaleDecoder}, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}, "VecXY([1.0, 2.0])", 64},
      {"four raw floats", {K::Vector4DNoscaleDecoder}, std::vector<uint8_t>(16, 0), "VecXYZW([0.0, 0.0, 0.0, 0.0])", 128},
      // Each component an 8-bit code of parameter set 0, so the vector takes 24 bits.
      {"quantized vector", {K::QuantizedVectorDecoder, 0}, {0xFF, 0x00, 0xFF}, "VecXYZ([1.0, 0.0, 1.0])", 24},
      {"quantized vector of two", {K::QuantizedVector2DDecoder, 0}, {0x00, 0xFF}, "VecXY([0.0, 1.0])", 16},
      {"quantized vector of four", {K::QuantizedVector4DDecoder, 0}, {0xFF, 0xFF, 0x00, 0x00},
       "VecXYZW([1.0, 1.0, 0.0, 0.0])", 32},
      {"quantized vector without parameters", {K::QuantizedVectorDecoder, 7}, {0xFF}, "", 0,
       ErrorKind::MalformedMessage},
  };
  for (const Case& c : cases) {
    // Adds the row's name to any failure message, as the assertions below are the same lines for
    // each row.
    SCOPED_TRACE(c.name);
    // A new reader per row starts at bit 0, so bit_position below is exactly what the row
    // consumed.
    tessel::stream::SliceReader reader(c.bytes);
    auto v = decode_field_value(c.decoder, reader, context);
    if (c.error) {
      // ASSERT rather than EXPECT, since error() is meaningful only without a value. A failure
      // here ends the whole test, so later rows do not run.
      ASSERT_FALSE(v.has_value());
      EXPECT_EQ(v.error().kind(), *c.error);
      continue;
    }
    // Guards the dereference below; the message shows which error came instead.
    ASSERT_TRUE(v.has_value()) << v.error().display();
    EXPECT_EQ(variant_debug(*v), c.value);
    // The text carries the Variant kind as well as the number, so U32(171) and U64(171) do not
    // pass for each other.
    if (c.bits_read != 0) {
      // A right value is not enough: a decoder that takes too few or too many bits would shift
      // each field after it. The string row, for example, must stop at 24 bits, after the zero
      // byte and before 'x'.
      EXPECT_EQ(reader.bit_position(), c.bits_read);
    }
  }
}

// The payload appears for kinds that use it and is left out for UnsignedDecoder, even when it is
// 9. The parentheses around each braced temporary keep the macro from splitting its arguments at
// the inner commas.
TEST(Decoder, DebugTexts) {
  EXPECT_EQ((Decoder{K::QuantalizedFloatDecoder, 3}).debug(), "QuantalizedFloatDecoder(3)");
  EXPECT_EQ((Decoder{K::Qangle3Decoder, 20}).debug(), "Qangle3Decoder(20)");
  EXPECT_EQ((Decoder{K::UnsignedDecoder, 9}).debug(), "UnsignedDecoder");
  EXPECT_EQ((FieldInfo{{K::UnsignedDecoder, 0}, true, 1234}).debug(),
            "FieldInfo { decoder: UnsignedDecoder, should_parse: true, prop_id: 1234 }");
}

}  // namespace
}  // namespace kestrix::second_pass
