/*
 * Walks one entity's field delta, which lists all its field paths first and then their values in
 * the same order, and turns the rewriters' answers into edits on bit ranges of the input.
 * read_path_list fills the shared path scratch; after that the values are either stepped over by
 * skip_original_fields or decoded and offered by rewrite_fields. No output is encoded here:
 * replacements and injections pile up in EntityRewriteState, across entities, until the message is
 * rebuilt. The reader must stand at the start of a delta, and on success it is left just behind
 * the last value.
 */
#include "tessel/parser/demo/writer/entity.h"

#include <algorithm>

#include "tessel/entity/class.h"
#include "tessel/stream/field_path/field_op.h"

namespace tessel::parser::demo::writer {
namespace {

using stream::FieldPath;

ParserError truncated_delta() { return ParserError::io("entity delta runs past end of data"); }

// The value a field path holds in `state`, or null.
const entity::FieldValue* value_at(const entity::FieldState& state, const FieldPath& path) {
  const entity::FieldState* node = state.get_state(path);
  return node == nullptr ? nullptr : node->value();
}

// First rewriter with ENTITY_FIELDS that replaces the field wins.
std::optional<entity::FieldValue> offer_field(EntityOffer& offer, bool is_update, const entity::Entity& entity,
                                              std::string_view name, const entity::FieldValue& current) {
  // Rewriters are asked in order of registration and the first value ends the loop, so later ones
  // never hear of a field that was already replaced.
  for (RegisteredRewriter& r : offer.rewriters) {
    if (!r.interests.contains(RewriteInterests::ENTITY_FIELDS)) continue;
    if (auto value = r.rewriter->replace_entity_field(offer.ctx, is_update, entity, name, current)) return value;
  }
  return std::nullopt;
}

Status decode_one(const entity::Serializer& serializer, const FieldPath& path, stream::SliceReader& reader,
                  entity::FieldState& root) {
  VANTORA_TRY(serializer.decode_into(path, reader, root));
  // Running out of data shows up in the reader and not in the decode status, so both are checked.
  if (reader.overflowed()) return truncated_delta();
  return ok();
}

}  // namespace

// For example, [1] sorts before [1, 2], and [1, 2] before [2].
bool field_path_less(const FieldPath& a, const FieldPath& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() < b.size();
}

// `last` is the index of the final component, so the loop includes it. Components beyond `last`
// are not looked at.
bool same_field(const FieldPath& a, const FieldPath& b) {
  if (a.last != b.last) return false;
  for (size_t i = 0; i <= a.last; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

Status read_path_list(stream::SliceReader& reader, const stream::FieldPathCodec& codec,
                      std::vector<FieldPath>& paths, uint64_t& path_end) {
  paths.clear();
  // Each operation edits the path left by the one before it, so a single path is carried through
  // the loop and copied out after each step.
  FieldPath path = FieldPath::start();
  while (true) {
    // Taken before the operation is read, so that path_end marks where EndOfPaths begins. An
    // injection later replaces the input from that bit on.
    const uint64_t before = reader.bit_position();
    const stream::FieldOp op = stream::read_op(codec, reader);
    // Checked before the operation is used, because one read past the end of the data means
    // nothing.
    if (reader.overflowed()) return truncated_delta();
    if (op == stream::FieldOp::EndOfPaths) {
      path_end = before;
      return ok();
    }
    if (!stream::execute_field_op(op, reader, path))
      return ParserError::io(std::string("malformed field path operation ") + stream::field_op_name(op));
    // An operation may read operands of its own, so the data can also run out here.
    if (reader.overflowed()) return truncated_delta();
    paths.push_back(path);
  }
}

Status skip_original_fields(EntityRewriteState& state, stream::SliceReader& reader, entity::Entity& entity) {
  uint64_t path_end = 0;
  VANTORA_TRY(read_path_list(reader, state.codec, state.paths, path_end));
  const entity::Serializer& serializer = entity.serializer();
  entity::FieldLookup lookup;
  // Paths are looked up one at a time, between values, because a pointer decoded for one path can
  // decide how a later path is resolved.
  for (const FieldPath& path : state.paths) {
    if (!serializer.lookup(path, &entity.state, lookup))
      return ParserError::io("malformed field path " + path.display() + " in class " + entity.entity_class->name);
    // This value selects the type behind a polymorphic pointer, so it is decoded into the state
    // and not skipped.
    if (lookup.pointer_with_types) {
      VANTORA_TRY(decode_one(serializer, path, reader, entity.state));
    } else {
      lookup.decoder->skip(reader);
      if (reader.overflowed()) return truncated_delta();
    }
  }
  return ok();
}

// Works in three modes. Without `rewrite` it just decodes into the state. With `rewrite` alone it
// decodes into a scratch copy, offers each field at once and accepts no added fields. With both it
// decodes the full delta first, then offers fields, then collects additions.
Status rewrite_fields(EntityOffer offer, stream::SliceReader& reader, bool is_update, entity::Entity& entity,
                      bool track, bool rewrite) {
  EntityRewriteState& st = offer.state;
  uint64_t path_end = 0;
  VANTORA_TRY(read_path_list(reader, st.codec, st.paths, path_end));
  const std::shared_ptr<const entity::Serializer>& serializer = entity.entity_class->serializer;

  if (!rewrite) {  // state only
    for (const FieldPath& path : st.paths) VANTORA_TRY(decode_one(*serializer, path, reader, entity.state));
    return ok();
  }

  if (!track) {
    // Values are decoded into a copy so the entity's stored state does not take them; the
    // copy shares its nodes with the state until written.
    entity::FieldState scratch = entity.state;
    for (const FieldPath& path : st.paths) {
      // The name is resolved before the value is decoded, when the scratch state holds just the
      // earlier fields of the delta.
      const auto name = serializer->get_name(path, &scratch);
      const uint64_t start = reader.bit_position();
      VANTORA_TRY(decode_one(*serializer, path, reader, scratch));
      const uint64_t end = reader.bit_position();
      const entity::FieldValue* decoded = value_at(scratch, path);
      // A path that holds no value of its own has nothing to offer.
      if (decoded == nullptr) continue;
      if (auto value = offer_field(offer, is_update, entity, *name, *decoded)) {
        // A replaced value is stored even for an untracked entity. It comes before the edit is
        // recorded, so the root saved with the edit already contains it.
        entity.state.set(path, *value);
        st.replacements.push_back({std::move(*value), serializer, path, start, end, entity.state});
      }
    }
    return ok();
  }

  // Tracked and rewritten: decode everything first, so every rewriter sees the whole update.
  st.decoded.clear();
  for (const FieldPath& path : st.paths) {
    // The end is not known yet; it is filled in once the value has been decoded.
    DecodedEntityField field{serializer->get_name(path, &entity.state), path, reader.bit_position(), 0};
    VANTORA_TRY(decode_one(*serializer, path, reader, entity.state));
    field.end = reader.bit_position();
    st.decoded.push_back(std::move(field));
  }
  const uint64_t values_end = reader.bit_position();
  // The list may still hold edits of earlier entities in the same message. Those from this index
  // on belong to this entity.
  const size_t mark = st.replacements.size();
  for (const DecodedEntityField& field : st.decoded) {
    // Read from the state after the full decode, so it also reflects replacements made earlier in
    // this loop.
    const entity::FieldValue* current = value_at(entity.state, field.path);
    if (current == nullptr) continue;
    if (auto value = offer_field(offer, is_update, entity, *field.name, *current)) {
      entity.state.set(field.path, *value);
      st.replacements.push_back({std::move(*value), serializer, field.path, field.start, field.end, entity.state});
    }
  }

  // Unlike a replacement, where the first answer wins, additions are gathered from every
  // interested rewriter.
  std::vector<FieldInjection> additions;
  for (RegisteredRewriter& r : offer.rewriters) {
    if (!r.interests.contains(RewriteInterests::ENTITY_FIELDS)) continue;
    std::vector<FieldInjection> more = r.rewriter->append_entity_fields(offer.ctx, is_update, entity);
    for (FieldInjection& f : more) additions.push_back(std::move(f));
  }
  if (additions.empty()) return ok();

  // Fields the entity already holds are searched by name first; the serializer resolves a name
  // only when none of them matches.
  const std::vector<FieldPath> held = serializer->get_paths(entity.state);
  std::vector<std::pair<FieldPath, entity::FieldValue>> injected;
  injected.reserve(additions.size());
  for (FieldInjection& addition : additions) {
    std::optional<FieldPath> path;
    for (const FieldPath& candidate : held) {
      if (*serializer->get_name(candidate, &entity.state) == addition.first) {
        path = candidate;
        break;
      }
    }
    if (!path) {
      auto resolved = serializer->get_path(addition.first, &entity.state);
      if (!resolved.has_value())
        return ParserError::io("cannot inject unknown entity field " + addition.first + " into " +
                               entity.entity_class->name);
      path = *resolved;
    }
    for (const FieldPath& own : st.paths) {
      // Such a field would stand in the delta twice. A rewriter that wants to change it has to
      // replace it.
      if (same_field(own, *path))
        return ParserError::io("cannot inject entity field already present in delta: " + addition.first);
    }
    // Stored right away, so the next addition is resolved against a state that already includes
    // this one.
    entity.state.set(*path, addition.second);
    injected.emplace_back(*path, std::move(addition.second));
  }
  // Being stable, the sort keeps additions with equal paths in the order they were made.
  std::stable_sort(injected.begin(), injected.end(),
                   [](const auto& a, const auto& b) { return field_path_less(a.first, b.first); });

  // The injection absorbs this entity's replacements (made since the mark, in delta order).
  std::vector<std::pair<FieldPath, entity::FieldValue>> replaced;
  for (size_t i = mark; i < st.replacements.size(); ++i)
    replaced.emplace_back(st.replacements[i].path, std::move(st.replacements[i].value));
  // The injection covers the bits of these replacements, so leaving them in the list would produce
  // overlapping edits.
  st.replacements.resize(mark);

  EntityFieldInjection injection;
  injection.input_fields.reserve(st.decoded.size());
  for (const DecodedEntityField& field : st.decoded) {
    OriginalEntityField original{std::nullopt, field.path, field.start, field.end};
    for (auto it = replaced.begin(); it != replaced.end(); ++it) {
      if (same_field(it->first, field.path)) {
        original.replacement = std::move(it->second);
        // Removed once used, so that a path listed twice in the delta takes the next replacement
        // and not the same one again.
        replaced.erase(it);
        break;
      }
    }
    injection.input_fields.push_back(std::move(original));
  }
  injection.injected = std::move(injected);
  injection.serializer = serializer;
  // Lets the rebuild continue the path list from where the input stopped.
  injection.last_path = st.paths.empty() ? FieldPath::start() : st.paths.back();
  injection.start = path_end;
  injection.end = values_end;
  injection.root = entity.state;
  st.injections.push_back(std::move(injection));
  return ok();
}

}  // namespace tessel::parser::demo::writer
