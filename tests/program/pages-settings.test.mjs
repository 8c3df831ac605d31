// The Settings page in the real program against the stand-in backend: the
// download folder goes through the shell, which refuses what it cannot use;
// the startup-log report lands on the Desktop; every tab is photographed.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { launch, tempDir, visibleText, waitFor, writeBackendStandIn, clickButton, typeInto, reloadPage, recordPageErrors } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backendPort = 47391;
const screenshots = path.join(sourceDir, "docs", "screenshots", "settings");

let app;
let dir;
let home;
let standIn;

const clickByText = (selector, label) => clickButton(label, { selector });

// Lets a section's fade-in end before a picture is taken.
const settle = () => new Promise((resolve) => setTimeout(resolve, 800));

async function openTab(label) {
  // From the first tab opened on, so a page that goes blank says why.
  await app.eval(recordPageErrors);
  await app.waitForScript(clickByText('[role="tab"]', label), `the ${label} tab`).catch(async (error) => {
    const seen = await app
      .eval(`JSON.stringify({ text: document.body.innerText.slice(0, 300), root: document.getElementById("root")?.childElementCount, errors: window.__errors })`)
      .catch(() => "nothing");
    // A page whose process ended is loaded again by the shell, which says so
    // in its log; the web view's own complaints go to the program's stderr.
    const shellLog = path.join(standIn.shellData, "backend-stderr.log");
    const shellLines = existsSync(shellLog) ? readFileSync(shellLog, "utf8").split("\n").filter((line) => line.startsWith("[shell]")) : [];
    error.message += `; the page showed ${seen}; the shell logged ${JSON.stringify(shellLines.slice(-10))}; stderr ends ${JSON.stringify(app.stderr().slice(-2000))}`;
    throw error;
  });
  await app.waitForScript(
    `document.querySelector('[role="tab"][aria-selected="true"]')?.textContent === ${JSON.stringify(label)}`,
    `${label} to be current`,
  );
}

async function backendConfig() {
  const response = await fetch(`http://127.0.0.1:${backendPort}/__control/config`);
  return response.json();
}

before(async () => {
  dir = tempDir("quorvel-settings-");
  home = path.join(dir, "home");
  mkdirSync(path.join(home, "Desktop"), { recursive: true });
  standIn = writeBackendStandIn(dir);
  const { dataHome } = standIn;
  mkdirSync(screenshots, { recursive: true });
  app = await launch({
    dataHome,
    env: {
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, "config"),
      QUORVEL_TEST_BACKEND_PORT: String(backendPort),
    },
  });
  await app.waitWindow();
  await app.waitForScript(visibleText("Queue idle"), "the frame to reach the backend", 60000);
  await app.listen("download-finished");
  await app.waitForScript(clickByText('[role="navigation"] button', "Settings"), "the Settings entry");
  await app.waitForScript(`document.querySelector('[data-testid="settings-page"]') !== null`, "the Settings page");
});

