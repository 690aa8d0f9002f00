import { FfmpegDownloadControl } from "../../components/ui/ffmpeg-download/ffmpeg-download-control";
import { MontageWorkbenchPage } from "../../features/montage-studio/components/montage-workbench-page";
import { useAppShell } from "../app-shell-context";

export default function MontageRoute() {
  const shell = useAppShell();
  return (
    <MontageWorkbenchPage
      notify={shell.setProgressText}
      ffmpegDownloadControl={(onDownloaded) => <FfmpegDownloadControl compact onDone={onDownloaded} />}
    />
  );
}
