// A key pair made for a test, with its public key and signatures in the minisign layouts the
// updater reads. No key of the project is involved.
#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>

namespace corvane::testing {

std::string base64(const std::string& bytes);

class Signer {
 public:
  explicit Signer(std::string key_id = "KEYID-01");

  std::string pubkey_b64() const;
  // `prehashed` signs the BLAKE2b-512 digest, as current signers do.
  std::string signature_b64(const std::string& data, bool prehashed,
                            const std::string& trusted = "timestamp:1 file:pkg") const;

 private:
  std::string sign_raw(const std::string& message) const;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
  std::string key_id_;
};

}  // namespace corvane::testing
