import { expect, test } from "@playwright/test";
import { blockOutside, pageStylesLoaded } from "./support";

test.beforeEach(async ({ context }) => {
  await blockOutside(context);
});

// Width, height, bit depth and colour type from a PNG's header chunk.
function pngHeader(bytes: Buffer) {
  expect(bytes.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  expect(bytes.toString("latin1", 12, 16)).toBe("IHDR");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), bitDepth: bytes[24], colourType: bytes[25] };
}

const RGBA = 6;

test.describe("the files served with the page", () => {
  for (const [path, size] of [
    ["/favicon.png", 64],
    ["/quorvel-logo.png", 128],
  ] as const) {
    test(`${path} is a ${size} px square RGBA image`, async ({ request }) => {
      const answer = await request.get(path);
      expect(answer.headers()["content-type"]).toBe("image/png");
      expect(pngHeader(await answer.body())).toEqual({ width: size, height: size, bitDepth: 8, colourType: RGBA });
    });
  }

  test("every full-height rule of the stylesheet takes the stable viewport height", async ({ page }) => {
    await page.goto("/");
    await pageStylesLoaded(page);
    const offending = await page.evaluate(() => {
      const found: string[] = [];
      const visit = (rules: CSSRuleList) => {
        for (const rule of Array.from(rules)) {
          if ("cssRules" in rule && (rule as CSSGroupingRule).cssRules) visit((rule as CSSGroupingRule).cssRules);
          if (!(rule instanceof CSSStyleRule)) continue;
          for (const property of ["height", "min-height", "max-height", "block-size", "min-block-size", "max-block-size"]) {
            const value = rule.style.getPropertyValue(property);
            if (/\d[dsl]?vh\b/.test(value)) found.push(`${rule.selectorText} { ${property}: ${value} }`);
          }
        }
      };
      // The web-font service's sheet is foreign (and blocked here); ours are not.
      const own = Array.from(document.styleSheets).filter((sheet) => !sheet.href || new URL(sheet.href).origin === location.origin);
      for (const sheet of own) visit(sheet.cssRules);
      return own.length ? found : ["no stylesheet of our own"];
    });
    expect(offending).toEqual([]);
  });
});
