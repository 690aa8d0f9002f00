// Verification of update packages: Ed25519 signatures in the minisign formats. The public key
// is the base64 of a public-key file (a comment line and the key line); the signature is the
// base64 of a signature file (comment, signature, trusted comment, global signature).
#pragma once

#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::updater {

std::string base64_decode(std::string_view text, bool* ok);

// Succeeds when `data` carries a valid signature by the key; otherwise the reason.
Status verify_package(std::string_view data, std::string_view signature_b64, std::string_view pubkey_b64);

}  // namespace corvane::updater
