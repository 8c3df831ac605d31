// The clip library in the real program: a clip plays from the stand-in's
// range answers, the clip and its thumbnail, each downloaded twice, land in
// the chosen folder through the shell's download handling, a refused
// deletion is shown beside a player that plays again, a publish whose
// first poll fails is followed to its verified end with one upload, a
// verified publish whose clip list read fails is not offered again, a
// download asked for while a deletion's answer is held waits for it and
// saves the clip that was chosen, a deletion whose answer is lost leaves the
// tabs showing the backend's list and an upload publishing the clip chosen,
// and a download after a clip went elsewhere saves the chosen clip's video.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { launch, playOn, recordingOpener, tempDir, waitFor, writeBackendStandIn, clickButton as click, reloadPage, recordPageErrors } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backend = "http://127.0.0.1:47391";
const screenshots = path.join(sourceDir, "docs", "screenshots", "library");
const heard = `window.__heard["download-finished"]`;

let app;
let dir;
let folder;
let opener;
let standIn;

const clickButton = (text, scope = "document") => click(text, { within: scope, match: "includes" });
// The requests the stand-in has heard whose address contains `part`.
const asked = async (part) => (await (await fetch(`${backend}/__control/requests`)).json()).filter((entry) => entry.path.includes(part));

before(async () => {
  dir = tempDir("quorvel-library-");
  folder = path.join(dir, "chosen clips");
  standIn = writeBackendStandIn(dir);
  mkdirSync(screenshots, { recursive: true });

  opener = recordingOpener(dir);
  app = await launch({
    dataHome: standIn.dataHome,
    env: { HOME: dir, PATH: `${opener.bin}:${process.env.PATH}`, QUORVEL_TEST_BACKEND_PORT: "47391" },
  });
  await app.waitWindow();
  await app.waitForScript(`document.querySelector("h1")?.textContent === "Clip workflow"`, "the frame", 60000);

  // The folder is chosen in the settings, which the page hands to the shell
  // when it loads them.
  const config = await (await fetch(`${backend}/__control/config`)).json();
  await fetch(`${backend}/__control`, { method: "POST", body: JSON.stringify({ config: { ...config, download_dir: folder } }) });
  await reloadPage(app, `document.querySelector('[aria-label="Main navigation"]') !== null`, "the frame again");
  await app.listen("download-finished");
});

after(async () => {
  await app?.stop();
  await standIn?.stop();
});

test("a clip plays in the library", async () => {
  await app.eval(recordPageErrors);
  assert.equal(await app.eval(clickButton("Library", `document.querySelector('[aria-label="Main navigation"]')`)), true);
  await app.waitForScript(`document.querySelectorAll(".library-card img").length > 0`, "the session cards", 60000).catch(async (error) => {
    await app.screenshot(path.join(dir, "failed.png"));
    throw new Error(`${error.message}; the page shows: ${await app.eval("document.body.innerText")}; errors: ${await app.eval("JSON.stringify(window.__errors)")}`);
  });
  await app.waitForScript(
    `[...document.querySelectorAll(".library-card img")].every((img) => img.complete && img.naturalWidth > 0)`,
    "the card thumbnails",
    60000,
  );
  await app.screenshot(path.join(screenshots, "program-library.png"));
  assert.equal(await app.eval(clickButton("Creator podcast: best moments")), true);
  await app.waitForScript(`document.querySelector('[data-testid="library-video"]') !== null`, "the player");
  await playOn(app, '[data-testid="library-video"]', "the clip playing").catch(async (error) => {
    error.message += `; the backend was asked for clips ${JSON.stringify(await asked("/media/clip-"))}`;
    throw error;
  });
  await app.screenshot(path.join(screenshots, "program-upload-panel.png"));
});

