#!/usr/bin/env node
// Gathers the caption fonts from installed packages into public/fonts, so the
// browser preview and the backend's renders use the same typefaces on a fresh
// machine without any font binary living in the repository.
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const frontend = resolve(here, "..");
const outDir = process.argv[2] ? resolve(process.argv[2]) : join(frontend, "public", "fonts");
const require = createRequire(join(frontend, "package.json"));

const DEJAVU_DIR = process.env.QUORVEL_DEJAVU_DIR || "/usr/share/fonts/truetype/dejavu";
const DEJAVU_COPYRIGHT = process.env.QUORVEL_DEJAVU_COPYRIGHT || "/usr/share/doc/fonts-dejavu-core/copyright";

function npmFile(pkg, rel) {
  return join(dirname(require.resolve(`${pkg}/package.json`)), rel);
}

const OFL = "SIL Open Font License 1.1";
const DEJAVU = "Bitstream Vera licence, DejaVu changes in the public domain";

const families = [
  {
    family: "DejaVu Sans, Serif, Sans Mono",
    licence: DEJAVU,
    licenceFile: "DejaVu-BITSTREAM.txt",
    licenceSource: DEJAVU_COPYRIGHT,
    source: "Debian package fonts-dejavu-core",
    files: [
      ["DejaVuSans.ttf", "DejaVu Sans", join(DEJAVU_DIR, "DejaVuSans.ttf")],
      ["DejaVuSans-Bold.ttf", "DejaVu Sans", join(DEJAVU_DIR, "DejaVuSans-Bold.ttf")],
      ["DejaVuSerif.ttf", "DejaVu Serif", join(DEJAVU_DIR, "DejaVuSerif.ttf")],
      ["DejaVuSerif-Bold.ttf", "DejaVu Serif", join(DEJAVU_DIR, "DejaVuSerif-Bold.ttf")],
      ["DejaVuSansMono.ttf", "DejaVu Sans Mono", join(DEJAVU_DIR, "DejaVuSansMono.ttf")],
    ],
  },
  {
    family: "Alegreya Sans",
    licence: OFL,
    licenceFile: "AlegreyaSans-OFL.txt",
    licenceSource: npmFile("@expo-google-fonts/alegreya-sans", "LICENSE_FONT"),
    source: "npm package @expo-google-fonts/alegreya-sans",
    files: [
      ["AlegreyaSans-Regular.ttf", "Alegreya Sans", npmFile("@expo-google-fonts/alegreya-sans", "400Regular/AlegreyaSans_400Regular.ttf")],
      ["AlegreyaSans-Italic.ttf", "Alegreya Sans", npmFile("@expo-google-fonts/alegreya-sans", "400Regular_Italic/AlegreyaSans_400Regular_Italic.ttf")],
      ["AlegreyaSans-Bold.ttf", "Alegreya Sans", npmFile("@expo-google-fonts/alegreya-sans", "700Bold/AlegreyaSans_700Bold.ttf")],
      ["AlegreyaSans-BoldItalic.ttf", "Alegreya Sans", npmFile("@expo-google-fonts/alegreya-sans", "700Bold_Italic/AlegreyaSans_700Bold_Italic.ttf")],
    ],
  },
  {
    family: "Crimson Pro",
    licence: OFL,
    licenceFile: "CrimsonPro-OFL.txt",
    licenceSource: npmFile("@expo-google-fonts/crimson-pro", "LICENSE_FONT"),
    source: "npm package @expo-google-fonts/crimson-pro",
    files: [
      ["CrimsonPro-Regular.ttf", "Crimson Pro", npmFile("@expo-google-fonts/crimson-pro", "400Regular/CrimsonPro_400Regular.ttf")],
      ["CrimsonPro-Italic.ttf", "Crimson Pro", npmFile("@expo-google-fonts/crimson-pro", "400Regular_Italic/CrimsonPro_400Regular_Italic.ttf")],
      ["CrimsonPro-Bold.ttf", "Crimson Pro", npmFile("@expo-google-fonts/crimson-pro", "700Bold/CrimsonPro_700Bold.ttf")],
      ["CrimsonPro-BoldItalic.ttf", "Crimson Pro", npmFile("@expo-google-fonts/crimson-pro", "700Bold_Italic/CrimsonPro_700Bold_Italic.ttf")],
    ],
  },
  {
    family: "Rakkas",
    licence: OFL,
    licenceFile: "Rakkas-OFL.txt",
    licenceSource: npmFile("@expo-google-fonts/rakkas", "LICENSE_FONT"),
    source: "npm package @expo-google-fonts/rakkas",
    files: [["Rakkas-Regular.ttf", "Rakkas", npmFile("@expo-google-fonts/rakkas", "400Regular/Rakkas_400Regular.ttf")]],
  },
  {
    family: "Yeseva One",
    licence: OFL,
    licenceFile: "Yeseva-One-OFL.txt",
    licenceSource: npmFile("@expo-google-fonts/yeseva-one", "LICENSE_FONT"),
    source: "npm package @expo-google-fonts/yeseva-one",
    files: [["YesevaOne-Regular.ttf", "Yeseva One", npmFile("@expo-google-fonts/yeseva-one", "400Regular/YesevaOne_400Regular.ttf")]],
  },
];

// Families the caption pages name but no reachable package carries; their
// stacks fall back to the next family.
const absent = [
  ["Classica-BoldOblique.ttf", "Classica"],
  ["Dream-Orphans-Bold.otf", "Dream Orphans"],
  ["Mont-HeavyDEMO.otf", "Mont Heavy"],
];

const missing = families.flatMap((f) => [f.licenceSource, ...f.files.map((x) => x[2])]).filter((p) => !existsSync(p));
if (missing.length > 0) {
  console.error("copy-fonts: missing font sources (install fonts-dejavu-core and run npm ci):");
  for (const p of missing) console.error(`  ${p}`);
  process.exit(1);
}

rmSync(outDir, { recursive: true, force: true });
mkdirSync(join(outDir, "licenses"), { recursive: true });

const rows = [];
for (const f of families) {
  copyFileSync(f.licenceSource, join(outDir, "licenses", f.licenceFile));
  for (const [name, family, src] of f.files) {
    copyFileSync(src, join(outDir, name));
    const sha = createHash("sha256").update(readFileSync(src)).digest("hex");
    rows.push(`| ${name} | ${family} | ${f.licence} (licenses/${f.licenceFile}) | ${f.source} | \`${sha}\` |`);
  }
}

const readme = `# Caption fonts

These fonts travel with Quorvel so that the caption previews in the window and
the backend's subtitle renders use the same typefaces, even on a fresh machine
that has none of them installed. They are gathered from packages when the user
interface is built; this file is generated by \`scripts/copy-fonts.mjs\`.

| file | family | licence | taken from | SHA-256 |
|---|---|---|---|---|
${rows.join("\n")}

Not carried (no package source provides them; text that names them falls back
to the next family of its stack):

${absent.map(([file, family]) => `- ${file} (${family})`).join("\n")}
`;
writeFileSync(join(outDir, "README.md"), readme);
console.log(`copy-fonts: ${rows.length} font files into ${outDir}`);
