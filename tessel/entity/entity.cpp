/*
 * Reads fields out of an entity by combining two structures: the serializer turns names into paths
 * and gives names and types, and the state tree holds the values found at those paths. The
 * serializer is handed the state along with each query. Lookups return pointers or spans into the
 * state instead of copies, so results must not be used after the state changes. Listing and
 * rendering walk the same set of paths.
 */
#include "tessel/entity/entity.h"

#include "tessel/entity/text_table.h"

namespace tessel::entity {
namespace {

EntityError property_not_found(const Entity& e, const stream::FieldPath& path) {
  return EntityError::property_name_not_found(*e.serializer().get_name(path, &e.state), e.entity_class->name,
                                              path.display());
}

}  // namespace

std::vector<EntityField> list_fields(const Serializer& serializer, const FieldState& state) {
  std::vector<EntityField> out;
  const auto paths = serializer.get_paths(state);
  out.reserve(paths.size());
  for (const auto& path : paths) {
    EntityField f;
    auto view = path.view();
    f.path.assign(view.begin(), view.end());
    // The path came from get_paths on the same serializer and state, so its name is taken without
    // a check.
    f.name = *serializer.get_name(path, &state);
    if (const FieldType* t = serializer.get_type(path, &state)) f.field_type = t->display();
    // A path may have no node, or a node without a value; the field is still listed, only without
    // a value and value kind.
    if (const FieldState* node = state.get_state(path); node && node->value()) {
      f.value = node->value();
      f.value_type = field_value_kind_name(f.value->kind());
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::string render_fields(const Serializer& serializer, const FieldState& state) {
  TextTable table({"#", "Field", "Type", "Value"});
  for (const auto& path : serializer.get_paths(state)) {
    const FieldType* t = serializer.get_type(path, &state);
    const FieldState* node = state.get_state(path);
    // A missing type becomes an empty cell and a missing value the word None, so every path gets a
    // full row.
    table.add_row({path.display(), *serializer.get_name(path, &state), t ? t->display() : std::string(),
                   node && node->value() ? node->value()->debug() : std::string("None")});
  }
  return table.render();
}

Result<const FieldValue*> Entity::get_property(std::string_view name) const {
  auto path = serializer().get_path(name, &state);
  // An unknown name fails here with a field path error; a known name whose field has no value
  // fails later with a property error, so callers can tell the two apart.
  if (!path) return EntityError::field_path_not_found(SerializerError{std::string(name)});
  return get_property_by_path(*path);
}

Result<const FieldValue*> Entity::get_property_by_path(const stream::FieldPath& path) const {
  const FieldState* node = state.get_state(path);
  // The node alone is not enough, since it can exist without holding a value.
  if (node && node->value()) return node->value();
  return property_not_found(*this, path);
}

// Gives the child nodes of a field as a span that owns nothing. Unlike get_property it needs only
// the node, not a value in it.
Result<std::span<const FieldState>> Entity::get_iter(std::string_view name) const {
  auto path = serializer().get_path(name, &state);
  if (!path) return EntityError::field_path_not_found(SerializerError{std::string(name)});
  const FieldState* node = state.get_state(*path);
  if (!node) return property_not_found(*this, *path);
  return node->children();
}

}  // namespace tessel::entity