test("a clip and its thumbnail downloaded twice land as the name and name (2), one event each", async () => {
  await app.eval(`(${heard}.length = 0, true)`);
  const expected = [
    ["Download clip", "The hook that started it all.mp4"],
    ["Download clip", "The hook that started it all (2).mp4"],
    ["Download thumbnail", "The hook that started it all.jpg"],
    ["Download thumbnail", "The hook that started it all (2).jpg"],
  ];
  for (const [at, [label, name]] of expected.entries()) {
    assert.equal(await app.eval(clickButton(label, `document.querySelector(".library-youtube-panel")`)), true);
    const events = await app.waitForScript(`${heard}.length >= ${at + 1} ? ${heard} : null`, `the download of ${name}`, 120_000);
    const finished = events[at];
    if (finished.success !== true) {
      assert.fail(`${JSON.stringify(finished)}; the backend answered ${JSON.stringify(await asked("/download"))}`);
    }
    assert.equal(finished.path, path.join(folder, name));
    assert.ok(statSync(finished.path).size > 1000, `${name} has the media`);
  }
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await app.eval(`${heard}.length`), 4);
  assert.deepEqual(readdirSync(folder).sort(), expected.map(([, name]) => name).sort());
  // The page shows where the last one went.
  await app.waitForScript(
    `document.querySelector('[data-testid="download-result"]')?.textContent.includes(${JSON.stringify(path.join(folder, expected[3][1]))})`,
    "the saved-to line",
  );
  await app.screenshot(path.join(screenshots, "program-downloads.png"));

  // "Open folder" shows the saved file in the file manager.
  assert.equal(await app.eval(clickButton("Open folder", `document.querySelector('[data-testid="download-result"]')`)), true);
  assert.equal(await waitFor(opener.opened, { what: "the file manager" }), `${folder}\n`);
});

// The page's download links lead to the backend, another origin, so the web
// view follows them as navigations of the page itself; whatever the backend
// answers, and however late, the page stays and hears how the download went.
test("a backend download never takes the app's page, whatever the backend answers", async () => {
  const clip = (await asked("/download")).map(({ path: address }) => address.split("?")[0]).find((address) => /\/clips\/0\/download$/.test(address));
  assert.ok(clip, "the clip was downloaded before");
  const thumbnail = clip.replace(/\/download$/, "/thumbnail/download");
  for (const { label, control, success } of [
    { label: "Download clip", control: { fail: { [`GET ${clip}`]: { status: 500, times: 1 } } }, success: false },
    { label: "Download thumbnail", control: { answers: { [`GET ${thumbnail}`]: { not: "an attachment" } }, delayMs: 1500 }, success: true },
  ]) {
    await fetch(`${backend}/__control`, { method: "POST", body: JSON.stringify(control) });
    await app.eval(`(window.__samePage = true, ${heard}.length = 0, true)`);
    assert.equal(await app.eval(clickButton(label, `document.querySelector(".library-youtube-panel")`)), true);
    const [finished] = await app.waitForScript(`${heard}.length ? ${heard} : null`, `the end of "${label}"`, 60000);
    assert.equal(finished.success, success, JSON.stringify(finished));
    assert.equal(await app.eval(`window.__samePage === true && location.href`), "quorvel://app/index.html");
    assert.equal((await app.state()).url, "quorvel://app/index.html");
  }
  await fetch(`${backend}/__control`, { method: "POST", body: JSON.stringify({ delayMs: 0 }) });
});

