// Test helpers: a temporary folder, a resource folder with the stand-in backend, a free
// loopback port, scoped environment variables and small file helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or unsets, for nothing) an environment variable until the object goes away.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// <root>/res with python/bin/python3 → the test interpreter and backend/app/ holding the
// stand-in server and migration scripts.
std::filesystem::path make_resource_dir(const std::filesystem::path& root);

uint16_t free_port();
// A listening socket on 127.0.0.1 at an ephemeral port, which is stored in `port`.
int listen_loopback(uint16_t* port);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& contents);

}  // namespace corvane::testing
