// The shell's files under the user's application-data folder.
#pragma once

#include <filesystem>

namespace corvane::shell {

// <appdata>/CS2 Quorvis
inline std::filesystem::path app_folder(const std::filesystem::path& app_data) { return app_data / "CS2 Quorvis"; }
// <appdata>/CS2 Quorvis/data
inline std::filesystem::path data_folder(const std::filesystem::path& app_data) { return app_folder(app_data) / "data"; }
// Expects the data folder, not the application-data root. `write_panic_log` passes
// `data_folder(root)`, which gives <appdata>/CS2 Quorvis/data/logs; the root itself would give
// <appdata>/logs.
inline std::filesystem::path logs_folder_of(const std::filesystem::path& data_dir) { return data_dir / "logs"; }

// These are bare file names; the caller joins them to a folder.
inline constexpr const char* kDesktopLog = "desktop.log";
// Also spelled out in `texts::kBackendExitedEarly`, so a rename has to be made in both places.
inline constexpr const char* kBackendStdioLog = "backend-stdio.log";
inline constexpr const char* kPanicLog = "desktop-panic.log";
inline constexpr const char* kRecoveryMarker = "recovery-required.json";
inline constexpr const char* kInstallerLocale = "installer-locale.txt";
inline constexpr const char* kLegacyUiState = "desktop-ui-state-v1.json";

}  // namespace corvane::shell
