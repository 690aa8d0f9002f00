// Class and Classes: the server classes of a demo (id, network name, serializer), looked up
// by position in the class-info order or by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tessel/entity/field/serializer.h"
#include "tessel/error.h"

namespace tessel::entity {

struct Class {
  int32_t id = 0;
  std::string name;
  std::shared_ptr<const Serializer> serializer;  // never null; several classes may share one
};

class Classes {
 public:
  // Appends to the id list and replaces a same-named entry of the name map (the list keeps both).
  void add(std::shared_ptr<const Class> cls);

  // The class at position `id` of the list (the list position, not Class::id), or
  // ClassNotFoundById carrying the low 32 bits of `id`.
  Result<const Class*> get_by_id(uint64_t id) const;
  Result<std::shared_ptr<const Class>> shared_by_id(uint64_t id) const;
  Result<const Class*> get_by_name(std::string_view name) const;

  size_t size() const { return by_id_.size(); }
  const std::vector<std::shared_ptr<const Class>>& classes_by_id() const { return by_id_; }

  // Text table "id", "name", one row per class in list order.
  std::string display() const;

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::shared_ptr<const Class>> by_id_;
  std::unordered_map<std::string, std::shared_ptr<const Class>, TextHash, std::equal_to<>> by_name_;
};

}  // namespace tessel::entity
