// Modal system message boxes. This platform has no native toolkit the shell can rely on
// before its window exists, so a box is one line on standard error that names the caption,
// the icon and the text; it is "dismissed" at once.
#pragma once

#include <string_view>

namespace corvane::platform {

enum class BoxIcon { Warning, Error, Info };

void show_message_box(std::string_view caption, std::string_view text, BoxIcon icon);

}  // namespace corvane::platform
