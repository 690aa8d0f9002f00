// Whole-file SHA-256 digest, streamed through one fixed buffer; used to prove that a demo
// did not change while it was being rewritten and to report what was written.
#pragma once

#include <filesystem>
#include <string>

#include "dezi_zizozude_verizure/error.h"

namespace dezi::verify {

// 64 lowercase hexadecimal digits of the SHA-256 of the file's bytes.
Result<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace dezi::verify
