// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  BACKEND_ADDRESS,
  BackendUnreachableError,
  baseUrl,
  chooseBaseUrl,
  request,
  resolveUrl,
  warmRead,
  WARM_READ_LIFETIME_MS,
  withRetry,
} from "./client";
import { api, captionQuery } from "./pageApi";

type FetchCall = { url: string; init: RequestInit };

function fakeFetch(respond: (call: FetchCall) => Response | Promise<Response>) {
  const calls: FetchCall[] = [];
  const mock = vi.fn(async (url: string, init: RequestInit) => {
    const call = { url, init };
    calls.push(call);
    return respond(call);
  });
  vi.stubGlobal("fetch", mock);
  return calls;
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("base address", () => {
  it.each([
    ["no window", undefined, BACKEND_ADDRESS],
    ["shell scheme", { protocol: "quorvel:", hostname: "app" }, BACKEND_ADDRESS],
    ["shell host on Windows", { protocol: "http:", hostname: "shell.localhost" }, BACKEND_ADDRESS],
    ["page served by the backend", { protocol: "http:", hostname: "127.0.0.1" }, ""],
    ["https page", { protocol: "https:", hostname: "example.test" }, ""],
    ["file page", { protocol: "file:", hostname: "" }, BACKEND_ADDRESS],
  ])("%s", (_name, location, expected) => {
    expect(chooseBaseUrl(location)).toBe(expected);
  });

  it("is the page's own origin under jsdom's http address", () => {
    expect(baseUrl).toBe("");
  });
});

describe("request outcomes", () => {
  it.each([
    ["JSON answer", new Response('{"a":1}', { status: 200 }), { a: 1 }],
    ["empty 200", new Response("", { status: 200 }), null],
    ["204", new Response(null, { status: 204 }), null],
  ])("%s resolves", async (_name, response, expected) => {
    fakeFetch(() => response);
    await expect(request("/api/x")).resolves.toEqual(expected);
  });

  it.each([
    ["500 with an error text", new Response('{"error":"disk full"}', { status: 500 }), "disk full"],
    ["400 with an empty error text", new Response('{"error":""}', { status: 400 }), ""],
    ["404 with HTML", new Response("<html>nope</html>", { status: 404 }), "Quorvel's backend answered with an error (HTTP 404)."],
    ["502 empty", new Response("", { status: 502 }), "HTTP 502"],
    ["500 error not a text", new Response('{"error":{"code":1}}', { status: 500 }), "HTTP 500"],
    ["200 not JSON", new Response("<html>", { status: 200 }), "Quorvel's backend sent an unexpected response."],
  ])("%s fails with its text", async (_name, response, message) => {
    fakeFetch(() => response);
    const error = await request("/api/x").catch((e: Error) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(TypeError);
    expect((error as Error).message).toBe(message);
  });

  it("turns a failed send into BackendUnreachableError with the cause", async () => {
    const cause = new TypeError("Failed to fetch");
    fakeFetch(() => Promise.reject(cause));
    const error = (await request("/api/x").catch((e) => e)) as BackendUnreachableError;
    expect(error).toBeInstanceOf(TypeError);
    expect(error.name).toBe("BackendUnreachableError");
    expect(error.message).toBe("Quorvel's backend is not responding on this PC.");
    expect(error.cause).toBe(cause);
  });

  // The headers came and the connection dropped in the middle of the body:
  // no answer at all, whatever the status said.
  it.each([200, 500])("an answer of %s cut in the middle of its body is unreachable", async (status) => {
    const cut = new TypeError("Failed to fetch");
    const body = new ReadableStream({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('{"jobs": ['));
        controller.error(cut);
      },
    });
    fakeFetch(() => new Response(body, { status }));
    const error = (await request("/api/x").catch((e) => e)) as BackendUnreachableError;
    expect(error).toBeInstanceOf(BackendUnreachableError);
    expect(error.message).toBe("Quorvel's backend is not responding on this PC.");
    expect(error.cause).toBe(cut);
  });

  it("always sends Content-Type JSON, replaceable by the caller", async () => {
    const calls = fakeFetch(() => new Response("{}"));
    await request("/api/a");
    await request("/api/b", { headers: { "content-type": "text/plain" } });
    expect(new Headers(calls[0].init.headers).get("Content-Type")).toBe("application/json");
    expect(new Headers(calls[1].init.headers).get("Content-Type")).toBe("text/plain");
  });
});

