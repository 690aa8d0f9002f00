// Texts of the analysis workspace, the 2D replay, heatmaps, statistics views and clip lists.
export const analysisWorkspace = {
  "ftd.errorNoWindows": "This round compilation has no usable round windows. Reparse the demo.",
  "ftd.errorNeedsRound": "Pick at least one round.",
  "ftd.errorNoIntersect": "The picked rounds are outside this compilation's rounds.",
};
