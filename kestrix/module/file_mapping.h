// A read-only memory mapping of a whole file; the demo bytes every parse of one DemoParser
// reads. An empty file gives an empty view without a mapping.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace kestrix::module {

class FileMapping {
 public:
  // The mapping, or the failure text: the operating system's message followed by
  // " (os error N)", or "memory map length overflows isize".
  static std::variant<FileMapping, std::string> open(const std::string& path);

  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&& other) noexcept;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  ~FileMapping();

  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  FileMapping() = default;
  void release();

  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  int fd_ = -1;  // kept open while the view exists
};

}  // namespace kestrix::module
