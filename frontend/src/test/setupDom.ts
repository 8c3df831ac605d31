import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach, vi } from "vitest";
import { forgetBackendReach } from "../services/backendReach";
import { forgetLeftErrors } from "../services/leftErrors";
import { forgetChecks } from "../services/outcomeChecks";
import { endThemePreview } from "../services/themePreview";
import { removeFakeShell } from "./fakeShell";

// jsdom lacks the pointer-capture and scrolling calls the select kit makes.
if (!Element.prototype.hasPointerCapture) {
  Element.prototype.hasPointerCapture = () => false;
  Element.prototype.releasePointerCapture = () => {};
  Element.prototype.setPointerCapture = () => {};
}
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};

// findBy… and waitFor wait for an event; on a busy machine it can come late,
// so their bound only catches a hang.
configure({ asyncUtilTimeout: 15_000 });

afterEach(async () => {
  cleanup();
  removeFakeShell();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  window.localStorage.clear();
  document.documentElement.className = "";
  endThemePreview();
  // The saves still checking settle on their last read before their errors go.
  await forgetChecks();
  forgetLeftErrors();
  forgetBackendReach();
});
