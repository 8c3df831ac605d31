import { expect, test } from "@playwright/test";
import { blockOutside, pageStylesLoaded } from "./support";

// The shared controls' own classes, as the pages combine them with the
// feature pages' classes on one element.
const BUTTON =
  "inline-flex min-h-11 items-center justify-center gap-2 rounded-base border-2 border-border bg-main px-4 py-2 font-heading text-center leading-tight text-main-foreground shadow-shadow";
const CARD = "rounded-base border-2 border-border bg-secondary-background p-5 text-foreground shadow-shadow";
const BADGE =
  "inline-flex items-center gap-1 rounded-base border-2 border-border bg-secondary-background px-2 py-1 text-xs font-base text-foreground shadow-shadow";

const SHADOW = "oklch(0 0 0) -2px 2px 0px 0px";
const SMALL_SHADOW = "oklch(0 0 0) 1px 1px 0px 0px";

type Case = [name: string, markup: string, target: string, expected: Record<string, string>];

// Light theme, a 1440 px window: the sizes each class states for itself.
const CASES: Case[] = [
  // Home
  ["primary-cta on a button", `<button class="${BUTTON} primary-cta">Go</button>`, ".primary-cta", { minHeight: "52px" }],
  ["readiness-compact on a card", `<section class="${CARD} readiness-compact"></section>`, ".readiness-compact", { padding: "9px 10px", gap: "8px", backgroundColor: "PAGE" }],
  ["gaming-player-hint on a badge", `<span class="${BADGE} gaming-player-hint">hint</span>`, ".gaming-player-hint", { borderTopStyle: "dashed", borderTopWidth: "2px", boxShadow: "none", padding: "5px 8px" }],
  ["home-grid", `<div class="home-grid"></div>`, ".home-grid", { display: "grid", gap: "16px" }],
  ["launch-panel on a card", `<section class="${CARD} launch-panel grid"></section>`, ".launch-panel", { gap: "12px" }],
  ["home-workspace-grid", `<div class="home-workspace-grid"></div>`, ".home-workspace-grid", { gap: "18px" }],
  ["form-grid", `<div class="form-grid"></div>`, ".form-grid", { gap: "16px", alignItems: "end" }],
  ["manual-clip-editor", `<div class="manual-clip-editor"></div>`, ".manual-clip-editor", { padding: "12px", backgroundColor: "PAGE", boxShadow: SHADOW }],
  ["manual-range-list", `<div class="manual-range-list"></div>`, ".manual-range-list", { gap: "8px" }],
  ["manual-range-row", `<div class="manual-range-row"></div>`, ".manual-range-row", { padding: "8px", gap: "8px", boxShadow: "none", backgroundColor: "SURFACE" }],
  ["gaming-editor-overview", `<div class="gaming-editor-overview"></div>`, ".gaming-editor-overview", { padding: "12px", gap: "8px" }],
  ["gaming-overview-timeline", `<div class="gaming-overview-timeline"></div>`, ".gaming-overview-timeline", { height: "46px" }],
  ["gaming-overview-range", `<div class="gaming-overview-timeline"><button class="gaming-overview-range">1</button></div>`, ".gaming-overview-range", { height: "28px", top: "7px", minWidth: "18px", borderTopLeftRadius: "4px", fontSize: "11px", fontWeight: "900" }],
  ["gaming-range-row", `<div class="gaming-range-row"></div>`, ".gaming-range-row", { padding: "6px", rowGap: "5px", columnGap: "8px", boxShadow: "none" }],
  ["gaming-playhead-button on a button", `<button class="${BUTTON} gaming-playhead-button">Set</button>`, ".gaming-playhead-button", { minHeight: "28px", padding: "3px 8px", fontSize: "10px" }],
  ["gaming-range-actions buttons", `<div class="gaming-range-actions"><button class="${BUTTON}">x</button></div>`, ".gaming-range-actions > button", { width: "42px", height: "42px", padding: "0px" }],
  ["compact-action on a button", `<button class="${BUTTON} compact-action">Details</button>`, ".compact-action", { minHeight: "30px", padding: "3px 8px", fontSize: "10px", columnGap: "5px" }],
  ["cta-helper", `<p class="cta-helper">Ready</p>`, ".cta-helper", { padding: "6px 10px", lineHeight: "20px" }],
  ["readiness-compact-head", `<div class="readiness-compact-head"></div>`, ".readiness-compact-head", { display: "flex", justifyContent: "space-between", columnGap: "10px" }],
  ["readiness-dot", `<span class="readiness-dot"></span>`, ".readiness-dot", { width: "11px", height: "11px", borderTopWidth: "2px" }],
  ["readiness-chip on a badge", `<span class="${BADGE} readiness-chip">ffmpeg</span>`, ".readiness-chip", { minHeight: "25px", padding: "2px 7px", fontSize: "10px", lineHeight: "12px", boxShadow: SMALL_SHADOW }],
  ["readiness-chip-list", `<div class="readiness-chip-list"></div>`, ".readiness-chip-list", { flexWrap: "wrap", columnGap: "5px" }],
  ["readiness-detail-grid", `<div class="readiness-detail-grid"></div>`, ".readiness-detail-grid", { gap: "6px" }],
  ["soft-grid", `<div class="soft-grid"></div>`, ".soft-grid", { gap: "12px" }],
  ["metadata-list", `<div class="metadata-list"></div>`, ".metadata-list", { gap: "8px" }],
  ["preview-skeleton", `<div class="preview-skeleton"></div>`, ".preview-skeleton", { gap: "16px", padding: "24px" }],
  // Highlight review and reframing
  ["clip-card on a card", `<section class="${CARD} clip-card"></section>`, ".clip-card", { gap: "12px", backgroundColor: "SURFACE" }],
  ["clip-card deselected", `<section class="${CARD} clip-card deselected"></section>`, ".clip-card", { opacity: "0.55" }],
  ["clip-card-action-btn", `<button class="clip-card-action-btn">Edit</button>`, ".clip-card-action-btn", { height: "30px", padding: "0px 10px", fontSize: "12px", fontWeight: "700", boxShadow: SMALL_SHADOW }],
  ["clip-card-remove", `<button class="clip-card-remove">x</button>`, ".clip-card-remove", { width: "30px", height: "30px" }],
  ["sticky-actions on a card", `<section class="${CARD} sticky-actions"></section>`, ".sticky-actions", { position: "sticky", bottom: "16px", zIndex: "10", padding: "16px", gap: "16px" }],
  ["render-mode-option on a button", `<button class="${BUTTON} render-mode-option">Mode</button>`, ".render-mode-option", { minHeight: "92px", padding: "10px 12px", gap: "4px", backgroundColor: "PAGE" }],
  ["facecam-edge-toggle buttons", `<div class="facecam-edge-toggle"><button class="${BUTTON}">Top</button></div>`, ".facecam-edge-toggle button", { minHeight: "36px", padding: "6px 14px" }],
  ["speaker-select-pill on a button", `<button class="${BUTTON} speaker-select-pill">S1</button>`, ".speaker-select-pill", { minHeight: "34px", padding: "4px 12px", gap: "6px" }],
  ["transcript-word-item", `<div class="transcript-word-item"></div>`, ".transcript-word-item", { padding: "8px", gap: "4px", fontSize: "12px" }],
  // Processing board and sessions
  ["processing-board", `<div class="processing-board"></div>`, ".processing-board", { display: "grid", gap: "24px" }],
  ["processing-stage-card", `<div class="processing-stage-card"></div>`, ".processing-stage-card", { padding: "12px", gap: "16px", backgroundColor: "PAGE" }],
  ["queue-switcher", `<div class="queue-switcher"></div>`, ".queue-switcher", { padding: "10px 12px", gap: "6px", boxShadow: "none" }],
  ["queue-switcher-pill on a button", `<button class="${BUTTON} queue-switcher-pill">Job</button>`, ".queue-switcher-pill", { minHeight: "34px", padding: "4px 12px", fontWeight: "700", boxShadow: SMALL_SHADOW }],
  ["processing-clips-section", `<div class="processing-clips-section"></div>`, ".processing-clips-section", { borderTopWidth: "2px", marginTop: "8px", paddingTop: "12px" }],
  ["processing-clip-row", `<div class="processing-clip-row"></div>`, ".processing-clip-row", { padding: "10px 12px", gap: "10px" }],
  // Library and publishing
  ["library-grid", `<div class="library-grid status-list"></div>`, ".library-grid", { gap: "16px" }],
  ["library-card on a button", `<button class="${BUTTON} library-card">Card</button>`, ".library-card", { padding: "0px", backgroundColor: "SURFACE", overflow: "hidden" }],
  ["library-card-info", `<div class="library-card-info"></div>`, ".library-card-info", { padding: "14px", gap: "6px" }],
  ["library-preview-badge", `<span class="library-preview-badge">Preview</span>`, ".library-preview-badge", { padding: "4px 10px", fontSize: "11px", fontWeight: "900", textTransform: "uppercase", zIndex: "2" }],
  ["library-youtube-footer", `<div class="library-youtube-footer"></div>`, ".library-youtube-footer", { padding: "14px", gap: "8px" }],
  // Settings
  ["settings-layout", `<div class="settings-layout"></div>`, ".settings-layout", { gap: "16px" }],
  ["settings-tab on a button", `<button class="${BUTTON} settings-tab">General</button>`, ".settings-tab", { padding: "8px 16px", whiteSpace: "nowrap", backgroundColor: "SURFACE" }],
  ["settings-section on a card", `<section class="${CARD} settings-section"></section>`, ".settings-section", { padding: "20px", gap: "16px" }],
  ["collapsible-card on a card", `<section class="${CARD} settings-section collapsible-card gap-0 p-0"></section>`, ".collapsible-card", { padding: "0px", gap: "0px" }],
  ["render-option-block", `<div class="render-option-block"></div>`, ".render-option-block", { padding: "16px", gap: "8px", backgroundColor: "PAGE" }],
  ["upload-card", `<div class="upload-card"></div>`, ".upload-card", { minHeight: "80px", padding: "16px", gap: "16px" }],
  ["storage-icon-badge", `<span class="storage-icon-badge"></span>`, ".storage-icon-badge", { width: "42px", height: "42px" }],
  ["grid-3", `<div class="grid-3"></div>`, ".grid-3", { gap: "24px", alignItems: "start" }],
];

