// Test helper: runs the Node scripts of interop/ (an independent Parquet reader and writer
// installed with npm ci there). REQUIRE_PARQUET_INTEROP() skips a test when the packages are
// missing, and fails it under CI, where the test script installs them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrix/replay/parquet/parquet_result.h"

namespace kestrix::replay::parquet::testing {

std::filesystem::path interop_dir();
bool interop_installed();
// The script's standard output; a failed start or a non-zero exit is the error.
Result<std::string> run_interop_script(const std::string& script, const std::vector<std::string>& args);

}  // namespace kestrix::replay::parquet::testing

#define REQUIRE_PARQUET_INTEROP()                                                                          \
  do {                                                                                                     \
    if (!::kestrix::replay::parquet::testing::interop_installed()) {                                       \
      const std::string where = ::kestrix::replay::parquet::testing::interop_dir().string();              \
      if (std::getenv("CI") != nullptr) FAIL() << "npm packages missing: run npm ci in " << where;         \
      GTEST_SKIP() << "npm packages missing: run npm ci in " << where;                                     \
    }                                                                                                      \
  } while (0)
