// What a long unbroken word must not do to the page, as readable lines; run
// in the page (Chromium here, the real program's web view in its tests). A
// text wraps or ends in an ellipsis inside its box, so:
// - no box clips or scrolls sideways what stands past its edge, except a
//   strip that is meant to scroll sideways (an ellipsis is the one cut meant);
// - no control (button, field, link, tab) stands past the window's sides, or
//   is of words (no picture) and taller than the window: part of it could
//   never be seen.
export function layoutFaults() {
  const strips = ".caption-preset-gallery, .rail-nav, .settings-tabs";
  const width = window.innerWidth;
  const height = window.innerHeight;
  const named = (element) => {
    const classes = typeof element.className === "string" ? element.className.trim().split(/\s+/).slice(0, 2).join(".") : "";
    return `${element.tagName.toLowerCase()}${classes ? `.${classes}` : ""} "${(element.textContent ?? "").trim().slice(0, 40)}"`;
  };
  const faults = [];
  const page = document.scrollingElement;
  if (page && page.scrollWidth > width + 1) faults.push(`the document scrolls sideways: ${page.scrollWidth} px in ${width} px`);
  // A field scrolls its own text; the caption preview is a picture of the
  // video frame, clipped as the video is; a label kept only for assistive
  // technology is clipped on purpose.
  const clipped = "input, textarea, select, .caption-video-surface";
  for (const element of document.body.querySelectorAll("*")) {
    if (element.scrollWidth <= element.clientWidth + 1) continue;
    const style = getComputedStyle(element);
    if (style.overflowX === "visible" || style.textOverflow === "ellipsis" || style.clip !== "auto" || element.matches(`${strips}, ${clipped}`)) continue;
    faults.push(`${named(element)} holds ${element.scrollWidth} px in ${element.clientWidth} px`);
  }
  const controls = "button, a[href], input, select, textarea, [role=button], [role=tab], [role=combobox], [role=switch]";
  for (const control of document.body.querySelectorAll(controls)) {
    const box = control.getBoundingClientRect();
    if (box.width === 0 || box.height === 0 || control.closest(strips)) continue;
    if (box.left < -1 || box.right > width + 1) faults.push(`${named(control)} stands at ${Math.round(box.left)} to ${Math.round(box.right)} px of ${width} px`);
    if (box.height > height && !control.querySelector("img, video, canvas, iframe")) faults.push(`${named(control)} is ${Math.round(box.height)} px tall in a ${height} px window`);
  }
  return faults;
}
