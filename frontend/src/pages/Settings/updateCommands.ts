import { useSyncExternalStore } from "react";
import { changes } from "../../services/changes";
import { MessageError, said } from "../../i18n/message";
import { readBackendHealth } from "../../services/backendHealth";
import { aimOf, backendRead, leaving, NotSent, runCommand, type RunningCommand } from "../../services/commandRule";
import { installUpdate } from "../../services/installUpdate";
import { leaveError, reported } from "../../services/leftErrors";
import { api } from "../../services/pageApi";
import type { UpdateState } from "../../services/records";
import { restartBackend } from "../../services/shellBridge";

// The update state the backend holds, read again whenever an update command
// settles, whatever came of it: an answer lost on its way back says nothing
// about whether the backend checked, downloads or cancelled.
export const UPDATE_STATE = backendRead<UpdateState>("update", () => api.updateState());

// The update commands and the install keep their error under this name: the
// section finds it again when it is drawn again, until the next of them, or
// a read that shows one whose answer was lost went through.
export const UPDATE_COMMANDS = "update";

// A poll of the state during a download, heard as a read of it.
export const readUpdateProgress = (signal: AbortSignal) => reported(UPDATE_STATE.name, api.updateProgress(signal));

const DOWNLOAD_UNDER_WAY = new Set(["DOWNLOADING", "VERIFYING"]);
const downloadStarted = (state: UpdateState) => DOWNLOAD_UNDER_WAY.has(state.state) || state.state === "READY" || Boolean(state.superseding);

export type UpdateCommand = "check" | "download" | "cancel";

// What each command sends, and what a state read after it shows of one whose
// answer was lost. A check leaves nothing a read could tell apart.
const COMMANDS: Record<UpdateCommand, { send: () => Promise<UpdateState>; wentThrough?: (state: UpdateState) => boolean }> = {
  check: { send: () => api.updateCheck() },
  download: { send: () => api.updateDownload(), wentThrough: downloadStarted },
  cancel: { send: () => api.updateCancel(), wentThrough: (state) => !DOWNLOAD_UNDER_WAY.has(state.state) },
};

// "Update now" is built from the state read just before it: a download the
// backend already runs (one whose answer was lost) is followed, not asked
// for a second time.
export function runUpdateCommand(command: UpdateCommand): RunningCommand<UpdateState> {
  const { send, wentThrough } = COMMANDS[command];
  return runCommand({
    records: [UPDATE_STATE],
    readFirst: command === "download" ? [UPDATE_STATE] : [],
    send: (fresh) => {
      if (command === "download" && fresh(UPDATE_STATE).state !== "AVAILABLE") throw new NotSent(null);
      return send();
    },
    leaves: leaving(UPDATE_COMMANDS, UPDATE_STATE, wentThrough),
    // A download or a cancel the backend refuses may be under way, or over,
    // from another window: the state read after it shows so.
    aims: wentThrough ? [aimOf(UPDATE_STATE, wentThrough)] : [],
  });
}

// ---- Restart now: the install, which outlives the section ----

// "restoring": the shell refused the install after it stopped the backend,
// which is being started again meanwhile.
export type InstallPhase = "idle" | "starting" | "restoring";
let phase: InstallPhase = "idle";
const phaseChanges = changes();
function setPhase(next: InstallPhase) {
  phase = next;
  phaseChanges.changed();
}
const phaseNow = () => phase;
export const useInstallPhase = () => useSyncExternalStore(phaseChanges.subscribe, phaseNow, phaseNow);

const installFailed = () => leaveError(UPDATE_COMMANDS, { failure: new MessageError(said("ui.updateStartFailed")) });

// The shell stops the backend before it looks at what it was given, so a
// refused install may leave none running: it is started again, so the user
// can go on, and read once it is back.
async function keepBackendRunning(): Promise<void> {
  try {
    await readBackendHealth();
    return;
  } catch {
    // Not answering: started again below.
  }
  await restartBackend().catch(() => undefined);
  await readBackendHealth().catch(() => undefined);
}

export async function restartToInstall(): Promise<void> {
  if (phase !== "idle") return;
  leaveError(UPDATE_COMMANDS, null);
  setPhase("starting");
  try {
    const prepared: unknown = await api.updatePrepareInstall();
    if (prepared === null || typeof prepared !== "object" || typeof (prepared as { mode?: unknown }).mode !== "string") {
      throw new Error("unreadable install answer");
    }
    const answer = prepared as Parameters<typeof installUpdate>[0];
    if (answer.mode === "none") {
      leaveError(UPDATE_COMMANDS, { failure: new MessageError(said("ui.updateNothingReady")) });
      return;
    }
    try {
      await installUpdate(answer);
    } catch {
      // Said at once, and kept where the section finds it again; the
      // backend is brought back meanwhile.
      installFailed();
      setPhase("restoring");
      await keepBackendRunning();
    }
  } catch {
    installFailed();
  } finally {
    setPhase("idle");
  }
}
