// Arbitrary bytes as one entity update: the field-path list, then one value per path with a
// decoder chosen from the input. Reading must end in values or an error, never a crash, and
// the list reader's two entry points (the library's field reader and the second pass) must
// agree on the paths or on failing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrix/parser/second_pass/decoder.h"
#include "kestrix/parser/second_pass/field_path.h"
#include "tessel/entity/field/field_decoder.h"
#include "tessel/entity/field/field_reader.h"

namespace {
const kestrix::second_pass::QuantizedFloatTable& quantized() {
  static const kestrix::second_pass::QuantizedFloatTable table = [] {
    kestrix::second_pass::QuantizedFloatTable t;
    tessel::entity::FieldProperties p;
    p.bit_count = 10;
    p.low_value = -1.0f;
    p.high_value = 1.0f;
    p.encode_flags = 1 | 2 | 4;
    t.add({tessel::entity::QuantizedFloat(p), false});
    return t;
  }();
  return table;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static std::vector<kestrix::second_pass::FieldPath> paths(8192);
  static tessel::entity::FieldReader library;
  const uint8_t selector = data[0];
  tessel::stream::SliceReader reader(data + 1, size - 1);
  tessel::stream::SliceReader library_bits(data + 1, size - 1);
  auto count = kestrix::second_pass::read_field_paths(kestrix::second_pass::field_path_lookup_table(), reader, paths);
  auto library_count = library.read_paths(library_bits);
  if (count.has_value() != library_count.has_value()) __builtin_trap();
  if (!count.has_value()) return 0;
  if (*count != *library_count || reader.bit_position() != library_bits.bit_position()) __builtin_trap();
  const auto library_paths = library.paths(*library_count);
  const kestrix::second_pass::DecodeContext context{&quantized(), 1.0f / 64.0f};
  for (size_t i = 0; i < *count; ++i) {
    const auto& p = paths[i];
    if (p.last > 6 || !(p == library_paths[i])) __builtin_trap();
    const uint32_t kind = (selector + static_cast<uint32_t>(p.components[0])) % 32;
    const kestrix::second_pass::Decoder d{static_cast<kestrix::second_pass::DecoderKind>(kind),
                                          static_cast<uint32_t>(p.components[p.last]) & 0x3F};
    auto v = kestrix::second_pass::decode_field_value(d, reader, context);
    if (!v.has_value()) break;
  }
  return 0;
}
