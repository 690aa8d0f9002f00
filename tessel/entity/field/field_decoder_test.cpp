/*
 * Tests that FieldDecoder picks the right wire form for a field and that values survive being
 * written and read back. Decoders are built from a type name with properties, directly from a
 * kind, or through a factory, then run against a BitstreamWriter or SliceReader over a local byte
 * vector. The round-trip test is the broad check: decoding, encoding again, skipping and decoding
 * in place must agree on value and bit count. The tests after it pin exact codes and widths, the
 * errors for values of the wrong kind, the text limits and the behaviour when data runs out.
 */
#include "tessel/entity/field/field_decoder.h"

#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace tessel::entity {
namespace {

using stream::BitstreamWriter;
using stream::SliceReader;
using K = FieldDecoderKind;

// The defaults are zero, so props(VarEncoder::Fixed8) sets an encoder alone, while
// props(VarEncoder::None, 10, -1, 1) describes a 10-bit grid over -1..1.
FieldProperties props(VarEncoder enc, uint32_t bits = 0, float low = 0, float high = 0, uint32_t flags = 0) {
  FieldProperties p;
  p.var_encoder = enc;
  p.bit_count = bits;
  p.low_value = low;
  p.high_value = high;
  p.encode_flags = flags;
  return p;
}

// Keeps the exact bit count beside the bytes, because the vector holds whole bytes: a coord zero
// is 2 bits but fills one byte, so comparing sizes alone would miss a decoder that reads a bit too
// many.
struct Encoded {
  std::vector<uint8_t> bytes;
  uint64_t bits = 0;
};

// Encodes one value into a fresh buffer, so bit 0 of the result is the first bit of the value. A
// failed encode is reported but doesn't stop the caller, since gtest's ASSERT macros need a
// function that returns void.
Encoded encode(const FieldDecoder& d, const FieldValue& v) {
  Encoded e;
  BitstreamWriter w(e.bytes);
  Status s = d.encode(v, w);
  EXPECT_TRUE(s.has_value()) << (s.has_value() ? "" : s.error().display());
  // Taken before finish(), so the count covers the value's own bits and can be compared with a
  // reader's bit_position().
  e.bits = w.bit_count();
  w.finish();
  return e;
}

// Pins how the base name and the encoder combine. Fixed8 changes the kind for int8, uint8 and
// uint32, but int16, int32 and uint16 stay var-ints even when it is set. Names with no obvious
// primitive are pinned too, such as CTransform reading as a float32.
TEST(FieldDecoderTest, SelectionByBaseNameAndEncoder) {
  const FieldProperties none{};
  const FieldProperties fixed8 = props(VarEncoder::Fixed8);
  // Kind and label are separate expectations because one kind can have several labels:
  // VectorDecoder shows [f32; 2], [f32; 3] or [f32; 4] by its component count. The label also
  // needn't follow the width of the type, as the var-int int8 row shows i32.
  struct Case {
    const char* base;
    FieldProperties props;
    K kind;
    const char* label;
  } cases[] = {
      {"bool", none, K::BoolBit, "bool"},
      {"CBodyComponent", none, K::BoolBit, "bool"},
      {"char", none, K::NulString, "String"},
      {"CUtlSymbolLarge", none, K::NulString, "String"},
      {"CUtlBinaryBlock", none, K::BlockString, "String"},
      {"int8", none, K::VarSigned8, "i32"},
      {"int8", fixed8, K::Fixed8Signed8, "i8"},
      {"uint8", fixed8, K::Fixed8Unsigned8, "u8"},
      {"BloodType", none, K::VarUnsigned8, "u8"},
      {"int16", fixed8, K::VarSigned16, "i16"},
      {"int32", fixed8, K::VarSigned32, "i32"},
      {"uint16", fixed8, K::VarUnsigned16, "u16"},
      {"GameTick_t", none, K::VarSigned32, "i32"},
      {"CEntityIndex", none, K::VarSigned32, "i32"},
      {"uint64", none, K::Unsigned64Decoder, "u64"},
      {"CStrongHandle", none, K::Unsigned64Decoder, "u64"},
      {"float32", none, K::Float32Decoder, "f32"},
      {"GameTime_t", none, K::Float32Decoder, "f32"},
      {"CNetworkedQuantizedFloat", none, K::QuantizedFloatDecoder, "f32"},
      {"Vector", none, K::VectorDecoder, "[f32; 3]"},
      {"Vector2D", none, K::VectorDecoder, "[f32; 2]"},
      {"Quaternion", none, K::VectorDecoder, "[f32; 4]"},
      {"QAngle", none, K::QAngleDecoder, "[f32; 3]"},
      {"CHandle", none, K::VarUnsigned32, "u32"},
      {"uint32", fixed8, K::Fixed8Unsigned32, "u32"},
      {"int64", none, K::VarSigned32, "i32"},
      {"CTransform", none, K::Float32Decoder, "f32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    FieldDecoder d = FieldDecoder::from_field(c.base, c.props);
    EXPECT_EQ(d.kind(), c.kind);
    EXPECT_EQ(d.display(), c.label);
  }
  // No row above selects PointerFlag from a type name, so its label is checked on a decoder built
  // straight from the kind.
  EXPECT_EQ(FieldDecoder(K::PointerFlag).display(), "bool");
}

// Every decoder kind: encode a value, decode it back, re-encode the decoded value; the bits
// must be identical and skip must pass exactly the bits decode reads.
TEST(FieldDecoderTest, DecodeEncodeRoundTripOverEveryKind) {
  // The expected value differs from the input where the form is lossy or wraps. 0.3 on a 10-bit
  // grid over -1..1 is (0.3 + 1) / 2 * 1023 = 664.95, so code 665 comes back as about 0.3001. A
  // pitch of -90 comes back as 270, the same angle.
  struct Case {
    const char* name;
    FieldDecoder decoder;
    FieldValue value;
    FieldValue expected;  // what decoding the encoded value gives
  };
  // One third has no exact binary form and fills the whole mantissa, so a raw float that lost even
  // its lowest bit would compare unequal.
  const float third = 1.0f / 3.0f;
  // Inputs sit at the edges of each form: INT32_MIN, all-ones integers, and 359.6484375 = 1023 *
  // 360 / 1024, the top code at 10 bits. Strings with an inner zero pass their length, or the
  // constructor would stop at that zero. In the off-grid precise row, -179.5 lands on code 1456 of
  // 2^20 and reads back as -179.50012, while 180 wraps round to -180.
  std::vector<Case> cases = {
      {"bool", FieldDecoder(K::BoolBit), FieldValue(true), FieldValue(true)},
      {"nul string", FieldDecoder(K::NulString), FieldValue(std::string("héllo")), FieldValue(std::string("héllo"))},
      {"empty string", FieldDecoder(K::NulString), FieldValue(std::string()), FieldValue(std::string())},
      {"block string", FieldDecoder(K::BlockString), FieldValue(std::string("a\0b", 3)),
       FieldValue(std::string("a\0b", 3))},
      {"fixed8 i8", FieldDecoder(K::Fixed8Signed8), FieldValue(int8_t{-128}), FieldValue(int8_t{-128})},
      {"fixed8 u8", FieldDecoder(K::Fixed8Unsigned8), FieldValue(uint8_t{200}), FieldValue(uint8_t{200})},
      {"fixed8 u32", FieldDecoder(K::Fixed8Unsigned32), FieldValue(uint32_t{255}), FieldValue(uint32_t{255})},
      {"var i8", FieldDecoder(K::VarSigned8), FieldValue(int8_t{-128}), FieldValue(int8_t{-128})},
      {"var i16", FieldDecoder(K::VarSigned16), FieldValue(int16_t{-300}), FieldValue(int16_t{-300})},
      {"var i32", FieldDecoder(K::VarSigned32), FieldValue(int32_t{INT32_MIN}), FieldValue(int32_t{INT32_MIN})},
      {"var u8", FieldDecoder(K::VarUnsigned8), FieldValue(uint8_t{255}), FieldValue(uint8_t{255})},
      {"var u16", FieldDecoder(K::VarUnsigned16), FieldValue(uint16_t{65535}), FieldValue(uint16_t{65535})},
      {"var u32", FieldDecoder(K::VarUnsigned32), FieldValue(uint32_t{0xFFFFFFFF}), FieldValue(uint32_t{0xFFFFFFFF})},
      {"var u64", FieldDecoder::unsigned64({}), FieldValue(uint64_t{~0ull}), FieldValue(uint64_t{~0ull})},
      {"fixed64", FieldDecoder::unsigned64(props(VarEncoder::Fixed64)), FieldValue(uint64_t{0x8000000000000001ull}),
       FieldValue(uint64_t{0x8000000000000001ull})},
      {"raw float", FieldDecoder::float32({}), FieldValue(third), FieldValue(third)},
      {"raw float 32 bits", FieldDecoder::float32(props(VarEncoder::None, 32)), FieldValue(-1e-30f),
       FieldValue(-1e-30f)},
      {"coord", FieldDecoder::float32(props(VarEncoder::Coord)), FieldValue(-123.53125f), FieldValue(-123.53125f)},
      {"coord zero", FieldDecoder::float32(props(VarEncoder::Coord)), FieldValue(0.0f), FieldValue(0.0f)},
      {"simtime", FieldDecoder::float32(props(VarEncoder::Simtime)), FieldValue(1.40625f), FieldValue(1.40625f)},
      {"runetime", FieldDecoder::float32(props(VarEncoder::Runetime, 20)),
       FieldValue(std::bit_cast<float>(0x000ABCDEu)), FieldValue(std::bit_cast<float>(0x000ABCDEu))},
      {"float on grid", FieldDecoder::float32(props(VarEncoder::None, 10, -1, 1)), FieldValue(0.3f),
       FieldValue(QuantizedFloat(props(VarEncoder::None, 10, -1, 1)).value_of(665))},
      {"quantized", FieldDecoder::quantized(props(VarEncoder::None, 8, 0, 1)), FieldValue(1.0f), FieldValue(1.0f)},
      {"vec3 raw", FieldDecoder::vector({}, 3), FieldValue(std::array<float, 3>{1.5f, -2, 1e9f}),
       FieldValue(std::array<float, 3>{1.5f, -2, 1e9f})},
      {"vec3 coord", FieldDecoder::vector(props(VarEncoder::Coord), 3),
       FieldValue(std::array<float, 3>{1, 0, -16.5f}), FieldValue(std::array<float, 3>{1, 0, -16.5f})},
      {"vec2", FieldDecoder::vector({}, 2), FieldValue(std::array<float, 2>{3, 4}),
       FieldValue(std::array<float, 2>{3, 4})},
      {"vec4", FieldDecoder::vector({}, 4), FieldValue(std::array<float, 4>{1, 2, 3, 4}),
       FieldValue(std::array<float, 4>{1, 2, 3, 4})},
      {"qangle pitch yaw", FieldDecoder::qangle(props(VarEncoder::QAnglePitchYaw, 8)),
       FieldValue(std::array<float, 3>{-90, 45, 0}), FieldValue(std::array<float, 3>{270, 45, 0})},
      {"qangle precise", FieldDecoder::qangle(props(VarEncoder::QAnglePrecise)),
       FieldValue(std::array<float, 3>{-90, 0, 90}), FieldValue(std::array<float, 3>{-90, 0, 90})},
      {"qangle precise off grid", FieldDecoder::qangle(props(VarEncoder::QAnglePrecise)),
       FieldValue(std::array<float, 3>{-179.5f, 180, 0}),
       FieldValue(std::array<float, 3>{-179.50012f, -180, 0})},
      {"qangle 32", FieldDecoder::qangle(props(VarEncoder::None, 32)),
       FieldValue(std::array<float, 3>{0.1f, 0.2f, 0.3f}), FieldValue(std::array<float, 3>{0.1f, 0.2f, 0.3f})},
      {"qangle 10 bits", FieldDecoder::qangle(props(VarEncoder::None, 10)),
       FieldValue(std::array<float, 3>{180, 90, 359.6484375f}),
       FieldValue(std::array<float, 3>{180, 90, 359.6484375f})},
      {"qangle coord", FieldDecoder::qangle({}), FieldValue(std::array<float, 3>{0, 12.25f, -3}),
       FieldValue(std::array<float, 3>{0, 12.25f, -3})},
      {"pointer flag", FieldDecoder(K::PointerFlag), FieldValue(true), FieldValue(true)},
      {"component bit", FieldDecoder::from_field("CBodyComponent", {}), FieldValue(true), FieldValue(true)},
      {"raw angle", FieldDecoder::raw_angle(), FieldValue(std::array<float, 3>{-12, 1e-30f, 90}),
       FieldValue(std::array<float, 3>{-12, 1e-30f, 90})},
      {"clip count", FieldDecoder::count_plus_one(), FieldValue(int32_t{20}), FieldValue(int32_t{20})},
      {"clip count below zero", FieldDecoder::count_plus_one(), FieldValue(int32_t{-1}), FieldValue(int32_t{-1})},
      {"wide var-int", FieldDecoder::wide_unsigned(false), FieldValue(uint32_t{0xFFFFFFFF}),
       FieldValue(uint32_t{0xFFFFFFFF})},
      {"wide fixed8", FieldDecoder::wide_unsigned(true), FieldValue(uint32_t{200}), FieldValue(uint32_t{200})},
      {"vec2 coord", FieldDecoder::vector(props(VarEncoder::Coord), 2), FieldValue(std::array<float, 2>{-1, 2.5f}),
       FieldValue(std::array<float, 2>{-1, 2.5f})},
      {"vec3 quantized", FieldDecoder::vector(props(VarEncoder::None, 8, 0, 1), 3),
       FieldValue(std::array<float, 3>{0, 1, 1}), FieldValue(std::array<float, 3>{0, 1, 1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything below is measured against this first encoding: the bytes are read, skipped and
    // compared, and its bit count is the distance each reader must travel.
    Encoded first = encode(c.decoder, c.value);
    SliceReader r(first.bytes);
    FieldValue got = c.decoder.decode(r);
    EXPECT_TRUE(r.ok());
    // A decoder that stopped short or ran on would still give the right value here, but in a real
    // stream it would shift every value behind it.
    EXPECT_EQ(r.bit_position(), first.bits);
    EXPECT_EQ(got, c.expected) << got.debug();
    // Encodes the decoded value, not the input, so a lossy form must settle after one pass: 0.3
    // became the value of code 665, and that value must give 665 again.
    Encoded second = encode(c.decoder, got);
    EXPECT_EQ(second.bytes, first.bytes);
    EXPECT_EQ(second.bits, first.bits);
    // Skipping needs its own reader from bit 0, since the first one already stands at the end of
    // the value.
    SliceReader skipper(first.bytes);
    c.decoder.skip(skipper);
    EXPECT_EQ(skipper.bit_position(), first.bits);
    // In place: the same value and bits whatever the slot held before (nothing, the same
    // kind with another value, a text whose buffer is reused, a vector).
    const FieldValue before[] = {FieldValue(), c.expected, FieldValue(std::string(40, 'x')),
                                 FieldValue(std::array<float, 3>{9, 9, 9})};
    for (const FieldValue& held : before) {
      SCOPED_TRACE(held.debug());
      // A copy is decoded into, so the entry in the array keeps the old value that the trace
      // names.
      FieldValue slot = held;
      SliceReader in_place(first.bytes);
      c.decoder.decode_into(in_place, slot);
      EXPECT_TRUE(in_place.ok());
      EXPECT_EQ(in_place.bit_position(), first.bits);
      EXPECT_EQ(slot, c.expected) << slot.debug();
      // The slot has to take on the decoded kind as well: one that held a 40-byte text must end up
      // as a boolean after a bool decode.
      EXPECT_EQ(slot.kind(), c.expected.kind());
    }
  }
}

// Bits read, then encoded again from the decoded value: identical for codes on the wire.
TEST(FieldDecoderTest, AngleCodesComeBackUnchanged) {
  FieldDecoder pitch = FieldDecoder::qangle(props(VarEncoder::QAnglePitchYaw, 16));
  FieldDecoder precise = FieldDecoder::qangle(props(VarEncoder::QAnglePrecise));
  // The step of 977 visits 1074 of the 2^20 codes. Being odd, it keeps changing the low bits,
  // where a rounding slip between code and float would show.
  for (uint32_t code = 0; code < (1u << 20); code += 977) {
    SCOPED_TRACE(code);
    std::vector<uint8_t> wire;
    {
      BitstreamWriter w(wire);
      // Three set presence bits, then three codes of 20 bits: 63 bits, so the vector is 8 bytes
      // and the byte comparison includes the padding bit.
      w.write_bits(0b111, 3);
      for (int i = 0; i < 3; ++i) w.write_bits(code, 20);
    }
    SliceReader r(wire);
    FieldValue v = precise.decode(r);
    if ((*v.try_into<std::array<float, 3>>())[0] == 0.0f) continue;  // present zero re-encodes as absent
    // A precise angle is (code - 2^19) * 45 / 2^17, whose numerator can pass 2^24, so a float
    // can't hold each one exactly. Matching bytes show that encode absorbs that rounding. ASSERT
    // stops at the first bad code instead of reporting hundreds.
    ASSERT_EQ(encode(precise, v).bytes, wire);

    std::vector<uint8_t> wire16;
    {
      BitstreamWriter w(wire16);
      // This form has just two angles, pitch and yaw, so 32 bits are the whole value. The second
      // code is seven times the first, cut to 16 bits (977 gives 6839), so swapped angles would
      // show up.
      w.write_bits(code & 0xFFFF, 16);
      w.write_bits((code * 7) & 0xFFFF, 16);
    }
    SliceReader r16(wire16);
    ASSERT_EQ(encode(pitch, pitch.decode(r16)).bytes, wire16);
  }
}

TEST(FieldDecoderTest, WireFormsOfTheFormatsWorkedCases) {
  // Builds wire bytes by hand, without the encoder under test, so an error made the same way in
  // encode and decode can't hide itself.
  auto bits_of = [](auto fill) {
    std::vector<uint8_t> b;
    BitstreamWriter w(b);
    fill(w);
    w.finish();
    return b;
  };
  {  // zigzag 300 read as i8: low 8 bits of 150 -> -106; 1 -> -1
    auto b = bits_of([](BitstreamWriter& w) { w.write_var_u32(300); w.write_var_u32(1); });
    SliceReader r(b);
    EXPECT_EQ(FieldDecoder(K::VarSigned8).decode(r), FieldValue(int8_t{-106}));
    // Uses the same reader, so it also proves that the first decode consumed both bytes of the
    // var-int 300, although just 8 bits of the result were kept.
    EXPECT_EQ(FieldDecoder(K::VarSigned8).decode(r), FieldValue(int8_t{-1}));
  }
  {  // simtime is ticks times the tick interval; 90 ticks at 1/64 s and at 1/30 s
    auto b = bits_of([](BitstreamWriter& w) { w.write_var_u32(90); });
    SliceReader r(b);
    EXPECT_EQ(FieldDecoder::float32(props(VarEncoder::Simtime)).decode(r), FieldValue(1.40625f));
    // The interval comes from the DecoderContext, not the stream: the same wire value 90 means
    // 1.40625 s with the default context and 3 s with this one.
    FieldDecoder thirty = FieldDecoder::float32(props(VarEncoder::Simtime), DecoderContext{1.0f / 30.0f});
    SliceReader r2(b);
    FieldValue v = thirty.decode(r2);
    EXPECT_EQ(v, FieldValue(3.0f));
    // Encoding has to divide by the interval it decoded with. 1/30 is inexact as a float, so 3.0
    // must still come back to exactly 90 ticks.
    EXPECT_EQ(encode(thirty, v).bytes, b);
  }
  {  // coord zero is two bits
    auto e = encode(FieldDecoder::float32(props(VarEncoder::Coord)), FieldValue(0.0f));
    EXPECT_EQ(e.bits, 2u);
  }
  {  // a small normal vector is three bits; z sign kept
    FieldDecoder normal = FieldDecoder::vector(props(VarEncoder::Normal), 3);
    // The three bits are a presence flag for x, one for y and the sign of z. An x of 0.0001 is too
    // small to be sent and reads back as 0, and with x and y both 0 the length of z follows as 1.
    auto e = encode(normal, FieldValue(std::array<float, 3>{0.0001f, 0, -1}));
    EXPECT_EQ(e.bits, 3u);
    SliceReader r(e.bytes);
    EXPECT_EQ(normal.decode(r), FieldValue(std::array<float, 3>{0, 0, -1}));
    auto full = encode(normal, FieldValue(std::array<float, 3>{0.6f, 0.8f, 0}));
    // x and y are now both present at 12 bits each. z adds nothing beyond its sign bit, because it
    // is worked out from the other two.
    EXPECT_EQ(full.bits, 3u + 24u);
  }
  {  // -90 degrees at 8 bits is code 192
    auto e = encode(FieldDecoder::qangle(props(VarEncoder::QAnglePitchYaw, 8)),
                    FieldValue(std::array<float, 3>{-90, 0, 0}));
    // Two angles of 8 bits. Roll isn't written in this form, so it can't add to the width.
    EXPECT_EQ(e.bits, 16u);
    // -90 wraps to 270, and 270 * 256 / 360 = 192.
    EXPECT_EQ(e.bytes[0], 192);
  }
  {  // precise angles are shifted by 180: code 0 is -180, code 2^19 is 0
    auto b = bits_of([](BitstreamWriter& w) {
      // The lowest bit belongs to the first angle, so 0b011 marks the first two as present. The
      // third has no code and reads as 0, which the second reaches by its code.
      w.write_bits(0b011, 3);
      w.write_bits(0, 20);
      w.write_bits(1u << 19, 20);
    });
    SliceReader r(b);
    EXPECT_EQ(FieldDecoder::qangle(props(VarEncoder::QAnglePrecise)).decode(r),
              FieldValue(std::array<float, 3>{-180, 0, 0}));
  }
  {  // a pointer flag is the bit plus a six-bit ubitvar
    EXPECT_EQ(encode(FieldDecoder(K::PointerFlag), FieldValue(false)).bits, 7u);
  }
  {  // a clip's count travels plus one: 21 is a Glock's 20 rounds, 0 an empty count (-1)
    auto b = bits_of([](BitstreamWriter& w) { w.write_var_u32(21); w.write_var_u32(0); });
    SliceReader r(b);
    EXPECT_EQ(FieldDecoder::count_plus_one().decode(r), FieldValue(int32_t{20}));
    EXPECT_EQ(FieldDecoder::count_plus_one().decode(r), FieldValue(int32_t{-1}));
  }
  {  // fixed widths, so skipping is a move
    EXPECT_EQ(FieldDecoder::float32(props(VarEncoder::None, 10, -1, 1)).fixed_bits(), 10u);
    // Zero means that there is no fixed width and the value has to be read to find its end. The
    // exact-zero flag does that to a grid float that would otherwise be 8 bits wide.
    EXPECT_EQ(FieldDecoder::float32(props(VarEncoder::None, 8, -1, 1, kEncodeZeroExactly)).fixed_bits(), 0u);
    // The width covers the whole value, not one component: 3 * 32 here and 3 * 40 below.
    EXPECT_EQ(FieldDecoder::vector({}, 3).fixed_bits(), 96u);
    EXPECT_EQ(FieldDecoder::qangle(props(VarEncoder::None, 40)).fixed_bits(), 120u);
    EXPECT_EQ(FieldDecoder(K::VarUnsigned32).fixed_bits(), 0u);
  }
  {  // an oversized fixed8 u32 keeps its low byte
    auto e = encode(FieldDecoder(K::Fixed8Unsigned32), FieldValue(uint32_t{0x1FF}));
    EXPECT_EQ(e.bits, 8u);
    EXPECT_EQ(e.bytes[0], 0xFF);
  }
}

// An encoder takes exactly its own kind and doesn't convert: a Signed32 of 1 is refused by the i8,
// float and pointer decoders' neighbours in this table, even where the number itself would fit.
TEST(FieldDecoderTest, WrongValueKindsFailWithoutWriting) {
  struct Case {
    const char* name;
    FieldDecoder decoder;
    FieldValue value;
    const char* text;
  } cases[] = {
      {"vec3", FieldDecoder::vector({}, 3), FieldValue(1.0f), "expected vec3"},
      {"vec2", FieldDecoder::vector({}, 2), FieldValue(std::array<float, 3>{}), "expected vec2"},
      {"qangle", FieldDecoder::qangle({}), FieldValue(std::array<float, 4>{}), "expected vec3"},
      {"float", FieldDecoder::float32({}), FieldValue(int32_t{1}), "Tried to read as Float, Found Signed32(1)"},
      {"u64", FieldDecoder::unsigned64({}), FieldValue(uint32_t{1}), "Tried to read as u64, Found Unsigned32(1)"},
      {"string", FieldDecoder(K::NulString), FieldValue(true), "Tried to read as String, Found Boolean(true)"},
      {"i8", FieldDecoder(K::VarSigned8), FieldValue(int32_t{1}), "Tried to read as i8, Found Signed32(1)"},
      {"pointer", FieldDecoder(K::PointerFlag), FieldValue(uint8_t{1}), "Tried to read as Boolean, Found Unsigned8(1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    BitstreamWriter w(out);
    Status s = c.decoder.encode(c.value, w);
    ASSERT_FALSE(s.has_value());
    // text() is the bare message, while display() puts the "IO error: " prefix in front, which the
    // last check of this test pins.
    EXPECT_EQ(s.error().kind(), ErrorKind::IoError);
    EXPECT_EQ(s.error().text(), c.text);
    // The kind must be checked before the first bit goes out, or a refused value would leave a
    // partial one in a stream that others go on writing to.
    EXPECT_EQ(w.bit_count(), 0u);
  }
  std::vector<uint8_t> out;
  BitstreamWriter w(out);
  Status s = FieldDecoder::vector({}, 3).encode(FieldValue(1.0f), w);
  EXPECT_EQ(s.error().display(), "IO error: expected vec3");
}

TEST(FieldDecoderTest, NulStringLimitsAreEnforcedBothWays) {
  FieldDecoder d(K::NulString);
  std::vector<uint8_t> out;
  BitstreamWriter w(out);
  // An inner zero can't be carried by this form: a reader would stop after "a" and take the "b" as
  // the start of the next value.
  EXPECT_FALSE(d.encode(FieldValue(std::string("a\0b", 3)), w).has_value());
  EXPECT_FALSE(d.encode(FieldValue(std::string(513, 'x')), w).has_value());
  // Both refusals left the writer untouched, so it can be used again for the longest text that is
  // accepted, 512 bytes.
  EXPECT_EQ(w.bit_count(), 0u);
  EXPECT_TRUE(d.encode(FieldValue(std::string(512, 'x')), w).has_value());

  // 600 bytes before the zero: the reader flags it instead of overflowing its buffer.
  std::vector<uint8_t> long_text(600, 'y');
  long_text.push_back(0);
  SliceReader r(long_text);
  FieldValue v = d.decode(r);
  EXPECT_FALSE(r.ok());
  // The flagged decode still returns a text, but one cut to the limit, so callers have to look at
  // ok() to tell it from a real value.
  EXPECT_LE(v.strict_string()->size(), kMaxStringBytes);

  // Invalid UTF-8 becomes U+FFFD.
  std::vector<uint8_t> bad = {'a', 0xFF, 'b', 0};
  SliceReader rb(bad);
  // The literal is split because "b" is a hex digit: written as one, \xBDb would be read as a
  // single escape.
  EXPECT_EQ(d.decode(rb), FieldValue(std::string("a\xEF\xBF\xBD" "b")));
}

TEST(FieldDecoderTest, ReadsPastTheEndSetTheStickyFlag) {
  std::vector<uint8_t> one = {0x80};  // a var-int that never ends
  // The set high bit of 0x80 promises another byte, and the vector has none. The decoded number is
  // dropped because only the flag tells that it is meaningless.
  SliceReader r(one);
  (void)FieldDecoder(K::VarUnsigned32).decode(r);
  EXPECT_FALSE(r.ok());
  std::vector<uint8_t> block = {0x7F};  // 127-byte block with no bytes behind it
  SliceReader rb(block);
  // The length 127 is read in full before the bytes are found missing. The result is an empty
  // string, not a partly filled one, and the flag sets it apart from a block that really is empty.
  EXPECT_EQ(FieldDecoder(K::BlockString).decode(rb), FieldValue(std::string()));
  EXPECT_FALSE(rb.ok());
}

}  // namespace
}  // namespace tessel::entity
