import { MontageWorkbenchPage } from "../../features/montage-studio/components/montage-workbench-page";

export default function MontageRoute() {
  return <MontageWorkbenchPage />;
}
