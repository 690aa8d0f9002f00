#include "tessel/entity/field/serializer.h"

#include <cstddef>
#include <cstring>

#include "tessel/entity/field/field_state.h"

namespace tessel::entity {
namespace {

using stream::FieldPath;

void append_index(std::string& out, uint16_t c) {
  std::string digits = std::to_string(c);
  if (digits.size() < 4) out.append(4 - digits.size(), '0');
  out += digits;
}

// Optional '+' then one or more digits, value at most 65535, nothing else.
bool parse_element_index(std::string_view s, uint16_t& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
    if (v > 65535) return false;
  }
  out = static_cast<uint16_t>(v);
  return true;
}

// Four bytes: four digits, or '+' and three digits.
bool parse_table_index(std::string_view s, uint16_t& out) {
  if (s.size() < 4) return false;
  size_t i = s[0] == '+' ? 1 : 0;
  uint32_t v = 0;
  for (; i < 4; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + static_cast<uint32_t>(s[i] - '0');
  }
  out = static_cast<uint16_t>(v);
  return true;
}

const FieldDecoder kPointerWithType(FieldDecoderKind::PointerFlag);

}  // namespace

void Serializer::build_lookup_table() const {
  table_.clear();
  table_.reserve(fields.size());
  for (const auto& f : fields) {
    LookupEntry e;
    e.field = f.get();
    e.kind = f->model.kind;
    e.typed = f->is_polymorphic_pointer();
    e.decoder = e.typed ? kPointerWithType : f->decoder;
    e.element = &f->model.element_decoder;
    e.child = f->model.serializer.get();
    table_.push_back(std::move(e));
  }
}

template <class Steps>
[[gnu::always_inline]] inline bool Serializer::walk(const FieldPath& path, Steps& steps, PathEnd& end) const {
  const Serializer* s = this;
  size_t d = 0;
  const size_t last = path.last;
  for (;;) {
    const uint16_t c = path.components[d];
    const LookupEntry* e = steps.entry(*s, c);
    if (e == nullptr || !steps.enter(c)) return false;
    switch (e->kind) {
      case FieldModelKind::Simple:
      case FieldModelKind::FixedArray:
        end = {e, &e->decoder, s, d, false};
        return true;
      case FieldModelKind::VariableArray:
        if (last == d + 1) end = {e, e->element, s, d, true};
        else end = {e, &e->decoder, s, d, false};
        return true;
      case FieldModelKind::VariableTable:
        if (last <= d + 1) {
          end = {e, &e->decoder, s, d, false};
          return true;
        }
        if (!steps.enter(path.components[d + 1])) return false;
        s = e->child;
        d += 2;
        break;
      case FieldModelKind::FixedTable:
        if (last <= d) {
          if (!Steps::kTypedEnds && e->typed) return false;
          // A polymorphic pointer's wire form is the PointerFlag one (bit, then type index),
          // whatever decoder the field carries, so skipping or copying it stays aligned; the
          // table holds that decoder for such fields.
          end = {e, &e->decoder, s, d, false};
          return true;
        }
        s = e->typed ? e->field->child_serializer(steps.pointer_node(path, d)) : e->child;
        d += 1;
        break;
    }
    if (s == nullptr) return false;
  }
}

// Reads the tree only, building or rebuilding a table that is missing or stale; a polymorphic
// pointer's type is looked up in `root`.
struct Serializer::LookupSteps {
  static constexpr bool kTypedEnds = true;
  const FieldState* root = nullptr;

  [[gnu::always_inline]] const LookupEntry* entry(const Serializer& s, uint16_t c) const {
    const std::vector<LookupEntry>* table = &s.lookup_table();
    if (c >= table->size()) return nullptr;
    // A field replaced in place after the table was built must not leave it pointing at the
    // old one; checking the owning pointer is one load from the dense `fields` array.
    if ((*table)[c].field != s.fields[c].get()) [[unlikely]] {
      s.build_lookup_table();
      table = &s.table_;
    }
    return &(*table)[c];
  }
  bool enter(uint16_t) const { return true; }
  const FieldState* pointer_node(const FieldPath& path, size_t d) const {
    return root ? root->get_prefix(path, d) : nullptr;
  }
};

// Steps `at` along the walk through nodes that exist and are owned, and refuses anything the
// lookup would have to build: a missing or stale table, a missing or shared node.
struct Serializer::StateSteps {
  // A typed pointer's own path is left to the lookup: its type index goes through set_pointer.
  static constexpr bool kTypedEnds = false;
  FieldState* at;  // state node of the components used so far
  FieldState* parent = nullptr;  // the node `at` was last entered from

