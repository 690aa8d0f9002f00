/*
 * Looks the folder up anew on each call, treating an empty VANTORA_DEMO_DIR as unset.
 */
#include "tests/support/recordings_dir.h"

#include <cstdlib>

namespace vantora::testing {

std::string recordings_dir() {
  if (const char* dir = std::getenv("VANTORA_DEMO_DIR"); dir != nullptr && *dir != 0) return dir;
  return VANTORA_CONFIGURED_DEMO_DIR;
}

}  // namespace vantora::testing
