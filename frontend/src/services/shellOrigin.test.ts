import { describe, expect, it } from "vitest";
import { isShellOrigin, SHELL_WINDOWS_ORIGIN } from "./shellOrigin";

describe("the shell's origin", () => {
  it("on Windows is an http origin of 22 characters, as the page's requests carry it", () => {
    const url = new URL(`${SHELL_WINDOWS_ORIGIN}/index.html#settings`);
    expect(SHELL_WINDOWS_ORIGIN).toHaveLength(22);
    expect(url.protocol).toBe("http:");
    expect(url.port).toBe("");
    // The Origin header is the serialised origin: no port, no trailing slash.
    expect(url.origin).toBe(SHELL_WINDOWS_ORIGIN);
  });

  const cases: Array<[string, string, boolean]> = [
    ["the Linux custom scheme", "quorvel://app/index.html", true],
    ["the Windows origin", `${SHELL_WINDOWS_ORIGIN}/index.html`, true],
    ["the Windows host over https", `${SHELL_WINDOWS_ORIGIN.replace("http:", "https:")}/`, true],
    ["the backend serving the page", "http://127.0.0.1:47391/", false],
    ["a development server", "http://localhost:5173/", false],
    ["a look-alike host", `${SHELL_WINDOWS_ORIGIN}.evil.test/`, false],
  ];
  it.each(cases)("recognises %s", (_name, address, expected) => {
    const { protocol, hostname } = new URL(address);
    expect(isShellOrigin({ protocol, hostname })).toBe(expected);
  });
});
