/*
 * Checks a rewritten demo against its input, working on captures that are already in memory.
 * verify_captures first demands that snapshots without a rule are equal, then masks each target
 * state on both sides and compares what is left, and finally checks that each requested value was
 * seen. Three functions describe the same fields and must change together: required_rule_fields
 * lists the names, observe_state judges the values, and mask_requested_fields blanks them. The
 * first two are joined only by matching strings.
 */
#include "dezi_zizozude_verizure/verify/capture_verification.h"

#include <bit>
#include <set>
#include <tuple>
#include <vector>

#include "dezi_zizozude_verizure/entity/entity_fields.h"
#include "dezi_zizozude_verizure/text/unicode_text.h"

namespace dezi::verify {
namespace {

using config::ValidatedRule;
using text::debug_quoted;
namespace ef = dezi::entity;

// Removing this suffix from a dynamic field name leaves the element's own name, to which the names
// of sibling members can be added.
constexpr std::string_view kDefinitionSuffix = ".m_iAttributeDefinitionIndex";

Error plain(std::string message) { return Error::make(ErrorKind::Verification, std::move(message)); }

struct Attribute {
  std::string label;
  uint16_t definition;
  uint32_t bits;
};

// The attribute rows a replacement asks for, with their expected 32-bit patterns.
std::vector<Attribute> requested_attributes(const config::ValidatedReplacement& x) {
  std::vector<Attribute> out;
  // The paint kit number is converted to float before its bits are taken, so 99 is expected as the
  // pattern of 99.0f, 0x42C60000, and not as the integer 99.
  if (x.paint_kit) out.push_back({"paint", 6, std::bit_cast<uint32_t>(static_cast<float>(*x.paint_kit))});
  if (x.pattern_seed) out.push_back({"seed", 7, std::bit_cast<uint32_t>(*x.pattern_seed)});
  if (x.wear) out.push_back({"wear", 8, std::bit_cast<uint32_t>(*x.wear)});
  for (const config::StickerReplacement& s : x.stickers) {
    // Each sticker slot has its own definition index, four apart: slot 0 gives 113 and slot 2
    // gives 121. The sticker id goes in as plain integer bits with no float conversion, and so
    // does the charm id below.
    out.push_back({"sticker_slot_" + std::to_string(unsigned{s.slot}), static_cast<uint16_t>(113 + 4 * s.slot),
                   s.sticker_id});
  }
  if (x.charm) out.push_back({"charm", 299, x.charm->charm_id});
  return out;
}

bool glove_materializes(const ValidatedRule& rule) { return rule.kind == config::ItemKind::Glove && rule.materialize; }

std::string debug_name_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (const std::string& n : names) {
    // The opening bracket already makes the size 1, so a larger size means a name has been written
    // and a comma is due.
    if (out.size() > 1) out += ", ";
    out += debug_quoted(n);
  }
  return out + "]";
}

template <typename T, typename U>
bool is(const std::optional<T>& v, const U& wanted) {
  // An absent value counts as a mismatch, so a field missing from the state is never taken for the
  // requested value.
  return v.has_value() && *v == wanted;
}

// Handles without a rule must come through the rewrite untouched. Snapshots are paired by position
// after the targets are filtered out, so a changed order is reported as well as a changed value.
// The index in the message counts unconfigured snapshots only and is not a position in the full
// capture.
Status compare_unconfigured(const DemoCapture& input, const DemoCapture& rewritten, const ResolvedTargets& targets) {
  std::vector<const CosmeticSnapshot*> a;
  std::vector<const CosmeticSnapshot*> b;
  for (const CosmeticSnapshot& s : input.snapshots) {
    if (!targets.rule_for_handle(s.handle)) a.push_back(&s);
  }
  for (const CosmeticSnapshot& s : rewritten.snapshots) {
    if (!targets.rule_for_handle(s.handle)) b.push_back(&s);
  }
  // Must come before the loop, which indexes b with positions taken from a.
  if (a.size() != b.size()) {
    return plain("unconfigured cosmetic snapshot count changed: " + std::to_string(a.size()) + " -> " +
                 std::to_string(b.size()));
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (*a[i] == *b[i]) continue;
    return plain("unconfigured cosmetic snapshot " + std::to_string(i) + " changed\noriginal=" + pretty_debug(*a[i]) +
                 "\nrewritten=" + pretty_debug(*b[i]));
  }
  return ok();
}

}  // namespace

