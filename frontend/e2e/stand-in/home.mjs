// The launcher's area: the local tools the backend reports. They start as
// the fixture's answer; POST /__control {"dependencies": {name: status}}
// replaces them, so a test can make tools go missing or come back.
const copy = (value) => JSON.parse(JSON.stringify(value));

export const name = "home";

export function initialState(fixtures) {
  return { dependencies: copy(fixtures["GET /api/dependencies"] ?? {}) };
}

export function control(body, { area }) {
  const next = body.dependencies;
  if (next && typeof next === "object" && !Array.isArray(next)) area.dependencies = copy(next);
}

export const routes = [
  {
    method: "GET",
    path: "/api/dependencies",
    handle: ({ area, send }) => send(200, area.dependencies),
  },
];
