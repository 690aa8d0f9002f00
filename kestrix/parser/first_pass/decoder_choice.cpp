#include "kestrix/parser/first_pass/decoder_choice.h"

#include <algorithm>
#include <iterator>

#include "tessel/entity/field/field_decoder.h"

namespace kestrix::first_pass {

Result<tessel::entity::FieldType> parse_field_type(std::string_view text) {
  tessel::entity::FieldType type = tessel::entity::FieldType::parse(text);
  if (type.base.empty()) return DemoParserError(ErrorKind::MalformedMessage);
  return type;
}

using second_pass::Decoder;
using second_pass::DecoderKind;
using K = DecoderKind;

namespace {

struct BaseTypeDecoder {
  std::string_view name;
  DecoderKind kind;
};

// Sorted by name for binary search.
constexpr BaseTypeDecoder kBaseTypeDecoders[] = {
    {"AbilityPathType_t", K::Unsigned64Decoder},
    {"AttachmentHandle_t", K::Unsigned64Decoder},
    {"BeamClipStyle_t", K::Unsigned64Decoder},
    {"BeamType_t", K::Unsigned64Decoder},
    {"CBodyComponent", K::ComponentDecoder},
    {"CEntityIndex", K::SignedDecoder},  // signed like GameTick_t (entity indexes are zigzag-coded)
    {"CGameSceneNodeHandle", K::UnsignedDecoder},
    {"CGlobalSymbol", K::StringDecoder},
    {"CPhysicsComponent", K::ComponentDecoder},
    {"CRenderComponent", K::ComponentDecoder},
    {"CSPlayerBlockingUseAction_t", K::Unsigned64Decoder},
    {"CSPlayerState", K::Unsigned64Decoder},
    {"CSWeaponMode", K::Unsigned64Decoder},
    {"CStrongHandle", K::Unsigned64Decoder},
    {"CTransform", K::NoscaleDecoder},
    {"CUtlBinaryBlock", K::BinaryBlockDecoder},
    {"CUtlString", K::StringDecoder},
    {"CUtlStringToken", K::UnsignedDecoder},
    {"CUtlSymbolLarge", K::StringDecoder},
    {"Color", K::UnsignedDecoder},
    {"DoorState_t", K::Unsigned64Decoder},
    {"ESurvivalGameRuleDecision_t", K::Unsigned64Decoder},
    {"ESurvivalSpawnTileState", K::Unsigned64Decoder},
    {"EntityDisolveType_t", K::Unsigned64Decoder},
    {"GameTick_t", K::SignedDecoder},
    {"GameTime_t", K::NoscaleDecoder},
    {"HSequence", K::Unsigned64Decoder},
    {"MedalRank_t", K::Unsigned64Decoder},
    {"ModelConfigHandle_t", K::Unsigned64Decoder},
    {"MoveCollide_t", K::Unsigned64Decoder},
    {"MoveMountingAmount_t", K::Unsigned64Decoder},
    {"MoveType_t", K::Unsigned64Decoder},
    {"NPC_STATE", K::Unsigned64Decoder},
    {"Quaternion", K::Vector4DNoscaleDecoder},  // four raw floats in the recordings
    {"QuestProgress::Reason", K::Unsigned64Decoder},
    {"RagdollBlendDirection", K::Unsigned64Decoder},
    {"RelativeDamagedDirection_t", K::Unsigned64Decoder},
    {"RenderFx_t", K::Unsigned64Decoder},
    {"RenderMode_t", K::Unsigned64Decoder},
    {"SolidType_t", K::Unsigned64Decoder},
    {"SpawnStage_t", K::Unsigned64Decoder},
    {"StanceType_t", K::Unsigned64Decoder},
    {"SurroundingBoundsType_t", K::Unsigned64Decoder},
    {"WeaponState_t", K::Unsigned64Decoder},
    {"bool", K::BooleanDecoder},
    {"char", K::StringDecoder},
    {"color32", K::UnsignedDecoder},
    {"int16", K::SignedDecoder},
    {"int32", K::SignedDecoder},
    {"int64", K::SignedDecoder},
    {"int8", K::SignedDecoder},
    {"tablet_skin_state_t", K::Unsigned64Decoder},
    {"uint16", K::UnsignedDecoder},
    {"uint32", K::UnsignedDecoder},
    {"uint8", K::UnsignedDecoder},
};

constexpr bool sorted_unique() {
  for (size_t i = 1; i < std::size(kBaseTypeDecoders); ++i)
    if (!(kBaseTypeDecoders[i - 1].name < kBaseTypeDecoders[i].name)) return false;
  return true;
}
static_assert(std::size(kBaseTypeDecoders) == kBaseTypeDecoderCount);
static_assert(sorted_unique());

Decoder of(DecoderKind kind, uint32_t payload = 0) { return {kind, payload}; }

// Three components read as `d` reads one. Quantized components keep their parameters: read
// as a normal vector, a quantized vector would take other bits than it has and put every
// later field of the update out of step.
Decoder vector_form(Decoder d) {
  if (d.kind == K::NoscaleDecoder) return of(K::VectorNoscaleDecoder, d.payload);
  if (d.kind == K::FloatCoordDecoder) return of(K::VectorFloatCoordDecoder, d.payload);
  if (d.kind == K::QuantalizedFloatDecoder) return of(K::QuantizedVectorDecoder, d.payload);
  return of(K::VectorNormalDecoder, d.payload);
}

}  // namespace

std::optional<Decoder> lookup_base_type_decoder(std::string_view name) {
  const auto* end = std::end(kBaseTypeDecoders);
  const auto* it = std::lower_bound(std::begin(kBaseTypeDecoders), end, name,
                                    [](const BaseTypeDecoder& e, std::string_view n) { return e.name < n; });
  if (it == end || it->name != name) return std::nullopt;
  return of(it->kind);
}

Decoder choose_qangle_decoder(const DecoderChoiceInput& f) {
  if (f.var_name == "m_angEyeAngles") return of(K::QanglePitchYawDecoder);
  if (f.encoder == "qangle_pitch_yaw") return of(K::QanglePitchYawCodesDecoder, static_cast<uint32_t>(f.bit_count));
  if (f.bit_count == 0) return of(K::QangleVarDecoder);
  return of(K::Qangle3Decoder, static_cast<uint8_t>(f.bit_count));
}

Decoder choose_float_decoder(const DecoderChoiceInput& f, second_pass::QuantizedFloatTable& table) {
  if (f.var_name == "m_flAnimTime" || f.var_name == "m_flSimulationTime") return of(K::FloatSimulationTimeDecoder);
  if (f.encoder == "m_flSimulationTime") return of(K::FloatSimulationTimeDecoder);
  if (f.encoder == "coord") return of(K::FloatCoordDecoder);
  if (f.bit_count < 1 || f.bit_count > 31) return of(K::NoscaleDecoder);
  // The parameters are the shared quantized-float code's.
  tessel::entity::FieldProperties props;
  props.encode_flags = static_cast<uint32_t>(f.encode_flags);
  props.bit_count = static_cast<uint32_t>(f.bit_count);
  props.low_value = f.low_value;
  props.high_value = f.high_value;
  const uint32_t number = table.add({tessel::entity::QuantizedFloat(props), false});
  return of(K::QuantalizedFloatDecoder, number);
}

Decoder choose_vector_ws_decoder(const DecoderChoiceInput& f, second_pass::QuantizedFloatTable& table) {
  if (f.encoder == "normal") return of(K::VectorNormalDecoder);
  return vector_form(choose_float_decoder(f, table));
}

Decoder choose_decoder(const DecoderChoiceInput& f, second_pass::QuantizedFloatTable& table) {
  Decoder d;
  if (f.var_name == "m_iClip1") {
    d = of(K::AmmoDecoder);
  } else {
    if (auto base = lookup_base_type_decoder(f.field_type.base)) {
      d = *base;
    } else {
      const std::string& element = f.field_type.generic ? f.field_type.generic->base : f.field_type.base;
      if (element == "Vector") {
        d = f.encoder == "normal" ? of(K::VectorNormalDecoder) : vector_form(choose_float_decoder(f, table));
      } else if (element == "uint64" || element == "CStrongHandle" || element == "CEntityHandle" ||
                 element == "ResourceId_t") {  // resource ids are 64-bit varints in the recordings
        d = of(f.encoder == "fixed64" ? K::Fixed64Decoder : K::Unsigned64Decoder);
      } else if (element == "QAngle") {
        d = choose_qangle_decoder(f);
      } else if (element == "float32" || element == "CNetworkedQuantizedFloat") {
        d = choose_float_decoder(f, table);
      } else if (element == "CHandle") {
        d = of(K::UnsignedDecoder);
      } else if (element == "Vector2D" || element == "Vector4D") {
        d = choose_float_decoder(f, table);
        // Unquantized, the components are raw floats, two or four of them.
        if (d.kind == K::NoscaleDecoder) d.kind = element == "Vector2D" ? K::Vector2DNoscaleDecoder : K::Vector4DNoscaleDecoder;
        else if (d.kind == K::QuantalizedFloatDecoder)
          d.kind = element == "Vector2D" ? K::QuantizedVector2DDecoder : K::QuantizedVector4DDecoder;
        else d = vector_form(d);
      } else if (element == "VectorWS") {
        d = choose_vector_ws_decoder(f, table);
      } else {
        d = lookup_base_type_decoder(element).value_or(of(K::UnsignedDecoder));
      }
    }
    if (f.var_name == "m_pGameModeRules") d.kind = K::GameModeRulesDecoder;
    if (f.var_name == "m_PredFloatVariables" || f.var_name == "m_OwnerOnlyPredNetFloatVariables")
      d.kind = K::NoscaleDecoder;
    if (f.var_name == "m_PredVectorVariables" || f.var_name == "m_OwnerOnlyPredNetVectorVariables")
      d.kind = K::VectorNoscaleDecoder;
  }
  if (f.encoder == "fixed8") {
    d.kind = d.kind == K::Unsigned64Decoder ? K::Fixed8Unsigned64Decoder
             : d.kind == K::SignedDecoder   ? K::Fixed8SignedDecoder
                                            : K::Fixed8Decoder;
  } else if (f.encoder == "qangle_precise") {
    d.kind = K::QanglePresDecoder;
  }
  return d;
}

}  // namespace kestrix::first_pass