// Builds the checklist that verify_captures ticks off. A name added here that observe_state never
// sets to true makes verification fail for every rule that has it, so conditions and spelling have
// to agree in both places.
RequestedFields required_rule_fields(const ValidatedRule& rule) {
  const config::ValidatedReplacement& x = rule.replacement;
  RequestedFields out;
  auto add = [&](const std::string& name) { out.emplace(name, false); };
  if (x.item_id) add("item_id");
  if (x.definition_index) add("definition_index");
  if (x.knife_variant) {
    add("knife_subclass");
    add("knife_model");
  }
  if (x.custom_name) add("custom_name");
  // A materializing glove rule needs these two even when it gives no visual state, because
  // observe_state then derives the expected pair from the team.
  if (x.visual_state || glove_materializes(rule)) {
    add("visual_mesh");
    add("visual_body");
  }
  if (rule.kind == config::ItemKind::Glove) add("glove_changed");
  if (rule.materialize) {
    for (const char* n : {"account_id", "entity_quality", "entity_level", "inventory_position", "initialized",
                          "dynamic_attribute_count"}) {
      add(n);
    }
    // Glove rules have no fallback fields to check; observe_state leaves them out under the same
    // condition.
    if (rule.kind != config::ItemKind::Glove) {
      for (const char* n : {"fallback_paint", "fallback_seed", "fallback_wear", "fallback_stattrak"}) add(n);
    }
  }
  for (const Attribute& a : requested_attributes(x)) {
    add(a.label + ".raw");
    add(a.label + ".initial");
  }
  return out;
}

// Several elements may carry the same definition index, and one match among them is enough. Raw
// and initial values are tracked separately, so they may even be found in different elements.
void observe_attribute(RequestedFields& map, const CosmeticState& state, uint16_t definition, uint32_t expected_bits,
                       const std::string& label) {
  bool raw = false;
  bool initial = false;
  for (const auto& [name, value] : state.dynamic_fields) {
    // A value that does not read as a 16-bit number compares unequal to the definition, so such an
    // element is skipped.
    if (!name.ends_with(kDefinitionSuffix) || value.as_u16() != definition) continue;
    const std::string_view element = std::string_view(name).substr(0, name.size() - kDefinitionSuffix.size());
    // Compares bit patterns, not numeric values, so a float that is merely close does not pass. A
    // missing member counts as no match.
    auto holds = [&](std::string_view member) {
      auto it = state.dynamic_fields.find(std::string(element) + std::string(member));
      return it != state.dynamic_fields.end() && it->second.float_bits() == expected_bits;
    };
    raw = raw || holds(".m_iRawValue32");
    initial = initial || holds(".m_flInitialValue");
  }
  // Plain assignment: the result for this state replaces an earlier entry in the map, and an
  // attribute that is absent is recorded as false. Collecting results over many states is left to
  // verify_captures.
  map[label + ".raw"] = raw;
  map[label + ".initial"] = initial;
}

