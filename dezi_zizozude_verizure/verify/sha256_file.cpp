/*
 * Reads a file in chunks through OpenSSL's EVP digest interface and returns the result as
 * hexadecimal text. Failed system calls become errno-based errors, while failed library calls all
 * end in crypto_failure. Small owner types release the descriptor and the digest context on each
 * return path.
 */
#include "dezi_zizozude_verizure/verify/sha256_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace dezi::verify {

namespace {

constexpr std::size_t kChunkSize = 4u << 20;  // 4 MiB, allocated once per call

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

Error crypto_failure() { return Error::make(ErrorKind::Internal, "SHA-256 computation failed"); }

}  // namespace

Result<std::string> sha256_file(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::os(errno).context("failed to open " + path.string() + " for SHA-256");
  FdCloser closer{fd};

  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return crypto_failure();
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunkSize]);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get(), kChunkSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno);
    }
    // Zero means end of file. Shorter reads are hashed at their own length, and an empty file gets
    // the digest of no bytes.
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(n)) != 1) return crypto_failure();
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1 || len != 32) return crypto_failure();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(64, '0');
  for (unsigned i = 0; i < 32; ++i) {
    // High half first, so 0x0b becomes "0b" and keeps its leading zero.
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace dezi::verify
