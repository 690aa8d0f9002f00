export const settings = {
  "settings.updateChecking": "正在检查更新…",
  "settings.updateDevModeError": "当前为浏览器开发模式，无法检查桌面端更新。",
  "playercfg.okTitle": "配置文件状态正常",
};
