// Texts of the analysis workspace, the 2D replay, heatmaps, statistics views and clip lists.
export const analysisWorkspace = {
  "ftd.errorNoWindows": "这个回合合集缺少可用的回合时间窗口，请重新解析该 Demo。",
  "ftd.errorNeedsRound": "请至少选择一个回合。",
  "ftd.errorNoIntersect": "所选回合不在这个合集的回合范围内。",
};
