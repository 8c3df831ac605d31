// The settings pages in the real program when the backend's first answer for
// the settings is a failure: Settings and the caption studio say so and offer
// Retry instead of a form of defaults; after Retry one change is saved and
// every other stored value is found as it was.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { clickButton, launch, reloadPage, tempDir, visibleText, waitFor, watchFor, writeBackendStandIn } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backendPort = 47391;
const shots = {
  settings: path.join(sourceDir, "docs", "screenshots", "settings"),
  captions: path.join(sourceDir, "docs", "screenshots", "caption-studio"),
};

const STORED = {
  theme: "light",
  ui_language: "en",
  autosave_enabled: false,
  face_tracking_mode: "opencv",
  smart_pacing: { enabled: true, min_gap: 0.4 },
  gpu_acceleration: { enabled: true, device: "cuda:1" },
  output_dir: "/tmp/quorvel-kept-output",
  download_dir: "",
  creator_profiles: [{ id: "main-1", name: "Main", updated_at: "2026-01-02T03:04:05.000Z", settings: { caption_template: "bold" } }],
  active_creator_profile: "main-1",
  api_key: "sk-kept",
  ai_providers: { highlight_finder: { base_url: "https://gw.example/v1", api_key: "sk-kept", model: "kept-model" } },
  caption_template: "blazer",
  caption_position_preset: "bottom",
  caption_custom_position: { x: 50, y: 82 },
  caption_alignment: "center",
  caption_style_scale: 120,
  caption_font_name: "",
  caption_font_style: "",
  caption_font_color: "#facc00",
  caption_highlight_color: "",
  caption_box_color: "",
  caption_box_radius: -1,
  caption_box_pad_h: -1,
  caption_box_pad_v: -1,
  caption_voice_bump_scale: 0,
  caption_word_spacing: 0,
  caption_line_spacing: 0,
  caption_karaoke_mode: "line",
  caption_text_case: "preset",
};

const clickNav = (label) =>
  clickButton(label, { within: `document.querySelector('[role="navigation"][aria-label="Main navigation"]')` });
const unreadPanel = `document.querySelector('[data-testid="config-unread"]')`;
// Lets a panel's fade-in end before a picture is taken.
const settle = () => new Promise((resolve) => setTimeout(resolve, 800));

async function control(body) {
  const answer = await fetch(`http://127.0.0.1:${backendPort}/__control`, { method: "POST", body: JSON.stringify(body) });
  assert.equal(answer.status, 200);
}
const storedConfig = async () => (await fetch(`http://127.0.0.1:${backendPort}/__control/config`)).json();
const requested = async (method) =>
  (await (await fetch(`http://127.0.0.1:${backendPort}/__control/requests`)).json()).filter(
    (entry) => entry.method === method && entry.path === "/api/config",
  );
const configSaves = () => requested("POST");
const configReads = () => requested("GET");