test.beforeEach(async ({ context, request }) => {
  await blockOutside(context);
  await request.post("/__control/reset");
});

test("the feature pages' classes keep their own sizes beside the shared controls' classes", async ({ page }) => {
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.goto("/");
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Clip workflow");
  await pageStylesLoaded(page);
  const found = await page.evaluate((cases) => {
    const colour = (name: string) => {
      const probe = document.createElement("i");
      probe.style.backgroundColor = `var(${name})`;
      document.body.append(probe);
      const value = getComputedStyle(probe).backgroundColor;
      probe.remove();
      return value;
    };
    const named: Record<string, string> = { PAGE: colour("--background"), SURFACE: colour("--secondary-background") };
    const host = document.createElement("div");
    host.style.cssText = "position:absolute; left:0; top:0; width:1200px";
    document.body.append(host);
    const faults: string[] = [];
    for (const [name, markup, target, expected] of cases) {
      host.innerHTML = markup;
      const element = host.querySelector(target);
      if (!element) {
        faults.push(`${name}: no ${target}`);
        continue;
      }
      const style = getComputedStyle(element) as unknown as Record<string, string>;
      for (const [property, value] of Object.entries(expected)) {
        const want = named[value] ?? value;
        if (style[property] !== want) faults.push(`${name}: ${property} is ${style[property]}, not ${want}`);
      }
    }
    host.remove();
    return faults;
  }, CASES);
  expect(found).toEqual([]);
});
