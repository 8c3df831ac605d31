// The stand-in's memory across starts. Started by the shell, it is given the
// shell data folder (ZKPT_APP_DIR) and keeps the settings, the jobs and the
// kept areas (sessions and what the pipeline knows) in one file there, so a
// newcomer who closes the window finds the sessions, and a job cut short,
// again at the next start. Started without that folder (tests), it keeps
// everything in memory only.
import { mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

export const STATE_FILE_NAME = "stand-in-state.json";

const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);

// The shell data folder the stand-in was started for, or null.
export function dataFolder(env = process.env) {
  const folder = env.ZKPT_APP_DIR;
  return typeof folder === "string" && folder.trim() !== "" ? folder : null;
}

export function stateFilePath(env = process.env) {
  const folder = dataFolder(env);
  return folder ? join(folder, STATE_FILE_NAME) : null;
}

// The saved state, or null when there is none or it is not one of ours: a
// damaged file is reported and left for the next save to replace.
export function readState(file, areaNames) {
  if (!file) return null;
  let text;
  try {
    text = readFileSync(file, "utf8");
  } catch {
    return null;
  }
  try {
    const saved = JSON.parse(text);
    const valid =
      isObject(saved) &&
      saved.version === 1 &&
      isObject(saved.config) &&
      Array.isArray(saved.jobs) &&
      saved.jobs.every((job) => isObject(job) && typeof job.id === "string") &&
      isObject(saved.areas) &&
      Object.entries(saved.areas).every(([name, area]) => areaNames.includes(name) && isObject(area));
    if (valid) return saved;
  } catch {
    // reported below
  }
  console.error(`stand-in: ignoring the unreadable state file ${file}`);
  return null;
}

// Writes the state when it changed since the last write; the file is
// replaced whole, so a run that is killed never leaves half a file.
export function createStateWriter(file) {
  let last = null;
  let failed = false;
  return (snapshot) => {
    if (!file) return;
    const text = JSON.stringify(snapshot);
    if (text === last) return;
    try {
      mkdirSync(dirname(file), { recursive: true });
      writeFileSync(`${file}.tmp`, text);
      renameSync(`${file}.tmp`, file);
      last = text;
      failed = false;
    } catch (error) {
      if (!failed) console.error(`stand-in: cannot save its state to ${file}: ${error.message}`);
      failed = true;
    }
  };
}
