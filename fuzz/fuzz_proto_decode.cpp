// Decodes arbitrary bytes as one of the game's messages (the first byte picks which) and
// checks that a successful decode re-encodes to a stable form: encode(decode(encode(m)))
// must equal encode(m). Malformed input must fail cleanly, never crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tessel/proto/messages/message_registry.h"
#include "tessel/proto/wire/any_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto tables = tessel::proto::all_message_tables();
  const tessel::proto::wire::MessageTable& table = *tables[data[0] % tables.size()];
  std::span<const uint8_t> input(data + 1, size - 1);

  tessel::proto::wire::AnyMessage message(table);
  if (!message.decode(input).has_value()) return 0;
  std::vector<uint8_t> first;
  message.encode(first);

  tessel::proto::wire::AnyMessage again(table);
  if (!again.decode(first).has_value()) __builtin_trap();
  std::vector<uint8_t> second;
  again.encode(second);
  if (first != second) __builtin_trap();
  return 0;
}