test("a refused clip deletion shows beside the player, which plays again", async () => {
  await fetch(`${backend}/__control`, { method: "POST", body: JSON.stringify({ library: { failClipDeletion: true } }) });
  try {
    assert.equal(await app.eval(clickButton("Delete clip", `document.querySelector(".library-preview-side")`)), true);
    await app.waitForScript(`document.querySelector('[role="alertdialog"]') !== null`, "the confirmation");
    assert.equal(await app.eval(clickButton("Delete clip", `document.querySelector('[role="alertdialog"]')`)), true);
    const shown = await app.waitForScript(
      `(() => {
        const failure = document.querySelector('.library-preview-side [data-testid="library-delete-error"]');
        if (!failure || !failure.textContent.includes("still in use")) return null;
        const box = failure.getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return { onTop: hit !== null && failure.contains(hit), tabs: document.querySelectorAll(".library-clip-tabs button").length };
      })()`,
      "the deletion failure beside the player",
    );
    assert.deepEqual(shown, { onTop: true, tabs: 3 });
    await app.eval(`(() => {
      const video = document.querySelector('[data-testid="library-video"]');
      window.__replayed = null;
      if (!video || !video.getAttribute("src")) { window.__replayed = "no source"; return true; }
      video.muted = true;
      video.play().then(() => { window.__replayed = "playing"; }, (error) => { window.__replayed = String(error); });
      return true;
    })()`);
    const replayed = await app.waitForScript(`window.__replayed`, "the player to settle play()", 120_000);
    assert.equal(replayed, "playing");
    await playOn(app, '[data-testid="library-video"]', "the clip playing again");
    await app.screenshot(path.join(screenshots, "program-delete-failed.png"));
  } finally {
    await fetch(`${backend}/__control`, { method: "POST", body: JSON.stringify({ library: { failClipDeletion: false } }) });
  }
});

test("a publish whose first poll fails is followed to its verified end, with one upload", async () => {
  await fetch(`${backend}/__control`, { method: "POST", body: JSON.stringify({ library: { failPublishPolls: 1 } }) });
  const footer = `document.querySelector(".library-youtube-footer")`;
  assert.equal(await app.eval(clickButton("Upload PRIVATE", footer)), true);
  await app.waitForScript(`document.querySelector('[role="alertdialog"]') !== null`, "the upload notice");
  assert.equal(await app.eval(clickButton("Continue anyway", `document.querySelector('[role="alertdialog"]')`)), true);
  await waitFor(async () => (await asked("/api/jobs/")).some((entry) => entry.method === "GET" && entry.status === 500) || null, {
    what: "the failed publish poll",
  });
  // The upload may still run at the backend: no second one is offered.
  const offered = await app.waitForScript(
    `(() => { const button = [...${footer}.querySelectorAll("button")].pop(); return button && button.disabled ? button.textContent : null; })()`,
    "the upload button kept busy",
  );
  assert.equal(offered.trim(), "Publishing...");
  await fetch(`${backend}/__control/advance`, { method: "POST", body: JSON.stringify({ ms: 6500 }) });
  await app.waitForScript(
    `document.querySelector('[data-testid="library-message"]')?.textContent.includes("Verified publish: private")`,
    "the verified publish",
    60000,
  );
  assert.equal((await asked("/api/youtube/studio/publish")).length, 1);
  await app.eval(`(document.querySelector('[data-testid="library-message"]').scrollIntoView({ block: "center" }), true)`);
  await app.screenshot(path.join(screenshots, "program-publish-after-failed-poll.png"));
});

const SESSION = "2024-06-12_library-demo";
const SECOND = "Why the second take worked";
const control = (body) => fetch(`${backend}/__control`, { method: "POST", body: JSON.stringify(body) });
const footer = `document.querySelector(".library-youtube-footer")`;
const uploadButton = `[...${footer}.querySelectorAll("button")].pop()`;
// Picks a clip by its tab and waits until the preview shows it.
async function pickClip(title) {
  await app.waitForScript(clickButton(title, `document.querySelector(".library-clip-tabs")`), `the tab of ${title}`);
  await app.waitForScript(`document.querySelector(".library-preview-header h2")?.textContent === ${JSON.stringify(title)}`, `the preview of ${title}`);
}

