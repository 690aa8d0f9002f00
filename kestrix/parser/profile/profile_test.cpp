/*
 * Checks the two profilers through their text: which environment values switch them on, which rows
 * are sampled, how times add up and how the reports are ordered and formatted. The switch tests
 * set and unset process-wide environment variables, so they leave them unset for whatever runs
 * next.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/profile/loop_profile.h"
#include "kestrix/parser/profile/property_profiler.h"

namespace kestrix::profile {
namespace {

TEST(PropertyProfiler, OnlyTheExactValueOneSwitchesItOn) {
  // Near misses: another word, a leading zero, a trailing space and a set but empty variable.
  for (const char* value : {"true", "01", "1 ", ""}) {
    ::setenv("TERVANDOLO_PROFILE_PROPERTIES", value, 1);
    EXPECT_FALSE(PropertyProfiler::from_env(3, 0).has_value()) << value;
  }
  ::setenv("TERVANDOLO_PROFILE_PROPERTIES", "1", 1);
  EXPECT_TRUE(PropertyProfiler::from_env(3, 0).has_value());
  ::unsetenv("TERVANDOLO_PROFILE_PROPERTIES");
  EXPECT_FALSE(PropertyProfiler::from_env(3, 0).has_value());
}

TEST(PropertyProfiler, OneSampledRowInEveryBlockOf256) {
  PropertyProfiler p(1, 0);
  std::vector<uint64_t> sampled;
  for (uint64_t row = 0; row < 768; ++row)
    if (p.begin_row()) sampled.push_back(row);
  // The sampled position moves by 73 per block: 0 in block 0, 256 + 73 = 329 in block 1, 512 + 146
  // = 658 in block 2.
  EXPECT_EQ(sampled, (std::vector<uint64_t>{0, 329, 658}));
  PropertyProfiler q(1, 0);
  // These 329 calls cover rows 0 to 328, so just row 0 is sampled; the next call counts row 329,
  // the second sample.
  for (int i = 0; i < 329; ++i) q.begin_row();
  EXPECT_EQ(q.sampled_row_count(), 1u);
  q.begin_row();
  EXPECT_EQ(q.row_count(), 330u);
  EXPECT_EQ(q.sampled_row_count(), 2u);
}

TEST(PropertyProfiler, ReportOrderAndTexts) {
  std::vector<first_pass::PropInfo> infos;
  for (int i = 0; i < 20; ++i) infos.push_back({"p" + std::to_string(i), "f" + std::to_string(i), 1000u + i, true, {}});
  PropertyProfiler p(infos.size(), 2);
  for (int i = 0; i < 20; ++i) p.add_sample(i, std::chrono::microseconds(i % 5 == 0 ? 7 : i));
  // Property 3 already holds 3,000 ns, so this makes 1,000,002,999 ns, stored as 1 s and 2,999 ns;
  // two more give 3,001.
  p.add_sample(3, std::chrono::nanoseconds(999999999));
  p.add_sample(3, std::chrono::nanoseconds(2));  // carries into the seconds
  EXPECT_EQ(p.rows()[3].seconds, 1u);
  EXPECT_EQ(p.rows()[3].nanoseconds, 3001u);
  const std::string text = p.report_text(infos);
  std::vector<std::string> lines;
  for (size_t b = 0, e; (e = text.find('\n', b)) != std::string::npos; b = e + 1) lines.push_back(text.substr(b, e - b));
  ASSERT_EQ(lines.size(), 16u);  // header and the 15 costliest
  // rfind with start 0 is a prefix test; the summed time at the end of the header is left out of
  // the comparison.
  EXPECT_EQ(lines[0].rfind("[tervandolo-properties] rows=0 sampled_rows=0 sample_rate=1/256 measured_columns=20 "
                           "deferred_columns=2 deferred_cell_samples=0 sampled_get_push_ms=",
                           0),
            0u);
  // 1,000,003.001 us over three samples is a mean of 333,334.334 us.
  EXPECT_EQ(lines[1], "[tervandolo-properties] property=f3 id=1003 samples=3 sampled_ms=1000.003 mean_us=333334.334");
  EXPECT_EQ(lines[2].substr(0, 40), "[tervandolo-properties] property=f19 id=");
  // Equal times (0, 5, 7, 10 and 15 each took 7 us) keep list order; 15 falls past the 15 lines.
  std::string order;
  for (const std::string& l : lines)
    for (const char* name : {"=f0 ", "=f5 ", "=f7 ", "=f10 ", "=f15 "})
      if (l.find(name) != std::string::npos) order += name;
  // f3, then f19 to f16, f14 to f11, f9 and f8 fill eleven lines, which leaves four for the five
  // tied properties.
  EXPECT_EQ(order, "=f0 =f5 =f7 =f10 ");

  PropertyProfiler none(0, 0);
  // With no rows nothing is added to the sum's start value of -0.0, hence the minus sign; one row,
  // even unsampled, turns it into 0.000.
  EXPECT_EQ(none.report_text({}),
            "[tervandolo-properties] rows=0 sampled_rows=0 sample_rate=1/256 measured_columns=0 deferred_columns=0 "
            "deferred_cell_samples=0 sampled_get_push_ms=-0.000\n");
  PropertyProfiler unsampled(1, 0);
  EXPECT_NE(unsampled.report_text(infos).find("property=f0 id=1000 samples=0 sampled_ms=0.000 mean_us=0.000"),
            std::string::npos);
}

TEST(LoopProfile, LinesAndSwitch) {
  LoopProfile p;
  p.frames = 10;
  p.skipped_frames = 4;
  p.snappy_frames = 2;
  p.snappy_input_bytes = 100;
  p.snappy_output_bytes = 300;
  p.snappy = std::chrono::microseconds(1500);
  const std::string text = loop_profile_lines(p, "first", 16, std::chrono::milliseconds(12));
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "[tervandolo-profile] pass=first offset=16 loop_ms=12.000 frames=10 skipped_frames=4 snappy_frames=2 "
            "snappy_input_bytes=100 snappy_output_bytes=300 snappy_ms=1.500 entity_messages=0 entity_parse_ms=0.000 "
            "entity_collect_ms=0.000");
  EXPECT_NE(text.find("[tervandolo-profile] pass=first phase=delta_apply calls=0 ms=0.000\n"), std::string::npos);
  // One loop line and eight phase lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
  ::setenv("TERVANDOLO_PROFILE", "", 1);
  // Here an empty value counts as on, unlike the property profiler's switch.
  EXPECT_TRUE(profiling_enabled());
  ::unsetenv("TERVANDOLO_PROFILE");
  EXPECT_FALSE(profiling_enabled());
}

}  // namespace
}  // namespace kestrix::profile
