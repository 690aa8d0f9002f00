/*
 * Builds error values and flattens them into lists of messages. Contexts are appended as an error
 * travels outwards and read back in reverse, followed by the root's own text or, for a parser
 * error, the chain of the callback error made from it.
 */
#include "dezi_zizozude_verizure/error.h"

#include <cstring>

namespace dezi {

// Without a default label, compilers can warn when a new kind has no case here.
const char* error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Parser: return "Parser";
    case ErrorKind::Io: return "Io";
    case ErrorKind::Json: return "Json";
    case ErrorKind::Config: return "Config";
    case ErrorKind::Alias: return "Alias";
    case ErrorKind::Output: return "Output";
    case ErrorKind::DemoLayout: return "DemoLayout";
    case ErrorKind::Verification: return "Verification";
    case ErrorKind::Internal: return "Internal";
  }
  return "?";
}

std::string os_error_text(int errno_value) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(errno_value, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(errno_value) + ")";
}

Error Error::make(ErrorKind kind, std::string message) { return Error(kind, std::move(message), 0); }

Error Error::os(int errno_value) { return Error(ErrorKind::Io, os_error_text(errno_value), errno_value); }

Error::Error(tessel::ParserError error) : kind_(ErrorKind::Parser), root_(std::move(error)) {}

Error Error::context(std::string message) && {
  contexts_.push_back(std::move(message));
  return std::move(*this);
}

// std::move selects the && overload; without it this overload would call itself endlessly.
Error Error::context(std::string message) const& {
  Error copy = *this;
  return std::move(copy).context(std::move(message));
}

std::vector<std::string> Error::chain() const {
  std::vector<std::string> out;
  out.reserve(contexts_.size() + 1);
  // With "middle" and then "outer" stored, the output starts with "outer", "middle", and the root
  // follows.
  for (auto it = contexts_.rbegin(); it != contexts_.rend(); ++it) out.push_back(*it);
  if (const auto* text = std::get_if<std::string>(&root_)) {
    out.push_back(*text);
  } else {
    const auto& parser = std::get<tessel::ParserError>(root_);
    const tessel::CallbackError root = tessel::to_callback_error(parser);  // keep alive for the loop
    for (const auto& message : root.chain()) out.push_back(message);
  }
  return out;
}

std::string Error::message() const {
  if (!contexts_.empty()) return contexts_.back();
  // Without contexts the root's first message is the outermost one.
  return chain().front();
}

std::vector<std::string> Error::causes() const {
  auto all = chain();
  all.erase(all.begin());
  return all;
}

}  // namespace dezi
