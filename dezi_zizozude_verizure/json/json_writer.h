// Compact JSON writer for the tools' reports: the caller writes record fields in declaration
// order; absent optional values become null and commas are placed automatically.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dezi::json {

class JsonWriter {
 public:
  // Appends to `out`, which must outlive the writer.
  explicit JsonWriter(std::string& out) : out_(out) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // Key of the next member; keys are escaped like string values.
  void key(std::string_view name);

  void null();
  void value(bool b);
  void value(std::string_view s);
  void value(const char* s) { value(std::string_view(s)); }
  void value(const std::string& s) { value(std::string_view(s)); }
  void value(int64_t v);
  void value(uint64_t v);
  void value(int32_t v) { value(static_cast<int64_t>(v)); }
  void value(uint32_t v) { value(static_cast<uint64_t>(v)); }
  // Shortest text that reads back to the same value; non-finite values become null.
  void value(double v);
  void value(float v);

  template <typename T>
  void value(const std::optional<T>& v) {
    if (v) value(*v);
    else null();
  }

  // key(name) then value(v).
  template <typename T>
  void field(std::string_view name, const T& v) {
    key(name);
    value(v);
  }

  // An object whose keys come out in ascending order (std::map is ordered).
  template <typename V>
  void value(const std::map<std::string, V>& m) {
    begin_object();
    for (const auto& [k, v] : m) field(k, v);
    end_object();
  }

  template <typename V>
  void value(const std::vector<V>& items) {
    begin_array();
    for (const auto& v : items) value(v);
    end_array();
  }

 private:
  void before_value();
  void write_string(std::string_view s);

  std::string& out_;
  std::vector<bool> first_;  // per open container: no element written yet
  bool after_key_ = false;
};

}  // namespace dezi::json
