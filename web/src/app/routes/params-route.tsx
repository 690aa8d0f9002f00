import { RecordingParamsPage } from "../../features/recording-settings/components/recording-params-page";
import { useRecordingParamsProps } from "../hooks/use-recording-params-props";
import "../../features/recording-settings/recording-settings.css";

export default function ParamsRoute() {
  return <RecordingParamsPage variant="page" {...useRecordingParamsProps()} />;
}
