// The install-locale page script: when the installer left installer-locale.txt holding exactly
// "en" or "zh", every page gets window.__CS2_INSTALL_LOCALE__ = {locale, id}, the id carrying
// the file's last-write time so the interface applies it once per installation.
#pragma once

#include <optional>
#include <string>

namespace corvane::commands {

std::optional<std::string> install_locale_script(const std::optional<std::string>& app_data);

}  // namespace corvane::commands
