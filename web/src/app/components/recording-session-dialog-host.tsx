// Loads the recording session dialog with its styles only when a batch is being set up.
import { RecordingSessionDialog } from "../../features/recording-settings/components/recording-session-dialog";
import "../../features/recording-settings/recording-settings.css";

export default RecordingSessionDialog;
