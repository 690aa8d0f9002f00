// A text a dialog shows, in both of the interface's languages: the shell builds it when a
// failure happens and picks the language when the dialog is shown (the page may have changed
// its language meanwhile, or loaded only since).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "corvane/framework/app_handle.h"
#include "corvane/shell/shell_texts.h"

namespace corvane::shell {

struct Message {
  std::string zh;
  std::string en;

  // Chinese when the language is not known.
  const std::string& in(framework::Language language) const {
    return language == framework::Language::English ? en : zh;
  }
  Message& operator+=(const Message& more) {
    zh += more.zh;
    en += more.en;
    return *this;
  }
  bool operator==(const Message&) const = default;
};

// The text filled with the same arguments in each language.
Message say(const texts::Text& text, std::initializer_list<std::string_view> args = {});

// Words that come from elsewhere (a backend's own message) and are shown as they are.
inline Message verbatim(std::string text) { return Message{text, text}; }

}  // namespace corvane::shell
