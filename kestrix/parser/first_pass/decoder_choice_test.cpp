/*
 * Checks the decoder chosen for a field, the numbering of quantized parameter sets and the reading
 * of type texts. A helper turns a type text into a choice input, which goes through choose_decoder
 * together with a table. Whether a test uses a fresh or a shared table matters, because the
 * table's size decides the next parameter number.
 */
#include "kestrix/parser/first_pass/decoder_choice.h"

#include <gtest/gtest.h>


namespace kestrix::first_pass {
namespace {

using second_pass::Decoder;
using K = second_pass::DecoderKind;

// Builds a field with the range 0 to 1 and no flags; tests that need others change the result. The
// type text must parse, since the value is taken without a check.
DecoderChoiceInput field(const char* type, const char* name = "m_x", const char* encoder = "", int32_t bits = 0) {
  DecoderChoiceInput f;
  f.var_name = name;
  f.encoder = encoder;
  f.field_type = parse_field_type(type).value();
  f.bit_count = bits;
  f.high_value = 1.0f;
  return f;
}

TEST(ChooseDecoder, ByTypeNameEncoderAndBitCount) {
  struct Case {
    DecoderChoiceInput input;
    Decoder expected;
  };
  // The second value of an expected decoder is its payload: a bit count for some kinds (11 for
  // Qangle3Decoder, 20 for FloatRunetimeDecoder), a parameter number for quantized floats. Several
  // rows show which rule wins: m_flSimulationTime beats its bit count of 8, and "normal" beats a
  // bit count of 10. For a plain float32, 0 and 32 bits both mean unscaled, while 8 bits mean
  // quantized.
  const Case cases[] = {
      {field("uint64", "m_x", "fixed64"), {K::Fixed64Decoder}},
      // Every 64-bit type honours its encoder.
      {field("CStrongHandle< InfoForResourceTypeCModel >", "m_x", "fixed64"), {K::Fixed64Decoder}},
      {field("CStrongHandle< InfoForResourceTypeCModel >"), {K::Unsigned64Decoder}},
      {field("CNetworkUtlVectorBase< CStrongHandle< X > >", "m_x", "fixed64"), {K::Fixed64Decoder}},
      {field("ResourceId_t"), {K::Unsigned64Decoder}},
      {field("float32", "m_flSimulationTime", "", 8), {K::FloatSimulationTimeDecoder}},
      {field("float32", "m_x", "coord"), {K::FloatCoordDecoder}},
      {field("float32", "m_x", "", 0), {K::NoscaleDecoder}},
      {field("float32", "m_x", "", 32), {K::NoscaleDecoder}},
      {field("float32", "m_x", "", 8), {K::QuantalizedFloatDecoder, 0}},
      {field("Vector", "m_x", "normal", 10), {K::VectorNormalDecoder}},
      {field("Vector", "m_x", "", 0), {K::VectorNoscaleDecoder}},
      {field("Vector", "m_x", "coord"), {K::VectorFloatCoordDecoder}},
      {field("Vector2D", "m_x", "", 32), {K::Vector2DNoscaleDecoder}},
      {field("Vector4D", "m_x", "", 32), {K::Vector4DNoscaleDecoder}},
      {field("CNetworkUtlVectorBase< Quaternion >", "m_x", "", 32), {K::Vector4DNoscaleDecoder}},
      {field("QAngle", "m_angEyeAngles", "", 0), {K::QanglePitchYawDecoder}},
      {field("QAngle", "m_angEyeAngles", "qangle_precise", 0), {K::QanglePresDecoder}},
      {field("QAngle", "m_x", "", 0), {K::QangleVarDecoder}},
      {field("QAngle", "m_x", "", 11), {K::Qangle3Decoder, 11}},
      {field("QAngle", "m_x", "qangle_precise", 0), {K::QanglePresDecoder}},
      {field("QAngle", "m_x", "qangle_pitch_yaw", 16), {K::QanglePitchYawCodesDecoder, 16}},
      // 8-bit fields and types without a rule of their own honour fixed8; 16- and 32-bit
      // integers and 64-bit types keep their var-int.
      {field("int8", "m_x", "fixed8"), {K::Fixed8SignedDecoder}},
      {field("uint32", "m_x", "fixed8"), {K::Fixed8Decoder}},
      {field("MoveType_t", "m_x", "fixed8"), {K::Fixed8Unsigned64Decoder}},
      {field("int32", "m_x", "fixed8"), {K::SignedDecoder}},
      {field("uint64", "m_x", "fixed8"), {K::Unsigned64Decoder}},
      {field("MoveType_t"), {K::Unsigned64Decoder}},
      {field("CEntityHandle"), {K::Unsigned64Decoder}},
      {field("CTransform"), {K::NoscaleDecoder}},
      {field("int64"), {K::SignedDecoder}},
      {field("float32", "m_flRuneTime", "", 20), {K::FloatRunetimeDecoder, 20}},
      {field("Vector2D", "m_x", "coord"), {K::VectorComponentsDecoder}},
      {field("int32", "m_iClip1"), {K::AmmoDecoder}},
      {field("SomethingUnknown_t"), {K::UnsignedDecoder}},
      {field("CHandle< CBaseEntity >"), {K::UnsignedDecoder}},
      {field("char[128]"), {K::StringDecoder}},
      {field("GameTick_t"), {K::SignedDecoder}},
      {field("CEntityIndex"), {K::SignedDecoder}},
      {field("CCSGameModeRules*", "m_pGameModeRules"), {K::GameModeRulesDecoder}},
      {field("CUtlVector< float32 >", "m_PredFloatVariables"), {K::NoscaleDecoder}},
      {field("CUtlVector< Vector >", "m_OwnerOnlyPredNetVectorVariables"), {K::VectorNoscaleDecoder}},
      {field("CUtlBinaryBlock"), {K::BinaryBlockDecoder}},
  };
  for (const Case& c : cases) {
    // A fresh table for each case keeps the quantized row's parameter number at 0, wherever the
    // row stands.
    second_pass::QuantizedFloatTable table;
    EXPECT_EQ(choose_decoder(c.input, table), c.expected) << c.input.var_name << " " << c.input.field_type.base;
  }
  // From here one table is shared, so the numbers run on from call to call.
  second_pass::QuantizedFloatTable table;
  // Quantized vectors read their components with their parameters.
  EXPECT_EQ(choose_decoder(field("Vector", "m_x", "", 10), table), (Decoder{K::QuantizedVectorDecoder, 0}));
  EXPECT_EQ(choose_decoder(field("Vector2D", "m_x", "", 10), table), (Decoder{K::QuantizedVector2DDecoder, 1}));
  EXPECT_EQ(choose_decoder(field("Vector4D", "m_x", "", 10), table), (Decoder{K::QuantizedVector4DDecoder, 2}));
  // Three vectors with two, three and four components add three sets: the components of a vector
  // share one. The next float therefore gets number 3.
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(choose_decoder(field("float32", "m_y", "", 8), table), (Decoder{K::QuantalizedFloatDecoder, 3}));
}

TEST(ChooseDecoder, QuantizedFloatParameters) {
  second_pass::QuantizedFloatTable table;
  DecoderChoiceInput unit = field("float32", "m_x", "", 8);
  (void)choose_decoder(unit, table);
  // The set is read before the next choice adds to the table, so the test does not rely on the
  // reference outliving that growth.
  const second_pass::QuantizedFloatParams& p = *table.find(0);
  EXPECT_EQ(p.bit_count(), 8u);
  // Eight bits give 255 steps over a range of 1, hence the factor 255 and its inverse for
  // decoding.
  EXPECT_EQ(p.high_low_mul(), 255.0f);
  EXPECT_EQ(p.dec_mul(), 1.0f / 255.0f);
  EXPECT_EQ(p.offset(), 0.0f);
  EXPECT_EQ(p.flags(), 0u);

  // With these flags the range 0 to 100 is widened to 128 and the 5 bits grow to 8. The offset is
  // then 128 / 256 = 0.5, and the top value is 128 - 0.5 = 127.5.
  DecoderChoiceInput integers = field("float32", "m_x", "", 5);
  integers.encode_flags = 8;
  integers.high_value = 100.0f;
  (void)choose_decoder(integers, table);
  const second_pass::QuantizedFloatParams& q = *table.find(1);
  EXPECT_EQ(q.bit_count(), 8u);  // R = 128 needs 2^8 > 128
  EXPECT_EQ(q.offset(), 0.5f);
  EXPECT_EQ(q.high(), 127.5f);
  EXPECT_EQ(q.low(), 0.0f);

  // More than 256 quantized fields keep distinct parameter numbers.
  for (int i = 0; i < 300; ++i) (void)choose_decoder(unit, table);
  // Sets 0 and 1 come from above and the loop adds 2 to 301, so this one is 302; a number kept in
  // one byte would have wrapped to 46. Equal parameters are not merged: each call adds a set.
  EXPECT_EQ(choose_decoder(unit, table).payload, 302u);
}

TEST(ParseFieldType, TheLibrarysReadingWithoutABaseIsMalformed) {
  const auto vec = parse_field_type("CNetworkUtlVectorBase< CHandle< CBaseEntity > >").value();
  EXPECT_EQ(vec.base, "CNetworkUtlVectorBase");
  // Stops the test here if the argument is absent, since the next line dereferences it.
  ASSERT_TRUE(vec.generic);
  EXPECT_EQ(vec.generic->base, "CHandle");
  EXPECT_EQ(parse_field_type("uint8[4]")->count, 4);
  // A component type counts as a pointer even without a "*" in its text.
  EXPECT_TRUE(parse_field_type("CBodyComponent")->pointer);
  // None of these has a name before its first bracket or its end, and blanks alone do not count as
  // one.
  for (const char* text : {"", "  ", "[4]", "< X >"})
    EXPECT_EQ(parse_field_type(text).error().kind(), ErrorKind::MalformedMessage) << '"' << text << '"';
}

}  // namespace
}  // namespace kestrix::first_pass