  [[gnu::always_inline]] const LookupEntry* entry(const Serializer& s, uint16_t c) const {
    if (c >= s.table_.size() || c >= s.fields.size()) [[unlikely]]
      return nullptr;
    const LookupEntry& e = s.table_[c];
    if (e.field != s.fields[c].get()) [[unlikely]]
      return nullptr;
    return &e;
  }
  [[gnu::always_inline]] bool enter(uint16_t c) {
    parent = at;
    at = at->owned_child(c);
    return at != nullptr;
  }
  const FieldState* pointer_node(const FieldPath&, size_t) const { return at; }
};

bool Serializer::lookup(const FieldPath& path, const FieldState* root, FieldLookup& out) const {
  return lookup_inline(path, root, out);
}

// The walk itself, inlined into the delta loop.
[[gnu::always_inline]] inline bool Serializer::lookup_inline(const FieldPath& path, const FieldState* root,
                                                             FieldLookup& out) const {
  if (path.last > FieldPath::kMaxLast) return false;
  LookupSteps steps{root};
  PathEnd end;
  if (!walk(path, steps, end)) return false;
  // Only a FixedTable entry is typed, and a walk ends at one only at the pointer's own path.
  out = {end.entry->field, end.decoder, end.entry->typed, end.element};
  return true;
}

// Names the fields the walk passes: each field's name, a table element's index after it, a
// dot between the steps; a component that selects no field shows as "#<component>".
struct Serializer::NameSteps {
  static constexpr bool kTypedEnds = true;
  const FieldState* root = nullptr;
  std::string& out;
  bool cacheable = true;
  bool missing = false;       // a component selected no field
  bool field_step = false;    // the next enter() is the field's own component

  const LookupEntry* entry(const Serializer& s, uint16_t c) {
    if (!out.empty()) out += '.';
    const LookupEntry* e = LookupSteps{}.entry(s, c);
    if (e == nullptr) {
      out += '#';
      out += std::to_string(c);
      missing = true;
      cacheable = false;
      return nullptr;
    }
    e->field->append_name(out);
    field_step = true;
    return e;
  }
  bool enter(uint16_t c) {
    if (!field_step) {  // a variable table's element index
      out += '.';
      append_index(out, c);
    }
    field_step = false;
    return true;
  }
  const FieldState* pointer_node(const FieldPath& path, size_t d) {
    cacheable = false;  // the name depends on the pointer's type in this state
    return root ? root->get_prefix(path, d) : nullptr;
  }
};

std::shared_ptr<const std::string> Serializer::get_name(const FieldPath& any_path, const FieldState* root) const {
  // Slots past `last` carry no meaning here; keying on the trimmed path keeps one entry per field.
  const FieldPath path = trimmed(any_path);
  if (auto it = name_cache_.find(path); it != name_cache_.end()) return it->second;
  std::string out;
  if (path.last <= FieldPath::kMaxLast) [[likely]] {
    NameSteps steps{root, out};
    PathEnd end;
    if (walk(path, steps, end)) {
      // An element index the walk ended above: an array's, or a table element's own path.
      const FieldModelKind kind = end.entry->kind;
      const bool indexed = kind == FieldModelKind::FixedArray || kind == FieldModelKind::VariableArray ||
                           kind == FieldModelKind::VariableTable;
      if (indexed && path.last > end.depth) {
        out += '.';
        append_index(out, path.components[end.depth + 1]);
      }
    } else if (!steps.missing) {
      out += '.';  // a table or pointer that holds no serializer: the name stops at its dot
    }
    auto text = std::make_shared<const std::string>(std::move(out));
    if (steps.cacheable) name_cache_.emplace(path, text);
    return text;
  }
  out = "#" + std::to_string(path.components[0]);  // a path past the 7 components names nothing
  return std::make_shared<const std::string>(std::move(out));
}