test("a verified publish whose next clip list read fails offers no second upload, also when opened again", async () => {
  await pickClip(SECOND);
  await app.waitForScript(`(() => { const button = ${uploadButton}; return button && !button.disabled && button.textContent.trim() === "Upload PRIVATE"; })()`, "the upload offered");
  const before = (await asked("/api/youtube/studio/publish")).length;
  assert.equal(await app.eval(clickButton("Upload PRIVATE", footer)), true);
  await app.waitForScript(`document.querySelector('[role="alertdialog"]') !== null`, "the upload notice");
  assert.equal(await app.eval(clickButton("Continue anyway", `document.querySelector('[role="alertdialog"]')`)), true);
  await waitFor(async () => (await asked("/api/youtube/studio/publish")).length > before || null, { what: "the publish request" });
  // The list is read before the upload and again once its answer came; the
  // read after the upload has ended is the one that fails.
  const log = async () => (await (await fetch(`${backend}/__control/requests`)).json()).map((entry) => `${entry.method} ${entry.path}`);
  await waitFor(async () => {
    const all = await log();
    return all.slice(all.lastIndexOf("POST /api/youtube/studio/publish")).includes(`GET /api/sessions/${SESSION}/clips`) || null;
  }, { what: "the list read after the upload's answer" });
  await control({ fail: { [`GET /api/sessions/${SESSION}/clips`]: { status: 503, error: "Service unavailable", times: 1 } } });
  await fetch(`${backend}/__control/advance`, { method: "POST", body: JSON.stringify({ ms: 6500 }) });
  const said = await app.waitForScript(
    `(() => { const line = document.querySelector('[data-testid="library-message"]')?.textContent ?? ""; return line.includes("could not be read again") ? line : null; })()`,
    "the verified publish and the failed read",
    60000,
  );
  assert.match(said, /^Verified publish: private · qv\d{3}Short \(The clip list could not be read again: Service unavailable\)$/);
  const offered = async () => app.eval(`(() => { const button = ${uploadButton}; return { label: button.textContent.trim(), disabled: button.disabled }; })()`);
  assert.deepEqual(await offered(), { label: "Already published to main", disabled: true });
  await app.eval(`(document.querySelector('[data-testid="library-message"]').scrollIntoView({ block: "center" }), true)`);
  await app.screenshot(path.join(screenshots, "program-publish-read-failed.png"));

  // Opened again, the list is read again and shows the publish.
  assert.equal(await app.eval(`(document.querySelector(".library-preview-close").click(), true)`), true);
  await app.waitForScript(`document.querySelector(".library-preview-header") === null`, "the preview closed");
  assert.equal(await app.eval(clickButton("Creator podcast: best moments")), true);
  await pickClip(SECOND);
  await app.waitForScript(`document.querySelector(".library-youtube-open-link") !== null`, "the published video's link");
  assert.deepEqual(await offered(), { label: "Already published to main", disabled: true });
  assert.equal((await asked("/api/youtube/studio/publish")).length, before + 1);
});

