import { expect, type APIRequestContext, type Page } from "@playwright/test";
import { account } from "./stand-in/library.mjs";
import { rail } from "./support";

// The views the command tables open before they press: each ends where the
// command's button is in reach.

export async function openSettingsTab(page: Page, tab: string) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: tab, exact: true }).click();
}

// Local storage active, with an R2 account stored: the Cloud card is open
// on the stored fields.
export async function openStorageForR2(page: Page, request: APIRequestContext) {
  await request.post("/__control", {
    data: { settings: { storage: { mode: "local", account_id: "acc-1", bucket: "media", public_base_url: "https://media.example.com", secret_configured: true } } },
  });
  await openSettingsTab(page, "Storage");
  await expect(page.getByText("Local storage · Active", { exact: true })).toBeVisible();
  await page.getByRole("button", { name: /^Cloud storage/ }).click();
  await expect(page.getByLabel("Account ID", { exact: true })).toHaveValue("acc-1");
}

// The Gemini web backup card open; with `cookies`, a backup the backend holds.
export async function openGeminiBackup(page: Page, request: APIRequestContext, { cookies = false } = {}) {
  if (cookies) await request.post("/api/gemini-web/session", { data: { enabled: true, model: "", cookie: "SID=abc; SAPISID=def" } });
  await openSettingsTab(page, "AI Providers");
  await page.getByRole("button", { name: /^Gemini web backup/ }).click();
}

// A signed-in account unless told otherwise.
export const signedIn = (id: string, label: string, fields: Record<string, unknown> = {}) =>
  account(id, label, { authenticated: true, status_detail: "", ...fields });

export async function openAccounts(page: Page, request: APIRequestContext, accounts: unknown[]) {
  await request.post("/__control", { data: { library: { accounts } } });
  await openSettingsTab(page, "YouTube");
  await expect(page.locator(".youtube-account-row")).toHaveCount(accounts.length);
}

// The Sessions page and the demo session's row, and its deletion confirmed.
export const demoSessionRow = (page: Page) => page.locator(".status-row", { hasText: "Creator podcast: best moments" });

export async function openSessions(page: Page) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await expect(demoSessionRow(page)).toBeVisible();
}

export async function deleteDemoSession(page: Page) {
  await demoSessionRow(page).getByRole("button", { name: "Delete" }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Delete session" }).click();
}
