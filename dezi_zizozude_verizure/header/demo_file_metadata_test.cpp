/*
 * Pins the exact debug text and checks that comparison tells an absent field from an empty one.
 */
#include "dezi_zizozude_verizure/header/demo_file_metadata.h"

#include <gtest/gtest.h>

namespace dezi::header {
namespace {

TEST(DemoFileMetadataTest, DebugFormShowsEveryFieldInOrder) {
  // The quotes and the newline in the server name must come out escaped, which keeps the result on
  // one line.
  DemoFileMetadata m{14090, std::nullopt, "de_ancient", "Valve \"CS2\"\n"};
  EXPECT_EQ(m.debug(),
            "DemoFileMetadata { patch_version: Some(14090), build_num: None, map_name: Some(\"de_ancient\"), "
            "server_name: Some(\"Valve \\\"CS2\\\"\\n\") }");
  EXPECT_EQ(DemoFileMetadata{}.debug(),
            "DemoFileMetadata { patch_version: None, build_num: None, map_name: None, server_name: None }");
}

TEST(DemoFileMetadataTest, AbsentDiffersFromEmpty) {
  DemoFileMetadata absent{1, 2, "m", std::nullopt};
  DemoFileMetadata empty{1, 2, "m", ""};
  EXPECT_NE(absent, empty);
  EXPECT_EQ(empty, (DemoFileMetadata{1, 2, "m", ""}));
}

}  // namespace
}  // namespace dezi::header