// Judges one state alone. An entry is false when the value is missing or different, and a name is
// left out altogether when there is nothing to compare it with.
RequestedFields observe_state(const CosmeticState& s, const ValidatedRule& rule) {
  const config::ValidatedReplacement& x = rule.replacement;
  const bool weapon = rule.kind == config::ItemKind::Weapon;
  const bool glove = rule.kind == config::ItemKind::Glove;
  RequestedFields m;
  if (x.item_id) m["item_id"] = s.item_id == *x.item_id;
  if (x.definition_index) m["definition_index"] = is(s.definition_index, *x.definition_index);
  if (x.knife_variant) {
    m["knife_subclass"] = is(s.subclass_token, x.knife_variant->subclass_token);
    m["knife_model"] = is(s.model_resource_handle, x.knife_variant->model_resource_handle);
  }
  if (x.custom_name) m["custom_name"] = is(s.custom_name, *x.custom_name);
  // A visual state given by the rule wins. Otherwise a materializing glove is judged by team: team
  // 2 expects mesh mask 2 with body group 1, team 3 expects mask 9 with body group 0. For another
  // or an absent team it stays empty and no visual entry is written.
  std::optional<std::pair<uint64_t, int32_t>> visual;
  if (x.visual_state) {
    visual = {{x.visual_state->mesh_group_mask, x.visual_state->body_group}};
  } else if (glove_materializes(rule) && is(s.team, 2)) {
    visual = {{2, 1}};
  } else if (glove_materializes(rule) && is(s.team, 3)) {
    visual = {{9, 0}};
  }
  if (visual) {
    m["visual_mesh"] = is(s.mesh_group_mask, visual->first);
    m["visual_body"] = is(s.body_group, visual->second);
  }
  if (glove) m["glove_changed"] = is(s.glove_changed, 1);
  if (rule.materialize) {
    m["account_id"] = s.account_id == rule.account_id;
    // Materialized fields are held to fixed values that depend on the item kind: quality is 4 for
    // weapons and 3 for the others, and the inventory position below is 48 for gloves and 0
    // otherwise.
    m["entity_quality"] = is(s.entity_quality, weapon ? 4 : 3);
    m["entity_level"] = is(s.entity_level, 1u);
    m["inventory_position"] = is(s.inventory_position, glove ? 48u : 0u);
    m["initialized"] = is(s.initialized, true);
    m["dynamic_attribute_count"] = is(s.dynamic_attribute_count, 3u);
    if (!glove) {
      m["fallback_paint"] = is(s.fallback_paint_kit, 0);
      m["fallback_seed"] = is(s.fallback_seed, 0);
      m["fallback_wear"] = is(s.fallback_wear, 0u);
      m["fallback_stattrak"] = is(s.fallback_stattrak, -1);
    }
  }
  for (const Attribute& a : requested_attributes(x)) observe_attribute(m, s, a.definition, a.bits, a.label);
  return m;
}

// Applied to the input state and the rewritten state alike, so that whatever still differs
// afterwards is a change nobody requested. Blanking too little rejects valid rewrites, while
// blanking too much hides unwanted changes.
void mask_requested_fields(CosmeticState& s, const ValidatedRule& rule) {
  const config::ValidatedReplacement& x = rule.replacement;
  if (x.item_id) s.item_id = {};
  if (x.definition_index) s.definition_index.reset();
  if (x.knife_variant) {
    s.subclass_token.reset();
    s.model_resource_handle.reset();
  }
  if (x.custom_name) s.custom_name.reset();
  const bool glove = s.kind == config::ItemKind::Glove;
  // Blanked for gloves under every rule, matching required_rule_fields, which asks for it even
  // when the rule requests nothing else.
  if (glove) s.glove_changed.reset();
  if (x.visual_state || (glove && rule.materialize)) {
    s.mesh_group_mask.reset();
    s.body_group.reset();
  }
  const std::string prefix = ef::dynamic_prefix(is_item_kind(s.kind));
  if (rule.materialize) {
    s.account_id = 0;
    s.entity_quality.reset();
    s.entity_level.reset();
    s.inventory_position.reset();
    s.initialized.reset();
    s.dynamic_attribute_count.reset();
    // Materializing may create the first three elements from nothing, so their definition indexes
    // are removed too, along with the values. Elements from index 3 on are left for the scan
    // below.
    for (uint32_t i = 0; i < 3; ++i) {
      const std::string e = ef::element_name(prefix, i);
      for (const char* member : {".m_iAttributeDefinitionIndex", ".m_iRawValue32", ".m_flInitialValue",
                                 ".m_nRefundableCurrency", ".m_bSetBonus"}) {
        s.dynamic_fields.erase(e + member);
      }
    }
    if (!glove) {
      s.fallback_paint_kit.reset();
      s.fallback_seed.reset();
      s.fallback_wear.reset();
      s.fallback_stattrak.reset();
    }
  }
  // For a rule with paint, seed and wear this set is {6, 7, 8}, so an element with definition 113
  // keeps its values and is still compared.
  std::set<uint16_t> definitions;
  for (const Attribute& a : requested_attributes(x)) definitions.insert(a.definition);
  // Names are collected first and erased later, because erasing from the map while the loop walks
  // it could invalidate the loop's iterator.
  std::vector<std::string> elements;
  for (const auto& [name, value] : s.dynamic_fields) {
    const auto d = value.as_u16();
    if (name.ends_with(kDefinitionSuffix) && d && definitions.contains(*d)) {
      elements.push_back(name.substr(0, name.size() - kDefinitionSuffix.size()));
    }
  }
  for (const std::string& e : elements) {
    // The definition index itself stays, so an element that switches to another attribute still
    // shows up as a difference.
    s.dynamic_fields.erase(e + ".m_iRawValue32");
    s.dynamic_fields.erase(e + ".m_flInitialValue");
  }
}

