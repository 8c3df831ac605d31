// The interface open twice on one backend: the program's window and a plain
// browser page (the interface also runs there). A key saved in one survives a
// save of the preferences in the other, which read the settings before the
// key was stored; and the other way round. The preferences themselves are
// written as the saving window shows them.
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { test } from "node:test";

import { clickButton, launch, reloadPage, tempDir, typeInto, waitFor, watchFor, writeBackendStandIn } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backendPort = 47391;
const backend = `http://127.0.0.1:${backendPort}`;
const shots = path.join(sourceDir, "docs", "screenshots", "settings");
const { chromium } = createRequire(path.join(sourceDir, "frontend", "package.json"))("playwright-core");

// What the backend stores when both windows have read the settings: no key.
const STORED = {
  theme: "light",
  ui_language: "en",
  autosave_enabled: true,
  face_tracking_mode: "mediapipe",
  smart_pacing: { enabled: false },
  gpu_acceleration: { enabled: false },
  output_dir: "/tmp/quorvel-two-windows-output",
  download_dir: "",
  base_url: "https://gw.example/v1",
  api_key: "",
  model: "kept-model",
  ai_providers: { highlight_finder: { base_url: "https://gw.example/v1", api_key: "", model: "kept-model" } },
  future_member: { kept: true },
};

const clickNav = (label) =>
  clickButton(label, { within: `document.querySelector('[role="navigation"][aria-label="Main navigation"]')` });
const clickTab = (label) => clickButton(label, { selector: '[role="tab"]' });
const clickSwitch = (label) => `(() => {
  const found = document.querySelector('[role="switch"][aria-label=${JSON.stringify(label)}]');
  if (!found || found.disabled) return false;
  found.click();
  return true;
})()`;

async function control(body) {
  const answer = await fetch(`${backend}/__control`, { method: "POST", body: JSON.stringify(body) });
  assert.equal(answer.status, 200);
}
const storedConfig = async () => (await fetch(`${backend}/__control/config`)).json();
const configRequests = async (method) =>
  (await (await fetch(`${backend}/__control/requests`)).json()).filter((entry) => entry.method === method && entry.path === "/api/config");

test("a key saved in one window survives a save of preferences in the other, both ways", async () => {
  const dir = tempDir("quorvel-two-windows-");
  const standIn = writeBackendStandIn(dir);
  mkdirSync(shots, { recursive: true });
  const app = await launch({ dataHome: standIn.dataHome, env: { QUORVEL_TEST_BACKEND_PORT: String(backendPort) } });
  let browser = null;
  try {
    await app.waitWindow();
    await waitFor(async () => (await configRequests("GET")).some((read) => read.status === 200), {
      timeout: 120_000,
      what: "the program's first settings read",
    });
    await control({ config: STORED });
    // The program's window reads the settings as they are now, and shows
    // its preferences from them.
    await reloadPage(app, clickNav("Settings"), "the Settings entry after the reload");
    await app.waitForScript(`document.querySelector('[role="combobox"][aria-label="Theme"]') !== null`, "the program's preferences");

    // The browser opens the same interface, which reads the same settings.
    browser = await chromium.launch({ executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    const nav = page.getByRole("navigation", { name: "Main navigation" });
    const status = page.getByTestId("settings-status");
    await page.goto(`${backend}/`);
    await nav.getByRole("button", { name: "Settings" }).click();
    await page.getByRole("tab", { name: "AI Providers", exact: true }).click();

    // 1. The browser saves a key; the program, which read the settings
    // before, saves its preferences.
    await page.getByRole("button", { name: /^Highlight Finder/ }).click();
    await page.getByPlaceholder("AIza...").fill("sk-from-browser");
    await page.getByRole("button", { name: "Save Highlight Finder" }).click();
    await status.getByText("Saved Highlight Finder settings").waitFor();
    assert.equal((await storedConfig()).api_key, "sk-from-browser");

    await app.waitForScript(clickSwitch("GPU acceleration"), "the GPU switch in the program");
    const saved = await watchFor(app, `document.querySelector(".config-save-toast")?.innerText.includes("Saved preferences") ?? false`);
    const savesBefore = (await configRequests("POST")).length;
    await app.waitForScript(clickButton("Save preferences"), "the program's Save preferences");
    await waitFor(async () => (await configRequests("POST")).length === savesBefore + 1, { what: "the program's save to reach the stand-in" });
    await saved.seen("the program's saved toast");
    const afterProgram = await storedConfig();
    assert.equal(afterProgram.gpu_acceleration?.enabled, true, "the program's change is stored");
    assert.equal(afterProgram.api_key, "sk-from-browser", "the browser's key survives the program's save");
    assert.equal(afterProgram.ai_providers?.highlight_finder?.api_key, "sk-from-browser");
    assert.deepEqual(afterProgram.future_member, { kept: true });
    await app.screenshot(path.join(shots, "two-windows-key-kept.png"));

    // 2. The program saves a key; the browser, which read the settings
    // before, saves its preferences.
    await app.waitForScript(clickTab("AI Providers"), "the program's AI Providers tab");
    await app.waitForScript(clickButton("Highlight Finder", { match: "start" }), "the program's Highlight Finder card");
    await app.waitForScript(typeInto('input[placeholder="AIza..."]', "sk-from-program"), "the key field in the program");
    const savesBeforeKey = (await configRequests("POST")).length;
    await app.waitForScript(clickButton("Save Highlight Finder"), "the program's Save Highlight Finder");
    await waitFor(async () => (await configRequests("POST")).length === savesBeforeKey + 1, { what: "the program's key to reach the stand-in" });
    await waitFor(async () => (await storedConfig()).api_key === "sk-from-program", { what: "the program's key to be stored" });

    await page.getByRole("tab", { name: "General", exact: true }).click();
    await page.getByRole("switch", { name: "Machine-translated captions" }).click();
    await page.getByRole("button", { name: "Save preferences" }).first().click();
    await status.getByText("Saved preferences").waitFor();
    const afterBrowser = await storedConfig();
    assert.equal(afterBrowser.allow_translated_captions, true, "the browser's change is stored");
    assert.equal(afterBrowser.api_key, "sk-from-program", "the program's key survives the browser's save");
    assert.equal(afterBrowser.ai_providers?.highlight_finder?.api_key, "sk-from-program");
    // Save preferences writes every preference as its form shows it: the
    // browser still shows GPU acceleration off, as it read it.
    assert.equal(afterBrowser.gpu_acceleration?.enabled, false);
  } finally {
    await browser?.close();
    await app.stop();
    await standIn.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
