// String-table rewriting of the demo writer: entries of create and update messages and of
// string-tables frames are offered to the rewriters and re-encoded only when one changed.
// The operations are DemoWriter members (demo_writer.h); this header names their context.
#pragma once

#include <cstdint>
#include <string_view>

#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/string_table/string_table.h"

namespace tessel::parser::demo::writer {

// Per-entry context of the two packet drivers.
struct DemoWriter::EntryContext {
  bool baseline = false;  // the "instancebaseline" table with baseline rewriting wanted
  uint32_t tick = 0;
  std::string_view table_name;
  // Update messages: the parser's table before the update, whose rows give the key of an
  // entry that carries none. Null for create messages.
  const string_table::StringTable* rows = nullptr;
};

}  // namespace tessel::parser::demo::writer
