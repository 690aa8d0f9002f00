// Export jobs as the montage studio and the clip editor's backends report them.
import { isRecord, optId, optNumber, optText, withKnownFields } from "./narrow";

export interface EncoderWarning {
  code?: string;
  found_nvenc_api?: string | number | null;
  required_nvenc_api?: string | number | null;
  minimum_driver_version?: string | null;
}

export interface ExportJob {
  export_id?: string | number;
  id?: string | number;
  status?: string;
  stage?: string;
  progress?: number;
  output_path?: string;
  elapsed_seconds?: number | null;
  estimated_remaining_seconds?: number | null;
  processed_frames?: number | null;
  total_frames?: number | null;
  encoder_warning?: EncoderWarning | null;
  error?: string | null;
  [key: string]: unknown;
}

const nullable = <T>(read: (v: unknown) => T | undefined) => (v: unknown): T | null | undefined => (v === null ? null : read(v));
const textOrNumber = (v: unknown) => optText(v) ?? optNumber(v);

function readEncoderWarning(v: unknown): EncoderWarning | null | undefined {
  if (v === null) return null;
  if (!isRecord(v)) return undefined;
  return {
    code: optText(v.code),
    found_nvenc_api: nullable(textOrNumber)(v.found_nvenc_api),
    required_nvenc_api: nullable(textOrNumber)(v.required_nvenc_api),
    minimum_driver_version: nullable(optText)(v.minimum_driver_version),
  };
}

// A job, or null when the answer is no object. The job keeps its other fields (the history
// dialog shows some of them).
export function readExportJob(v: unknown): ExportJob | null {
  return withKnownFields<ExportJob>(v, {
    export_id: optId,
    id: optId,
    status: optText,
    stage: optText,
    progress: optNumber,
    output_path: optText,
    elapsed_seconds: nullable(optNumber),
    estimated_remaining_seconds: nullable(optNumber),
    processed_frames: nullable(optNumber),
    total_frames: nullable(optNumber),
    encoder_warning: readEncoderWarning,
    error: nullable(optText),
  });
}
