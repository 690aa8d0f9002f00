// The declared shape of one legacy game event: its name and ordered keys, shared by the event
// list and every occurrence that resolves names through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessel::event {

struct GameEventKey {
  std::string name;
  int32_t index = 0;      // position in the descriptor's key list
  int32_t type_code = 0;  // declared type; occurrences carry their own
};

class GameEventDefinition {
 public:
  GameEventDefinition(std::string name, std::vector<std::shared_ptr<const GameEventKey>> keys);

  const std::string& name() const { return name_; }
  const std::vector<std::shared_ptr<const GameEventKey>>& keys() const { return keys_; }
  // The key of that exact name; with repeated names the later key wins. Null when absent.
  const GameEventKey* find_key(std::string_view name) const;

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::string name_;
  std::vector<std::shared_ptr<const GameEventKey>> keys_;
  std::unordered_map<std::string, std::shared_ptr<const GameEventKey>, NameHash, std::equal_to<>> keys_by_name_;
};

}  // namespace tessel::event
