/*
 * Pins the exact text of the debug forms and of a whole report by comparing complete strings.
 * Several maps and sets are filled out of order, so the expected text also proves that members
 * come out in ascending order.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_handle_report.h"

#include <gtest/gtest.h>

namespace dezi::sky_handle {
namespace {

TEST(SkyHandleReport, DebugFormsOfMapsAndSets) {
  EXPECT_EQ(debug_form(CountMap{}), "{}");
  EXPECT_EQ(debug_form(HandleSet{}), "{}");
  EXPECT_EQ(debug_form(ModelEntityMap{}), "{}");
  EXPECT_EQ(debug_form(EntityCountMap{{40, 1}, {12, 3}}), "{12: 3, 40: 1}");
  EXPECT_EQ(debug_form(HandleSet{9, 4}), "{4, 9}");
  // The key 5 moves ahead of 77, and its empty set is still printed as {} instead of being left
  // out.
  EXPECT_EQ(debug_form(ModelEntityMap{{77, {9, 4}}, {5, {}}}), "{5: {}, 77: {4, 9}}");
  EXPECT_EQ(debug_form(CountMap{{18446744073709551615ull, 2}}), "{18446744073709551615: 2}");
}

TEST(SkyHandleReport, EightLinesWithExactKeysAndSpacing) {
  RewriteReport r;
  r.source_fields_seen = 3;
  r.target_fields_seen = 1;
  r.fields_rewritten = 3;
  r.entity_handles = {{81934, 2}, {14, 1}};
  r.source_handles = {{42, 3}};
  r.cubemap_fog_active_fields_rewritten = 1;
  r.cubemap_fog_entities = {98319};
  r.gradient_fog_enabled_fields_rewritten = 2;
  r.gradient_fog_entities = {114704, 7};
  r.func_brush_model_fields_rewritten = 3;
  // Two model handles with 2 + 1 entities: the last line must show the sum 3, not the 2 keys.
  r.suppressed_func_brush_entities = {{100, {1, 2}}, {200, {3}}};
  ReportFacts f;
  f.input = "/in/a.dem";
  f.input_sha256 = std::string(64, 'a');
  f.output = "/out/b.dem";
  f.output_sha256 = std::string(64, 'b');
  f.output_bytes = 1234;
  f.verified_source_states = 0;
  f.verified_target_states = 9;
  f.verified_other_states = {{5, 2}};
  f.cubemap_fog_entities_seen = 1;

  // Neighbouring literals join with nothing between them, so the blank that ends a piece is part
  // of the expected line.
  const std::string expected =
      "input=/in/a.dem\n"
      "input_sha256=" + std::string(64, 'a') + "\n"
      "output=/out/b.dem\n"
      "output_sha256=" + std::string(64, 'b') + "\n"
      "output_bytes=1234\n"
      "source_fields_seen=3 target_fields_seen=1 fields_rewritten=3 entity_handles={14: 1, 81934: 2} "
      "source_handles={42: 3}\n"
      "verified_source_states=0 verified_target_states=9 verified_other_states={5: 2}\n"
      "cubemap_fog_active_fields_rewritten=1 cubemap_fog_entities=1 gradient_fog_enabled_fields_rewritten=2 "
      "gradient_fog_entities=2 func_brush_model_fields_rewritten=3 suppressed_func_brush_entities=3\n";
  EXPECT_EQ(format_report(f, r), expected);
}

}  // namespace
}  // namespace dezi::sky_handle
