// Export pieces shared by the montage studio and the clip editor.
export * from "./export-errors";
export * from "./frame-rates";
export * from "./export-job";
export * from "./export-poller";
