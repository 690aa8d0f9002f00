/*
 * Makes a fresh Ed25519 key for each Signer and wraps its public key and signatures in minisign
 * text, which is then base64-encoded once more as a whole. The same key id goes into the key and
 * the signatures, so the two can be matched.
 */
#include "corvane/tests/support/test_signer.h"

namespace corvane::testing {

std::string base64(const std::string& bytes) {
  // Every started group of 3 bytes becomes 4 characters, plus one for the NUL that EVP_EncodeBlock
  // writes: 42 bytes need 56 + 1. The resize below drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Signer::Signer(std::string key_id)
    : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free), key_id_(std::move(key_id)) {}

std::string Signer::pubkey_b64() const {
  unsigned char raw[32];
  size_t size = sizeof raw;
  EVP_PKEY_get_raw_public_key(key_.get(), raw, &size);
  // Two letters for the algorithm, the key id and 32 key bytes; the default 8-character id makes
  // 42 bytes.
  std::string key = "Ed" + key_id_ + std::string(reinterpret_cast<char*>(raw), 32);
  return base64("untrusted comment: test public key\n" + base64(key) + "\n");
}

std::string Signer::sign_raw(const std::string& message) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing and takes the message in one call.
  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
  unsigned char sig[64];
  size_t size = sizeof sig;
  EVP_DigestSign(ctx.get(), sig, &size, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  return std::string(reinterpret_cast<char*>(sig), size);
}

std::string Signer::signature_b64(const std::string& data, bool prehashed, const std::string& trusted) const {
  std::string signed_data = data;
  if (prehashed) {
    unsigned char digest[64];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_blake2b512(), nullptr);
    signed_data.assign(reinterpret_cast<char*>(digest), size);
  }
  std::string sig = sign_raw(signed_data);
  // The second signature covers the first one plus the trusted comment, so changing either breaks
  // it.
  std::string global = sign_raw(sig + trusted);
  // "ED" marks a signature over the BLAKE2b-512 digest, "Ed" one over the data itself.
  std::string file = "untrusted comment: signature\n" + base64(std::string(prehashed ? "ED" : "Ed") + key_id_ + sig) +
                     "\ntrusted comment: " + trusted + "\n" + base64(global) + "\n";
  return base64(file);
}

}  // namespace corvane::testing
