import { describe, expect, it } from "vitest";
import { invalidateLibraryCache, setLibraryCacheClearer, subscribeLibraryCache } from "./libraryCache";

describe("libraryCache", () => {
  it("calls the clearer first, then listeners in order, and stops calling removed ones", () => {
    const calls: string[] = [];
    setLibraryCacheClearer(null);
    const removeA = subscribeLibraryCache(() => calls.push("a"));
    const removeB = subscribeLibraryCache(() => calls.push("b"));
    invalidateLibraryCache();
    expect(calls).toEqual(["a", "b"]);

    setLibraryCacheClearer(() => calls.push("clear"));
    removeA();
    calls.length = 0;
    invalidateLibraryCache();
    expect(calls).toEqual(["clear", "b"]);
    removeB();
    setLibraryCacheClearer(null);
  });
});
