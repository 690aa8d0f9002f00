import { SniplineWorkspace } from "../../features/clip-editor/components/snipline-workspace";

export default function SniplineExportRoute() {
  return <SniplineWorkspace exportPage />;
}
