import type { UpdateState } from "../services/records";

// An update state as the backend sends it after a check that found nothing.
export const upToDate: UpdateState = {
  state: "NO_UPDATE",
  current_version: "1.0.0",
  target_version: null,
  changelog: [],
  runtime_changed: false,
  download_size: null,
  wire_bytes: null,
  progress: { downloaded: 0, total: null, percent: null },
  error_code: null,
  reason: null,
};
