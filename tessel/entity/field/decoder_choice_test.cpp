/*
 * Runs field descriptions through choose_value_decoder and compares the resulting wire form and
 * display label, then checks the helpers that pick the type base and the properties. The cases
 * cover the order of precedence: rules tied to a field name come before the type's usual decoder,
 * and the clip and wide-type rules then adjust what that decoder turned out to be.
 */
#include "tessel/entity/field/decoder_choice.h"

#include <gtest/gtest.h>

namespace tessel::entity {
namespace {

using F = WireForm;

// Describes a field with the range 0 to 1 and no flags. The description holds string views, so the
// names passed in must outlive it; the literals used here do.
FieldDescription field(std::string_view name, std::optional<std::string_view> encoder = std::nullopt,
                       uint32_t bits = 0) {
  FieldDescription f;
  f.var_name = name;
  f.encoder = encoder;
  f.bit_count = bits;
  f.high_value = 1.0f;
  return f;
}

// Pairs of cases mark where a rule stops. m_iClip1 becomes a count plus one for int32 and uint16,
// whose decoders are small var-ints, but stays a raw float for float32.
TEST(DecoderChoice, FieldNamesAndTypesWithRulesOfTheirOwn) {
  struct Case {
    const char* what;
    FieldDescription field;
    const char* base;
    // The form and the label are checked separately because several forms share a label:
    // VarUnsignedWide and Fixed8Wide both show "u32", so the label alone would not reveal a lost
    // wide rule.
    WireForm form;
    const char* label;
  } cases[] = {
      {"a clip is its count plus one", field("m_iClip1"), "int32", F::CountPlusOne, "i32"},
      {"a clip of another width too", field("m_iClip1"), "uint16", F::CountPlusOne, "i32"},
      {"a float named so is a float", field("m_iClip1", std::nullopt, 32), "float32", F::FloatRaw, "f32"},
      {"enumerations are 64-bit var-ints", field("m_MoveType"), "MoveType_t", F::VarUnsignedWide, "u32"},
      {"and 8 bits under fixed8", field("m_MoveType", "fixed8"), "MoveType_t", F::Fixed8Wide, "u32"},
      {"entity handles too", field("m_hItem"), "CEntityHandle", F::VarUnsignedWide, "u32"},
      {"predicted floats are raw", field("m_PredFloatVariables", std::nullopt, 10), "float32", F::FloatRaw, "f32"},
      {"predicted vectors are raw", field("m_OwnerOnlyPredNetVectorVariables", "coord"), "Vector", F::Vector3Raw,
       "[f32; 3]"},
      {"eye angles are raw floats", field("m_angEyeAngles"), "QAngle", F::QAngleRaw, "[f32; 3]"},
      {"also as pitch and yaw", field("m_angEyeAngles", "qangle_pitch_yaw", 16), "QAngle", F::QAngleRaw, "[f32; 3]"},
      {"unless precise", field("m_angEyeAngles", "qangle_precise"), "QAngle", F::QAnglePrecise, "[f32; 3]"},
      {"the game-mode rules", field("m_pGameModeRules"), "CCSGameModeRules", F::PointerBit, "bool"},
      {"simulation time by name", field("m_flSimulationTime", "coord"), "float32", F::FloatSimtime, "f32"},
      {"simulation time by encoder", field("m_x", "m_flSimulationTime"), "float32", F::FloatSimtime, "f32"},
      {"rune time by name", field("m_flRuneTime", std::nullopt, 20), "float32", F::FloatRunetime, "f32"},
      {"a signed 64-bit field is signed", field("m_x"), "int64", F::VarSigned32, "i32"},
      {"a transform is a raw float", field("m_x"), "CTransform", F::FloatRaw, "f32"},
      {"32-bit integers keep their var-int under fixed8", field("m_x", "fixed8"), "int32", F::VarSigned32, "i32"},
      {"8-bit ones honour it", field("m_x", "fixed8"), "uint8", F::Fixed8Unsigned8, "u8"},
      {"an unknown encoder is none", field("m_x", "quantized", 8), "float32", F::FloatQuantized, "f32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // MoveType_t shows the two steps: without an encoder the type gives VarUnsigned32, which the
    // wide rule turns into VarUnsignedWide; with "fixed8" it gives Fixed8Unsigned32, which becomes
    // Fixed8Wide.
    const FieldDecoder d = choose_value_decoder(c.field, c.base, {});
    EXPECT_EQ(d.form(), c.form);
    EXPECT_EQ(d.display(), c.label);
  }
}

TEST(DecoderChoice, ValueBaseAndVectorTypes) {
  // Only the outer vector is unwrapped: the result is the element's base "CHandle", not the
  // CBaseEntity inside it.
  EXPECT_EQ(value_base(FieldType::parse("CNetworkUtlVectorBase< CHandle< CBaseEntity > >")), "CHandle");
  EXPECT_EQ(value_base(FieldType::parse("CUtlVectorEmbeddedNetworkVar< CEconItemAttribute >")), "CEconItemAttribute");
  EXPECT_EQ(value_base(FieldType::parse("CHandle< CBaseEntity >")), "CHandle");
  // A fixed array is no vector type, so its own base is used, without the length.
  EXPECT_EQ(value_base(FieldType::parse("uint32[64]")), "uint32");
  EXPECT_EQ(value_base(FieldType::parse("CUtlVector")), "CUtlVector");  // no element type
  EXPECT_FALSE(is_vector_type("CHandle"));
  EXPECT_EQ(field_properties(field("m_x", "normal")).var_encoder, VarEncoder::Normal);
  // The field name decides before the encoder is looked at, so "fixed8" has no effect here.
  EXPECT_EQ(field_properties(field("m_flAnimTime", "fixed8")).var_encoder, VarEncoder::Simtime);
}

}  // namespace
}  // namespace tessel::entity
