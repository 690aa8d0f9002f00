/*
 * Checks field decoding against hand-written bit patterns. Each case pairs a decoder, built by the
 * send-table reader's own choice function, with input bytes and the expected debug text or error.
 * The main test decodes the bytes twice, once storing the value and once reading past it, and
 * requires both ways to agree on success and on the final bit position. A second test fixes the
 * debug texts of decoders and field infos.
 */
#include "kestrix/parser/second_pass/fields/decoder.h"
#include "kestrix/parser/second_pass/fields/decoder_inl.h"

#include "kestrix/parser/first_pass/decoder_choice.h"

#include <gtest/gtest.h>

#include "tessel/entity/field/field_decoder.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace kestrix::second_pass {
namespace {

using K = DecoderKind;

// One row of the decoding table. When `error` is set, `value` and `bits_read` are not looked at.
// The row owns its bytes, so it must outlive the readers made over them.
struct Case {
  const char* name;
  Decoder decoder;
  std::vector<uint8_t> bytes;
  std::string value;      // debug form, or empty for an error
  uint64_t bits_read = 0;  // 0: not checked
  std::optional<ErrorKind> error = std::nullopt;
};

// Packs (value, width) pairs back to back in list order, for layouts that do not fall on byte
// boundaries. The last byte may be partly filled, so a 17-bit coordinate takes three bytes;
// `bits_read` is what pins the exact length.
std::vector<uint8_t> bits(std::initializer_list<std::pair<uint64_t, uint32_t>> fields) {
  std::vector<uint8_t> out;
  tessel::stream::BitstreamWriter w(out);
  for (auto [v, n] : fields) w.write_bits(v, n);
  w.finish();
  return out;
}

// The decoder the send-table reader gives a field of this type, name and encoding.
Decoder of(const char* type, const char* name = "m_x", const char* encoder = "", int32_t bit_count = 0,
           float high = 0.0f, int32_t flags = 0) {
  first_pass::DecoderChoiceInput f;
  f.var_name = name;
  f.encoder = encoder;
  f.field_type = first_pass::parse_field_type(type).value();
  f.bit_count = bit_count;
  f.high_value = high;
  f.encode_flags = flags;
  // The table ends with this call, so a payload number in the returned decoder refers to nothing
  // afterwards. Decoding still works because the grid is read from the decoder's own value.
  QuantizedFloatTable table;
  // The last argument is the seconds per tick that scale simulation times: wire value 60 times
  // 1/30 gives 2.0.
  return first_pass::choose_decoder(f, table, 1.0f / 30.0f);
}

// Worked rows: signed 05 is odd, so zigzag gives -(5 + 1) / 2 = -3. Five bytes of 0x81 stop at 40
// bits although the last continuation bit is set, giving 1 + 2^7 + 2^14 + 2^21 + 2^28 = 270549121.
// "coord both" reads two presence bits, a sign, 14 integer bits (1 + 1 = 2) and five fraction bits
// (16/32 = 0.5): 2.5 in 22 bits. An 8-bit angle code of 64 is 64 * 360 / 256 = 90 degrees.
TEST(DecodeFieldValue, BitLayoutsAndResults) {
  const std::vector<Case> cases = {
      {"bool", of("bool"), {0x01}, "Bool(true)", 1},
      {"component", of("CBodyComponent"), {0x00}, "Bool(false)", 1},
      {"signed 05", of("int32"), {0x05}, "I32(-3)", 8},
      {"signed 06", of("int16"), {0x06}, "I32(3)", 8},
      // Zigzag over all 32 bits: the largest codes are the extremes, not -1 and 0.
      {"signed FE FF FF FF 0F", of("int32"), {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}, "I32(2147483647)", 40},
      {"signed FF FF FF FF 0F", of("GameTick_t"), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "I32(-2147483648)", 40},
      {"int8 keeps its low byte", of("int8"), {0xAC, 0x02}, "I32(-106)", 16},
      {"unsigned five bytes", of("uint32"), {0x81, 0x81, 0x81, 0x81, 0x81}, "U32(270549121)", 40},
      {"uint8 as U32", of("uint8"), {0x7F}, "U32(127)", 8},
      {"u64 all ones", of("uint64"), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       "U64(18446744073709551615)", 80},
      {"u64 tenth byte 2", of("uint64"), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, "", 0,
       ErrorKind::MalformedMessage},
      {"u64 eleven bytes", of("ResourceId_t"), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x00}, "",
       0, ErrorKind::MalformedMessage},
      // Enumerations and entity handles are 64-bit var-ints to the second pass.
      {"wide enumeration", of("MoveType_t"), {0x82, 0x01}, "U64(130)", 16},
      {"wide handle", of("CEntityHandle"), {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "U64(34359738367)", 40},
      {"ammo 00", of("int32", "m_iClip1"), {0x00}, "U32(4294967295)", 8},
      {"ammo 0A", of("int32", "m_iClip1"), {0x0A}, "U32(9)", 8},
      {"fixed8 signed", of("int8", "m_x", "fixed8"), {0xFE}, "I32(-2)", 8},
      {"fixed8", of("uint32", "m_x", "fixed8"), {0xAB}, "U32(171)", 8},
      {"fixed8 u64", of("MoveType_t", "m_x", "fixed8"), {0xAB}, "U64(171)", 8},
      {"fixed64", of("uint64", "m_x", "fixed64"), {1, 0, 0, 0, 0, 0, 0, 0x80}, "U64(9223372036854775809)", 64},
      {"fixed64 short", of("uint64", "m_x", "fixed64"), {1, 2, 3}, "", 0, ErrorKind::FailedByteRead},
      {"coord zero", of("float32", "m_x", "coord"), bits({{0, 2}}), "F32(0.0)", 2},
      {"coord integer", of("float32", "m_x", "coord"), bits({{1, 1}, {0, 1}, {1, 1}, {4, 14}}), "F32(-5.0)", 17},
      {"coord both", of("float32", "m_x", "coord"), bits({{3, 2}, {0, 1}, {1, 14}, {16, 5}}), "F32(2.5)", 22},
      {"noscale", of("float32", "m_x", "", 32), {0x00, 0x00, 0xC0, 0x3F}, "F32(1.5)", 32},
      {"transform", of("CTransform"), {0x00, 0x00, 0xC0, 0x3F}, "F32(1.5)", 32},
      // 60 ticks at 30 per second.
      {"simulation time", of("float32", "m_flSimulationTime"), {0x3C}, "F32(2.0)", 8},
      {"normal vector, no components", of("Vector", "m_x", "normal"), bits({{0, 3}}), "VecXYZ([0.0, 0.0, 1.0])", 3},
      {"normal vector, negative z", of("Vector", "m_x", "normal"), bits({{0, 2}, {1, 1}}), "VecXYZ([0.0, 0.0, -1.0])",
       3},
      {"coord vector", of("Vector", "m_x", "coord"), bits({{0, 2}, {1, 1}, {0, 1}, {0, 1}, {0, 14}, {0, 2}}),
       "VecXYZ([0.0, 1.0, 0.0])", 21},
      {"qangle var, presence first", of("QAngle"), bits({{0b010, 3}, {1, 1}, {0, 1}, {0, 1}, {89, 14}}),
       "VecXYZ([0.0, 90.0, 0.0])", 20},
      {"qangle precise", of("QAngle", "m_x", "qangle_precise"), bits({{0b001, 3}, {1u << 19, 20}}),
       "VecXYZ([0.0, 0.0, 0.0])", 23},
      {"qangle3 of 8 bits", of("QAngle", "m_x", "", 8), bits({{64, 8}, {128, 8}, {0, 8}}),
       "VecXYZ([90.0, 180.0, 0.0])", 24},
      {"pitch and yaw of 8 bits", of("QAngle", "m_x", "qangle_pitch_yaw", 8), bits({{64, 8}, {192, 8}, {255, 8}}),
       "VecXYZ([90.0, 270.0, 0.0])", 16},
      {"eye angles", of("QAngle", "m_angEyeAngles"), {0, 0, 0x40, 0xC1, 0, 0, 0x80, 0x3F, 0, 0, 0, 0},
       "VecXYZ([-12.0, 1.0, 0.0])", 96},
      // 32-bit components are raw floats (angular velocities, negative ones included).
      {"qangle3 of 32 bits", of("QAngle", "m_x", "", 32), {0, 0, 0x40, 0xC1, 0, 0, 0x80, 0x3F, 0, 0, 0, 0},
       "VecXYZ([-12.0, 1.0, 0.0])", 96},
      {"game-mode rules selector 1", of("CCSGameModeRules*", "m_pGameModeRules"), bits({{1, 1}, {0x10, 6}, {5, 4}}),
       "Bool(true)", 11},
      {"game-mode rules selector 3", of("CCSGameModeRules*", "m_pGameModeRules"), bits({{0, 1}, {0x30, 6}, {0, 28}}),
       "Bool(false)", 35},
      {"binary block empty", of("CUtlBinaryBlock"), {0x00}, "String(\"\")", 8},
      {"binary block not utf-8", of("CUtlBinaryBlock"), {0x02, 'a', 0xFF}, "String(\"a\xEF\xBF\xBD\")", 24},
      {"binary block short", of("CUtlBinaryBlock"), {0x05, 'a'}, "", 0, ErrorKind::FailedByteRead},
      {"string", of("CUtlString"), {'h', 'i', 0, 'x'}, "String(\"hi\")", 24},
      {"quantized", of("float32", "m_x", "", 8, 1.0f), {0xFF}, "F32(1.0)", 8},
      // A round-up flag that survives the grid check: one flag bit, set, gives high.
      {"quantized round-up flag", of("float32", "m_x", "", 8, 1.0f, 1 | 2), {0x01}, "F32(0.99609375)", 1},
      {"two raw floats", of("Vector2D", "m_x", "", 32), {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}, "VecXY([1.0, 2.0])", 64},
      {"four raw floats", of("Quaternion", "m_x", "", 32), std::vector<uint8_t>(16, 0),
       "VecXYZW([0.0, 0.0, 0.0, 0.0])", 128},
      // Each component an 8-bit code on the same grid, so the vector takes 24 bits.
      {"quantized vector", of("Vector", "m_x", "", 8, 1.0f), {0xFF, 0x00, 0xFF}, "VecXYZ([1.0, 0.0, 1.0])", 24},
      {"quantized vector of two", of("Vector2D", "m_x", "", 8, 1.0f), {0x00, 0xFF}, "VecXY([0.0, 1.0])", 16},
      {"quantized vector of four", of("Vector4D", "m_x", "", 8, 1.0f), {0xFF, 0xFF, 0x00, 0x00},
       "VecXYZW([1.0, 1.0, 0.0, 0.0])", 32},
      {"coordinates of two", of("Vector2D", "m_x", "coord"), bits({{0, 2}, {1, 1}, {0, 1}, {0, 1}, {0, 14}}),
       "VecXY([0.0, 1.0])", 19},
  };
  // The ASSERT checks below leave the whole test, so a row that fails one keeps the later rows
  // from running; the trace names the row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tessel::stream::SliceReader reader(c.bytes);
    auto v = decode_field_value(c.decoder, reader);
    // A value nothing keeps is read past: the same bits, the same failure, no value written
    // (a number leaves the scratch value as it was).
    tessel::stream::SliceReader past_reader(c.bytes);
    Variant scratch = Variant::boolean(true);
    // No row expects FieldNoDecoder, so the later comparison with the expected kind also proves
    // that the read-past form replaced this starting value.
    DemoParserError past_error(ErrorKind::FieldNoDecoder);
    const DecodeStatus past = read_value_past_inline(c.decoder.value, past_reader, scratch, &past_error);
    EXPECT_EQ(past == DecodeStatus::Decoded, v.has_value());
    // This runs before the error branch, so failing rows must also stop at the same bit in both
    // forms. A difference would put every later field of an update out of step.
    EXPECT_EQ(past_reader.bit_position(), reader.bit_position());
    // Text and block forms are exempt because they need a string buffer: text_slot turns the
    // scratch value into a String.
    if (c.decoder.value.form() != tessel::entity::WireForm::Text &&
        c.decoder.value.form() != tessel::entity::WireForm::Block) {
      EXPECT_EQ(variant_debug(scratch), "Bool(true)");
    }
    if (c.error) {
      // An ASSERT, because asking a successful result for its error on the next line would be
      // invalid; the check before reading `*v` below guards the opposite case.
      ASSERT_FALSE(v.has_value());
      EXPECT_EQ(v.error().kind(), *c.error);
      EXPECT_EQ(past_error.kind(), *c.error);
      continue;
    }
    ASSERT_TRUE(v.has_value()) << v.error().display();
    EXPECT_EQ(variant_debug(*v), c.value);
    // The successful rows all give a length, so the skip for 0 matters just for a new row that
    // leaves it out. Checking the length catches a decoder that gets the right value but consumes
    // too much, as with "pitch and yaw of 8 bits", which must leave its third byte unread.
    if (c.bits_read != 0) {
      EXPECT_EQ(reader.bit_position(), c.bits_read);
    }
  }
}

TEST(Decoder, DebugTexts) {
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((Decoder{K::QuantalizedFloatDecoder, 3, {}}).debug(), "QuantalizedFloatDecoder(3)");
  EXPECT_EQ((Decoder{K::Qangle3Decoder, 20, {}}).debug(), "Qangle3Decoder(20)");
  // The payload of 9 must vanish from the text, since this kind does not print one.
  EXPECT_EQ((Decoder{K::UnsignedDecoder, 9, {}}).debug(), "UnsignedDecoder");
  EXPECT_EQ((FieldInfo{unsigned_decoder(), true, 1234}).debug(),
            "FieldInfo { decoder: UnsignedDecoder, should_parse: true, prop_id: 1234 }");
}

}  // namespace
}  // namespace kestrix::second_pass
