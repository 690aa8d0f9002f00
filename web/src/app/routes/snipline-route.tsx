import { SniplineWorkspace } from "../../features/clip-editor/components/snipline-workspace";

export default function SniplineRoute() {
  return <SniplineWorkspace />;
}