test("a download asked for during a held deletion sends nothing before its answer, then saves the chosen clip's video", async () => {
  await pickClip("The hook that started it all");
  const downloadsBefore = (await asked("/download")).length;
  const deletions = async () => (await asked(`/api/sessions/${SESSION}/clips/`)).filter((entry) => entry.method === "DELETE").length;
  const deletionsBefore = await deletions();
  await control({ library: { holdClipDeletionAnswer: true } });
  try {
    assert.equal(await app.eval(clickButton("Delete clip", `document.querySelector(".library-preview-side")`)), true);
    await app.waitForScript(`document.querySelector('[role="alertdialog"]') !== null`, "the confirmation");
    assert.equal(await app.eval(clickButton("Delete clip", `document.querySelector('[role="alertdialog"]')`)), true);
    await waitFor(async () => (await deletions()) > deletionsBefore || null, { what: "the deletion request" });
    const deletionSent = Date.now();
    // The backend has taken the clip out; the page still shows the list it had.
    await pickClip(SECOND);
    await app.eval(`(${heard}.length = 0, true)`);
    assert.equal(await app.eval(clickButton("Download clip", footer)), true);
    await app.waitForScript(
      `[...${footer}.querySelectorAll("button")].find((button) => button.textContent.trim() === "Download clip")?.disabled === true`,
      "the download held",
    );
    await app.screenshot(path.join(screenshots, "program-download-held.png"));
    // The deletion stays unanswered for five seconds, as a slow backend's would.
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, 5000 - (Date.now() - deletionSent))));
    assert.equal((await asked("/download")).length, downloadsBefore, "nothing sent before the deletion's answer");
    assert.equal(await app.eval(`${heard}.length`), 0);

    await control({ library: { holdClipDeletionAnswer: false } });
    const [finished] = await app.waitForScript(`${heard}.length ? ${heard} : null`, "the held download", 120_000);
    assert.equal(finished.success, true, JSON.stringify(finished));
    assert.equal(finished.path, path.join(folder, `${SECOND}.mp4`));
    const sent = (await asked("/download")).slice(downloadsBefore).map((entry) => entry.path);
    assert.deepEqual(sent, [`/api/sessions/${SESSION}/clips/0/download?title=${encodeURIComponent(SECOND)}`]);
    // The chosen clip's own video, not the one now at its old place.
    const chosen = Buffer.from(await (await fetch(`${backend}/api/library/media/clip-1.mp4`)).arrayBuffer());
    assert.ok(readFileSync(finished.path).equals(chosen), "the saved file is the chosen clip's video");
    await app.waitForScript(
      `document.querySelector(".library-preview-header h2")?.textContent === ${JSON.stringify(SECOND)} && document.querySelectorAll(".library-clip-tabs button").length === 2`,
      "the preview on the chosen clip in the list the deletion left",
    );
    await app.waitForScript(`document.querySelector('[data-testid="download-result"]')?.textContent.includes(${JSON.stringify(`${SECOND}.mp4`)})`, "the saved-to line");
    await app.screenshot(path.join(screenshots, "program-download-after-deletion.png"));
  } finally {
    await control({ library: { holdClipDeletionAnswer: false } });
  }
});

// The demo session as the stand-in starts it: three clips, none published.
async function demoAgain() {
  await fetch(`${backend}/__control/reset`, { method: "POST" });
  const config = await (await fetch(`${backend}/__control/config`)).json();
  await control({ config: { ...config, download_dir: folder } });
  // A page of its own: nothing it kept of the session before (a verified
  // publish, a list) stands for the stand-in's fresh state.
  await reloadPage(app, `document.querySelector('[aria-label="Main navigation"]') !== null`, "the frame again");
  await app.listen("download-finished");
  await app.eval(recordPageErrors);
  assert.equal(await app.eval(clickButton("Library", `document.querySelector('[aria-label="Main navigation"]')`)), true);
  await app.waitForScript(clickButton("Creator podcast: best moments"), "the demo session's card");
  await app.waitForScript(`document.querySelectorAll(".library-clip-tabs button").length === 3`, "the three clips");
}

const shownTabs = `[...document.querySelectorAll(".library-clip-tabs button")].map((tab) => tab.textContent)`;
const backendTitles = async () => (await (await fetch(`${backend}/api/sessions/${SESSION}/clips`)).json()).clips.map((clip) => clip.title);

