import { afterEach, vi } from "vitest";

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
