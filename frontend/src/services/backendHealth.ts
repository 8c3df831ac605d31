import { api } from "./client";
import { reported } from "./leftErrors";

// Whether the backend answers. Every such read ends what a restart that did
// not bring it back left on screen ("Could not restart the backend…"): it
// is back, whoever brought it.
export const BACKEND_HEALTH = "health";

export const readBackendHealth = (): Promise<unknown> => reported(BACKEND_HEALTH, api.health());
