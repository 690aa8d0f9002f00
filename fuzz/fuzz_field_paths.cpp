// Arbitrary bytes as one entity update: the field-path list, then one value per path with a
// decoder chosen from the input. Reading must end in values or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrix/parser/second_pass/decoder.h"
#include "kestrix/parser/second_pass/field_path.h"
#include "tessel/entity/field/field_decoder.h"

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
  const uint8_t selector = data[0];
  tessel::stream::SliceReader reader(data + 1, size - 1);
  auto count = kestrix::second_pass::read_field_paths(kestrix::second_pass::field_path_lookup_table(), reader, paths);
  if (!count.has_value()) return 0;
  const kestrix::second_pass::DecodeContext context{&quantized(), 1.0f / 64.0f};
  for (size_t i = 0; i < *count; ++i) {
    const auto& p = paths[i];
    if (p.has_components() && p.last > 6) __builtin_trap();
    const uint32_t kind = (selector + static_cast<uint32_t>(p.path[0])) % 28;
    const kestrix::second_pass::Decoder d{static_cast<kestrix::second_pass::DecoderKind>(kind),
                                          static_cast<uint32_t>(p.path[p.has_components() ? p.last : 0]) & 0x3F};
    auto v = kestrix::second_pass::decode_field_value(d, reader, context);
    if (!v.has_value()) break;
  }
  return 0;
}
