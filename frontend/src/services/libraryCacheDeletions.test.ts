import { describe, expect, it } from "vitest";
import { forgetDeleted, forgetDeletion, subscribeDeletions, wasDeleted, type Deleted } from "./libraryCache";

describe("a deletion reaches every view", () => {
  it.each<Deleted>([
    { kind: "session", id: "2024-05-01_demo" },
    { kind: "account", id: "main" },
  ])("tells every holder of a $kind, and remembers it for answers still on their way", (deleted) => {
    const heard: Array<[string, Deleted]> = [];
    const stopA = subscribeDeletions((thing) => heard.push(["a", thing]));
    const stopB = subscribeDeletions((thing) => heard.push(["b", thing]));
    expect(wasDeleted(deleted.kind, deleted.id)).toBe(false);
    forgetDeleted(deleted);
    expect(heard).toEqual([
      ["a", deleted],
      ["b", deleted],
    ]);
    expect(wasDeleted(deleted.kind, deleted.id)).toBe(true);
    // Only that kind: an account and a session may share a name.
    expect(wasDeleted(deleted.kind === "session" ? "account" : "session", deleted.id)).toBe(false);
    stopA();
    forgetDeleted(deleted);
    expect(heard.map(([holder]) => holder)).toEqual(["a", "b", "b"]);
    stopB();
    // Made again under the same name, it is a new thing.
    forgetDeletion(deleted.kind, deleted.id);
    expect(wasDeleted(deleted.kind, deleted.id)).toBe(false);
  });
});
