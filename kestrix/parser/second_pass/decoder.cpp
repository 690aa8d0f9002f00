/*
 * Turns one field's bits into a typed Variant, as directed by the field's decoder kind and
 * payload. decode_field_value calls decode_field_value_into, which runs the header's inline
 * switch; kinds that switch leaves out land in decode_rare_value, and the common kinds are sent
 * back to the inline form if they arrive there directly. The calls share the reader, whose
 * position moves on with each read, so components must be read in stream order. Quantized kinds
 * also need the context's parameter table, where the payload is the lookup key.
 */
#include "kestrix/parser/second_pass/decoder.h"

#include "kestrix/parser/second_pass/decoder_inl.h"

#include "tessel/entity/field/value_reads.h"

namespace kestrix::second_pass {

using tessel::stream::SliceReader;

// The switch has no default, so a compiler's switch warnings can point out an enumerator without a
// name. A value outside the listed kinds ends at "?".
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
  }
  return "?";
}

// The payload is printed just for kinds whose decoding reads it, as a bit count or a parameter set
// key. For the others it has no effect, so UnsignedDecoder with payload 9 prints without the 9.
std::string Decoder::debug() const {
  std::string out = decoder_kind_name(kind);
  if (kind == DecoderKind::QuantalizedFloatDecoder || kind == DecoderKind::Qangle3Decoder ||
      kind == DecoderKind::QuantizedVectorDecoder || kind == DecoderKind::QuantizedVector2DDecoder ||
      kind == DecoderKind::QuantizedVector4DDecoder || kind == DecoderKind::QanglePitchYawCodesDecoder) {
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

namespace {

using detail::put;
using detail::raw_float;

// Lets each failing branch report and return in one statement. A null error pointer is allowed:
// the detail is dropped and the status alone tells the caller.
DecodeStatus fail(DemoParserError* error, DemoParserError e) {
  if (error != nullptr) *error = std::move(e);
  return DecodeStatus::Failed;
}

}  // namespace

// The number given to put is the index of the Variant alternative, so it must agree with the order
// in VariantStorage: 0 bool, 2 I32, 4 U64, 5 String, 6 and 7 vectors of two and three, 18 of four.
// Each failure returns before put, so `out` then keeps its former value, though the reader may
// have moved.
DecodeStatus decode_rare_value(const Decoder& decoder, SliceReader& r, const DecodeContext& context, Variant& out,
                               DemoParserError* error) {
  using K = DecoderKind;
  switch (decoder.kind) {
    case K::QuantalizedFloatDecoder:
      // decode_value_inline decodes every quantized float that has its parameter set.
      return fail(error, DemoParserError(ErrorKind::MalformedMessage));
    case K::VectorNormalDecoder: return put<7>(out, Vec3(r.read_normal_vec3()));
    // Ten groups of 7 bits would give 70, so the tenth byte may add just bit 63: a last byte of 1
    // is accepted, while 2, or an eleventh byte, fails.
    case K::Unsigned64Decoder: {
      uint64_t v = 0;
      if (!r.read_var_u64_checked(v)) return fail(error, DemoParserError(ErrorKind::MalformedMessage));
      return put<4>(out, v);
    }
    case K::StringDecoder: return put<5>(out, r.read_cstring());
    // The division rounds down, so 63 bits left count as 7 bytes and fail before anything is read.
    case K::Fixed64Decoder: {
      const uint64_t left = r.bits_remaining() / 8;
      if (left < 8) return fail(error, DemoParserError::failed_byte_read(left, 8));
      return put<4>(out, r.read_bits(64));
    }
    // The cast to int8_t carries the sign into the 32-bit result: 0xFE becomes -2, where a plain
    // widening would give 254.
    case K::Fixed8SignedDecoder: return put<2>(out, static_cast<int8_t>(r.read_bits(8)));
    case K::Fixed8Unsigned64Decoder: return put<4>(out, r.read_bits(8));
    // The low 8 bits of the payload are the width of each component. The first two reads go into
    // locals so the stream order x, y, z is plain. At 8 bits, code 64 gives 64 * 360 / 256 = 90
    // degrees.
    case K::Qangle3Decoder: {
      const uint32_t n = decoder.payload & 0xFF;
      const float x = tessel::entity::read_qangle_component(r, n);
      const float y = tessel::entity::read_qangle_component(r, n);
      return put<7>(out, Vec3({x, y, tessel::entity::read_qangle_component(r, n)}));
    }
    // The width is capped at 32 here. Only pitch and yaw are in the stream; the third component is
    // a constant 0 and takes no bits. With 8 bits, codes 64 and 192 give 90 and 270.
    case K::QanglePitchYawCodesDecoder: {
      const uint32_t n = decoder.payload > 32 ? 32 : decoder.payload;
      const float pitch = tessel::entity::angle_of(r.read_bits(n), n);
      return put<7>(out, Vec3({pitch, tessel::entity::angle_of(r.read_bits(n), n), 0.0f}));
    }
    case K::QangleVarDecoder: return put<7>(out, Vec3(tessel::entity::read_qangle_coords(r)));
    case K::QanglePresDecoder: return put<7>(out, Vec3(tessel::entity::read_qangle_precise(r)));
    // The value is just whether the pointer is present, but the call also consumes the rest of the
    // pointer's encoding, which the next field depends on.
    case K::GameModeRulesDecoder: return put<0>(out, read_polymorphic_pointer(r).present);
    case K::Vector2DNoscaleDecoder: {
      const float x = raw_float(r);
      return put<6>(out, std::array<float, 2>{x, raw_float(r)});
    }
    case K::Vector4DNoscaleDecoder: {
      std::array<float, 4> a{};
      for (float& c : a) c = raw_float(r);
      return put<18>(out, a);
    }
    case K::QuantizedVectorDecoder:
    case K::QuantizedVector2DDecoder:
    case K::QuantizedVector4DDecoder: {
      // One parameter set serves all components of the vector. A missing table or set fails before
      // any bit is read, since the width of a code comes from the set.
      const QuantizedFloatParams* params =
          context.quantized_floats == nullptr ? nullptr : context.quantized_floats->find(decoder.payload);
      if (params == nullptr) return fail(error, DemoParserError(ErrorKind::MalformedMessage));
      if (decoder.kind == K::QuantizedVector2DDecoder) {
        const float x = params->grid.decode(r);
        return put<6>(out, std::array<float, 2>{x, params->grid.decode(r)});
      }
      if (decoder.kind == K::QuantizedVector4DDecoder) {
        std::array<float, 4> a{};
        for (float& c : a) c = params->grid.decode(r);
        return put<18>(out, a);
      }
      // The kinds of two and four components have returned above, so this is the one of three.
      const float x = params->grid.decode(r);
      const float y = params->grid.decode(r);
      return put<7>(out, Vec3({x, y, params->grid.decode(r)}));
    }
    case K::BinaryBlockDecoder: {
      std::string text;
      uint32_t n = 0;
      // n is an output too: on failure it supplies the wanted length for the error, beside the
      // whole bytes still left.
      if (!tessel::entity::read_block_text(r, text, n))
        return fail(error, DemoParserError::failed_byte_read(r.bits_remaining() / 8, n));
      return put<5>(out, std::move(text));
    }
    // The common kinds are decode_value_inline's own.
    case K::CentityHandleDecoder:
    case K::UnsignedDecoder:
    case K::BaseDecoder:
    case K::NoscaleDecoder:
    case K::BooleanDecoder:
    case K::ComponentDecoder:
    case K::SignedDecoder:
    case K::FloatCoordDecoder:
    case K::FloatSimulationTimeDecoder:
    case K::VectorNoscaleDecoder:
    case K::QanglePitchYawDecoder:
    case K::VectorFloatCoordDecoder:
    case K::Fixed8Decoder:
    // This cannot loop, because the inline switch returns for each kind listed here. A kind
    // removed from that switch must leave this list as well, or the two functions would call each
    // other without end.
    case K::AmmoDecoder: return decode_value_inline(decoder, r, context, out, error);
  }
  return fail(error, DemoParserError(ErrorKind::FieldNoDecoder));
}

// Gives callers outside the hot loop one ordinary function, instead of another copy of the
// always-inlined switch.
DecodeStatus decode_field_value_into(const Decoder& decoder, SliceReader& r, const DecodeContext& context, Variant& out,
                                     DemoParserError* error) {
  return decode_value_inline(decoder, r, context, out, error);
}

Result<Variant> decode_field_value(const Decoder& decoder, SliceReader& r, const DecodeContext& context) {
  Variant value;
  // The initial kind is a placeholder: the pointer passed below is not null, so each failing path
  // overwrites it through fail.
  DemoParserError error(ErrorKind::FieldNoDecoder);
  if (decode_field_value_into(decoder, r, context, value, &error) != DecodeStatus::Decoded) return error;
  return value;
}

}  // namespace kestrix::second_pass
