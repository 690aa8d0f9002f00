import { ObsAiPreviewPage } from "../../features/obs-setup-preview/components/obs-ai-preview-page";

export default function ObsAiPreviewRoute() {
  return <ObsAiPreviewPage />;
}
