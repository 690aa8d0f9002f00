// CosmeticRewriter: the demo-writer plug-in that replaces the econ fields of the resolved
// target entities (and, for materializing rules, adds the missing ones to their creation).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dezi_zizozude_verizure/config/validated_config.h"
#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/verify/target_resolution.h"
#include "tessel/parser/demo/writer/rewriter.h"

namespace dezi::rewrite {

using tessel::entity::Entity;
using tessel::entity::FieldValue;
using tessel::parser::demo::writer::FieldInjection;

struct RulePassReport {
  std::set<uint32_t> handles;
  std::map<std::string, uint64_t> fields;
  friend bool operator==(const RulePassReport&, const RulePassReport&) = default;
};

struct MaterializationReport {
  std::vector<RulePassReport> rules;
  uint64_t materialized_fields = 0;
};

struct ReplacementPassReport {
  std::vector<RulePassReport> rules;
  uint64_t replaced_fields = 0;
  std::optional<MaterializationReport> materialization;
};

// The complete econ field set of a freshly built item for a materializing rule, in the order
// the creation message receives them.
Result<std::vector<FieldInjection>> materialized_fields(const config::ValidatedRule& rule, const Entity& entity);

class CosmeticRewriter final : public tessel::parser::demo::writer::DemoRewriter {
 public:
  CosmeticRewriter(std::shared_ptr<const config::ValidatedConfig> config,
                   std::shared_ptr<const verify::ResolvedTargets> targets);

  tessel::parser::demo::writer::RewriteInterests interests() const override;
  bool should_track_entity(const tessel::parser::Context& ctx, bool is_update, const Entity& entity) override;
  bool should_rewrite_entity(const tessel::parser::Context& ctx, bool is_update, const Entity& entity) override;
  std::optional<FieldValue> replace_entity_field(const tessel::parser::Context& ctx, bool is_update,
                                                 const Entity& entity, std::string_view field_name,
                                                 const FieldValue& current) override;
  std::vector<FieldInjection> append_entity_fields(const tessel::parser::Context& ctx, bool is_update,
                                                   const Entity& entity) override;

  // Adds "rule {id}, entity {handle}: {message}: {cause}..." to the error set.
  void record_error(size_t rule, uint32_t entity_index, uint32_t serial, const Error& error);

  const std::vector<RulePassReport>& replacements() const { return replacements_; }
  const std::vector<RulePassReport>& materializations() const { return materializations_; }
  uint64_t replaced_fields() const { return replaced_fields_; }
  uint64_t materialized_fields_count() const { return materialized_fields_; }
  const std::set<std::string>& errors() const { return errors_; }

 private:
  std::optional<FieldValue> existing_only(size_t rule, const Entity& entity, std::string_view name,
                                          const FieldValue& current);
  // materialized_fields for (rule, entity), cached: the list depends only on the rule and,
  // for gloves without a visual state, on the entity's team number.
  const Result<std::vector<FieldInjection>>& materialized_for(size_t rule, const Entity& entity);

  std::shared_ptr<const config::ValidatedConfig> config_;
  std::shared_ptr<const verify::ResolvedTargets> targets_;
  std::vector<RulePassReport> replacements_;
  uint64_t replaced_fields_ = 0;
  std::vector<RulePassReport> materializations_;
  uint64_t materialized_fields_ = 0;
  std::map<std::pair<uint32_t, uint32_t>, std::set<std::string, std::less<>>> present_fields_;
  std::set<std::string> errors_;
  std::map<std::pair<size_t, int>, Result<std::vector<FieldInjection>>> materialized_cache_;
};

}  // namespace dezi::rewrite