describe("withRetry", () => {
  beforeEach(() => vi.useFakeTimers());

  it("tries 80 times 750 ms apart while unreachable, then throws the last error", async () => {
    const operation = vi.fn(() => Promise.reject(new BackendUnreachableError()));
    const outcome = withRetry(operation).catch((e) => e);
    await vi.advanceTimersByTimeAsync(750 * 78);
    expect(operation).toHaveBeenCalledTimes(79);
    await vi.advanceTimersByTimeAsync(750);
    const error = await outcome;
    expect(operation).toHaveBeenCalledTimes(80);
    expect(error).toBeInstanceOf(BackendUnreachableError);
  });

  it("does not retry an HTTP failure", async () => {
    const operation = vi.fn(() => Promise.reject(new Error("HTTP 500")));
    await expect(withRetry(operation)).rejects.toThrow("HTTP 500");
    expect(operation).toHaveBeenCalledTimes(1);
  });

  it("returns once the backend appears", async () => {
    let calls = 0;
    const outcome = withRetry(async () => {
      calls += 1;
      if (calls < 3) throw new TypeError("down");
      return "up";
    }, 20, 750);
    await vi.advanceTimersByTimeAsync(1500);
    await expect(outcome).resolves.toBe("up");
  });
});

describe("start-up retry policy", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    delete (window as { __QUORVEL_RETRY__?: unknown }).__QUORVEL_RETRY__;
    vi.resetModules();
  });

  it.each<[string, unknown, { attempts: number; delayMs: number }]>([
    ["nothing set", undefined, { attempts: 80, delayMs: 750 }],
    ["a shorter pair", { attempts: 3, delayMs: 20 }, { attempts: 3, delayMs: 20 }],
    ["no delay", { attempts: 1, delayMs: 0 }, { attempts: 1, delayMs: 0 }],
    ["more attempts than the default", { attempts: 81, delayMs: 20 }, { attempts: 80, delayMs: 750 }],
    ["a longer delay", { attempts: 3, delayMs: 751 }, { attempts: 80, delayMs: 750 }],
    ["no attempts", { attempts: 0, delayMs: 20 }, { attempts: 80, delayMs: 750 }],
    ["fractions", { attempts: 2.5, delayMs: 20 }, { attempts: 80, delayMs: 750 }],
    ["texts", { attempts: "3", delayMs: "20" }, { attempts: 80, delayMs: 750 }],
    ["a negative delay", { attempts: 3, delayMs: -1 }, { attempts: 80, delayMs: 750 }],
    ["not an object", 5, { attempts: 80, delayMs: 750 }],
    ["null", null, { attempts: 80, delayMs: 750 }],
  ])("%s", async (_name, given, expected) => {
    if (given !== undefined) (window as { __QUORVEL_RETRY__?: unknown }).__QUORVEL_RETRY__ = given;
    vi.resetModules();
    const client = await import("./client");
    const operation = vi.fn(() => Promise.reject(new client.BackendUnreachableError()));
    const outcome = client.withRetry(operation).catch((e) => e);
    await vi.advanceTimersByTimeAsync(expected.delayMs * (expected.attempts - 1));
    expect(await outcome).toBeInstanceOf(client.BackendUnreachableError);
    expect(operation).toHaveBeenCalledTimes(expected.attempts);
  });
});

