import { afterEach, vi } from "vitest";

// The settings' save is loaded with the first save in the page; loaded here
// once, so a test's first save goes out in the same turns as in a page that
// has loaded it.
await import("../services/configSave");

// The rules' tables run without a document, which takes a test file a
// fraction of the time a document does; a file that needs one says so with
// `// @vitest-environment jsdom` and gets the document's set-up too.
if (typeof document !== "undefined") {
  await import("./setupDom");
} else {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
}
