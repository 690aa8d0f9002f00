export const match = {
  "match.teamA": "Team A",
  "match.teamB": "Team B",
  "match.btnRemark": "Remark",
  "match.remarkPlaceholder": "Write a remark about this match…",
  "match.remarkSave": "Save remark",
  "match.btnPlayCs2": "Play in CS2",
  "match.btnLocate": "Open file location",
  "match.btnDelete": "Remove from library",
};
