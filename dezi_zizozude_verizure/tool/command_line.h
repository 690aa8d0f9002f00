// Long-option command lines of the tools: a declared set of options, parsed into values,
// with the help text, the usage line and the usage errors that the process frame prints.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dezi::tool {

enum class ValueKind : uint8_t {
  Text,      // taken as given (paths too: no conversion or checks)
  Unsigned,  // decimal, at most `max`
  Signed,    // decimal with optional '-'
  Flag,      // takes no value; true when present
};

struct OptionSpec {
  std::string_view name;  // without the leading "--"
  ValueKind kind = ValueKind::Text;
  bool required = false;
  bool repeatable = false;
  std::optional<std::string_view> default_value;
  std::string_view help;  // empty: no help text
  uint64_t max = UINT64_MAX;  // Unsigned only
};

// Declaration helpers, so tool tables read as one line per option.
inline OptionSpec required_option(std::string_view name, ValueKind kind = ValueKind::Text) {
  OptionSpec o;
  o.name = name;
  o.kind = kind;
  o.required = true;
  return o;
}
inline OptionSpec optional_option(std::string_view name, ValueKind kind = ValueKind::Text,
                                  std::optional<std::string_view> default_value = std::nullopt) {
  OptionSpec o;
  o.name = name;
  o.kind = kind;
  o.default_value = default_value;
  return o;
}
inline OptionSpec repeated_option(std::string_view name, ValueKind kind = ValueKind::Text) {
  OptionSpec o = optional_option(name, kind);
  o.repeatable = true;
  return o;
}
inline OptionSpec flag_option(std::string_view name, std::string_view help = {}) {
  OptionSpec o = optional_option(name, ValueKind::Flag);
  o.help = help;
  return o;
}
// Caps an Unsigned option (u32 values, for example).
inline OptionSpec with_max(OptionSpec o, uint64_t max) {
  o.max = max;
  return o;
}

struct CommandSpec {
  std::string_view name;
  std::optional<std::string_view> about;
  std::vector<OptionSpec> options;  // declaration order
};

// Values by option, in the order the options are declared. Views point into the parsed
// arguments and the command's option defaults, which must outlive this object.
class ParsedArgs {
 public:
  ParsedArgs() = default;
  explicit ParsedArgs(const CommandSpec& spec) : spec_(&spec), values_(spec.options.size()) {}

  // Every value of the option (defaults included), in command-line order.
  const std::vector<std::string_view>& values(std::string_view option) const;
  // The last value, or nullopt when neither given nor defaulted.
  std::optional<std::string_view> value(std::string_view option) const;
  // Flags: present or not. Unsigned/Signed values parse without error: they were checked.
  bool flag(std::string_view option) const { return !values(option).empty(); }
  std::optional<uint64_t> unsigned_value(std::string_view option) const;
  std::optional<int64_t> signed_value(std::string_view option) const;

 private:
  friend struct Parser;
  std::size_t index(std::string_view option) const;

  const CommandSpec* spec_ = nullptr;
  std::vector<std::vector<std::string_view>> values_;
};

struct ParseOutcome {
  enum class Kind : uint8_t { Parsed, Help, UsageError };
  Kind kind = Kind::Parsed;
  ParsedArgs args;   // Parsed only
  std::string text;  // Help: for standard output; UsageError: message and usage for standard error
};

// Parses the arguments after the program path. "--help"/"-h" wins over missing options.
// "--name value" and "--name=value" are accepted; a following argument that starts with
// "--" is never taken as a value (write "--name=--x" for such a value).
ParseOutcome parse_command_line(const CommandSpec& spec, std::span<const std::string_view> args);

// "--input <INPUT>"; flags show only their name.
std::string option_signature(const OptionSpec& option);
// "Usage: name --input <INPUT> [--start <START>] [--flag]"
std::string usage_line(const CommandSpec& spec);
std::string help_text(const CommandSpec& spec);

}  // namespace dezi::tool
