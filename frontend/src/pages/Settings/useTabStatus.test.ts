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
});
