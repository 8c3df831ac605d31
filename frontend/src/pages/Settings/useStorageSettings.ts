import { useCallback, useEffect, useRef, useState } from "react";
import { failureSaid, said, type Message } from "../../i18n/message";
import { leavingSave, onRead, outcomeKnown, runCommand } from "../../services/commandRule";
import { useLeftError } from "../../services/leftErrors";
import { api, STORAGE } from "../../services/pageApi";
import { useRounds } from "../../services/following";
import type { StorageBody, StorageStatus } from "../../services/records";
import { useStoredForm } from "../../services/storedForm";
import { EMPTY_R2_FORM, r2Body, r2FormFromStatus, storageSaved, type R2Form } from "./storage";

export type StorageRead = { state: "reading" } | { state: "read" } | { state: "failed"; reason: Message };

// The storage saves ("Save & use R2", "Use local storage") keep their error
// under this name until the next one, or until a status read shows the
// mode and fields a save whose answer was lost asked for.
export const STORAGE_SAVE = "storage-save";

// The Storage tab's state, kept with the page. The status is read again on
// each visit; its answer reaches only the fields the user left as they were,
// and nothing is sent before a status was read: the R2 body carries the
// stored retention, region and address, which the user must have seen.
export function useStorageSettings(tab: string) {
  const [status, setStatus] = useState<StorageStatus | null>(null);
  const [read, setReadState] = useState<StorageRead>({ state: "reading" });
  const readNow = useRef<StorageRead>(read);
  const setRead = useCallback((next: StorageRead) => {
    readNow.current = next;
    setReadState(next);
  }, []);
  const { form, edit, saving: savingForm } = useStoredForm<R2Form>(status ? r2FormFromStatus(status) : EMPTY_R2_FORM);
  const [message, setMessage] = useState<Message | null>(null);
  const [error, setError] = useState<Message | null>(null);
  const saveFailure = useLeftError(STORAGE_SAVE);
  const [testing, setTesting] = useState(false);
  const [saving, setSaving] = useState(false);
  const [open, setOpen] = useState(false);
  // Each status read and save takes a round; only the newest one's answer
  // is shown, so an old status never replaces a newer one.
  const rounds = useRounds();

  // Every status read made for a command lands here, newer than any read
  // asked before it.
  useEffect(
    () =>
      onRead(STORAGE, (result) => {
        rounds.begin();
        if (!result.ok) return;
        setStatus(result.value);
        setRead({ state: "read" });
      }),
    [rounds, setRead],
  );

  const load = useCallback(async () => {
    const newest = rounds.begin();
    if (readNow.current.state !== "read") setRead({ state: "reading" });
    try {
      const answer = await STORAGE.read();
      if (!newest()) return;
      setStatus(answer);
      setRead({ state: "read" });
    } catch (failure) {
      if (!newest()) return;
      const reason = failureSaid(failure, "settings.storageLoadFailed");
      // A status read before stays usable; the failure is said below it.
      if (readNow.current.state === "read") setError(reason);
      else setRead({ state: "failed", reason });
    }
  }, [rounds, setRead]);

  useEffect(() => {
    if (tab === "storage") void load();
  }, [tab, load]);

  const test = async () => {
    if (readNow.current.state !== "read") return;
    setTesting(true);
    setMessage(null);
    setError(null);
    try {
      const answer = await api.testStorage(r2Body(form, status));
      setMessage(said(answer?.cors_ok === false ? "settings.storageTestNoCors" : "settings.storageTestReady"));
    } catch (failure) {
      setError(failureSaid(failure, "settings.storageTestFailed"));
    } finally {
      setTesting(false);
    }
  };

  // The status is read again after every save, whatever came of it: a save
  // whose answer was lost may have been stored, and the badge and buttons
  // show what the backend holds.
  const saveMode = async (useR2: boolean) => {
    if (readNow.current.state !== "read") return;
    setSaving(true);
    setMessage(null);
    setError(null);
    const sent = form;
    const body: StorageBody = useR2 ? r2Body(sent, status) : { mode: "local" };
    const done = savingForm(useR2 ? sent : {});
    // Busy until what the save came to is known: a lost answer's from the
    // status read on until one lands.
    try {
      const command = runCommand({
        records: [STORAGE],
        send: () => api.saveStorage(body),
        leaves: leavingSave(STORAGE_SAVE, STORAGE, (status) => storageSaved(status, body)),
      });
      const settled = await outcomeKnown(command);
      const { outcome } = settled;
      done(settled.through);
      if (outcome.kind === "done" && !settled.after(STORAGE)?.ok) setStatus(outcome.answer);
      if (!settled.through) return;
      if (useR2) setOpen(false);
      setMessage(said(useR2 ? "settings.r2Saved" : "settings.localSaved"));
    } finally {
      setSaving(false);
    }
  };

  return {
    status,
    read,
    retry: () => void load(),
    form,
    edit,
    message,
    error,
    saveError: saveFailure === null ? null : failureSaid(saveFailure, "settings.storageSaveFailed"),
    testing,
    saving,
    open,
    toggle: () => setOpen((was) => !was),
    test,
    saveMode,
  };
}

export type StorageSettingsState = ReturnType<typeof useStorageSettings>;
