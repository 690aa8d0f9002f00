// Walks arbitrary bytes with the raw-field walker the byte-exact rewriters copy fields
// through, and checks what they rely on: the fields tile the input from its start with no
// gap or overlap, each starts with its key, a length-delimited payload ends its field, and
// a walk that does not fail covers the whole input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tessel/proto/wire/field_walker.h"

namespace {

void check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tessel::proto::wire::RawField;
  using tessel::proto::wire::WireType;
  std::span<const uint8_t> input(data, size);
  tessel::proto::wire::RawFieldWalker walker(input);
  RawField f;
  const uint8_t* next = input.data();
  while (walker.next(f)) {
    check(f.whole.data() == next && f.key.data() == next);
    check(!f.key.empty() && f.key.size() < f.whole.size());
    check(f.number != 0);
    if (f.type == WireType::LengthDelimited) {
      check(f.payload.data() + f.payload.size() == f.whole.data() + f.whole.size());
    } else {
      check(f.payload.empty());
    }
    next = f.whole.data() + f.whole.size();
    check(next <= input.data() + input.size());
  }
  if (!walker.failed()) check(next == input.data() + input.size());
  return 0;
}
