export const snipline = {
  "snipline.exportResolutionInvalid": "导出宽度和高度必须为正偶数（当前 {width} × {height}）。请修改分辨率后再导出。",
};
