/*
 * Turns an argument list into values held per option, or into finished help or usage text. The
 * parse is one pass from left to right that stops at the first help request or error, then a pass
 * over the declared options that fills in defaults and collects missing required ones. Values sit
 * at the same index as their option in the command's list, which is how lookups by name find them.
 * Numbers are checked during the parse but kept as text and converted when read.
 */
#include "dezi_zizozude_verizure/tool/command_line.h"

#include <charconv>

namespace dezi::tool {

namespace {

std::string value_name(std::string_view option) {
  std::string out;
  out.reserve(option.size());
  for (char c : option) {
    if (c == '-') out += '_';
    else if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 'a' + 'A');
    else out += c;
  }
  return out;
}

// Why a value does not parse as a number, or empty when it does.
std::string integer_problem(std::string_view text, const OptionSpec& option) {
  if (text.empty()) return "cannot parse integer from empty string";
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (option.kind == ValueKind::Unsigned) {
    uint64_t v = 0;
    if (text.front() == '+' || text.front() == '-') return "invalid digit found in string";
    // from_chars stops at the first non-digit and still reports success, so "12x" is caught only
    // by ptr falling short of last. Overflow is tested first, so a value past 64 bits counts as
    // too large even with trailing junk.
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec == std::errc::result_out_of_range) return "number too large to fit in target type";
    if (ec != std::errc() || ptr != last) return "invalid digit found in string";
    if (v > option.max) return "number too large to fit in target type";
  } else {
    int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec == std::errc::result_out_of_range) {
      return text.front() == '-' ? "number too small to fit in target type" : "number too large to fit in target type";
    }
    if (ec != std::errc() || ptr != last) return "invalid digit found in string";
  }
  return {};
}

std::string usage_error(const CommandSpec& spec, const std::string& message) {
  return "error: " + message + "\n\n" + usage_line(spec) + "\n\nFor more information, try '--help'.\n";
}

}  // namespace

std::string option_signature(const OptionSpec& option) {
  std::string out = "--" + std::string(option.name);
  if (option.kind != ValueKind::Flag) out += " <" + value_name(option.name) + ">";
  return out;
}

std::string usage_line(const CommandSpec& spec) {
  std::string out = "Usage: " + std::string(spec.name);
  for (const OptionSpec& o : spec.options) {
    out += ' ';
    if (o.required) {
      out += option_signature(o);
    } else {
      out += '[';
      out += option_signature(o);
      out += ']';
    }
    if (o.repeatable) out += "...";
  }
  return out;
}

std::string help_text(const CommandSpec& spec) {
  std::string out;
  if (spec.about) out += std::string(*spec.about) + "\n\n";
  out += usage_line(spec) + "\n\nOptions:\n";
  struct Row {
    std::string left;
    std::string right;
  };
  std::vector<Row> rows;
  for (const OptionSpec& o : spec.options) {
    std::string right(o.help);
    if (o.default_value) {
      if (!right.empty()) right += ' ';
      right += "[default: " + std::string(*o.default_value) + "]";
    }
    rows.push_back({"      " + option_signature(o), std::move(right)});
  }
  rows.push_back({"  -h, --help", "Print help"});
  // The help column starts two spaces after the widest left part, measured in bytes. If that is "
  // --input <INPUT>" with 21 bytes, the 12-byte "  -h, --help" gets 11 spaces.
  std::size_t width = 0;
  for (const Row& r : rows) width = std::max(width, r.left.size());
  for (const Row& r : rows) {
    out += r.left;
    if (!r.right.empty()) out += std::string(width - r.left.size() + 2, ' ') + r.right;
    out += '\n';
  }
  return out;
}

std::size_t ParsedArgs::index(std::string_view option) const {
  for (std::size_t i = 0; i < spec_->options.size(); ++i) {
    if (spec_->options[i].name == option) return i;
  }
  return SIZE_MAX;
}

const std::vector<std::string_view>& ParsedArgs::values(std::string_view option) const {
  // Static because a reference to it is returned. It serves both an object built without a command
  // and an unknown option name.
  static const std::vector<std::string_view> kNone;
  if (!spec_) return kNone;
  const std::size_t i = index(option);
  return i == SIZE_MAX ? kNone : values_[i];
}

