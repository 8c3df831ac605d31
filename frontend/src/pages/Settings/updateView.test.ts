import { describe, expect, it } from "vitest";
import type { UpdateState } from "../../services/records";
import { upToDate } from "../../test/updateState";
import { failureMessageKey, isPolledState, updateView, type UpdatePanel } from "./updateView";

const base = upToDate;

const of = (fields: Partial<UpdateState> & Record<string, unknown>): UpdateState => ({ ...base, ...fields });
const kinds = (panels: UpdatePanel[]) => panels.map((panel) => panel.kind);
const panel = <K extends UpdatePanel["kind"]>(panels: UpdatePanel[], kind: K) =>
  panels.find((candidate) => candidate.kind === kind) as Extract<UpdatePanel, { kind: K }>;

describe("every state code to what the section shows", () => {
  const cases: Array<[string, UpdateState | null, string | null, boolean, string[]]> = [
    ["nothing loaded", null, null, false, ["unknown"]],
    ["no update after a check", of({ reason: null }), "ui.upToDate", false, ["latest"]],
    ["available", of({ state: "AVAILABLE", target_version: "2.0.0" }), "ui.updateAvailable", false, ["available"]],
    ["downloading", of({ state: "DOWNLOADING" }), null, true, ["progress"]],
    ["verifying", of({ state: "VERIFYING" }), null, true, ["progress"]],
    ["ready", of({ state: "READY", target_version: "2.0.0" }), "ui.updateReadyTitle", false, ["ready"]],
    ["installing", of({ state: "INSTALLING" }), null, true, ["installing"]],
    ["checking the new version", of({ state: "HEALTH_CHECK" }), null, true, ["installing"]],
    ["installed", of({ state: "INSTALLED", target_version: "2.0.0" }), null, false, ["installed"]],
    ["rolled back", of({ state: "ROLLBACK" }), null, false, ["rollback"]],
    ["failed", of({ state: "FAILED", error_code: "apply_failed" }), null, false, ["failed"]],
    ["a code it does not know", of({ state: "PAUSED" }), null, false, []],
  ];
  it.each(cases)("%s", (_name, state, badge, polling, shown) => {
    const view = updateView(state, { later: false, inShell: true });
    expect(view.badgeKey).toBe(badge);
    expect(view.polling).toBe(polling);
    expect(kinds(view.panels)).toEqual(shown);
    expect(isPolledState(state?.state)).toBe(polling);
  });

  it("names the version, or says it is not loaded", () => {
    expect(updateView(of({ current_version: "1.2.3" }), { later: false, inShell: true }).version).toBe("1.2.3");
    expect(updateView(of({ current_version: null }), { later: false, inShell: true }).version).toBeNull();
    expect(updateView(null, { later: false, inShell: true }).version).toBeNull();
  });
});

describe("NO_UPDATE tells a reached update server from one that was not", () => {
  const cases: Array<[string, UpdateState, string[]]> = [
    ["reason null", of({ reason: null }), ["latest"]],
    ["reason absent", (() => { const { reason: _gone, ...rest } = base; return rest as UpdateState; })(), ["checkFailed"]],
    ["reason given", of({ reason: "offline" }), ["checkFailed"]],
  ];
  it.each(cases)("%s", (_name, state, shown) => {
    expect(kinds(updateView(state, { later: false, inShell: true }).panels)).toEqual(shown);
  });
});

describe("the available panel", () => {
  const available = (fields: Record<string, unknown>) =>
    panel(updateView(of({ state: "AVAILABLE", target_version: "2.0.0", ...fields }), { later: false, inShell: true }).panels, "available");

  const sizes: Array<[string, Record<string, unknown>, string]> = [
    ["the backend's own text", { download_size: "812 MB", wire_bytes: 5_242_880 }, "812 MB"],
    ["gigabytes from the bytes", { download_size: null, wire_bytes: 1_610_612_736 }, "1.50 GB"],
    ["megabytes from the bytes", { wire_bytes: 5_242_880 }, "5.0 MB"],
    ["neither", { download_size: null, wire_bytes: null }, ""],
  ];
  it.each(sizes)("download size: %s", (_name, fields, size) => {
    const shown = available(fields);
    expect(shown.size).toBe(size);
    expect(shown.disk).toBeNull();
  });

  const disks: Array<[string, unknown, { required: string; available: string } | null]> = [
    ["disk absent", undefined, null],
    ["disk null", null, null],
    ["enough room", { ok: true, required: "2 GB", available: "40 GB" }, null],
    ["short of room", { ok: false, required: "2 GB", available: "1 GB" }, { required: "2 GB", available: "1 GB" }],
    ["short, figures missing", { ok: false }, { required: "?", available: "?" }],
    ["short, figures as numbers", { ok: false, required: 2048, available: 0 }, { required: "2048", available: "0" }],
  ];
  it.each(disks)("disk: %s", (_name, disk, warning) => {
    const shown = available(disk === undefined ? {} : { disk });
    expect(shown.disk).toEqual(warning);
    expect(shown.canDownload).toBe(warning === null);
  });

  it("carries versions, notes in order and the runtime note", () => {
    expect(available({ current_version: null, changelog: ["b", "a"], runtime_changed: true })).toMatchObject({
      current: "",
      target: "2.0.0",
      changelog: ["b", "a"],
      ffmpeg: true,
    });
  });

  it("steps aside after Later, and so does the ready panel", () => {
    for (const code of ["AVAILABLE", "READY"]) {
      expect(updateView(of({ state: code, target_version: "2.0.0" }), { later: true, inShell: true }).panels).toEqual([]);
    }
  });
});

