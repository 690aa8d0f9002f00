// Every text the shell shows or writes, in one place. "{}" placeholders are filled in order,
// "{0}"/"{1}" by position (see corvane/text.h).
#pragma once

namespace corvane::texts {

inline constexpr const char* kProductName = "CS2 Vantora";
inline constexpr const char* kEdition = "free";
inline constexpr const char* kMutexPrefix = "Local\\CS2Quorvis";
inline constexpr const char* kEditionMutexTemplate = "{}.Edition.{}";
inline constexpr const char* kRuntimeMutexTemplate = "{}.Runtime";

// Start-up refusals.
inline constexpr const char* kMutexCheckFailed = "无法确认另一版 CS2 Vantora 是否正在运行：{}";
inline constexpr const char* kOtherEditionRunning =
    "{0}正在运行。\n\n{1}与{0}共用同一份数据，请先关闭{0}后再打开。";
inline constexpr const char* kContextFailed = "the generated application context failed during creation";
inline constexpr const char* kBuildFailed = "failed to build CS2 Quorvis desktop shell";

// Backend supervisor.
inline constexpr const char* kStateLockBroken = "后端进程状态锁已损坏";
inline constexpr const char* kNoResourceDir = "无法解析安装资源目录：{}";
inline constexpr const char* kNoInterpreter = "未找到 Python 运行时。已检查 {}。";
inline constexpr const char* kNoEntryScript = "未找到后端入口：{}";
inline constexpr const char* kNoAppData = "Windows APPDATA 环境变量不存在";
inline constexpr const char* kNoMigrationScript = "未找到桌面数据迁移脚本：{}";
inline constexpr const char* kMigrationNotRun = "无法执行桌面数据迁移：{}";
inline constexpr const char* kMigrationRefusedPrefix = "desktop data migration refused:";
inline constexpr const char* kNewerVersionData = "数据已被更新版本的 CS2 Vantora 使用，{}。\n\n{}";
inline constexpr const char* kUpgradeHint = "请将本程序升级到最新版本";
inline constexpr const char* kMigrationFailed = "桌面数据迁移失败：{}";
inline constexpr const char* kMigrationFailedCode = "桌面数据迁移失败，退出码：{}";
inline constexpr const char* kNoDataDir = "无法创建应用数据目录 {}：{}";
inline constexpr const char* kStartingBackendLog = "[desktop] starting backend: {} {}";
inline constexpr const char* kNoBackendLog = "无法打开后端日志：{}";
inline constexpr const char* kNoBackendLogDuplicate = "无法复制后端日志句柄：{}";
inline constexpr const char* kBackendNotStarted = "无法启动 Python 后端：{}";
inline constexpr const char* kBackendExitedEarly =
    "Python 后端在启动阶段退出，请查看应用数据目录中的 backend-stdio.log。";
inline constexpr const char* kIdentityCheckFailed =
    "Backend startup identity check failed; port 19871 may belong to another process.";
inline constexpr const char* kReinstallHint = "\n\n请重新安装完整安装包，或查看应用数据目录中的日志。";
inline constexpr const char* kStartFailedTitle = "CS2 Vantora — 后端启动失败";

// Exit protocol.
inline constexpr const char* kDefaultRefusal =
    "暂时无法确认录制／播放及文件恢复状态，Quorvis 尚未关闭。请稍后重试。";
inline constexpr const char* kStillStarting = "Quorvis 正在启动，请稍后再关闭。";
inline constexpr const char* kCannotCloseTitle = "CS2 Vantora — 暂时无法关闭";
inline constexpr const char* kShutdownLog = "[desktop] shutdown requested for instance {} response={}";
inline constexpr const char* kRecoveryReason = "desktop forced backend termination after graceful shutdown timeout";

// Native commands.
inline constexpr const char* kLegacyStateUnreadable = "无法读取旧版界面状态 {}：{}";
inline constexpr const char* kInspectPayloadInvalid = "CS2 检视载荷格式无效";
inline constexpr const char* kInspectLinkTemplate =
    "steam://rungame/730/76561202255233023/+csgo_econ_action_preview%20{}";
inline constexpr const char* kProtocolHandlerFailed = "无法调用 Windows Steam 协议处理器：{}";
inline constexpr const char* kProtocolHandlerExit = "Steam 协议处理器退出码：{}";
inline constexpr const char* kNotWebviewWindow = "current webview is not a WebviewWindow";
inline constexpr const char* kResolverTaskFailed = "file path resolver task failed: {}";
inline constexpr const char* kInvalidDropToken = "invalid file drop token";
inline constexpr const char* kDroppedListUnavailable = "dropped FileList is unavailable";
inline constexpr const char* kInstallLocaleScript =
    "window.__CS2_INSTALL_LOCALE__ = { locale: '{0}', id: '{0}-{1}' };";

}  // namespace corvane::texts