test("a failed first read shows the reason and Retry; after Retry a save keeps every other stored value", async () => {
  const dir = tempDir("quorvel-unread-");
  const standIn = writeBackendStandIn(dir);
  for (const folder of Object.values(shots)) mkdirSync(folder, { recursive: true });
  const app = await launch({ dataHome: standIn.dataHome, env: { QUORVEL_TEST_BACKEND_PORT: String(backendPort) } });
  try {
    await app.waitWindow();
    await app.waitForScript(visibleText("Queue idle"), "the frame to reach the backend", 60_000);
    // The failure is for the reloaded page's read. The first page reads the
    // settings once, trying again until the backend is up, and the frame
    // shows the idle queue before any answer: armed before that read was
    // answered, the failure could go to the page about to be replaced.
    await waitFor(async () => (await configReads()).some((read) => read.status === 200), {
      timeout: 120_000,
      what: "the first page's settings read",
    });
    // The frame the caption cards are burned on, made before the studio
    // asks: the stand-in's first encode of its sample is its own setup, and
    // a busy machine takes longer over it than a save may wait.
    assert.equal((await fetch(`http://127.0.0.1:${backendPort}/__media/frame.jpg?t=4&w=640`)).status, 200);
    const readsBefore = (await configReads()).length;
    await control({ config: STORED, settings: { configReads: ["503"] } });
    await reloadPage(app, clickNav("Settings"), "the Settings entry after the reload");

    await app.waitForScript(`${unreadPanel}?.innerText.includes("Your settings could not be loaded") ?? false`, "the load error on Settings");
    assert.deepEqual(
      (await configReads()).slice(readsBefore).map((read) => read.status),
      [503],
      "the reloaded page read the settings once, and met the failure",
    );
    assert.equal(await app.eval(`document.querySelector('[role="combobox"][aria-label="Theme"]') === null`), true);
    assert.equal(
      await app.eval(`document.querySelector('[data-testid="config-unread-reason"]')?.textContent`),
      "Stand-in settings read failure (HTTP 503)",
    );
    await settle();
    await app.screenshot(path.join(shots.settings, "config-unread.png"));

    await app.waitForScript(clickNav("Caption Studio"), "the Caption Studio entry");
    await app.waitForScript(`${unreadPanel}?.innerText.includes("Retry") ?? false`, "the load error in the caption studio");
    assert.equal(await app.eval(`document.querySelector(".caption-preset-card") === null`), true);
    await settle();
    await app.screenshot(path.join(shots.captions, "config-unread.png"));
    assert.deepEqual(await configSaves(), []);

    await app.waitForScript(clickButton("Retry", { within: unreadPanel }), "the Retry button");
    await app.waitForScript(`document.querySelector(".caption-preset-card.active")?.title.startsWith("Blaze") ?? false`, "the stored preset");
    // The cards' frames take every connection the web view opens to the
    // backend until they are served; a save sent meanwhile waits behind
    // them, which on a busy machine is longer than a save may take.
    await app.waitForScript(`document.querySelectorAll(".caption-mini-frame.has-burn").length === 8`, "the gallery cards' frames");
    await app.waitForScript(clickButton("One word", { selector: "button.caption-choice" }), "the One word choice");
    const savedToast = await watchFor(app, `document.querySelector(".config-save-toast")?.innerText.includes("Saved captions") ?? false`);
    await app.waitForScript(clickButton("Save Caption"), "the Save Caption button");
    // First the save reaching the backend, then what the page says of it: a
    // failure names the step that did not come.
    await waitFor(async () => (await configSaves()).length === 1, { what: "the caption save to reach the stand-in" });
    await savedToast.seen("the saved toast");
    assert.deepEqual(await storedConfig(), { ...STORED, caption_karaoke_mode: "word" });
    await settle();
    await app.screenshot(path.join(shots.captions, "config-read-after-retry.png"));

    await app.waitForScript(clickNav("Settings"), "the Settings entry");
    await app.waitForScript(`document.querySelector('[role="combobox"][aria-label="Face tracking"]')?.textContent.includes("OpenCV") ?? false`, "the stored preferences");
    await settle();
    await app.screenshot(path.join(shots.settings, "config-read-after-retry.png"));
  } catch (failure) {
    // Says where the page was and which reads and saves met which answer; a
    // page whose process ended is loaded again by the shell, which logs it.
    const page = await app.eval(`document.body.innerText.slice(0, 400)`).catch(() => "nothing");
    const answered = await Promise.all([configReads(), configSaves()]).then(
      (lists) => lists.flat().map((entry) => `${entry.method} ${entry.status}`),
      () => "unknown",
    );
    const shellLog = path.join(standIn.shellData, "backend-stderr.log");
    const shellLines = existsSync(shellLog) ? readFileSync(shellLog, "utf8").split("\n").filter((line) => line.startsWith("[shell]")) : [];
    failure.message += `; the page showed ${JSON.stringify(page)}; the settings requests were answered ${JSON.stringify(answered)}; the shell logged ${JSON.stringify(shellLines.slice(-10))}`;
    throw failure;
  } finally {
    await app.stop();
    await standIn.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
