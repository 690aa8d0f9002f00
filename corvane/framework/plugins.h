// The framework plugin commands this desktop host carries out for the page: application
// queries, window actions, clipboard writes, the opener, process restart and the updater's
// resource handles. Permission checks happen in the router before any of these run.
#pragma once

namespace corvane::framework {

class DesktopApp;

void register_plugin_commands(DesktopApp& app);

}  // namespace corvane::framework
