/*
 * Checks that an update package was signed by the configured key. Both the key and the signature
 * arrive as base64 of a small text file whose lines hold further base64, so each is decoded, split
 * into lines and decoded again. verify_package then compares key ids, checks the package
 * signature, and last checks a second signature that covers the first one and the trusted comment.
 * Every failed step returns an error at once, so success means that all of them passed.
 */
#include "corvane/updater/signature.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

namespace corvane::updater {

std::string base64_decode(std::string_view text, bool* ok) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  size_t padding = 0;
  *ok = true;
  // Each symbol adds six bits, and a byte leaves as soon as eight are waiting. For "aG" the values
  // 26 and 6 give 1670 in 12 bits; shifting right by the 4 left over yields 104, 'h'. At most 12
  // bits are ever pending, so older bits may fall off the top of `bits`.
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    size_t value = kAlphabet.find(c);
    // A symbol after '=' is refused like a character outside the alphabet, and the partial output
    // is dropped.
    if (value == std::string_view::npos || padding) {
      *ok = false;
      return {};
    }
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

namespace {

// Text ending in a newline yields a final empty line, and empty text yields one empty line, so a
// line count alone doesn't prove that a line has content.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

bool ed25519_verify(const std::string& key, const std::string& message, const std::string& signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                  key.size()),
      EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // OpenSSL returns 1 only for a valid signature; 0 and negative errors both count as failure.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

bool blake2b512(std::string_view data, std::string* digest) {
  unsigned char out[64];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out, &size, EVP_blake2b512(), nullptr) != 1) return false;
  digest->assign(reinterpret_cast<char*>(out), size);
  return true;
}

}  // namespace

Status verify_package(std::string_view data, std::string_view signature_b64, std::string_view pubkey_b64) {
  bool ok = false;
  std::vector<std::string> key_lines = lines_of(base64_decode(pubkey_b64, &ok));
  if (!ok || key_lines.size() < 2) return error("the updater public key is malformed");
  std::string key = base64_decode(key_lines[1], &ok);
  // The key line decodes to a 2-byte algorithm, an 8-byte key id and the 32-byte raw key: 42 in
  // all.
  if (!ok || key.size() != 42 || key.compare(0, 2, "Ed") != 0) return error("the updater public key is malformed");

  std::vector<std::string> sig_lines = lines_of(base64_decode(signature_b64, &ok));
  if (!ok || sig_lines.size() < 4) return error("the update signature is malformed");
  std::string signature = base64_decode(sig_lines[1], &ok);
  // Same layout with a 64-byte signature: 2 + 8 + 64 = 74. The fixed size keeps the offsets below
  // in range.
  if (!ok || signature.size() != 74) return error("the update signature is malformed");
  std::string algorithm = signature.substr(0, 2);
  if (signature.compare(2, 8, key, 2, 8) != 0) return error("the update was signed by another key");

  std::string signed_data;
  // The two tags differ only in case: "ED" signs the BLAKE2b-512 digest of the package, "Ed" the
  // package bytes themselves.
  if (algorithm == "ED") {
    if (!blake2b512(data, &signed_data)) return error("the update could not be hashed");
  } else if (algorithm == "Ed") {
    signed_data.assign(data);
  } else {
    return error("the update signature uses an unknown algorithm");
  }
  std::string raw_key = key.substr(10);
  if (!ed25519_verify(raw_key, signed_data, signature.substr(10))) return error("the update signature is invalid");

  const std::string prefix = "trusted comment: ";
  if (sig_lines[2].compare(0, prefix.size(), prefix) != 0) return error("the update signature is malformed");
  std::string global = base64_decode(sig_lines[3], &ok);
  if (!ok || global.size() != 64) return error("the update signature is malformed");
  if (!ed25519_verify(raw_key, signature.substr(10) + sig_lines[2].substr(prefix.size()), global))
    return error("the update signature's trusted comment is invalid");
  return corvane::ok();  // qualified: `ok` above is the decoder's flag
}

}  // namespace corvane::updater
