import { vi } from "vitest";

type Handler = (args: Record<string, unknown>) => unknown;

// Stands in for the transport the shell defines at document start. A handler
// that throws a string rejects the call with that text, as the shell does.
export function installFakeShell(handlers: Record<string, Handler> = {}) {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const shell = {
    invoke: vi.fn(async (name: string, args: Record<string, unknown> = {}) => {
      const handler = handlers[name];
      if (!handler) throw `Command ${name} not found`;
      return handler(args);
    }),
    listen: vi.fn(async (event: string, callback: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      set.add(callback);
      listeners.set(event, set);
      return () => set.delete(callback);
    }),
    emit(event: string, payload: unknown) {
      for (const callback of listeners.get(event) ?? []) callback(payload);
    },
    callsOf(name: string) {
      return shell.invoke.mock.calls.filter(([called]) => called === name).map(([, args]) => args);
    },
  };
  Object.defineProperty(window, "__QUORVEL_SHELL__", { value: shell, configurable: true, enumerable: false });
  return shell;
}

export function removeFakeShell() {
  delete (window as unknown as Record<string, unknown>).__QUORVEL_SHELL__;
}

export interface FakeAnswer {
  status?: number;
  body?: unknown;
  text?: string;
  contentType?: string;
}

// A fetch stub routed by "METHOD /path"; a route given as an Error makes the
// request fail the way fetch does when nothing listens.
export type Route = FakeAnswer | Error;

// A route given as a function may answer later, to hold a request open.
export function stubFetch(routes: Record<string, Route | ((body: unknown, init: RequestInit) => Route | Promise<Route>)>) {
  const fetchStub = vi.fn(async (input: string | URL, init: RequestInit = {}) => {
    const url = new URL(String(input), "http://localhost:3000/");
    const method = init.method ?? "GET";
    const body = typeof init.body === "string" && init.body !== "" ? JSON.parse(init.body) : undefined;
    let route = routes[`${method} ${url.pathname}`];
    if (typeof route === "function") route = await route(body, init);
    if (route === undefined) route = { status: 404, body: { error: `no route for ${method} ${url.pathname}` } };
    if (route instanceof Error) throw route;
    const text = route.text ?? (route.body === undefined ? "" : JSON.stringify(route.body));
    const status = route.status ?? 200;
    return {
      ok: status >= 200 && status < 300,
      status,
      headers: new Headers({ "Content-Type": route.contentType ?? "application/json" }),
      text: async () => text,
    } as Response;
  });
  vi.stubGlobal("fetch", fetchStub);
  return {
    fetch: fetchStub,
    bodiesOf(key: string) {
      const [method, path] = key.split(" ");
      return fetchStub.mock.calls
        .filter(([input, init]) => (init?.method ?? "GET") === method && new URL(String(input), "http://localhost:3000/").pathname === path)
        .map(([, init]) => (typeof init?.body === "string" ? JSON.parse(init.body) : undefined));
    },
  };
}

// An answer that never comes; the request ends only when its caller gives
// up on it, as fetch does when the request is aborted.
export function neverAnswers(_body: unknown, init: RequestInit): Promise<Route> {
  return new Promise((_resolve, reject) => {
    init.signal?.addEventListener("abort", () => reject(new DOMException("The operation was aborted.", "AbortError")));
  });
}

type RouteFunction = (body: unknown, init: RequestInit) => Route | Promise<Route>;

// A backend's settings: what a save it answers with success stored is what
// the reads after it give, as the page reads them again after every save.
export function storedSettings(initial: unknown, answerSave: RouteFunction = () => ({ body: { ok: true } })) {
  let stored = initial;
  const routes: Record<string, RouteFunction> = {
    "GET /api/config": () => ({ body: { config: stored } }),
    "POST /api/config": async (body, init) => {
      const answer = await answerSave(body, init);
      if (!(answer instanceof Error) && (answer.status ?? 200) < 300) stored = (body as { config?: unknown } | undefined)?.config;
      return answer;
    },
  };
  return routes;
}
