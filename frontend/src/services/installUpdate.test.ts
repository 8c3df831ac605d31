// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell } from "../test/fakeShell";
import { installUpdate, updateHelperStatus } from "./installUpdate";

afterEach(() => removeFakeShell());

describe("installUpdate", () => {
  it("refuses outside the desktop app", async () => {
    await expect(installUpdate({ mode: "helper" })).rejects.toThrow("update install needs the desktop app");
  });

  const cases: Array<[string, Parameters<typeof installUpdate>[0], Record<string, unknown>]> = [
    ["only a mode", { mode: "helper" }, { mode: "helper", installer: null, installerSha256: null, updateId: null }],
    [
      "everything",
      { mode: "shell", installer: "C:\\u\\setup.exe", installer_sha256: "", update_id: "u1" },
      { mode: "shell", installer: "C:\\u\\setup.exe", installerSha256: "", updateId: "u1" },
    ],
    ["nulls", { mode: "shell", installer: null, installer_sha256: null, update_id: null }, { mode: "shell", installer: null, installerSha256: null, updateId: null }],
  ];
  it.each(cases)("sends %s with the shell's key names", async (_name, prepared, sent) => {
    const shell = installFakeShell({ install_update: () => null });
    await expect(installUpdate(prepared)).resolves.toBeUndefined();
    expect(shell.callsOf("install_update")).toEqual([sent]);
  });

  it("rejects with the shell's own text", async () => {
    installFakeShell({
      install_update: () => {
        throw "unknown install mode: Helper";
      },
    });
    await expect(installUpdate({ mode: "Helper" })).rejects.toThrow("unknown install mode: Helper");
  });

  it("asks the helper's status without arguments", async () => {
    const shell = installFakeShell({ update_helper_status: () => ({ phase: "applying", message: "Applying update..." }) });
    await expect(updateHelperStatus()).resolves.toEqual({ phase: "applying", message: "Applying update..." });
    expect(shell.callsOf("update_helper_status")).toEqual([{}]);
  });
});
