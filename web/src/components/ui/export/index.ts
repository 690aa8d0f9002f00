export { ExportProgressDialog, type ExportProgressDialogProps } from "./export-progress-dialog";
export { FfmpegGate, FfmpegRequiredDialog, type FfmpegRequiredDialogProps } from "./ffmpeg-required-dialog";
export { SharpenControl, type SharpenControlProps } from "./sharpen-control";
export { TweenforgeEnableDialog, type TweenforgeEnableDialogProps } from "./tweenforge-enable-dialog";
