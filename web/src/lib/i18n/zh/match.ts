export const match = {
  "match.teamA": "A 队",
  "match.teamB": "B 队",
  "match.btnRemark": "备注",
  "match.remarkPlaceholder": "写下这场比赛的备注…",
  "match.remarkSave": "保存备注",
  "match.btnPlayCs2": "在 CS2 中播放",
  "match.btnLocate": "打开所在位置",
  "match.btnDelete": "从库中删除",
};
