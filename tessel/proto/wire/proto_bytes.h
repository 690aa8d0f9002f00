// Value of a `string` or `bytes` field: a view into the decoded input, or owned bytes once
// an editor stores a replacement. Reading always goes through view(), so no view can
// point into a moved or destroyed owned buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessel::proto::wire {

class ProtoBytes {
 public:
  ProtoBytes() = default;
  // Owned copies: what an editor stores. Implicit so `msg.name = std::string(...)` works.
  ProtoBytes(std::string owned) : owned_(std::move(owned)), is_owned_(true) {}
  ProtoBytes(const char* text) : ProtoBytes(std::string(text)) {}

  // A borrowed view; the caller keeps `bytes` alive as long as this value is used.
  static ProtoBytes borrow(std::string_view bytes) {
    ProtoBytes b;
    b.view_ = bytes;
    return b;
  }
  static ProtoBytes borrow(std::span<const uint8_t> bytes) {
    return borrow(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  std::string_view view() const { return is_owned_ ? std::string_view(owned_) : view_; }
  std::span<const uint8_t> bytes() const {
    std::string_view v = view();
    return {reinterpret_cast<const uint8_t*>(v.data()), v.size()};
  }
  size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }
  bool is_owned() const { return is_owned_; }
  std::string str() const { return std::string(view()); }

  // Makes this value own its bytes (copying a borrowed view), e.g. before the input dies.
  void make_owned() {
    if (!is_owned_) {
      owned_.assign(view_);
      view_ = {};
      is_owned_ = true;
    }
  }

  friend bool operator==(const ProtoBytes& a, const ProtoBytes& b) { return a.view() == b.view(); }
  friend bool operator==(const ProtoBytes& a, std::string_view b) { return a.view() == b; }

 private:
  std::string_view view_;
  std::string owned_;
  bool is_owned_ = false;
};

}  // namespace tessel::proto::wire
