// Test helper: a read-back round as text, the way the interpreter would show its values
// (None, True/False, integers, floats, 'texts', b'bytes').
#pragma once

#include <charconv>
#include <string>
#include <vector>

#include "kestrix/replay/replay_round_reader.h"

namespace kestrix::replay::testing {

inline std::string cell_text(const ReplayColumnValues& c, size_t row) {
  switch (c.kind(row)) {
    case ReplayCellKind::None: return "None";
    case ReplayCellKind::Bool: return c.as_bool(row) ? "True" : "False";
    case ReplayCellKind::Int: return std::to_string(c.as_int(row));
    case ReplayCellKind::UInt: return std::to_string(c.as_uint(row));
    case ReplayCellKind::Float: {
      char buf[64];
      const auto r = std::to_chars(buf, buf + sizeof buf, c.as_float(row));
      return std::string(buf, r.ptr);
    }
    case ReplayCellKind::Text:
    case ReplayCellKind::Bytes: {
      std::string out = c.kind(row) == ReplayCellKind::Bytes ? "b'" : "'";
      out.append(c.as_text(row));
      out.push_back('\'');
      return out;
    }
  }
  return "?";
}

// One text per column: "name: v1, v2, ...".
inline std::vector<std::string> round_text(const ReplayRound& round) {
  std::vector<std::string> out;
  for (size_t k = 0; k < round.names.size(); ++k) {
    std::string line = round.names[k];
    line.push_back(':');
    for (size_t r = 0; r < round.columns[k].size(); ++r) {
      line.append(r == 0 ? " " : ", ");
      line.append(cell_text(round.columns[k], r));
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace kestrix::replay::testing
