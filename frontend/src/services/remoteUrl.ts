import { baseUrl } from "./client";

// Addresses from backend records (remote-storage copies, a published video's
// page) are used by the page itself in a plain browser, where no content
// policy limits them: only https addresses and the backend's own are taken,
// as the shell's window allows.
function backendOrigin(): string {
  if (baseUrl !== "") return new URL(baseUrl).origin;
  return typeof window === "undefined" ? "" : window.location.origin;
}

export function acceptedRemoteUrl(address: unknown, backend: string = backendOrigin()): string | null {
  if (typeof address !== "string" || address.trim() === "") return null;
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return null;
  }
  if (url.username !== "" || url.password !== "") return null;
  if (url.protocol === "https:" && url.hostname !== "") return url.href;
  if (backend !== "" && url.origin === backend) return url.href;
  return null;
}
