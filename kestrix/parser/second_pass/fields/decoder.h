// Field decoders as the second pass names them: the Decoder of a serializer leaf (its kind
// name and payload, and the demo library's value decoder that reads it), its FieldInfo, the
// quantized-float parameter table, and decode_field_value, which reads one value from an
// entity update's bit stream into a Variant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/second_pass/values/variant.h"
#include "tessel/entity/field/field_decoder.h"
#include "tessel/entity/field/quantized_float.h"
#include "tessel/stream/reader/slice_reader.h"

namespace kestrix::second_pass {

enum class DecoderKind : uint8_t {
  QuantalizedFloatDecoder,  // payload: quantized-float parameter number
  VectorNormalDecoder,
  VectorNoscaleDecoder,
  VectorFloatCoordDecoder,
  Unsigned64Decoder,
  CentityHandleDecoder,
  NoscaleDecoder,
  BooleanDecoder,
  StringDecoder,
  SignedDecoder,
  UnsignedDecoder,
  ComponentDecoder,
  FloatCoordDecoder,
  FloatSimulationTimeDecoder,
  Fixed64Decoder,
  Fixed8Decoder,
  Fixed8SignedDecoder,
  Fixed8Unsigned64Decoder,
  QanglePitchYawDecoder,
  Qangle3Decoder,  // payload: the field's bit count (one byte)
  QangleVarDecoder,
  BaseDecoder,
  AmmoDecoder,
  QanglePresDecoder,
  GameModeRulesDecoder,
  BinaryBlockDecoder,
  // Raw-float vectors of two and of four components (Vector2D, Vector4D and Quaternion
  // fields sent without quantization): the recordings' send tables hold such fields, and
  // three raw floats would read past them.
  Vector2DNoscaleDecoder,
  Vector4DNoscaleDecoder,
  // Vectors of quantized floats (payload: the parameter number of every component): three,
  // two and four components.
  QuantizedVectorDecoder,
  QuantizedVector2DDecoder,
  QuantizedVector4DDecoder,
  // The "qangle_pitch_yaw" form: pitch and yaw as angle codes of the payload's width (at
  // most 32 bits), no roll.
  QanglePitchYawCodesDecoder,
  // The "runetime" form: the payload's number of raw bits (at most 32) as the low bits of a
  // float's bit pattern.
  FloatRunetimeDecoder,
  // Two to four components read one by one in a form no other kind names (coordinates of a
  // two- or four-component vector, simulation times).
  VectorComponentsDecoder,
};

const char* decoder_kind_name(DecoderKind kind);

class QuantizedFloatTable;

// A kind, its payload and the value decoder that reads the bits. The payload is 32 bits wide
// so a send table may hold any number of quantized fields; it is the parameter number of the
// quantized kinds and the bit width of the angle-code kinds. The kind and payload name the
// decoder (debug texts, the value kind a column gets); `value` is what reads it.
struct Decoder {
  DecoderKind kind = DecoderKind::BaseDecoder;
  uint32_t payload = 0;
  tessel::entity::FieldDecoder value;  // a var-u32 for BaseDecoder

  Decoder() = default;
  // Not explicit: a kind alone names a decoder in tables of expected names.
  Decoder(DecoderKind k, uint32_t p = 0, const tessel::entity::FieldDecoder& v = {}) : kind(k), payload(p), value(v) {}

  // "UnsignedDecoder"; "QuantalizedFloatDecoder(3)", "Qangle3Decoder(20)".
  std::string debug() const;
  friend bool operator==(const Decoder& a, const Decoder& b) { return a.kind == b.kind && a.payload == b.payload; }
};

// The name of a value decoder: its kind, and the payload (for a quantized form the number its
// parameters get in `table`, which is added to; without a table 0).
Decoder describe_decoder(const tessel::entity::FieldDecoder& value, QuantizedFloatTable* table);
// An element count (UnsignedDecoder over a var-u32).
Decoder unsigned_decoder();

// Per value leaf: how its value is read, whether the parse keeps it, and its prop id.
struct FieldInfo {
  Decoder decoder;
  bool should_parse = false;
  uint32_t prop_id = 0;

  // "FieldInfo { decoder: UnsignedDecoder, should_parse: true, prop_id: 1234 }".
  std::string debug() const;
  friend bool operator==(const FieldInfo&, const FieldInfo&) = default;
};

// Dequantization parameters of one quantized float field, computed once by the send-table
// reader (the grid is the shared quantized-float code: range, factors and remaining flags).
struct QuantizedFloatParams {
  tessel::entity::QuantizedFloat grid;
  bool no_scale = false;

  float low() const { return grid.low(); }
  float high() const { return grid.high(); }
  float high_low_mul() const { return grid.high_low_mul(); }
  float dec_mul() const { return grid.dec_mul(); }
  float offset() const { return grid.offset(); }
  uint32_t bit_count() const { return grid.bit_count(); }
  // Bit 1 round down, 2 round up, 4 encode zero: a flag bit precedes the value for each.
  uint32_t flags() const { return grid.flags(); }
};

// Parameter sets by number; numbers are handed out from 0 in flat-field order.
class QuantizedFloatTable {
 public:
  uint32_t add(QuantizedFloatParams params) {
    entries_.push_back(params);
    return static_cast<uint32_t>(entries_.size() - 1);
  }
  const QuantizedFloatParams* find(uint32_t number) const {
    return number < entries_.size() ? &entries_[number] : nullptr;
  }
  uint32_t next_number() const { return static_cast<uint32_t>(entries_.size()); }
  size_t size() const { return entries_.size(); }

 private:
  std::vector<QuantizedFloatParams> entries_;
};

// Reads one value with `decoder`. Past the end of the data missing bits read as zero.
// Errors: MalformedMessage (a 64-bit varint longer than ten bytes or with a tenth byte above
// 1), FailedByteRead (too few bytes for Fixed64Decoder or a binary block).
Result<Variant> decode_field_value(const Decoder& decoder, tessel::stream::SliceReader& reader);

// The same into an existing value (no temporary): Decoded, or Failed with the error in
// `*error` (when given).
enum class DecodeStatus : uint8_t { Decoded, Failed };
DecodeStatus decode_field_value_into(const Decoder& decoder, tessel::stream::SliceReader& reader, Variant& out,
                                     DemoParserError* error);

// A polymorphic pointer's wire form: the presence bit, then the type index (0: the declared
// serializer, k: the k-th listed polymorphic type). GameModeRulesDecoder's value is `present`.
struct PolymorphicPointer {
  bool present = false;
  uint32_t type_index = 0;
};
inline PolymorphicPointer read_polymorphic_pointer(tessel::stream::SliceReader& reader) {
  const bool present = reader.read_bool();
  return {present, reader.read_ubit_var()};
}

}  // namespace kestrix::second_pass
