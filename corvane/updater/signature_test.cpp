#include "corvane/updater/signature.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

namespace corvane::updater {
namespace {

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// A key pair made for the test, and signatures in the minisign layout.
class Signer {
 public:
  explicit Signer(std::string key_id = "KEYID-01")
      : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free), key_id_(std::move(key_id)) {}

  std::string pubkey_b64() const {
    unsigned char raw[32];
    size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_.get(), raw, &size);
    std::string file = "untrusted comment: test public key\n" + base64("Ed" + key_id_ + std::string(reinterpret_cast<char*>(raw), 32)) + "\n";
    return base64(file);
  }

  std::string sign_raw(const std::string& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    unsigned char sig[64];
    size_t size = sizeof sig;
    EVP_DigestSign(ctx.get(), sig, &size, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return std::string(reinterpret_cast<char*>(sig), size);
  }

  // `prehashed` signs the BLAKE2b-512 digest, as current signers do.
  std::string signature_b64(const std::string& data, bool prehashed, const std::string& trusted = "timestamp:1 file:pkg") const {
    std::string signed_data = data;
    if (prehashed) {
      unsigned char digest[64];
      unsigned int size = 0;
      EVP_Digest(data.data(), data.size(), digest, &size, EVP_blake2b512(), nullptr);
      signed_data.assign(reinterpret_cast<char*>(digest), size);
    }
    std::string sig = sign_raw(signed_data);
    std::string global = sign_raw(sig + trusted);
    std::string file = "untrusted comment: signature\n" + base64(std::string(prehashed ? "ED" : "Ed") + key_id_ + sig) +
                       "\ntrusted comment: " + trusted + "\n" + base64(global) + "\n";
    return base64(file);
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
  std::string key_id_;
};

TEST(UpdateSignature, AcceptsOnlyThePackageSignedByTheConfiguredKey) {
  Signer signer;
  const std::string package = "installer bytes \x01\x02\x03";
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "plain");
    std::string signature = signer.signature_b64(package, prehashed);
    EXPECT_TRUE(verify_package(package, signature, signer.pubkey_b64()).ok());
    EXPECT_EQ(verify_package(package + "x", signature, signer.pubkey_b64()).error(), "the update signature is invalid");
  }
  Signer other("KEYID-02");
  EXPECT_EQ(verify_package(package, other.signature_b64(package, true), signer.pubkey_b64()).error(),
            "the update was signed by another key");
  Signer impostor("KEYID-01");  // same key id, different key
  EXPECT_EQ(verify_package(package, impostor.signature_b64(package, true), signer.pubkey_b64()).error(),
            "the update signature is invalid");
}

TEST(UpdateSignature, TrustedCommentIsCoveredAndMalformedInputIsRefused) {
  Signer signer;
  const std::string package = "pkg";
  bool ok = false;
  std::string file = base64_decode(signer.signature_b64(package, true, "timestamp:1"), &ok);
  ASSERT_TRUE(ok);
  size_t at = file.find("timestamp:1");
  file.replace(at, 11, "timestamp:2");
  EXPECT_EQ(verify_package(package, base64(file), signer.pubkey_b64()).error(),
            "the update signature's trusted comment is invalid");
  EXPECT_EQ(verify_package(package, "%%%", signer.pubkey_b64()).error(), "the update signature is malformed");
  EXPECT_EQ(verify_package(package, signer.signature_b64(package, true), "").error(), "the updater public key is malformed");
}

TEST(UpdateSignature, Base64) {
  bool ok = false;
  EXPECT_EQ(base64_decode("aGVsbG8=", &ok), "hello");
  EXPECT_TRUE(ok);
  base64_decode("aGV$sbG8=", &ok);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace corvane::updater
