/*
 * Runs verify_package and base64_decode on signatures made during the test by Signer, then changes
 * one ingredient at a time: the package, the key or the trusted comment. The expected error text
 * shows which check refused the input, so changing the order of checks in verify_package can break
 * these tests.
 */
#include "corvane/updater/signature.h"

#include <gtest/gtest.h>

#include "corvane/tests/support/test_signer.h"

namespace corvane::updater {
namespace {

using testing::base64;
using testing::Signer;

TEST(UpdateSignature, AcceptsOnlyThePackageSignedByTheConfiguredKey) {
  Signer signer;
  const std::string package = "installer bytes \x01\x02\x03";
  // Both signature forms must accept the package and refuse it once a byte is appended.
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "plain");
    std::string signature = signer.signature_b64(package, prehashed);
    EXPECT_TRUE(verify_package(package, signature, signer.pubkey_b64()).has_value());
    EXPECT_EQ(verify_package(package + "x", signature, signer.pubkey_b64()).error().text, "the update signature is invalid");
  }
  Signer other("KEYID-02");
  EXPECT_EQ(verify_package(package, other.signature_b64(package, true), signer.pubkey_b64()).error().text,
            "the update was signed by another key");
  // A matching id passes the key comparison, so the refusal has to come from the Ed25519 check
  // itself.
  Signer impostor("KEYID-01");  // same key id, different key
  EXPECT_EQ(verify_package(package, impostor.signature_b64(package, true), signer.pubkey_b64()).error().text,
            "the update signature is invalid");
}

TEST(UpdateSignature, TrustedCommentIsCoveredAndMalformedInputIsRefused) {
  Signer signer;
  const std::string package = "pkg";
  bool ok = false;
  std::string file = base64_decode(signer.signature_b64(package, true, "timestamp:1"), &ok);
  ASSERT_TRUE(ok);
  size_t at = file.find("timestamp:1");
  // The replacement has the same length and leaves the package signature intact, so only the
  // global signature can expose the edit.
  file.replace(at, 11, "timestamp:2");
  EXPECT_EQ(verify_package(package, base64(file), signer.pubkey_b64()).error().text,
            "the update signature's trusted comment is invalid");
  EXPECT_EQ(verify_package(package, "%%%", signer.pubkey_b64()).error().text, "the update signature is malformed");
  EXPECT_EQ(verify_package(package, signer.signature_b64(package, true), "").error().text, "the updater public key is malformed");
}

TEST(UpdateSignature, Base64) {
  bool ok = false;
  // Seven symbols carry 42 bits: five bytes, with two bits left unused.
  EXPECT_EQ(base64_decode("aGVsbG8=", &ok), "hello");
  EXPECT_TRUE(ok);
  base64_decode("aGV$sbG8=", &ok);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace corvane::updater
