export const sniplineEditor = {
  "snipline.ffmpegGateDefaultMessage": "Snipline 导出需要可用的 FFmpeg。请在设置中检测或下载。",
  "snipline.project.schemaUnsupported": "该工程使用旧版 Snipline 数据结构，当前版本不会迁移或兼容它。你可以删除旧工程，或新建工程继续使用。",
  "snipline.project.legacyFieldsUnsupported": "该工程仍包含已废弃字段，当前版本拒绝自动转换。请新建工程并使用当前数据结构。",
  "snipline.recovery.title": "发现未保存的工程内容",
  "snipline.recovery.text": "Snipline 上次可能未正常关闭。可以恢复崩溃前保留在本机的编辑内容，或继续使用数据库中最近一次自动保存的版本。",
  "snipline.recovery.restore": "恢复未保存内容",
  "snipline.recovery.discard": "放弃并使用已保存版本",
  "snipline.status.loading": "正在加载…",
  "snipline.status.saving": "正在保存…",
  "snipline.status.dirty": "有未保存的更改",
  "snipline.status.saved": "已保存",
};
