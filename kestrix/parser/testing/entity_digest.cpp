/*
 * Reduces an entity state to one 64-bit hash and stores such hashes in text files. Both digest
 * functions turn occupied slots into delimited text and feed it to a Digest, with values rendered
 * by value_text. The library side keys values by field path and the module side by prop id, so a
 * digest is comparable only with others from its own side. read_digests parses the lines that
 * write_digests produces through display.
 */
#include "kestrix/parser/testing/entity_digest.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/testing/value_text.h"

namespace kestrix::testing {
namespace {

// Walks the tree depth first, a parent before its children, sharing one path and one scratch
// buffer across the recursion. The caller starts with depth 0, and depth is also the index of the
// path component this level writes.
void add_valued_nodes(const tessel::entity::FieldState& node, tessel::stream::FieldPath& path, size_t depth,
                      Digest& digest, std::string& scratch) {
  const auto children = node.children();
  // The depth check keeps the write to components in bounds; nodes nested deeper are left out of
  // the digest.
  for (size_t j = 0; j < children.size() && depth < tessel::stream::FieldPath::kMaxComponents; ++j) {
    path.components[depth] = static_cast<uint16_t>(j);
    // Set again for each child, because the recursion into the previous sibling left it at a
    // deeper level.
    path.last = static_cast<uint8_t>(depth);
    if (const tessel::entity::FieldValue* v = children[j].value()) {
      scratch.clear();
      path.append_display(scratch);
      scratch += '=';
      scratch += value_text(*v);
      scratch += ';';
      digest.add(scratch);
    }
    // Runs whether or not the node had a value, since a node may hold both a value and children.
    add_valued_nodes(children[j], path, depth + 1, digest, scratch);
  }
}

std::string hex(uint64_t v) {
  // Sixteen digits and the terminating null. Leading zeros are kept, so 255 becomes
  // 00000000000000ff.
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016" PRIx64, v);
  return buffer;
}

}  // namespace

void Digest::add(std::string_view text) {
  for (const char c : text) {
    // The cast matters where char is signed: a byte of 0x80 or above would otherwise sign-extend
    // and flip the upper bits of the hash too. Splitting text over several calls gives the same
    // hash as one call, so callers add their own separators.
    h_ ^= static_cast<uint8_t>(c);
    h_ *= 0x100000001b3ull;
  }
}

uint64_t library_digest(const tessel::entity::Entities& entities) {
  Digest digest;
  std::string scratch;
  for (size_t i = 0; i < tessel::entity::Entities::kSlotCount; ++i) {
    const tessel::entity::Entity& e = entities.slot(i);
    if (!e.occupied()) continue;
    digest.add(std::to_string(i) + ":" + e.entity_class->name + "|");
    tessel::stream::FieldPath path;
    add_valued_nodes(e.state, path, 0, digest, scratch);
  }
  return digest.value();
}

uint64_t module_digest(const second_pass::SecondPassParser& parser) {
  Digest digest;
  std::vector<std::pair<uint32_t, std::string>> props;
  for (size_t i = 0; i < parser.entity_table.size(); ++i) {
    const second_pass::EntityRecord& e = parser.entity_table[i];
    if (e.empty()) continue;
    digest.add(std::to_string(i) + ":" + (*parser.server_classes)[e.class_id].name + "|");
    props.clear();
    e.props.for_each([&](uint32_t id, const second_pass::Variant& v) { props.emplace_back(id, value_text(v)); });
    // Makes the digest independent of the order in which for_each visits the props. Ids compare as
    // numbers, so 9 comes before 10.
    std::sort(props.begin(), props.end());
    for (const auto& [id, text] : props) digest.add(std::to_string(id) + "=" + text + ";");
  }
  return digest.value();
}

std::string digest_file(const std::string& name) { return std::string(VANTORA_DIGEST_DIR) + "/" + name + ".txt"; }

std::optional<std::vector<DigestLine>> read_digests(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<DigestLine> lines;
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    DigestLine line;
    std::string library, module;
    // The digests are read as strings first because stream extraction into an integer would parse
    // them as decimal.
    if (!(fields >> line.checkpoint >> line.tick >> library >> module))
      throw std::runtime_error("malformed digest line in " + path + ": " + text);
    line.library = std::stoull(library, nullptr, 16);
    line.module = std::stoull(module, nullptr, 16);
    lines.push_back(line);
  }
  return lines;
}

void write_digests(const std::string& path, const std::string& comment, const std::vector<DigestLine>& lines) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  std::istringstream comments(comment);
  // Prefixes each line of a multi-line comment, so that read_digests skips them all; an empty
  // comment writes nothing.
  for (std::string line; std::getline(comments, line);) out << "# " << line << '\n';
  for (const DigestLine& line : lines) out << display(line) << '\n';
}

std::string display(const DigestLine& line) {
  return std::to_string(line.checkpoint) + " " + std::to_string(line.tick) + " " + hex(line.library) + " " +
         hex(line.module);
}

}  // namespace kestrix::testing
