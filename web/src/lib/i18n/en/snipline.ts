export const snipline = {
  "snipline.exportResolutionInvalid": "Export width and height must both be positive even integers (currently {width} × {height}). Change the resolution before exporting.",
};