describe("download, superseding and ready", () => {
  const cases: Array<[string, UpdateState, Partial<Extract<UpdatePanel, { kind: "progress" }>>]> = [
    [
      "halfway",
      of({ state: "DOWNLOADING", progress: { downloaded: 52_428_800, total: 104_857_600, percent: 50 } }),
      { titleKey: "ui.updateDownloadingTitle", done: "50.0 MB", total: "100.0 MB", fraction: 0.5 },
    ],
    [
      "no total yet",
      of({ state: "DOWNLOADING", progress: { downloaded: 1_048_576, total: null, percent: null } }),
      { titleKey: "ui.updateDownloadingTitle", done: "1.0 MB", total: "", fraction: 0 },
    ],
    [
      "verifying",
      of({ state: "VERIFYING", progress: { downloaded: 2 * 1024 ** 3, total: 2 * 1024 ** 3, percent: 100 } }),
      { titleKey: "ui.updateVerifyingTitle", done: "2.00 GB", total: "2.00 GB", fraction: 1 },
    ],
  ];
  it.each(cases)("progress: %s", (_name, state, expected) => {
    expect(panel(updateView(state, { later: false, inShell: true }).panels, "progress")).toMatchObject(expected);
  });

  it("a newer version fetched over a download shows only the superseding panel", () => {
    const state = of({ state: "DOWNLOADING", superseding: { target_version: "2.1.0", percent: 30 } });
    const { panels } = updateView(state, { later: false, inShell: true });
    expect(panels).toEqual([{ kind: "superseding", version: "2.1.0", fraction: 0.3 }]);
  });

  it("superseding a ready update keeps the ready panel below it", () => {
    const state = of({ state: "READY", target_version: "2.0.0", superseding: { target_version: "2.1.0", percent: null } });
    expect(kinds(updateView(state, { later: false, inShell: true }).panels)).toEqual(["superseding", "ready"]);
    expect(panel(updateView(state, { later: false, inShell: true }).panels, "superseding").fraction).toBe(0);
  });

  const ready: Array<[string, Record<string, unknown>, boolean, Partial<Extract<UpdatePanel, { kind: "ready" }>>]> = [
    ["bytes on the wire", { wire_bytes: 5_242_880 }, true, { size: "5.0 MB", canRestart: true, desktopOnly: false }],
    ["downloaded bytes without wire bytes", { progress: { downloaded: 1_610_612_736, total: null, percent: 100 } }, true, { size: "1.50 GB" }],
    ["outside the desktop shell", { wire_bytes: 5_242_880 }, false, { canRestart: false, desktopOnly: true }],
  ];
  it.each(ready)("ready: %s", (_name, fields, inShell, expected) => {
    const state = of({ state: "READY", target_version: "2.0.0", ...fields });
    expect(panel(updateView(state, { later: false, inShell }).panels, "ready")).toMatchObject(expected);
  });

  it("names the installed version, the current one, or nothing", () => {
    const named = (fields: Record<string, unknown>) =>
      panel(updateView(of({ state: "INSTALLED", ...fields }), { later: false, inShell: true }).panels, "installed").version;
    expect(named({ target_version: "2.0.0", current_version: "1.0.0" })).toBe("2.0.0");
    expect(named({ target_version: null, current_version: "1.0.0" })).toBe("1.0.0");
    expect(named({ target_version: null, current_version: null })).toBe("");
  });

  it("tells installing from checking the new version", () => {
    const line = (code: string) => panel(updateView(of({ state: code }), { later: false, inShell: true }).panels, "installing").lineKey;
    expect(line("INSTALLING")).toBe("ui.updateApplying");
    expect(line("HEALTH_CHECK")).toBe("ui.updateHealthChecking");
  });
});

describe("failure codes to messages", () => {
  const cases: Array<[unknown, string]> = [
    ["signature_invalid", "ui.updateFailedSignature"],
    ["artifact_hash_invalid", "ui.updateFailedHash"],
    ["component_hash_invalid", "ui.updateFailedHash"],
    ["apply_failed", "ui.updateFailedApply"],
    ["network", "ui.updateFailedDownload"],
    [null, "ui.updateFailedDownload"],
    [undefined, "ui.updateFailedDownload"],
  ];
  it.each(cases)("%s", (code, key) => expect(failureMessageKey(code)).toBe(key));
});
