/*
 * Fills the Chinese and the English template with the same arguments, so both must use matching
 * placeholders.
 */
#include "corvane/shell/message.h"

#include "corvane/text.h"

namespace corvane::shell {

Message say(const texts::Text& text, std::initializer_list<std::string_view> args) {
  return Message{fill(text.zh, args), fill(text.en, args)};
}

}  // namespace corvane::shell
