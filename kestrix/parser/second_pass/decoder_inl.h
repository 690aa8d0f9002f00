// The inline form of decode_field_value_into for the entity update's loop: the kinds nearly
// every value uses are decoded here, the rest (texts, blocks, 64-bit and angle forms) go
// through the out-of-line decode_rare_value.
#pragma once

#include <bit>
#include <utility>

#include "kestrix/parser/second_pass/decoder.h"

namespace kestrix::second_pass {

// The kinds decode_value_inline leaves out. Same contract as decode_field_value_into.
DecodeStatus decode_rare_value(const Decoder& decoder, tessel::stream::SliceReader& reader,
                               const DecodeContext& context, Variant& out, DemoParserError* error);

namespace detail {

inline float raw_float(tessel::stream::SliceReader& r) {
  return std::bit_cast<float>(static_cast<uint32_t>(r.read_bits(32)));
}

// Stores a value of kind I; a slot that already holds kind I is overwritten in place (a
// text keeps its buffer).
template <size_t I, typename T>
DecodeStatus put(Variant& out, T&& value) {
  VariantStorage& s = out.storage();
  if (s.index() == I) {
    *std::get_if<I>(&s) = std::forward<T>(value);
  } else {
    s.emplace<I>(std::forward<T>(value));
  }
  return DecodeStatus::Decoded;
}

}  // namespace detail

// decode_field_value_into, with the common kinds inline.
[[gnu::always_inline]] inline DecodeStatus decode_value_inline(const Decoder& decoder, tessel::stream::SliceReader& r,
                                                               const DecodeContext& context, Variant& out,
                                                               DemoParserError* error) {
  using K = DecoderKind;
  using detail::put;
  using detail::raw_float;
  switch (decoder.kind) {
    case K::QuantalizedFloatDecoder: {
      const QuantizedFloatParams* params =
          context.quantized_floats == nullptr ? nullptr : context.quantized_floats->find(decoder.payload);
      if (params == nullptr) [[unlikely]]
        break;
      return put<3>(out, params->grid.decode(r));
    }
    case K::CentityHandleDecoder:
    case K::UnsignedDecoder:
    case K::BaseDecoder: return put<1>(out, r.read_var_u32());
    case K::NoscaleDecoder: return put<3>(out, raw_float(r));
    case K::BooleanDecoder:
    case K::ComponentDecoder: return put<0>(out, r.read_bool());
    case K::SignedDecoder: return put<2>(out, r.read_var_i32());
    case K::FloatCoordDecoder: return put<3>(out, r.read_coordinate());
    case K::FloatSimulationTimeDecoder: return put<3>(out, context.clock.seconds(r.read_var_u32()));
    case K::VectorNoscaleDecoder:
    case K::QanglePitchYawDecoder: {
      const float x = raw_float(r);
      const float y = raw_float(r);
      return put<7>(out, Vec3({x, y, raw_float(r)}));
    }
    case K::VectorFloatCoordDecoder: {
      const float x = r.read_coordinate();
      const float y = r.read_coordinate();
      return put<7>(out, Vec3({x, y, r.read_coordinate()}));
    }
    case K::Fixed8Decoder: return put<1>(out, static_cast<uint32_t>(r.read_bits(8)));
    case K::AmmoDecoder: return put<1>(out, r.read_var_u32() - 1u);
    default: break;
  }
  return decode_rare_value(decoder, r, context, out, error);
}

}  // namespace kestrix::second_pass
