// The folder of real recordings the tests read: VANTORA_DEMO_DIR when it is set at run time
// (an empty folder hides them), else the folder the build was configured with. Tests that
// need a recording skip when it is not there.
#pragma once

#include <string>

namespace vantora::testing {

std::string recordings_dir();

}  // namespace vantora::testing
