import { describe, expect, it } from "vitest";
import { acceptedRemoteUrl } from "./remoteUrl";

const BACKEND = "http://127.0.0.1:47391";

describe("acceptedRemoteUrl", () => {
  it.each([
    ["https://cdn.example.test/clips/1.mp4", "https://cdn.example.test/clips/1.mp4"],
    ["  https://www.youtube.com/watch?v=abc  ", "https://www.youtube.com/watch?v=abc"],
    ["HTTPS://CDN.EXAMPLE.TEST/a.jpg", "https://cdn.example.test/a.jpg"],
    ["http://127.0.0.1:47391/api/sessions/s/clips/0/download", "http://127.0.0.1:47391/api/sessions/s/clips/0/download"],
    ["http://cdn.example.test/clips/1.mp4", null],
    ["http://127.0.0.1:8080/x.mp4", null],
    ["http://localhost:47391/x.mp4", null],
    ["javascript:alert(1)", null],
    ["data:text/html,<p>hi</p>", null],
    ["file:///etc/passwd", null],
    ["blob:https://cdn.example.test/1", null],
    ["ftp://cdn.example.test/1.mp4", null],
    ["https://user:secret@cdn.example.test/1.mp4", null],
    ["//cdn.example.test/1.mp4", null],
    ["/api/x", null],
    ["", null],
    [null, null],
    [42, null],
  ])("%j gives %j", (address, accepted) => {
    expect(acceptedRemoteUrl(address, BACKEND)).toBe(accepted);
  });
});
