// How every request to the backend is made, by the page and by its worker.
//
// The browser's HTTP cache is bypassed altogether. Chromium (the engine of
// the Windows web view) lets one request of an address at a time own that
// address's cache entry until its answer's head has come: a second read of
// the same address waits in the browser until the first is answered, and a
// backend busy for a few seconds then holds up every poll and every page
// that asks again meanwhile, their bounds counting the wait. "no-store"
// takes no cache entry (so nothing waits), where "no-cache" still does.
// Nothing the backend answers is meant to be kept anyway.
export const BACKEND_FETCH: Pick<RequestInit, "cache"> = { cache: "no-store" };
