// Modal system message boxes for the time before (or without) the application window: a
// toolkit message dialog without owner window, one OK button, returning when dismissed, and a
// copy of it on standard error (one line naming the caption, the icon and the text). Where no
// display can be reached only that line remains.
#pragma once

#include <string_view>

namespace corvane::platform {

enum class BoxIcon { Warning, Error, Info };

// Starts the desktop toolkit on the calling (main) thread, once; false when no display is
// reachable. Message boxes and the application window need it.
bool start_toolkit();

// On the main thread.
void show_message_box(std::string_view caption, std::string_view text, BoxIcon icon);

// The standard-error copy of a box or dialog: "[caption] icon: text" with line breaks as "\n".
void write_box_line(std::string_view caption, std::string_view text, BoxIcon icon);

}  // namespace corvane::platform