bool Serializer::resolve_name(std::string_view name, const FieldState* root, FieldPath& path, bool& cacheable) const {
  path = FieldPath::start();
  const Serializer* s = this;
  size_t d = 0, pos = 0;
  for (;;) {
    if (s == nullptr || d > FieldPath::kMaxLast) return false;
    bool descended = false;
    for (size_t k = 0; k < s->fields.size() && !descended; ++k) {
      const Field& f = *s->fields[k];
      auto m = f.name_match_len(name, pos);
      if (!m) continue;
      const size_t i = pos + *m;
      if (i == name.size()) {
        path.components[d] = static_cast<uint16_t>(k);
        path.last = static_cast<uint8_t>(d);
        return true;
      }
      if (name[i] != '.') continue;  // only a prefix of a longer field name
      path.components[d] = static_cast<uint16_t>(k);
      pos = i + 1;
      switch (f.model.kind) {
        case FieldModelKind::Simple: return false;
        case FieldModelKind::FixedArray:
        case FieldModelKind::VariableArray: {
          uint16_t index = 0;
          if (d + 1 > FieldPath::kMaxLast || !parse_element_index(name.substr(pos), index)) return false;
          path.components[d + 1] = index;
          path.last = static_cast<uint8_t>(d + 1);
          return true;
        }
        case FieldModelKind::VariableTable: {
          uint16_t index = 0;
          if (d + 2 > FieldPath::kMaxLast || !parse_table_index(name.substr(pos), index)) return false;
          if (pos + 4 >= name.size()) return false;  // the name must go on to a field of the element
          path.components[d + 1] = index;
          pos += 5;
          d += 2;
          s = f.model.serializer.get();
          descended = true;
          break;
        }
        case FieldModelKind::FixedTable: {
          if (f.polymorphic_types.empty()) {
            s = f.model.serializer.get();
          } else {
            path.last = static_cast<uint8_t>(d);
            s = f.child_serializer(root ? root->get_prefix(path, d) : nullptr);
            cacheable = false;
          }
          d += 1;
          descended = true;
          break;
        }
      }
    }
    if (!descended) return false;
  }
}

Result<FieldPath> Serializer::get_path(std::string_view name, const FieldState* root) const {
  if (auto it = path_cache_.find(name); it != path_cache_.end()) return it->second;
  FieldPath path;
  bool cacheable = true;
  if (!resolve_name(name, root, path, cacheable)) return SerializerError{std::string(name)};
  if (cacheable) path_cache_.emplace(std::string(name), path);
  return path;
}

const FieldType* Serializer::get_type(const FieldPath& path, const FieldState* root) const {
  FieldLookup l;
  if (!lookup(path, root, l)) return nullptr;
  if (l.element && l.field->field_type && l.field->field_type->generic) return l.field->field_type->generic.get();
  return l.field->field_type.get();
}

std::vector<FieldPath> Serializer::get_paths(const FieldState& state) const {
  std::vector<FieldPath> out;
  FieldPath path = FieldPath::start();
  get_paths(path, &state, out);
  return out;
}

void Serializer::get_paths(FieldPath& path, const FieldState* node, std::vector<FieldPath>& out) const {
  const size_t last = path.last;
  for (size_t j = 0; j < fields.size(); ++j) {
    path.components[last] = static_cast<uint16_t>(j);
    const FieldState* child = nullptr;
    if (node != nullptr) {
      auto children = node->children();
      if (j < children.size()) child = &children[j];
    }
    fields[j]->get_paths(path, child, out);
  }
}

bool Serializer::decode_field(const FieldPath& path, stream::SliceReader& reader, FieldState& root,
                              uint32_t& bad_type_index) const {
  return decode_field_inline(path, reader, root, bad_type_index);
}

namespace {

// A path as two words, and which of their bits a sibling path (one differing at most in the
// last component) must share with it: all but those of component `last`.
struct PathWords {
  uint64_t lo = 0, hi = 0;
  explicit PathWords(const FieldPath& path) {
    static_assert(sizeof(FieldPath) == 16 && offsetof(FieldPath, last) == 14);
    std::memcpy(&lo, &path, 8);
    std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&path) + 8, 8);
  }
};
struct SiblingTest {
  PathWords words;
  uint64_t keep_lo = 0, keep_hi = 0;

  explicit SiblingTest(const FieldPath& path) : words(path) {
    const uint32_t i = path.last;  // 0..6, checked by the caller
    keep_lo = i < 4 ? ~(uint64_t{0xFFFF} << (16 * i)) : ~uint64_t{0};
    keep_hi = i < 4 ? ~uint64_t{0} : ~(uint64_t{0xFFFF} << (16 * (i - 4)));
  }
  bool sibling(const PathWords& other) const {
    return (((other.lo ^ words.lo) & keep_lo) | ((other.hi ^ words.hi) & keep_hi)) == 0;
  }
};

}  // namespace

size_t Serializer::decode_fields(std::span<const FieldPath> paths, stream::SliceReader& reader, FieldState& root,
                                 uint32_t& bad_type_index) const {
  const size_t count = paths.size();
  // Where the previous path's last component was looked up. Consecutive paths of a delta are
  // mostly siblings (the common op bumps the last component), so the next one often needs
  // only that last step. Only values are written between two uses, never a list, so the
  // parent node stays where it is; any other write forgets it.
  WalkContext context;
  SiblingTest previous(FieldPath::start());
  for (size_t i = 0; i < count; ++i) {
    const FieldPath& path = paths[i];
    const FieldDecoder* decoder = nullptr;
    FieldState* node = nullptr;
    if (path.last <= FieldPath::kMaxLast) [[likely]] {
      bool found = context.parent != nullptr && previous.sibling(PathWords(path)) &&
                   last_step(path, context, decoder, node);
      if (!found && find_existing(path, root, decoder, node, context)) [[likely]] {
        previous = SiblingTest(path);
        found = true;
      }
      if (found) [[likely]] {
        decoder->decode_into_inline(reader, node->own_value_slot());
        continue;
      }
    }
    context.parent = nullptr;
    if (!decode_field_inline(path, reader, root, bad_type_index)) [[unlikely]]
      return i;
  }
  return count;
}

