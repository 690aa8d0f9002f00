import { ObsAiEntryPreviewPage } from "../../features/obs-setup-preview/components/obs-ai-entry-preview-page";

export default function ObsAiEntryPreviewRoute() {
  return <ObsAiEntryPreviewPage />;
}
