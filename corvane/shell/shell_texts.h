// Every text the shell shows or writes, in one place. "{}" placeholders are filled in order,
// "{0}"/"{1}" by position (see corvane/text.h). What a dialog over the window shows exists in
// both of the interface's languages; Chinese is the text when the interface's is not known.
#pragma once

namespace corvane::texts {

// Initialised by position, Chinese first and English second. `say` fills both members with one
// argument list, so the placeholders must agree in number and order. The pointers refer to string
// literals, which live as long as the program.
struct Text {
  const char* zh;
  const char* en;
};

// The name shown to users. The data folder and the mutex prefix are spelled separately, so
// changing this one moves no data and does not affect the detection of running copies.
inline constexpr const char* kProductName = "CS2 Vantora";
// Becomes part of the edition mutex name, so copies with the same value count as the same edition
// and hand over to each other.
inline constexpr const char* kEdition = "free";
// The common start of both mutex names; the doubled backslash is a single one in the string.
// Copies with different prefixes would not notice each other.
inline constexpr const char* kMutexPrefix = "Local\\CS2Quorvis";
// With the prefix and edition above this gives "Local\CS2Quorvis.Edition.free".
inline constexpr const char* kEditionMutexTemplate = "{}.Edition.{}";
// Leaves the edition out, giving "Local\CS2Quorvis.Runtime", so that different editions meet on
// the same name.
inline constexpr const char* kRuntimeMutexTemplate = "{}.Runtime";

// Start-up refusals.
inline constexpr const char* kMutexCheckFailed = "无法确认另一版 CS2 Vantora 是否正在运行：{}";
// Numbered placeholders, because argument 0 appears three times and argument 1 once; with "{}" the
// caller would have to repeat it.
inline constexpr const char* kOtherEditionRunning =
    "{0}正在运行。\n\n{1}与{0}共用同一份数据，请先关闭{0}后再打开。";
// Printed to standard error by `run_shell`, followed by the reason, before it returns 101.
inline constexpr const char* kContextFailed = "the generated application context failed during creation";
// Has no placeholder: `run_shell` uses it alone when there is no display, and otherwise appends ":
// " and the error text.
inline constexpr const char* kBuildFailed = "failed to build CS2 Quorvis desktop shell";

// Backend supervisor.
inline constexpr Text kStateLockBroken{"后端进程状态锁已损坏",
    "The state lock of the analysis service is broken"};
inline constexpr Text kNoResourceDir{"无法解析安装资源目录：{}",
    "The installation folder could not be found: {}"};
inline constexpr Text kNoInterpreter{"未找到 Python 运行时。已检查 {}。",
    "The Python runtime was not found. Checked {}."};
inline constexpr Text kNoEntryScript{"未找到后端入口：{}",
    "The entry script of the analysis service was not found: {}"};
inline constexpr Text kNoAppData{"Windows APPDATA 环境变量不存在",
    "No folder for application data is set (APPDATA, XDG_CONFIG_HOME or HOME)"};
inline constexpr Text kNoMigrationScript{"未找到桌面数据迁移脚本：{}",
    "The data migration script was not found: {}"};
inline constexpr Text kMigrationNotRun{"无法执行桌面数据迁移：{}",
    "The data migration could not be run: {}"};
inline constexpr const char* kMigrationRefusedPrefix = "desktop data migration refused:";
// The first slot sits inside a sentence, after a comma or semicolon and before the full stop; the
// second stands as a paragraph of its own.
inline constexpr Text kNewerVersionData{"数据已被更新版本的 CS2 Vantora 使用，{}。\n\n{}",
    "The data is used by a newer version of CS2 Vantora; {}.\n\n{}"};
// A fragment without a capital or full stop, which lets it fit a slot such as the first one of
// `kNewerVersionData`.
inline constexpr Text kUpgradeHint{"请将本程序升级到最新版本",
    "please update this program to the latest version"};
inline constexpr Text kMigrationFailed{"桌面数据迁移失败：{}",
    "The data migration failed: {}"};
inline constexpr Text kMigrationFailedCode{"桌面数据迁移失败，退出码：{}",
    "The data migration failed with {}"};
// The folder comes first and the reason second. Plain "{}" slots are filled in order, so a
// translation that swapped them would show each value in the other's place.
inline constexpr Text kNoDataDir{"无法创建应用数据目录 {}：{}",
    "The application data folder {} could not be created: {}"};
inline constexpr const char* kStartingBackendLog = "[desktop] starting backend: {} {}";
inline constexpr Text kNoBackendLog{"无法打开后端日志：{}",
    "The log of the analysis service could not be opened: {}"};
inline constexpr Text kNoBackendLogDuplicate{"无法复制后端日志句柄：{}",
    "The log of the analysis service could not be shared: {}"};
inline constexpr Text kBackendNotStarted{"无法启动 Python 后端：{}",
    "The Python analysis service could not be started: {}"};
inline constexpr Text kBackendExitedEarly{"Python 后端在启动阶段退出，请查看应用数据目录中的 backend-stdio.log。",
    "The Python analysis service ended while starting; see backend-stdio.log in the application data folder."};
// Both languages carry the same English words, and the port is part of the text, not an argument.
inline constexpr Text kIdentityCheckFailed{"Backend startup identity check failed; port 19871 may belong to another process.",
    "Backend startup identity check failed; port 19871 may belong to another process."};
// Starts with two line breaks so that, appended to another message, it forms a separate paragraph.
inline constexpr Text kReinstallHint{"\n\n请重新安装完整安装包，或查看应用数据目录中的日志。",
    "\n\nPlease reinstall the complete package, or look at the logs in the application data folder."};
inline constexpr Text kStartFailedTitle{"CS2 Vantora — 后端启动失败",
    "CS2 Vantora — The analysis service did not start"};
// A port another program holds: said in place of the reinstall advice.
inline constexpr Text kPortInUse{"端口 {} 已被其他程序占用，分析服务无法启动。请关闭占用该端口的程序，然后重新打开 CS2 Vantora。",
    "Port {} is already in use by another program, so the analysis service cannot start. Close the program that uses it and open CS2 Vantora again."};
// Also begins with a blank line for appending, but takes the port as an argument, unlike
// `kReinstallHint`, which has none.
inline constexpr Text kPortInUseHint{"\n\n端口 {} 已被其他程序占用，请关闭该程序后重新打开 CS2 Vantora。",
    "\n\nPort {} is in use by another program; close that program and open CS2 Vantora again."};

// A backend that ended while the window was open.
inline constexpr Text kBackendStoppedTitle{"CS2 Vantora — 分析服务已停止",
    "CS2 Vantora — The analysis service stopped"};
// The argument lands inside parentheses, so it should be a short phrase. The text ends in a
// question and therefore needs a dialog that offers an answer.
inline constexpr Text kBackendStopped{"分析服务意外停止（{}）。Demo 库、分析和录制都需要它。\n\n要重新启动分析服务吗？",
    "The analysis service stopped unexpectedly ({}). The demo library, the analysis and recording need it.\n\nStart it again?"};
inline constexpr Text kStartAgain{"重新启动", "Start again"};
inline constexpr Text kQuitApplication{"退出 CS2 Vantora", "Quit CS2 Vantora"};
inline constexpr const char* kBackendConfirmedLog = "[desktop] backend of instance {} answers on port {}";
inline constexpr const char* kBackendEndedLog = "[desktop] backend of instance {} ended: {}";
inline constexpr const char* kBackendRestartLog = "[desktop] starting the backend again at the user's request";
inline constexpr const char* kForcedExitLog = "[desktop] a second stop signal forces the exit";

// Exit protocol.
inline constexpr Text kDefaultRefusal{"暂时无法确认录制／播放及文件恢复状态，Quorvis 尚未关闭。请稍后重试。",
    "The state of recording, playback and file recovery could not be confirmed, so CS2 Vantora stays open. Please try again in a moment."};
inline constexpr Text kStillStarting{"Quorvis 正在启动，请稍后再关闭。",
    "CS2 Vantora is still starting; please close it in a moment."};
inline constexpr Text kCannotCloseTitle{"CS2 Vantora — 暂时无法关闭",
    "CS2 Vantora — Cannot close yet"};
// Filled in order: the instance id, then the response.
inline constexpr const char* kShutdownLog = "[desktop] shutdown requested for instance {} response={}";
inline constexpr const char* kRecoveryReason = "desktop forced backend termination after graceful shutdown timeout";

// Native commands.
inline constexpr const char* kLegacyStateUnreadable = "无法读取旧版界面状态 {}：{}";
inline constexpr const char* kInspectPayloadInvalid = "CS2 检视载荷格式无效";
// "%20" is an encoded space and stays as it is; only the braces at the end are replaced, by the
// payload.
inline constexpr const char* kInspectLinkTemplate =
    "steam://rungame/730/76561202255233023/+csgo_econ_action_preview%20{}";
inline constexpr const char* kProtocolHandlerFailed = "无法调用 Windows Steam 协议处理器：{}";
inline constexpr const char* kProtocolHandlerExit = "Steam 协议处理器退出码：{}";
// Returned by the dropped-files command when the calling window's label is not the configured one.
inline constexpr const char* kNotWebviewWindow = "current webview is not a WebviewWindow";
// The argument is the what() text of the exception caught around the resolver.
inline constexpr const char* kResolverTaskFailed = "file path resolver task failed: {}";
inline constexpr const char* kInvalidDropToken = "invalid file drop token";
inline constexpr const char* kDroppedListUnavailable = "dropped FileList is unavailable";
// Argument 0 is used twice: "en" and "7" give { locale: 'en', id: 'en-7' }. The outer braces
// belong to the JavaScript object. The values land between single quotes, so they must not contain
// one.
inline constexpr const char* kInstallLocaleScript =
    "window.__CS2_INSTALL_LOCALE__ = { locale: '{0}', id: '{0}-{1}' };";

}  // namespace corvane::texts