// The last component of a path whose prefix resolved to `context`.
[[gnu::always_inline]] inline bool Serializer::last_step(const FieldPath& path, const WalkContext& context,
                                                         const FieldDecoder*& decoder, FieldState*& node) const {
  const uint16_t c = path.components[path.last];
  if (const Serializer* s = context.serializer) {
    if (c >= s->table_.size() || c >= s->fields.size()) [[unlikely]]
      return false;
    const LookupEntry& e = s->table_[c];
    if (e.field != s->fields[c].get()) [[unlikely]]
      return false;
    // A field's own path (what find_existing settles on when the path ends at the field):
    // its decoder, except for a typed pointer, whose index goes through set_pointer.
    if (e.kind == FieldModelKind::FixedTable && e.typed) return false;
    decoder = &e.decoder;
  } else {
    decoder = context.decoder;  // an element, or a node below the field: the same decoder
  }
  node = context.parent->owned_child(c);
  return node != nullptr;
}

// The walk of lookup_inline, stepping the state node by node as the path's components are
// used; anything lookup_inline or node_for_write would do more than read is left to them. On
// success `context` describes the path's last step (see decode_fields).
[[gnu::always_inline]] inline bool Serializer::find_existing(const FieldPath& path, FieldState& root,
                                                             const FieldDecoder*& decoder, FieldState*& node,
                                                             WalkContext& context) const {
  StateSteps steps{&root};
  PathEnd end;
  if (!walk(path, steps, end)) return false;
  decoder = end.decoder;
  const size_t last = path.last;
  FieldState* at = steps.at;
  if (end.depth == last) {
    context = {end.serializer, nullptr, steps.parent};
    node = at;
    return true;
  }
  // The field is found; the rest of the path only addresses nodes below it.
  FieldState* below = at;
  for (size_t k = end.depth + 1; k <= last; ++k) {
    below = at;
    at = at->owned_child(path.components[k]);
    if (at == nullptr) return false;
  }
  context = {nullptr, decoder, below};
  node = at;
  return true;
}

[[gnu::always_inline]] inline bool Serializer::decode_field_inline(const FieldPath& path, stream::SliceReader& reader,
                                                                   FieldState& root,
                                                                   uint32_t& bad_type_index) const {
  FieldLookup l;
  if (!lookup_inline(path, &root, l)) [[unlikely]]
    return false;
  if (!l.pointer_with_types) [[likely]] {
    l.decoder->decode_into(reader, root.value_slot(path));
    return true;
  }
  const bool present = reader.read_bool();
  const uint32_t type_index = reader.read_ubit_var();
  if (l.field->polymorphic_serializer(type_index) == nullptr) {
    bad_type_index = type_index;
    return false;
  }
  root.set_pointer(path, FieldValue(present), type_index);
  return true;
}

ParserError Serializer::decode_error(const FieldPath& path, const FieldState& root, uint32_t bad_type_index) const {
  FieldLookup l;
  if (!lookup(path, &root, l))
    return ParserError::io("malformed field path " + path.display() + ": it selects no field of the class");
  return ParserError::io("malformed field path " + path.display() + ": pointer type index " +
                         std::to_string(bad_type_index) + " names no type of " + l.field->var_name);
}

Status Serializer::decode_into(const FieldPath& path, stream::SliceReader& reader, FieldState& root) const {
  uint32_t bad_type_index = 0;
  if (decode_field(path, reader, root, bad_type_index)) return ok();
  return decode_error(path, root, bad_type_index);
}

Status Serializer::encode_value(const FieldPath& path, const FieldValue& value, const FieldState* root,
                                stream::BitstreamWriter& writer) const {
  FieldLookup l;
  if (!lookup(path, root, l)) return ParserError::io("malformed field path " + path.display());
  if (!l.pointer_with_types) return l.decoder->encode(value, writer);
  VANTORA_ASSIGN_OR_RETURN(bool present, value.strict_bool());
  const FieldState* node = root ? root->get_state(path) : nullptr;
  writer.write_bit(present);
  writer.write_ubit_var(node ? node->polymorphic_index() : 0);
  return ok();
}

}  // namespace tessel::entity