test("after a clip deletion whose answer is lost, the tabs show the backend's list and an upload publishes the clip chosen", async (t) => {
  await demoAgain();
  await control({ library: { loseClipDeletionAnswer: "cut" } });
  assert.equal(await app.eval(clickButton("Delete clip", `document.querySelector(".library-preview-side")`)), true);
  await app.waitForScript(`document.querySelector('[role="alertdialog"]') !== null`, "the confirmation");
  assert.equal(await app.eval(clickButton("Delete clip", `document.querySelector('[role="alertdialog"]')`)), true);
  await waitFor(async () => (await asked(`/api/sessions/${SESSION}/clips/`)).find((entry) => entry.method === "DELETE" && entry.lost === "cut") || null, {
    what: "the deletion carried out and its answer lost",
  });
  const listed = await backendTitles();
  assert.deepEqual(listed, [SECOND, "Audience question: the editing setup"]);
  // The list read again after the lost answer, with nothing else done: no
  // reopening, no refresh. The bound only catches a hang; how long it took
  // is noted.
  const lost = Date.now();
  const expected = JSON.stringify(listed.map((title, at) => `${at + 1}. ${title}`));
  await app.waitForScript(`JSON.stringify(${shownTabs}) === ${JSON.stringify(expected)}`, "the tabs to show the backend's list").catch(async (error) => {
    throw new Error(`${error.message}; the tabs show ${await app.eval(`JSON.stringify(${shownTabs})`)}`);
  });
  t.diagnostic(`the tabs showed the backend's list ${Date.now() - lost} ms after the lost answer`);
  // Nothing the backend did is shown as failed.
  assert.equal(await app.eval(`document.querySelector('[data-testid="library-delete-error"]') === null`), true);
  await app.screenshot(path.join(screenshots, "program-lost-deletion-answer.png"));

  await pickClip(SECOND);
  await app.waitForScript(`(() => { const button = ${uploadButton}; return button && !button.disabled && button.textContent.trim() === "Upload PRIVATE"; })()`, "the upload offered");
  assert.equal(await app.eval(clickButton("Upload PRIVATE", footer)), true);
  await app.waitForScript(`document.querySelector('[role="alertdialog"]') !== null`, "the upload notice");
  assert.equal(await app.eval(clickButton("Continue anyway", `document.querySelector('[role="alertdialog"]')`)), true);
  const [publish] = await waitFor(async () => {
    const sent = await asked("/api/youtube/studio/publish");
    return sent.length ? sent : null;
  }, { what: "the publish request" });
  assert.equal(publish.body.clip_index, 0);
  assert.equal(publish.body.title, SECOND);
  await fetch(`${backend}/__control/advance`, { method: "POST", body: JSON.stringify({ ms: 6500 }) });
  await app.waitForScript(
    `document.querySelector('[data-testid="library-message"]')?.textContent.includes("Verified publish: private")`,
    "the verified publish",
    60000,
  );
  const clips = (await (await fetch(`${backend}/api/sessions/${SESSION}/clips`)).json()).clips;
  assert.deepEqual(clips.map((clip) => [clip.title, clip.youtube_publish?.verified === true]), [
    [SECOND, true],
    ["Audience question: the editing setup", false],
  ]);
  await app.eval(`(document.querySelector('[data-testid="library-message"]').scrollIntoView({ block: "center" }), true)`);
  await app.screenshot(path.join(screenshots, "program-publish-after-lost-deletion.png"));
});

test("with the first clip deleted elsewhere, Download clip on the second saves that clip's video byte for byte", async () => {
  await demoAgain();
  await pickClip(SECOND);
  const downloadsBefore = (await asked("/download")).length;
  // Another window of the interface, or the backend itself, takes the first clip out.
  await control({ library: { deleteClip: { session: SESSION, position: 0 } } });
  assert.deepEqual(await backendTitles(), [SECOND, "Audience question: the editing setup"]);
  await app.eval(`(${heard}.length = 0, true)`);
  assert.equal(await app.eval(clickButton("Download clip", footer)), true);
  const [finished] = await app.waitForScript(`${heard}.length ? ${heard} : null`, "the download", 120_000);
  assert.equal(finished.success, true, JSON.stringify(finished));
  const sent = (await asked("/download")).slice(downloadsBefore).map((entry) => entry.path);
  assert.deepEqual(sent, [`/api/sessions/${SESSION}/clips/0/download?title=${encodeURIComponent(SECOND)}`]);
  const chosen = Buffer.from(await (await fetch(`${backend}/api/library/media/clip-1.mp4`)).arrayBuffer());
  assert.ok(readFileSync(finished.path).equals(chosen), "the saved file is the second clip's video");
  await app.waitForScript(`document.querySelector('[data-testid="download-result"]')?.textContent.includes(${JSON.stringify(`${SECOND}`)})`, "the saved-to line");
  await app.screenshot(path.join(screenshots, "program-download-after-elsewhere.png"));
});
