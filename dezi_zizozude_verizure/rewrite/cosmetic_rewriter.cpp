/*
 * Decides, field by field, which values of the target entities are swapped for configured ones,
 * and which fields are added when such an entity is created. For a materializing rule,
 * replace_entity_field and append_entity_fields both draw on one cached field list; for another
 * rule, existing_only picks the value and nothing is added. On a creation, the replace calls must
 * come before the append call and carry the same tick and handle, because the append leaves out
 * the names they noted. A mismatch does not stop the work: the stream value stays and the problem
 * is collected in errors_.
 */
#include "dezi_zizozude_verizure/rewrite/cosmetic_rewriter.h"

#include <algorithm>
#include <bit>

#include "dezi_zizozude_verizure/entity/entity_fields.h"
#include "dezi_zizozude_verizure/text/unicode_text.h"
#include "dezi_zizozude_verizure/verify/cosmetic_state.h"
#include "tessel/parser/context.h"

namespace dezi::rewrite {
namespace {

using config::ItemKind;
using tessel::entity::FieldValueKind;
using tessel::parser::demo::writer::RewriteInterests;
namespace ef = dezi::entity;

const char* kind_name(const FieldValue& v) { return tessel::entity::field_value_kind_name(v.kind()); }

Error field_error(std::string message) { return Error::make(ErrorKind::Verification, std::move(message)); }

std::string joined(std::string_view a, std::string_view b) {
  std::string s(a);
  s.append(b);
  return s;
}

// Copies the bit pattern without numeric conversion: 5 becomes a tiny denormal float, not 5.0f.
// Sticker and charm ids are stored this way, while the paint kit is converted by value.
FieldValue float_from_bits(uint32_t bits) { return FieldValue(std::bit_cast<float>(bits)); }

// Glove visual state without a configured one: from the pawn's team, else the rule's team.
Result<std::pair<uint64_t, int32_t>> glove_visual_state(const config::ValidatedRule& rule, const Entity& entity) {
  // An observed team number takes precedence even when it is unusable: 4 on the pawn ends in the
  // error below although the rule says Ct. The rule's team counts only when the entity has no
  // value.
  std::optional<uint8_t> observed = ef::u8_field(entity, verify::kTeamField);
  uint8_t team = 0;
  if (observed) {
    team = *observed;
  } else if (rule.team == config::Team::T) {
    team = 2;
  } else if (rule.team == config::Team::Ct) {
    team = 3;
  }
  if (team == 2) return std::pair<uint64_t, int32_t>{2, 1};
  if (team == 3) return std::pair<uint64_t, int32_t>{9, 0};
  const std::string seen = observed ? "Some(" + std::to_string(unsigned{*observed}) + ")" : "None";
  return field_error("cannot choose glove visual state without T/CT team (observed " + seen + ")");
}

}  // namespace

Result<std::vector<FieldInjection>> materialized_fields(const config::ValidatedRule& rule, const Entity& entity) {
  const config::ValidatedReplacement& x = rule.replacement;
  // The five optionals are dereferenced below without another check, so a rule lacking one has to
  // be turned away here. Only absence is tested; a zero passes.
  if (!x.item_id || !x.definition_index || !x.paint_kit || !x.pattern_seed || !x.wear) {
    return field_error("materialized item needs item_id, definition_index, paint_kit, pattern_seed and wear");
  }
  const bool glove = rule.kind == ItemKind::Glove;
  const std::string_view base = ef::econ_base(!glove);
  const std::string prefix = ef::dynamic_prefix(!glove);
  std::vector<FieldInjection> out;
  // Covers the longest list: a knife with variant and custom name needs 9 econ fields, 15
  // attribute members, 4 fallbacks, 1 name, 2 variant fields and 2 visual fields, 33 in all.
  out.reserve(40);
  auto add = [&](std::string name, FieldValue v) { out.emplace_back(std::move(name), std::move(v)); };
  add(joined(base, ".m_iItemDefinitionIndex"), FieldValue(*x.definition_index));
  add(joined(base, ".m_iEntityQuality"), FieldValue(int32_t{rule.kind == ItemKind::Weapon ? 4 : 3}));
  add(joined(base, ".m_iEntityLevel"), FieldValue(uint32_t{1}));
  add(joined(base, ".m_iItemIDHigh"), FieldValue(x.item_id->high));
  add(joined(base, ".m_iItemIDLow"), FieldValue(x.item_id->low));
  add(joined(base, ".m_iAccountID"), FieldValue(rule.account_id));
  add(joined(base, ".m_iInventoryPosition"), FieldValue(uint32_t{glove ? 48u : 0u}));
  add(joined(base, ".m_bInitialized"), FieldValue(true));
  // The value on the bare list name matches the three elements written below. Another attribute
  // means changing this number, the table and the loop bound together.
  add(prefix, FieldValue(uint32_t{3}));
  // Attribute values are numeric floats here, so paint kit 44 becomes 44.0f. The loop writes each
  // one to both m_iRawValue32 and m_flInitialValue, which keeps the two equal.
  const std::pair<uint16_t, float> attributes[] = {
      {6, static_cast<float>(*x.paint_kit)}, {7, *x.pattern_seed}, {8, *x.wear}};
  for (uint32_t i = 0; i < 3; ++i) {
    const std::string e = ef::element_name(prefix, i);
    add(e + ".m_iAttributeDefinitionIndex", FieldValue(attributes[i].first));
    add(e + ".m_iRawValue32", FieldValue(attributes[i].second));
    add(e + ".m_flInitialValue", FieldValue(attributes[i].second));
    add(e + ".m_nRefundableCurrency", FieldValue(int32_t{0}));
    add(e + ".m_bSetBonus", FieldValue(false));
  }
  if (x.custom_name) add(joined(base, ".m_szCustomName"), FieldValue(*x.custom_name));
  if (glove) {
    add(verify::kGloveChangedField, FieldValue(uint8_t{1}));
  } else {
    add("m_nFallbackPaintKit", FieldValue(int32_t{0}));
    add("m_nFallbackSeed", FieldValue(int32_t{0}));
    add("m_flFallbackWear", FieldValue(0.0f));
    add("m_nFallbackStatTrak", FieldValue(int32_t{-1}));
  }
  if (x.knife_variant) {
    add(verify::kSubclassField, FieldValue(x.knife_variant->subclass_token));
    add(verify::kModelField, FieldValue(x.knife_variant->model_resource_handle));
  }
  // A configured visual state wins over the team choice, and only gloves may go without one. A
  // failure at this point drops the list built so far, so a caller gets the complete set or an
  // error.
  std::pair<uint64_t, int32_t> visual;
  if (x.visual_state) {
    visual = {x.visual_state->mesh_group_mask, x.visual_state->body_group};
  } else if (glove) {
    VANTORA_ASSIGN_OR_RETURN(visual, glove_visual_state(rule, entity));
  } else {
    return field_error("materialized knife or weapon needs a visual_state");
  }
  add(verify::kMeshGroupField, FieldValue(visual.first));
  add(verify::kBodyGroupField, FieldValue(visual.second));
  return out;
}

// The report vectors take their size from config_, not from the parameter, which has been moved
// from by then. This relies on config_ being declared before them in the class. One slot per rule
// lets a rule index address its report directly.
CosmeticRewriter::CosmeticRewriter(std::shared_ptr<const config::ValidatedConfig> config,
                                   std::shared_ptr<const verify::ResolvedTargets> targets)
    : config_(std::move(config)),
      targets_(std::move(targets)),
      replacements_(config_->rules().size()),
      materializations_(config_->rules().size()) {}

RewriteInterests CosmeticRewriter::interests() const { return RewriteInterests::ENTITY_FIELDS; }

// Tracking and rewriting use the same test, so no entity outside the resolved targets is asked
// for.
bool CosmeticRewriter::should_track_entity(const tessel::parser::Context&, bool, const Entity& entity) {
  return targets_->rule_by_handle.contains(entity.handle());
}

bool CosmeticRewriter::should_rewrite_entity(const tessel::parser::Context&, bool, const Entity& entity) {
  return targets_->rule_by_handle.contains(entity.handle());
}

// The handle is rebuilt with the serial above the low 14 bits: serial 1 and index 7 give 16384 + 7
// = 16391. Since errors_ is a set, a problem that repeats on every update is kept once, provided
// its text is identical.
void CosmeticRewriter::record_error(size_t rule, uint32_t entity_index, uint32_t serial, const Error& error) {
  std::string text = "rule " + text::debug_quoted(config_->rules()[rule].id) + ", entity " +
                     std::to_string((serial << 14) | entity_index) + ": ";
  bool first = true;
  for (const std::string& m : error.chain()) {
    if (!first) text += ": ";
    first = false;
    text += m;
  }
  errors_.insert(std::move(text));
}

const Result<std::vector<FieldInjection>>& CosmeticRewriter::materialized_for(size_t rule, const Entity& entity) {
  const config::ValidatedRule& r = config_->rules()[rule];
  // -1 marks a list that does not depend on the team, or a pawn without a team number. It cannot
  // collide with a real team, which is an unsigned 8-bit value.
  int team_key = -1;
  if (r.kind == ItemKind::Glove && !r.replacement.visual_state) {
    if (auto team = ef::u8_field(entity, verify::kTeamField)) team_key = *team;
  }
  auto key = std::make_pair(rule, team_key);
  auto it = materialized_cache_.find(key);
  // A failed build is cached too, so it is not retried for the same key. Map nodes do not move, so
  // the returned reference survives later insertions.
  if (it == materialized_cache_.end()) it = materialized_cache_.emplace(key, materialized_fields(r, entity)).first;
  return it->second;
}

std::optional<FieldValue> CosmeticRewriter::replace_entity_field(const tessel::parser::Context& ctx, bool is_update,
                                                                 const Entity& entity, std::string_view name,
                                                                 const FieldValue& current) {
  const uint32_t handle = entity.handle();
  const auto rule = targets_->rule_for_handle(handle);
  if (!rule) return std::nullopt;
  // The name is noted before any replacement is tried. A field whose replacement is refused
  // therefore still counts as present, and append_entity_fields will not add it a second time.
  if (!is_update) present_fields_[{ctx.tick, handle}].emplace(name);
  // Entered before a value is chosen, so the report lists a target that was offered fields even if
  // none of them was replaced.
  replacements_[*rule].handles.insert(handle);

  std::optional<FieldValue> replacement;
  if (config_->rules()[*rule].materialize) {
    const auto& fields = materialized_for(*rule, entity);
    if (!fields.has_value()) {
      record_error(*rule, entity.index, entity.serial, fields.error());
      return std::nullopt;
    }
    for (const FieldInjection& f : *fields) {
      if (f.first != name) continue;
      // The configured value must have the kind the stream uses. A glove flag offered as Signed32,
      // for example, is left alone because the list holds Unsigned8.
      if (f.second.kind() != current.kind()) {
        record_error(*rule, entity.index, entity.serial,
                     field_error("field " + std::string(name) + " type mismatch: stream=" + kind_name(current) +
                                 " replacement=" + kind_name(f.second)));
        return std::nullopt;
      }
      replacement = f.second;
      break;
    }
  } else {
    replacement = existing_only(*rule, entity, name, current);
  }
  if (!replacement) return std::nullopt;
  // Reached only with a value in hand, so refusals are not counted. A replacement equal to the
  // current value is.
  ++replacements_[*rule].fields[std::string(name)];
  ++replaced_fields_;
  return replacement;
}

// Answers only for what the rule configures: fields with fixed names are tried first, then dynamic
// attributes. The rule's item_id is not consulted here, so item ids stay as they are in the
// stream.
std::optional<FieldValue> CosmeticRewriter::existing_only(size_t rule, const Entity& entity, std::string_view name,
                                                          const FieldValue& current) {
  const config::ValidatedRule& r = config_->rules()[rule];
  const config::ValidatedReplacement& x = r.replacement;
  const bool is_item = r.kind != ItemKind::Glove;
  // A field of an unexpected kind keeps its stream value and fails the pass afterwards.
  auto expect = [&](FieldValueKind kind, const char* what) {
    if (current.kind() == kind) return true;
    record_error(rule, entity.index, entity.serial, field_error(std::string(what) + " has unexpected type " + kind_name(current)));
    return false;
  };
  // Built once and indexed by b, so the order matters: 0 is the glove name, 1 the weapon or knife
  // name.
  static const std::string kDefinitionFields[2] = {ef::definition_index_field(false), ef::definition_index_field(true)};
  static const std::string kCustomNameFields[2] = {ef::custom_name_field(false), ef::custom_name_field(true)};
  const int b = is_item ? 1 : 0;
  if (x.definition_index && name == kDefinitionFields[b]) {
    if (!expect(FieldValueKind::Unsigned16, "definition index field")) return std::nullopt;
    return FieldValue(*x.definition_index);
  }
  // Does not depend on an optional of the rule: any glove rule in this mode sets the flag to 1
  // when the field is offered.
  if (!is_item && name == verify::kGloveChangedField) {
    if (!expect(FieldValueKind::Unsigned8, "glove change field")) return std::nullopt;
    return FieldValue(uint8_t{1});
  }
  if (x.knife_variant) {
    if (name == verify::kSubclassField) {
      if (!expect(FieldValueKind::Unsigned32, "knife subclass field")) return std::nullopt;
      return FieldValue(x.knife_variant->subclass_token);
    }
    if (name == verify::kModelField) {
      if (!expect(FieldValueKind::Unsigned64, "knife model field")) return std::nullopt;
      return FieldValue(x.knife_variant->model_resource_handle);
    }
  }
  if (x.visual_state) {
    // Checked like every other replacement: a value of another kind would not encode as
    // the field's own kind, or would silently change its meaning.
    if (name == verify::kMeshGroupField) {
      if (!expect(FieldValueKind::Unsigned64, "visual mesh group field")) return std::nullopt;
      return FieldValue(x.visual_state->mesh_group_mask);
    }
    if (name == verify::kBodyGroupField) {
      if (!expect(FieldValueKind::Signed32, "visual body group field")) return std::nullopt;
      return FieldValue(x.visual_state->body_group);
    }
  }
  if (x.custom_name && name == kCustomNameFields[b]) {
    if (!expect(FieldValueKind::String, "custom name field")) return std::nullopt;
    return FieldValue(*x.custom_name);
  }
  // The attribute number is looked up through the entity, as a list position alone does not tell
  // it. Names that yield none, such as an element's m_bSetBonus, end here.
  const auto d = ef::dynamic_attribute_definition(entity, is_item, name);
  if (!d) return std::nullopt;
  // Only attributes this rule changes are checked: an untouched attribute of another kind is
  // not this rewrite's business.
  const bool sticker = std::any_of(x.stickers.begin(), x.stickers.end(),
                                   [&](const config::StickerReplacement& s) { return 113u + 4u * s.slot == *d; });
  // A sticker slot maps to attribute 113 + 4 * slot, so slot 0 is 113 and slot 2 is 121.
  const bool wanted = (*d == 6 && x.paint_kit) || (*d == 7 && x.pattern_seed) || (*d == 8 && x.wear) || sticker ||
                      (*d == 299 && x.charm);
  if (!wanted) return std::nullopt;
  if (current.kind() != FieldValueKind::Float) {
    record_error(rule, entity.index, entity.serial,
                 field_error("dynamic attribute " + std::to_string(*d) + " has unexpected type " + kind_name(current)));
    return std::nullopt;
  }
  if (*d == 6 && x.paint_kit) return FieldValue(static_cast<float>(*x.paint_kit));
  if (*d == 7 && x.pattern_seed) return FieldValue(*x.pattern_seed);
  if (*d == 8 && x.wear) return FieldValue(*x.wear);
  // Ids are compared as bits, the reverse of float_from_bits. Reading the float alternative
  // depends on the kind check above.
  const uint32_t found = std::bit_cast<uint32_t>(std::get<float>(current.storage()));
  for (const config::StickerReplacement& s : x.stickers) {
    if (113u + 4u * s.slot != *d) continue;
    // An expected id guards against overwriting another sticker: with 1 expected and 4321 in the
    // stream, the value stays and an error is recorded. Without an expected id, whatever is there
    // gets replaced.
    if (s.expected_current_id && *s.expected_current_id != found) {
      record_error(rule, entity.index, entity.serial,
                   field_error("sticker slot " + std::to_string(unsigned{s.slot}) + " expected current ID Some(" +
                               std::to_string(*s.expected_current_id) + "), found " + std::to_string(found)));
      return std::nullopt;
    }
    return float_from_bits(s.sticker_id);
  }
  if (*d == 299 && x.charm) {
    if (x.charm->expected_current_id && *x.charm->expected_current_id != found) {
      record_error(rule, entity.index, entity.serial,
                   field_error("charm expected current ID Some(" + std::to_string(*x.charm->expected_current_id) +
                               "), found " + std::to_string(found)));
      return std::nullopt;
    }
    return float_from_bits(x.charm->charm_id);
  }
  return std::nullopt;
}

std::vector<FieldInjection> CosmeticRewriter::append_entity_fields(const tessel::parser::Context& ctx, bool is_update,
                                                                   const Entity& entity) {
  // Additions belong to creations; an update gets none, whatever it lacks.
  if (is_update) return {};
  const uint32_t handle = entity.handle();
  const auto rule = targets_->rule_for_handle(handle);
  if (!rule || !config_->rules()[*rule].materialize) return {};
  materializations_[*rule].handles.insert(handle);
  std::set<std::string, std::less<>> present;
  // Taking the entry out, rather than reading it, keeps these names from filtering a later
  // creation with the same tick and handle. It happens before the error check, so a failed build
  // clears them as well.
  if (auto node = present_fields_.extract({ctx.tick, handle})) present = std::move(node.mapped());
  const auto& fields = materialized_for(*rule, entity);
  if (!fields.has_value()) {
    record_error(*rule, entity.index, entity.serial, fields.error());
    return {};
  }
  std::vector<FieldInjection> kept;
  // Adds the configured fields the creation did not carry. If two of a glove's 27 were offered, 25
  // remain, still in list order.
  for (const FieldInjection& f : *fields) {
    if (present.contains(f.first)) continue;
    ++materializations_[*rule].fields[f.first];
    kept.push_back(f);
  }
  materialized_fields_ += kept.size();
  return kept;
}

}  // namespace dezi::rewrite
