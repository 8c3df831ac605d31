// The package's entry is its RFB client; the published typings name it by
// an older path.
declare module "@novnc/novnc" {
  export { default } from "@novnc/novnc/lib/rfb";
}