after(async () => {
  await app?.stop();
  await standIn?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test("a download folder the shell refuses is reported, and a good one takes the next download", async () => {
  await openTab("Output");
  const blocker = path.join(dir, "not-a-folder");
  writeFileSync(blocker, "a file where a folder would go");
  const refused = path.join(blocker, "clips");
  const storedBefore = (await backendConfig()).download_dir;
  assert.equal(await app.eval(typeInto('input[aria-label="Download folder"]', refused)), true);
  await app.waitForScript(clickByText("button", "Save"), "the Save button");
  await app.waitForScript(
    `document.querySelector('[data-testid="download-dir-refusal-detail"]')?.textContent.startsWith("Could not create the download folder")`,
    "the shell's refusal",
  );
  // The shell keeps downloading where it did, so the refused folder is not stored.
  assert.equal((await backendConfig()).download_dir, storedBefore);
  assert.equal(await app.eval(`document.querySelector(".config-save-toast") === null`), true);
  await settle();
  await app.screenshot(path.join(screenshots, "output-refused.png"));

  const good = path.join(dir, "chosen downloads");
  assert.equal(await app.eval(typeInto('input[aria-label="Download folder"]', good)), true);
  await app.waitForScript(clickByText("button", "Save"), "the Save button");
  // The refusal clears once the shell takes the folder, before the backend
  // has stored it.
  await app.waitForScript(`document.querySelector('[data-testid="download-dir-refusal"]') === null`, "the refusal to clear");
  await waitFor(async () => (await backendConfig()).download_dir === good, { what: "the backend to store the folder" });
  // Another setting saved leaves the backend's absolute output folder shown.
  const folder = await (await fetch(`http://127.0.0.1:${backendPort}/api/output-folder`)).json();
  await app.waitForScript(
    `document.querySelector('input[aria-label="Output folder"]').value === ${JSON.stringify(folder.current)}`,
    "the output folder shown",
  );

  // The next download, the support bundle of the Runtime tab, goes there.
  await openTab("Runtime");
  await app.waitForScript(clickByText("button", "Support bundle"), "the Support bundle button");
  const [finished] = await app.waitForScript(
    `window.__heard["download-finished"].length ? window.__heard["download-finished"] : null`,
    "the bundle download",
  );
  assert.equal(finished.success, true, JSON.stringify(finished));
  assert.equal(finished.path, path.join(good, "quorvel-support-bundle.json"));
  const bundle = JSON.parse(readFileSync(finished.path, "utf8"));
  assert.equal(bundle.config.download_dir, good);
});

test("the startup-log report is saved to the Desktop from the Runtime tab", async () => {
  await openTab("Runtime");
  await app.waitForScript(clickByText("button", "Save startup log to Desktop"), "the startup-log button");
  const report = path.join(home, "Desktop", "quorvel-startup-log.txt");
  const shown = await app.waitForScript(
    `document.querySelector('[data-testid="startup-log-result"]')?.textContent ?? null`,
    "the startup-log result",
  );
  assert.equal(shown, `Saved to your Desktop as quorvel-startup-log.txt. Attach it to your message to support. (${report})`);
  await waitFor(() => existsSync(report), { what: "the report on the Desktop" });
  assert.match(readFileSync(report, "utf8"), /^Quorvel startup logs\n/);
});

test("every tab shows in the web view", async () => {
  const tabs = [
    ["General", "general"],
    ["AI Providers", "ai"],
    ["Output", "output"],
    ["Storage", "storage"],
    ["YouTube", "youtube"],
    ["Runtime", "runtime"],
    ["Software update", "update"],
    ["Advanced", "advanced"],
  ];
  for (const [label, name] of tabs) {
    await openTab(label);
    if (name === "runtime") await app.waitForScript(visibleText("8 cores"), "the diagnostics");
    if (name === "storage") await app.waitForScript(visibleText("Local storage · Active"), "the storage status");
    await settle();
    await app.screenshot(path.join(screenshots, `${name}.png`));
  }
  await openTab("General");
  // The creator profiles card is the General tab's one collapsible card.
  await app.waitForScript(
    `(() => { const b = document.querySelector("button.collapsible-summary"); if (!b) return false; b.click(); return true; })()`,
    "the profiles card",
  );
  await app.waitForScript(visibleText("No saved profiles yet."), "the profiles card body");
  await app.eval(`(document.querySelector("button.collapsible-summary").scrollIntoView({ block: "start" }), true)`);
  await settle();
  await app.screenshot(path.join(screenshots, "general-profiles.png"));
});

test("the cookies field's texts press nothing; only its button starts the sign-in", async () => {
  await openTab("Output");
  const before = await app.eval(`(() => {
    window.__signIns = 0;
    const original = window.fetch;
    window.fetch = (input, init) => {
      if (String(input instanceof Request ? input.url : input).endsWith("/api/cookies/login")) window.__signIns += 1;
      return original(input, init);
    };
    const button = [...document.querySelectorAll("button")].find((element) => element.textContent.trim() === "Sign in to YouTube");
    const wanted = ["YouTube cookies", "Upload cookies.txt exported from your browser while logged in to YouTube."];
    const texts = [...document.querySelectorAll("span, small")].filter((element) => wanted.includes(element.textContent.trim()));
    for (const text of texts) text.click();
    return JSON.stringify({ texts: texts.length, labels: button.labels.length, signIns: window.__signIns });
  })()`);
  assert.deepEqual(JSON.parse(before), { texts: 2, labels: 0, signIns: 0 });
  await app.waitForScript(clickByText("button", "Sign in to YouTube"), "the sign-in button");
  await app.waitForScript(
    `window.__signIns === 1 && document.querySelector('[data-testid="settings-status"]').textContent.includes("Chromium")`,
    "the sign-in to start",
  );
});

test("a banner click while Settings is open switches to the update tab, every time", async () => {
  const answer = await fetch(`http://127.0.0.1:${backendPort}/__control`, {
    method: "POST",
    body: JSON.stringify({ update: { state: "READY" } }),
  });
  assert.equal(answer.ok, true);
  await reloadPage(app, visibleText("Queue idle"), "the page to load again");
  await app.waitForScript(clickByText('[role="navigation"] button', "Settings"), "the Settings entry");
  for (const from of ["Runtime", "Advanced"]) {
    await openTab(from);
    await app.waitForScript(
      `(() => { const b = document.querySelector(".update-banner-main"); if (!b) return false; b.click(); return true; })()`,
      "the update banner",
    );
    await app.waitForScript(
      `document.querySelector('[role="tab"][aria-selected="true"]')?.textContent === "Software update"`,
      `the update tab after a click on ${from}`,
    );
  }
});

test("a Highlight Finder save keeps the provider members this version does not know", async () => {
  const stored = await backendConfig();
  const finder = { base_url: "https://gw.example/v1", api_key: "sk-old", model: "m-1", future: "kept", headers: { "x-team": "7" } };
  const config = { ...stored, ai_providers: { highlight_finder: finder, future_provider: { future: "fp" }, future: "ap" } };
  const answer = await fetch(`http://127.0.0.1:${backendPort}/__control`, { method: "POST", body: JSON.stringify({ config }) });
  assert.equal(answer.ok, true);
  await reloadPage(app, visibleText("Queue idle"), "the page to load again");
  await app.waitForScript(clickByText('[role="navigation"] button', "Settings"), "the Settings entry");
  await openTab("AI Providers");
  await app.waitForScript(
    `(() => { const b = [...document.querySelectorAll("button.collapsible-summary")].find((e) => e.textContent.startsWith("Highlight Finder")); if (!b) return false; b.click(); return true; })()`,
    "the Highlight Finder card",
  );
  await app.waitForScript(`document.querySelector('input[type="password"]')?.value === "sk-old"`, "the stored key");
  assert.equal(await app.eval(typeInto('input[type="password"]', "sk-new")), true);
  await app.waitForScript(clickByText("button", "Save Highlight Finder"), "the save button");
  await app.waitForScript(
    `document.querySelector('[data-testid="settings-status"]')?.textContent === "Saved Highlight Finder settings"`,
    "the save to end",
  );
  const saved = await backendConfig();
  assert.deepEqual(saved.ai_providers, { highlight_finder: { ...finder, api_key: "sk-new" }, future_provider: { future: "fp" }, future: "ap" });
  assert.equal(saved.api_key, "sk-new");
  await settle();
  await app.screenshot(path.join(screenshots, "ai-provider-member-kept.png"));
});
