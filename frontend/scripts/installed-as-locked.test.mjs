import { describe, expect, it } from "vitest";
import { installedAsLocked } from "./installed-as-locked.mjs";

// A lock file as npm writes it: the project, a package, a build tool and a
// package for another system that npm leaves out here.
const lock = {
  name: "quorvel-ui",
  lockfileVersion: 3,
  packages: {
    "": { name: "quorvel-ui", dependencies: { react: "^19.2.0" } },
    "node_modules/react": { version: "19.2.0", resolved: "https://registry/react-19.2.0.tgz", integrity: "sha512-a" },
    "node_modules/vite": { version: "8.0.0", dev: true, integrity: "sha512-b" },
    "node_modules/@rolldown/binding-darwin-arm64": { version: "1.0.0", dev: true, optional: true, os: ["darwin"], cpu: ["arm64"] },
  },
};
// What npm records in node_modules after installing that lock file here.
const installed = {
  name: "quorvel-ui",
  lockfileVersion: 3,
  packages: { "node_modules/react": lock.packages["node_modules/react"], "node_modules/vite": lock.packages["node_modules/vite"] },
};
const without = (record, path) => ({ ...record, packages: Object.fromEntries(Object.entries(record.packages).filter(([key]) => key !== path)) });
const withEntry = (record, path, entry) => ({ ...record, packages: { ...record.packages, [path]: entry } });

describe("packages installed as the lock file has them", () => {
  it.each([
    ["the install of that lock file", lock, installed, null],
    ["the same entries written in another order", lock, { packages: JSON.parse(JSON.stringify(installed.packages, ["node_modules/vite", "node_modules/react", "version", "dev", "integrity", "resolved"])) }, null],
    ["the other system's package as well", lock, withEntry(installed, "node_modules/@rolldown/binding-darwin-arm64", lock.packages["node_modules/@rolldown/binding-darwin-arm64"]), null],
    ["no build tools (installed without them)", lock, without(installed, "node_modules/vite"), "node_modules/vite is not installed"],
    ["another version", lock, withEntry(installed, "node_modules/react", { ...lock.packages["node_modules/react"], version: "19.1.0" }), "node_modules/react is not as the lock file has it"],
    ["another download of the same version", lock, withEntry(installed, "node_modules/react", { ...lock.packages["node_modules/react"], integrity: "sha512-z" }), "node_modules/react is not as the lock file has it"],
    ["a package the lock file does not name", lock, withEntry(installed, "node_modules/left-pad", { version: "1.3.0" }), "node_modules/left-pad is installed but not in the lock file"],
    ["a lock file changed since (a package added)", withEntry(lock, "node_modules/clsx", { version: "2.1.1" }), installed, "node_modules/clsx is not installed"],
    ["no record in node_modules", lock, null, "node_modules holds no record of what was installed"],
    ["a record without packages", lock, { name: "quorvel-ui" }, "node_modules holds no record of what was installed"],
    ["a record whose packages are a list", lock, { packages: [] }, "node_modules holds no record of what was installed"],
    ["no lock file", null, installed, "the lock file lists no packages"],
  ])("%s", (_, lockFile, record, expected) => {
    expect(installedAsLocked(lockFile, record)).toBe(expected);
  });
});
