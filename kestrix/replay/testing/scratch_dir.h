// Test helper: a fresh folder under the system's temporary folder, removed with its content.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrix::replay::testing {

// Each instance owns one folder for its whole lifetime, so paths obtained from file() or path()
// are of use only while the object is alive.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, and the atomic counter
    // separates instances within one process: in process 812 the first two folders end in 812_0
    // and 812_1.
    path_ = std::filesystem::temp_directory_path() /
            ("kestrix_replay_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    // The overload with an error code reports file system errors there instead of throwing them;
    // an exception leaving a destructor would terminate the test program.
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would name the same folder, and whichever object died first would delete it under the
  // other.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }
  // Names of the entries in the folder.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
    return out;
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> read(const std::string& name) const {
    // A file that cannot be opened yields an empty vector, the same result as an empty file.
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

}  // namespace kestrix::replay::testing