Result<CaptureVerification> verify_captures(const DemoCapture& input, const DemoCapture& rewritten,
                                            const config::ValidatedConfig& config, const ResolvedTargets& targets) {
  VANTORA_TRY(compare_unconfigured(input, rewritten, targets));
  const auto& rules = config.rules();
  CaptureVerification out;

  // One tick and handle can have several snapshots, so all of their masked states are kept. A
  // rewritten state passes if it equals any one of them.
  std::map<std::pair<uint32_t, uint32_t>, std::vector<CosmeticState>> masked_input;
  for (const CosmeticSnapshot& s : input.snapshots) {
    const auto rule = targets.rule_for_handle(s.handle);
    if (!rule) continue;
    CosmeticState masked = s.state;
    mask_requested_fields(masked, rules[*rule]);
    masked_input[{s.tick, s.handle}].push_back(std::move(masked));
  }

  // This list, verified and targets.rule_handles are all indexed by the rule's position in
  // config.rules().
  std::vector<RequestedFields> requested;
  for (const ValidatedRule& r : rules) requested.push_back(required_rule_fields(r));
  std::vector<std::set<uint32_t>> verified(rules.size());
  for (const CosmeticSnapshot& s : rewritten.snapshots) {
    const auto rule = targets.rule_for_handle(s.handle);
    if (!rule) continue;
    CosmeticState masked = s.state;
    mask_requested_fields(masked, rules[*rule]);
    // A rewritten snapshot with no input snapshot at the same tick and handle has nothing to be
    // compared with. It skips this check but can still supply requested values below.
    if (auto before = masked_input.find({s.tick, s.handle}); before != masked_input.end()) {
      bool equal = false;
      for (const CosmeticState& b : before->second) equal = equal || b == masked;
      if (!equal) {
        return plain("rule " + debug_quoted(rules[*rule].id) + " changed non-requested target fields at tick " +
                     std::to_string(s.tick) + " handle " + std::to_string(s.handle));
      }
      ++out.unchanged_target_snapshots;
    }
    bool any = false;
    // Uses the unmasked state, since the mask has blanked the very fields to look at. Results add
    // up over all snapshots and handles of the rule: paint seen at tick 1 and wear seen at tick 9
    // complete the checklist together.
    for (const auto& [name, seen] : observe_state(s.state, rules[*rule])) {
      if (!seen) continue;
      requested[*rule][name] = true;
      any = true;
    }
    // A single matching field is enough to count the snapshot and its handle as verified.
    if (any) {
      verified[*rule].insert(s.handle);
      ++out.verified_snapshots;
    }
  }

  std::set<uint32_t> all_verified;
  for (size_t r = 0; r < rules.size(); ++r) {
    std::vector<std::string> unseen;
    for (const auto& [name, seen] : requested[r]) {
      if (!seen) unseen.push_back(name);
    }
    if (!unseen.empty()) {
      return plain("rule " + debug_quoted(rules[r].id) + " never materialized requested fields " +
                   debug_name_list(unseen) + "; transient states are allowed, but every requested field must appear");
    }
    // The checklist is shared by the whole rule, so one handle could complete it alone. This check
    // also requires every handle of the rule to have shown at least one requested value.
    std::set<uint32_t> missing;
    for (uint32_t h : targets.rule_handles[r]) {
      if (!verified[r].contains(h)) missing.insert(h);
    }
    if (!missing.empty()) {
      return plain("rule " + debug_quoted(rules[r].id) + " has rewritten handles with no verified cosmetic state: " +
                   debug_handle_set(missing));
    }
    // A set, so a handle is counted once in the total.
    all_verified.insert(verified[r].begin(), verified[r].end());
    out.verified_handles_per_rule[rules[r].id] = verified[r].size();
  }
  out.verified_handles = all_verified.size();
  // Counting the input is enough, because compare_unconfigured has already shown the rewritten
  // side to hold the same snapshots. Knives are counted in both totals.
  for (const CosmeticSnapshot& s : input.snapshots) {
    if (targets.rule_for_handle(s.handle)) continue;
    ++out.unconfigured_snapshots;
    if (s.state.kind == config::ItemKind::Knife) ++out.unconfigured_knife_snapshots;
  }
  return out;
}

}  // namespace dezi::verify