std::optional<std::string_view> ParsedArgs::value(std::string_view option) const {
  const auto& v = values(option);
  if (v.empty()) return std::nullopt;
  return v.back();
}

std::optional<uint64_t> ParsedArgs::unsigned_value(std::string_view option) const {
  const auto v = value(option);
  if (!v) return std::nullopt;
  uint64_t out = 0;
  std::from_chars(v->data(), v->data() + v->size(), out);
  return out;
}

std::optional<int64_t> ParsedArgs::signed_value(std::string_view option) const {
  const auto v = value(option);
  if (!v) return std::nullopt;
  int64_t out = 0;
  std::from_chars(v->data(), v->data() + v->size(), out);
  return out;
}

// Stays outside the unnamed namespace: ParsedArgs befriends dezi::tool::Parser, and a struct of
// that name in there would be another type without access to values_.
struct Parser {
  static ParseOutcome run(const CommandSpec& spec, std::span<const std::string_view> args) {
    ParseOutcome result;
    result.args = ParsedArgs(spec);
    auto& values = result.args.values_;
    // Clears the values, so a failed parse hands out none of those read so far. The outcome is
    // moved out, so a caller has to return at once.
    auto error = [&](const std::string& message) {
      result.kind = ParseOutcome::Kind::UsageError;
      result.text = usage_error(spec, message);
      result.args = ParsedArgs();
      return std::move(result);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string_view arg = args[i];
      // Help wins only when the scan gets here first: an earlier unknown option ends in a usage
      // error, and "--input -h" takes "-h" as the value.
      if (arg == "--help" || arg == "-h") {
        result.kind = ParseOutcome::Kind::Help;
        result.text = help_text(spec);
        result.args = ParsedArgs();
        return result;
      }
      if (arg.size() <= 2 || arg.substr(0, 2) != "--") {
        return error("unexpected argument '" + std::string(arg) + "' found");
      }
      std::string_view name = arg.substr(2);
      std::optional<std::string_view> inline_value;
      // Only the first '=' splits, so "--input=a=b" gives "a=b". "--start=" yields an empty value,
      // which differs from no value. The value is cut before name is shortened, as eq is an offset
      // into the longer name.
      if (const auto eq = name.find('='); eq != std::string_view::npos) {
        inline_value = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      std::size_t k = 0;
      while (k < spec.options.size() && spec.options[k].name != name) ++k;
      if (k == spec.options.size()) return error("unexpected argument '--" + std::string(name) + "' found");
      const OptionSpec& o = spec.options[k];
      // Defaults are not filled in yet, so a non-empty list means the option was already given.
      if (!o.repeatable && !values[k].empty()) {
        return error("the argument '" + option_signature(o) + "' cannot be used multiple times");
      }
      if (o.kind == ValueKind::Flag) {
        if (inline_value) {
          return error("unexpected value '" + std::string(*inline_value) + "' for '" + option_signature(o) +
                       "' found; no more were expected");
        }
        values[k].push_back("true");
        continue;
      }
      std::string_view v;
      if (inline_value) {
        v = *inline_value;
      } else if (i + 1 < args.size() && args[i + 1].substr(0, 2) != "--") {
        // Only a leading "--" blocks a value, so "-5" passes. Advancing i keeps the value from
        // being read as the next argument.
        v = args[++i];
      } else {
        return error("a value is required for '" + option_signature(o) + "' but none was supplied");
      }
      if (o.kind == ValueKind::Unsigned || o.kind == ValueKind::Signed) {
        const std::string problem = integer_problem(v, o);
        if (!problem.empty()) {
          return error("invalid value '" + std::string(v) + "' for '" + option_signature(o) + "': " + problem);
        }
      }
      values[k].push_back(v);
    }
    // Missing options are gathered into one message in declaration order. A required option is
    // reported even if it also declares a default.
    std::string missing;
    for (std::size_t k = 0; k < spec.options.size(); ++k) {
      const OptionSpec& o = spec.options[k];
      if (!values[k].empty()) continue;
      if (o.required) missing += "\n  " + option_signature(o);
      else if (o.default_value) values[k].push_back(*o.default_value);
    }
    if (!missing.empty()) return error("the following required arguments were not provided:" + missing);
    return result;
  }
};

ParseOutcome parse_command_line(const CommandSpec& spec, std::span<const std::string_view> args) {
  return Parser::run(spec, args);
}

}  // namespace dezi::tool
