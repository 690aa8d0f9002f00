#include "tessel/entity/field/decoder_choice.h"

#include <algorithm>
#include <iterator>

namespace tessel::entity {
namespace {

// Types that travel as 64-bit var-ints although their values fit 32 bits: enumerations and
// entity handles. The library keeps them as Unsigned32 (their values fit); the wide form lets
// the module's value model keep them in 64 bits, and reads what a 64-bit var-int holds.
constexpr std::string_view kWideTypes[] = {
    "AbilityPathType_t",
    "AttachmentHandle_t",
    "BeamClipStyle_t",
    "BeamType_t",
    "CEntityHandle",
    "CSPlayerBlockingUseAction_t",
    "CSPlayerState",
    "CSWeaponMode",
    "DoorState_t",
    "ESurvivalGameRuleDecision_t",
    "ESurvivalSpawnTileState",
    "EntityDisolveType_t",
    "HSequence",
    "MedalRank_t",
    "ModelConfigHandle_t",
    "MoveCollide_t",
    "MoveMountingAmount_t",
    "MoveType_t",
    "NPC_STATE",
    "QuestProgress::Reason",
    "RagdollBlendDirection",
    "RelativeDamagedDirection_t",
    "RenderFx_t",
    "RenderMode_t",
    "SolidType_t",
    "SpawnStage_t",
    "StanceType_t",
    "SurroundingBoundsType_t",
    "WeaponState_t",
    "tablet_skin_state_t",
};

constexpr bool sorted_unique() {
  for (size_t i = 1; i < std::size(kWideTypes); ++i)
    if (!(kWideTypes[i - 1] < kWideTypes[i])) return false;
  return true;
}
static_assert(sorted_unique());

bool is_wide_type(std::string_view base) {
  return std::binary_search(std::begin(kWideTypes), std::end(kWideTypes), base);
}

bool is_small_var_int(WireForm form) {
  switch (form) {
    case WireForm::VarSigned8:
    case WireForm::VarSigned16:
    case WireForm::VarSigned32:
    case WireForm::VarUnsigned8:
    case WireForm::VarUnsigned16:
    case WireForm::VarUnsigned32: return true;
    default: return false;
  }
}

}  // namespace

FieldProperties field_properties(const FieldDescription& field) {
  FieldProperties props;
  props.bit_count = field.bit_count;
  props.low_value = field.low_value;
  props.high_value = field.high_value;
  props.encode_flags = field.encode_flags;
  if (field.var_name == "m_flAnimTime" || field.var_name == "m_flSimulationTime") {
    props.var_encoder = VarEncoder::Simtime;
  } else if (field.var_name == "m_flRuneTime") {
    props.var_encoder = VarEncoder::Runetime;
  } else if (field.encoder) {
    props.var_encoder = *field.encoder == "m_flSimulationTime" ? VarEncoder::Simtime
                                                                : var_encoder_from_name(*field.encoder);
  }
  return props;
}

bool is_vector_type(std::string_view base) {
  return base == "CUtlVector" || base == "CNetworkUtlVectorBase" || base == "CUtlVectorEmbeddedNetworkVar";
}

std::string_view value_base(const FieldType& type) {
  if (is_vector_type(type.base) && type.generic) return type.generic->base;
  return type.base;
}

FieldDecoder choose_value_decoder(const FieldDescription& field, std::string_view base,
                                  const DecoderContext& context) {
  const FieldProperties props = field_properties(field);
  const std::string_view name = field.var_name;
  // The game-mode rules: a presence bit and a dropped ubitvar (a pointer that lists its
  // types reads them instead, see serializer_flattening.cpp).
  if (name == "m_pGameModeRules") return FieldDecoder(FieldDecoderKind::PointerFlag);
  // Predicted variables are raw floats and raw vectors whatever the tables give them.
  if (name == "m_PredFloatVariables" || name == "m_OwnerOnlyPredNetFloatVariables")
    return FieldDecoder::float32({}, context);
  if (name == "m_PredVectorVariables" || name == "m_OwnerOnlyPredNetVectorVariables")
    return FieldDecoder::vector({}, 3, context);
  // Eye angles are three raw floats unless the tables make them precise angles (as the
  // recordings do).
  if (name == "m_angEyeAngles" && base == "QAngle" && props.var_encoder != VarEncoder::QAnglePrecise)
    return FieldDecoder::raw_angle();
  FieldDecoder decoder = FieldDecoder::from_field(base, props, context);
  // A clip travels as its count plus one: a Glock's 20 rounds are 21 in the recordings.
  if (name == "m_iClip1" && is_small_var_int(decoder.form())) return FieldDecoder::count_plus_one();
  if (is_wide_type(base)) {
    if (decoder.form() == WireForm::VarUnsigned32) return FieldDecoder::wide_unsigned(false);
    if (decoder.form() == WireForm::Fixed8Unsigned32) return FieldDecoder::wide_unsigned(true);
  }
  return decoder;
}

}  // namespace tessel::entity