describe("a request's bound", () => {
  beforeEach(() => vi.useFakeTimers());

  function hangingFetch() {
    return fakeFetch(
      ({ init }) =>
        new Promise<Response>((_resolve, reject) => {
          init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
        }),
    );
  }

  it("sessionClips gives up after 8,000 ms with the time-out text", async () => {
    hangingFetch();
    const outcome = api.sessionClips("a b").catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(7_999);
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toBe("Request timed out. Try again.");
  });

  it("ends at once when the caller's own signal aborts, and says no time-out", async () => {
    hangingFetch();
    const leaving = new AbortController();
    const outcome = request("/api/x", { signal: leaving.signal, timeoutMs: 60_000 }).catch((e: Error) => e);
    leaving.abort();
    const failure = await outcome;
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).not.toBe("Request timed out. Try again.");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("passes other failures through and clears its timer", async () => {
    fakeFetch(() => new Response("", { status: 502 }));
    await expect(request("/api/x", { timeoutMs: 1000 })).rejects.toThrow("HTTP 502");
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("resolveUrl", () => {
  it.each([
    ["HTTPS://CDN.EXAMPLE/a.mp4", "HTTPS://CDN.EXAMPLE/a.mp4"],
    ["http://x/y", "http://x/y"],
    ["/api/sessions/a/clips/1/download", "/api/sessions/a/clips/1/download"],
  ])("%s", (input, expected) => {
    expect(resolveUrl(input)).toBe(expected);
  });
});

describe("method table encoding", () => {
  const cases: Array<[string, () => Promise<unknown>, string, string, string | null]> = [
    ["health", () => api.health(), "GET", "/api/health", null],
    ["job id unencoded", () => api.job("a/b c"), "GET", "/api/jobs/a/b c", null],
    ["job cancel has no body", () => api.jobCancel("j1"), "POST", "/api/jobs/j1/cancel", null],
    ["session id encoded", () => api.session("x y/z"), "GET", "/api/sessions/x%20y%2Fz", null],
    ["delete session", () => api.deleteSession("s1"), "DELETE", "/api/sessions/s1", null],
    ["resume sends {}", () => api.resumeSessionRender("s 1"), "POST", "/api/sessions/s%201/resume", "{}"],
    ["clip index as is", () => api.deleteSessionClip("s/1", 3), "DELETE", "/api/sessions/s%2F1/clips/3", null],
    ["thumbnail regenerate", () => api.regenerateSessionClipThumbnail("s", 2), "POST", "/api/sessions/s/clips/2/thumbnail/regenerate", "{}"],
    ["status without account", () => api.youtubeStudioStatus(), "GET", "/api/youtube/studio/status", null],
    ["status account query encoded", () => api.youtubeStudioStatus("a&b"), "GET", "/api/youtube/studio/status?account_id=a%26b", null],
    ["account id encoded", () => api.deleteYoutubeStudioAccount("me/you"), "DELETE", "/api/youtube/studio/accounts/me%2Fyou", null],
    ["login token encoded", () => api.youtubeStudioLoginSession("t?k"), "GET", "/api/youtube/studio/login-sessions/t%3Fk", null],
    ["update check POST no body", () => api.updateCheck(), "POST", "/api/update/check", null],
    ["update check GET", () => api.checkForUpdate(), "GET", "/api/update/check", null],
    ["update health", () => api.updateHealth(true), "POST", "/api/update/health", '{"ok":true}'],
    ["cookies upload", () => api.uploadCookies("abc"), "POST", "/api/cookies", '{"content":"abc"}'],
    ["models", () => api.fetchModels("https://p", "k"), "POST", "/api/ai/models", '{"base_url":"https://p","api_key":"k"}'],
    ["gemini session without cookie", () => api.saveGeminiWebSession({ enabled: true, model: "" }), "POST", "/api/gemini-web/session", '{"enabled":true,"model":""}'],
    ["undefined keys left out", () => api.preflightHookTts({ base_url: "u", api_key: undefined, model: "m" }), "POST", "/api/ai/tts/preflight", '{"base_url":"u","model":"m"}'],
    ["preset layout key encoded", () => api.captionPresetLayout("a b", { position: "bottom", alignment: "center", scale: 1 }), "GET", "/api/caption-preset-layout/a%20b?position=bottom&alignment=center&scale=1", null],
  ];

  it.each(cases)("%s", async (_name, call, method, path, body) => {
    const calls = fakeFetch(() => new Response("{}"));
    // "{}" is no list answer, which the list calls refuse; only the request matters here.
    await Promise.resolve(call()).catch(() => undefined);
    expect(calls[0].url).toBe(path);
    expect(calls[0].init.method ?? "GET").toBe(method);
    expect(calls[0].init.body ?? null).toBe(body);
  });

  it("builds caption query strings in order, form-encoded", () => {
    const query = captionQuery(
      {
        position: "custom",
        alignment: "center",
        scale: 1.25,
        x: 0,
        y: null,
        font_color: "#fff",
        font_name: "Crimson Pro",
        word_spacing: 0,
        line_spacing: -4,
        text_case: "",
        box_radius: 0,
        box_color: "",
        size: "720x1280",
        card: true,
      },
      true,
    );
    expect(query).toBe(
      "position=custom&alignment=center&scale=1.25&x=0&font_color=%23fff&font_name=Crimson+Pro&line_spacing=-4&box_radius=0&size=720x1280&card=1",
    );
    expect(api.captionPresetFrameUrl("k", { position: "top", alignment: "left", scale: 1, size: "1x2" })).toBe(
      "/api/caption-preset-frame/k?position=top&alignment=left&scale=1&size=1x2",
    );
  });
});

describe("a read started before its page", () => {
  it("is taken once by the page's own call; later and stale calls ask afresh", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    let served = 0;
    const calls = fakeFetch(() => new Response(JSON.stringify({ sessions: [{ id: `served ${++served}` }] }), { status: 200 }));
    warmRead("/api/sessions");
    expect(calls).toHaveLength(1);
    expect(await api.sessions()).toEqual({ sessions: [{ id: "served 1" }] });
    expect(await api.sessions()).toEqual({ sessions: [{ id: "served 2" }] });
    warmRead("/api/sessions");
    vi.setSystemTime(Date.now() + WARM_READ_LIFETIME_MS + 1);
    expect(await api.sessions()).toEqual({ sessions: [{ id: "served 4" }] });
    // Writes never take a warm answer.
    warmRead("/api/config");
    await api.saveConfig({});
    expect(calls.map((call) => `${call.init.method ?? "GET"} ${call.url.replace(baseUrl, "")}`)).toEqual([
      "GET /api/sessions",
      "GET /api/sessions",
      "GET /api/sessions",
      "GET /api/sessions",
      "GET /api/config",
      "POST /api/config",
    ]);
  });
});

// A poll that lands an answer it cannot read keeps what it showed, and an
// action answered so says it failed: each call a page polls or shows the
// answer of in place of the last refuses an answer that is none of its
// record, the same as a failed request.
describe("answers that hold none of the record asked for", () => {
  const calls: Array<[string, () => Promise<unknown>]> = [
    ["update state", () => api.updateState()],
    ["update state while polled", () => api.updateProgress(new AbortController().signal)],
    ["update check", () => api.updateCheck()],
    ["update download", () => api.updateDownload()],
    ["update cancel", () => api.updateCancel()],
    ["login session while polled", () => api.youtubeStudioLoginSession("t1")],
    ["runtime report while polled", () => api.diagnostics()],
    ["storage status", () => api.storageStatus()],
    ["sessions", () => api.sessions()],
    ["session clips", () => api.sessionClips("s1")],
    ["accounts", () => api.youtubeStudioAccounts()],
  ];
  const answers: Array<[string, string]> = [
    ["null", "null"],
    ["an empty answer", ""],
    ["a list", "[{}]"],
    ["text", '"ok"'],
  ];
  const cases = calls.flatMap(([name, call]) => answers.map(([answerName, text]) => [name, answerName, call, text] as const));
  it.each(cases)("%s answered with %s", async (_name, _answer, call, text) => {
    fakeFetch(() => new Response(text));
    await expect(call()).rejects.toThrow("Quorvel's backend sent an unexpected response.");
  });

  // An object that lacks what makes it the record: the report's members are
  // all optional, so only the others.
  it.each(calls.filter(([name]) => name !== "runtime report while polled"))("%s answered with {ok: true}", async (_name, call) => {
    fakeFetch(() => new Response('{"ok":true}'));
    await expect(call()).rejects.toThrow("Quorvel's backend sent an unexpected response.");
  });
});
