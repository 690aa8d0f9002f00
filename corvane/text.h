// Small text helpers shared by the shell: template filling, trimming, UTF-8 checks and the
// exit-status wording.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvane {

// Fills "{}" placeholders in order and "{0}", "{1}", … by position.
std::string fill(std::string_view templ, std::initializer_list<std::string_view> args);

// Trims ASCII and Unicode white space at both ends (the texts come from outside programs).
std::string_view trim(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// "exit code: 3", or "exit code: 0xC0000005" when the code's highest bit is set.
std::string exit_code_text(int32_t code);

// ASCII case folding compare.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace corvane
