// Test support: digests of the entity state after each packet-entities message, from the demo
// library (every valued node of every entity's state) and from the second pass (every prop
// it stores), and the golden files that hold them (tests/entity_digests/<name>.txt, one line
// per checkpoint: ordinal, tick, library digest, module digest, as 16 hex digits each).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessel/entity/container.h"

namespace kestrix::second_pass {
struct SecondPassParser;
}

namespace kestrix::testing {

// FNV-1a over 64 bits.
class Digest {
 public:
  void add(std::string_view text);
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xcbf29ce484222325ull;
};

struct DigestLine {
  size_t checkpoint = 0;
  int32_t tick = 0;
  uint64_t library = 0;
  uint64_t module = 0;
  friend bool operator==(const DigestLine&, const DigestLine&) = default;
};

// Slots in index order; per slot its index, class name and every node that holds a value,
// as path display "=" value text (value_text), in tree order.
uint64_t library_digest(const tessel::entity::Entities& entities);
// Slots in index order; per slot its index, class name and every stored prop, by prop id in
// ascending order, as id "=" value text.
uint64_t module_digest(const second_pass::SecondPassParser& parser);

// The golden file's path for a demo name.
std::string digest_file(const std::string& name);
// Lines of a golden file (comment lines start with '#'); nothing when the file is absent.
std::optional<std::vector<DigestLine>> read_digests(const std::string& path);
void write_digests(const std::string& path, const std::string& comment, const std::vector<DigestLine>& lines);
std::string display(const DigestLine& line);

}  // namespace kestrix::testing
