import { describe, expect, it } from "vitest";
import { askedNow, deletedSince, forgetDeleted, subscribeDeletions, type Deleted } from "./libraryCache";

describe("a deletion reaches every view", () => {
  it.each<Deleted>([
    { kind: "session", id: "2024-05-01_demo" },
    { kind: "account", id: "main" },
  ])("tells every holder of a $kind, and keeps it out of answers asked for before", (deleted) => {
    const heard: Array<[string, Deleted]> = [];
    const stopA = subscribeDeletions((thing) => heard.push(["a", thing]));
    const stopB = subscribeDeletions((thing) => heard.push(["b", thing]));
    const before = askedNow();
    forgetDeleted(deleted);
    const after = askedNow();
    expect(heard).toEqual([
      ["a", deleted],
      ["b", deleted],
    ]);
    expect(deletedSince(deleted.kind, deleted.id, before)).toBe(true);
    // A read asked for afterwards shows what the backend then holds: a thing
    // of the same name made again is a new one.
    expect(deletedSince(deleted.kind, deleted.id, after)).toBe(false);
    // Only that kind and name: an account and a session may share a name.
    expect(deletedSince(deleted.kind === "session" ? "account" : "session", deleted.id, before)).toBe(false);
    expect(deletedSince(deleted.kind, `${deleted.id}-other`, before)).toBe(false);
    stopA();
    forgetDeleted(deleted);
    expect(heard.map(([holder]) => holder)).toEqual(["a", "b", "b"]);
    stopB();
  });
});
