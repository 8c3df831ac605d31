// Built from en.ts by scripts/start-texts.mjs.
declare module "virtual:start-texts" {
  const texts: Record<string, string>;
  export default texts;
}
declare module "virtual:page-texts" {
  const texts: Record<string, string>;
  export default texts;
}
