// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useTabStatus } from "./useTabStatus";

describe("a status its tab reads", () => {
  it("is read each time the tab is shown and on demand; a failed or empty read leaves the last one", async () => {
    const answers: Array<() => Promise<string | null>> = [
      async () => "first",
      async () => {
        throw new Error("backend down");
      },
      async () => null,
      async () => "second",
    ];
    let reads = 0;
    const read = vi.fn(() => answers[reads++]());
    const { result, rerender } = renderHook(({ shown }) => useTabStatus(shown, read, "none"), { initialProps: { shown: false } });
    const showAgain = async (times: number) => {
      rerender({ shown: false });
      rerender({ shown: true });
      await waitFor(() => expect(read).toHaveBeenCalledTimes(times));
      await act(async () => {});
    };
    expect(read).not.toHaveBeenCalled();
    expect(result.current[0]).toBe("none");

    rerender({ shown: true });
    await waitFor(() => expect(result.current[0]).toBe("first"));
    await showAgain(2);
    expect(result.current[0]).toBe("first");
    await showAgain(3);
    expect(result.current[0]).toBe("first");

    await act(() => result.current[2]());
    expect(read).toHaveBeenCalledTimes(4);
    expect(result.current[0]).toBe("second");
  });

  // The read asked on entering the tab answers after the user's save, upload
  // or toggle, or after a reread: the older answer never lands.
  it.each<[string, "claim" | "reread"]>([
    ["a save that answers its own status", "claim"],
    ["a reread after an upload", "reread"],
  ])("drops an entry read that answers after %s", async (_name, action) => {
    let answerEntry: (value: string) => void = () => {};
    const answers: Array<() => Promise<string>> = [() => new Promise((done) => (answerEntry = done)), async () => "after upload"];
    const read = vi.fn(() => answers.shift()!());
    const { result } = renderHook(() => useTabStatus(true, read, "none"));
    await waitFor(() => expect(read).toHaveBeenCalledTimes(1));
    if (action === "claim") {
      const land = result.current[1]();
      act(() => land("saved off"));
    } else await act(() => result.current[2]());
    const newest = result.current[0];
    expect(newest).toBe(action === "claim" ? "saved off" : "after upload");
    await act(async () => answerEntry("entry: on"));
    expect(result.current[0]).toBe(newest);
  });
});
