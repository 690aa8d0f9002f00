/*
 * Gives a value decoder its second-pass name and reads field values with it. describe_decoder maps
 * the decoder's wire form to a kind and payload, adding quantized grids to the caller's table, and
 * keeps the value decoder itself in the result. The debug functions turn that name into text.
 * Reading does not consult the name: decode_field_value calls decode_field_value_into, which hands
 * the stored value decoder to the inline switch. A wrong kind therefore misnames a field without
 * changing the bits it consumes.
 */
#include "kestrix/parser/second_pass/fields/decoder.h"

#include "kestrix/parser/second_pass/fields/decoder_inl.h"


namespace kestrix::second_pass {

using tessel::stream::SliceReader;

// The switch has no default, so a value outside the listed enumerators falls out of it and yields
// "?". A new kind needs its own case here, or its debug text becomes "?" as well.
const char* decoder_kind_name(DecoderKind kind) {
  switch (kind) {
    case DecoderKind::QuantalizedFloatDecoder: return "QuantalizedFloatDecoder";
    case DecoderKind::VectorNormalDecoder: return "VectorNormalDecoder";
    case DecoderKind::VectorNoscaleDecoder: return "VectorNoscaleDecoder";
    case DecoderKind::VectorFloatCoordDecoder: return "VectorFloatCoordDecoder";
    case DecoderKind::Unsigned64Decoder: return "Unsigned64Decoder";
    case DecoderKind::CentityHandleDecoder: return "CentityHandleDecoder";
    case DecoderKind::NoscaleDecoder: return "NoscaleDecoder";
    case DecoderKind::BooleanDecoder: return "BooleanDecoder";
    case DecoderKind::StringDecoder: return "StringDecoder";
    case DecoderKind::SignedDecoder: return "SignedDecoder";
    case DecoderKind::UnsignedDecoder: return "UnsignedDecoder";
    case DecoderKind::ComponentDecoder: return "ComponentDecoder";
    case DecoderKind::FloatCoordDecoder: return "FloatCoordDecoder";
    case DecoderKind::FloatSimulationTimeDecoder: return "FloatSimulationTimeDecoder";
    case DecoderKind::Fixed64Decoder: return "Fixed64Decoder";
    case DecoderKind::Fixed8Decoder: return "Fixed8Decoder";
    case DecoderKind::Fixed8SignedDecoder: return "Fixed8SignedDecoder";
    case DecoderKind::Fixed8Unsigned64Decoder: return "Fixed8Unsigned64Decoder";
    case DecoderKind::QanglePitchYawDecoder: return "QanglePitchYawDecoder";
    case DecoderKind::Qangle3Decoder: return "Qangle3Decoder";
    case DecoderKind::QangleVarDecoder: return "QangleVarDecoder";
    case DecoderKind::BaseDecoder: return "BaseDecoder";
    case DecoderKind::AmmoDecoder: return "AmmoDecoder";
    case DecoderKind::QanglePresDecoder: return "QanglePresDecoder";
    case DecoderKind::GameModeRulesDecoder: return "GameModeRulesDecoder";
    case DecoderKind::BinaryBlockDecoder: return "BinaryBlockDecoder";
    case DecoderKind::Vector2DNoscaleDecoder: return "Vector2DNoscaleDecoder";
    case DecoderKind::Vector4DNoscaleDecoder: return "Vector4DNoscaleDecoder";
    case DecoderKind::QuantizedVectorDecoder: return "QuantizedVectorDecoder";
    case DecoderKind::QuantizedVector2DDecoder: return "QuantizedVector2DDecoder";
    case DecoderKind::QuantizedVector4DDecoder: return "QuantizedVector4DDecoder";
    case DecoderKind::QanglePitchYawCodesDecoder: return "QanglePitchYawCodesDecoder";
    case DecoderKind::FloatRunetimeDecoder: return "FloatRunetimeDecoder";
    case DecoderKind::VectorComponentsDecoder: return "VectorComponentsDecoder";
  }
  return "?";
}

std::string Decoder::debug() const {
  std::string out = decoder_kind_name(kind);
  // The payload is printed just for the kinds listed here; any other kind drops it, so
  // UnsignedDecoder with payload 9 prints as "UnsignedDecoder". Equality still compares payloads,
  // so two decoders with the same text can be unequal. A new kind that carries a payload has to
  // join this list to show it.
  if (kind == DecoderKind::QuantalizedFloatDecoder || kind == DecoderKind::Qangle3Decoder ||
      kind == DecoderKind::QuantizedVectorDecoder || kind == DecoderKind::QuantizedVector2DDecoder ||
      kind == DecoderKind::QuantizedVector4DDecoder || kind == DecoderKind::QanglePitchYawCodesDecoder ||
      kind == DecoderKind::FloatRunetimeDecoder) {
    out += '(';
    out += std::to_string(payload);
    out += ')';
  }
  return out;
}

std::string FieldInfo::debug() const {
  return "FieldInfo { decoder: " + decoder.debug() + ", should_parse: " + (should_parse ? "true" : "false") +
         ", prop_id: " + std::to_string(prop_id) + " }";
}

Decoder unsigned_decoder() { return {DecoderKind::UnsignedDecoder, 0, tessel::entity::FieldDecoder()}; }

Decoder describe_decoder(const tessel::entity::FieldDecoder& value, QuantizedFloatTable* table) {
  using F = tessel::entity::WireForm;
  using K = DecoderKind;
  // Starting from BaseDecoder with payload 0 means a form without a case below keeps that name,
  // yet still decodes correctly through the stored value.
  Decoder d{K::BaseDecoder, 0, value};
  // Each call appends a new entry, even for a grid the table already holds, so describing the same
  // field twice gives two numbers and two unequal decoders. With a null table the payload stays 0,
  // which is also the first number a real table hands out.
  const auto numbered = [&](K kind) {
    d.kind = kind;
    if (table != nullptr) d.payload = table->add({value.grid(), false});
  };
  switch (value.form()) {
    case F::Bit: d.kind = K::BooleanDecoder; break;
    case F::ComponentBit: d.kind = K::ComponentDecoder; break;
    case F::PointerBit: d.kind = K::GameModeRulesDecoder; break;
    case F::Text: d.kind = K::StringDecoder; break;
    case F::Block: d.kind = K::BinaryBlockDecoder; break;
    case F::Fixed8Signed: d.kind = K::Fixed8SignedDecoder; break;
    case F::Fixed8Unsigned8:
    case F::Fixed8Unsigned32: d.kind = K::Fixed8Decoder; break;
    case F::Fixed8Wide: d.kind = K::Fixed8Unsigned64Decoder; break;
    // The three widths share one kind, but the stored value keeps the real width. Narrowing
    // therefore still happens on read, although the name no longer shows it.
    case F::VarSigned8:
    case F::VarSigned16:
    case F::VarSigned32: d.kind = K::SignedDecoder; break;
    case F::VarUnsigned8:
    case F::VarUnsigned16:
    case F::VarUnsigned32: d.kind = K::UnsignedDecoder; break;
    case F::VarUnsignedWide:
    case F::VarUnsigned64: d.kind = K::Unsigned64Decoder; break;
    case F::CountPlusOne: d.kind = K::AmmoDecoder; break;
    case F::Fixed64: d.kind = K::Fixed64Decoder; break;
    case F::FloatRaw: d.kind = K::NoscaleDecoder; break;
    case F::FloatCoord: d.kind = K::FloatCoordDecoder; break;
    case F::FloatSimtime: d.kind = K::FloatSimulationTimeDecoder; break;
    // Here the payload is a bit width taken from the field's properties, not a parameter number,
    // so the table is left untouched.
    case F::FloatRunetime:
      d.kind = K::FloatRunetimeDecoder;
      d.payload = value.properties().bit_count;
      break;
    case F::FloatQuantized: numbered(K::QuantalizedFloatDecoder); break;
    case F::VectorNormal: d.kind = K::VectorNormalDecoder; break;
    case F::Vector2Raw: d.kind = K::Vector2DNoscaleDecoder; break;
    case F::Vector2Quantized: numbered(K::QuantizedVector2DDecoder); break;
    case F::Vector3Raw: d.kind = K::VectorNoscaleDecoder; break;
    case F::Vector3Coord: d.kind = K::VectorFloatCoordDecoder; break;
    // A vector takes a single table entry that its components share, so it advances the numbering
    // by one, like a scalar.
    case F::Vector3Quantized: numbered(K::QuantizedVectorDecoder); break;
    case F::Vector4Raw: d.kind = K::Vector4DNoscaleDecoder; break;
    case F::Vector4Quantized: numbered(K::QuantizedVector4DDecoder); break;
    case F::VectorComponents: d.kind = K::VectorComponentsDecoder; break;
    case F::QAngleRaw: d.kind = K::QanglePitchYawDecoder; break;
    case F::QAnglePitchYaw:
      d.kind = K::QanglePitchYawCodesDecoder;
      d.payload = value.properties().bit_count;
      break;
    case F::QAnglePrecise: d.kind = K::QanglePresDecoder; break;
    case F::QAngleCoords: d.kind = K::QangleVarDecoder; break;
    case F::QAngleComponents:
      d.kind = K::Qangle3Decoder;
      d.payload = value.properties().bit_count;
      break;
  }
  return d;
}

// `error` may be null: the sink tests the pointer before storing a failure, and the returned
// status still reports it.
DecodeStatus decode_field_value_into(const Decoder& decoder, SliceReader& r, Variant& out, DemoParserError* error) {
  return decode_value_inline(decoder.value, r, out, error);
}

Result<Variant> decode_field_value(const Decoder& decoder, SliceReader& r) {
  Variant value;
  // FieldNoDecoder is a starting value that the sink overwrites when it reports malformed or short
  // data. It would reach the caller if decoding failed without such a report.
  DemoParserError error(ErrorKind::FieldNoDecoder);
  if (decode_field_value_into(decoder, r, value, &error) != DecodeStatus::Decoded) return error;
  return value;
}

}  // namespace kestrix::second_pass
