// The clip editor's pages: a full-height frame holding the editor shell. The export page opens
// the export settings from the first render.
import { PageContainer } from "../../../components/ui/page-container";
import type { ExportPhase } from "../../../lib/export";
import { SniplineEditorShell } from "./shell/snipline-editor-shell";
import "./snipline-editor.css";

export interface SniplineWorkspaceProps {
  exportPage?: boolean;
  onExportPhaseChange?: (phase: ExportPhase) => void;
}

export function SniplineWorkspace({ exportPage = false, onExportPhaseChange }: SniplineWorkspaceProps) {
  return (
    <PageContainer fullBleed className="snipline-page">
      <SniplineEditorShell defaultInspectorTab="clip" defaultExportOpen={exportPage} onExportPhaseChange={onExportPhaseChange} />
    </PageContainer>
  );
}
