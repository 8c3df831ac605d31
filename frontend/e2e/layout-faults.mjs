// What a long or odd text must not do to the page, as readable lines; run in
// the page (Chromium here, the real program's web view in its tests), so it
// is one function that needs nothing from outside itself. A text wraps or
// ends in an ellipsis inside its box, so:
// - no box clips or scrolls sideways what stands past its edge, except a
//   strip that is meant to scroll sideways (an ellipsis is the one cut meant);
// - no control (button, field, link, tab) stands past the window's sides, or
//   is of words (no picture) and taller than the window: part of it could
//   never be seen;
// - no box paints over a neighbour: what an element draws outside its own
//   box (a child that stands past its edge, a word too long for it, the
//   marks stacked on a letter) lands on nothing beside it. Boxes placed over
//   others on purpose (dialogs, tooltips, badges on a picture) are taken out
//   of the flow, and are neither painters nor neighbours here;
// - no word a box should hold whole is broken across lines: a box squeezed
//   narrower than a short word (a label on end, a button's word in pieces).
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

  // Rectangles in the window's coordinates. An overlap of two pixels or less
  // is a hover lift or a hard shadow's corner, not a text over another.
  const SLACK = 2;
  const rect = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
  const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > SLACK && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > SLACK;
  const filled = (r) => r.right - r.left > 0 && r.bottom - r.top > 0;
  // What of `a` lies outside `b`: up to four bands around it.
  const outside = (a, b) => {
    if (!overlap(a, b)) return [a];
    const middle = { top: Math.max(a.top, b.top), bottom: Math.min(a.bottom, b.bottom) };
    return [
      { ...a, bottom: Math.min(a.bottom, b.top) },
      { ...a, top: Math.max(a.top, b.bottom) },
      { ...middle, left: a.left, right: Math.min(a.right, b.left) },
      { ...middle, left: Math.max(a.left, b.right), right: a.right },
    ].filter(filled);
  };
  const outsideAll = (r, boxes) => boxes.reduce((pieces, box) => pieces.flatMap((piece) => outside(piece, box)), [r]);

  // Where a text's letters draw: its lines, and for each letter that carries
  // marks, the ink the font gives the letter with its marks, measured from
  // the line's baseline.
  const measure = document.createElement("canvas").getContext("2d");
  const LETTER_WITH_MARKS = /\P{M}?\p{M}+/gu;
  const textRange = document.createRange();
  const linesOf = (node, from = 0, to = node.data.length) => {
    textRange.setStart(node, from);
    textRange.setEnd(node, to);
    return [...textRange.getClientRects()].map(rect).filter(filled);
  };
  const inkOf = (node, style) => {
    const ink = [];
    if (!/\p{M}/u.test(node.data)) return ink;
    measure.font = style.font || `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    for (const letter of node.data.matchAll(LETTER_WITH_MARKS)) {
      const drawn = measure.measureText(letter[0]);
      for (const line of linesOf(node, letter.index, letter.index + letter[0].length)) {
        const baseline = line.top + drawn.fontBoundingBoxAscent;
        ink.push({
          left: Math.min(line.left, line.left - drawn.actualBoundingBoxLeft),
          right: Math.max(line.right, line.left + drawn.actualBoundingBoxRight),
          top: Math.min(line.top, baseline - drawn.actualBoundingBoxAscent),
          bottom: Math.max(line.bottom, baseline + drawn.actualBoundingBoxDescent),
        });
      }
    }
    return ink;
  };

  const overdrawn = new Set();
  const textName = (node) => `text "${node.data.trim().slice(0, 40)}"`;
  const textPart = (node, style) => {
    const lines = linesOf(node);
    return { name: textName(node), boxes: lines, spill: inkOf(node, style).flatMap((ink) => outsideAll(ink, lines)), inFlow: true, seen: true };
  };
  // The parts an element lays out: its text and its element children, seen
  // through boxes that are only their children (display: contents).
  const partsOf = (element, style) =>
    [...element.childNodes].flatMap((child) => {
      if (child.nodeType === Node.TEXT_NODE) return child.data.trim() === "" ? [] : [textPart(child, style)];
      if (child.nodeType !== Node.ELEMENT_NODE) return [];
      const childStyle = getComputedStyle(child);
      if (childStyle.display === "contents") return partsOf(child, childStyle);
      const part = paint(child, childStyle);
      return part ? [part] : [];
    });
  // An element's boxes (one per line for an inline one) and what it paints
  // outside them, once its own clipping has cut it.
  function paint(element, style) {
    if (style.display === "none") return null;
    const inline = style.display === "inline";
    const boxes = (inline ? [...element.getClientRects()] : [element.getBoundingClientRect()]).map(rect).filter(filled);
    const parts = partsOf(element, style);
    for (const part of parts) {
      if (!part.inFlow || part.spill.length === 0) continue;
      for (const other of parts) {
        if (other === part || !other.inFlow || !other.seen) continue;
        if (part.spill.some((spill) => other.boxes.some((box) => overlap(spill, box)))) overdrawn.add(`${part.name} draws over ${other.name}`);
      }
    }
    const own = element.getBoundingClientRect();
    const inner = { left: own.left + element.clientLeft, top: own.top + element.clientTop };
    const clip = {
      left: -Infinity, right: Infinity, top: -Infinity, bottom: Infinity,
      ...(style.overflowX !== "visible" || /paint|content|strict/.test(style.contain) ? { left: inner.left, right: inner.left + element.clientWidth } : {}),
      ...(style.overflowY !== "visible" || /paint|content|strict/.test(style.contain) ? { top: inner.top, bottom: inner.top + element.clientHeight } : {}),
    };
    const spill = parts
      .filter((part) => part.inFlow)
      .flatMap((part) => [...part.boxes, ...part.spill])
      .map((r) => ({ left: Math.max(r.left, clip.left), right: Math.min(r.right, clip.right), top: Math.max(r.top, clip.top), bottom: Math.min(r.bottom, clip.bottom) }))
      .filter(filled)
      .flatMap((r) => (boxes.length === 0 ? [r] : outsideAll(r, boxes)));
    return {
      name: named(element),
      boxes,
      spill,
      inFlow: style.position !== "absolute" && style.position !== "fixed",
      seen: style.visibility !== "hidden" && Number(style.opacity) > 0,
    };
  }
  paint(document.body, getComputedStyle(document.body));
  faults.push(...overdrawn);

  // Short words in scripts that break only between words (a line may still
  // break after a hyphen or a slash inside one). A line break inside such a
  // word means its box was squeezed narrower than the word. A longer run
  // without spaces (a path, a version, a backend's long word) may break
  // anywhere.
  const BETWEEN_WORDS_ONLY = /^[\p{Script=Latin}\p{Script=Greek}\p{Script=Cyrillic}\p{Script=Common}\p{Script=Inherited}]+$/u;
  const LETTERS = /[\p{L}\p{N}]/gu;
  const WORD = /[\p{L}\p{N}\p{M}]+/gu;
  const LONGEST_WHOLE_WORD = 20;
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const holder = node.parentElement;
    if (!holder || holder.closest("input, textarea, select, option, script, style")) continue;
    if (linesOf(node).length < 2) continue;
    for (const run of node.data.matchAll(/\S+/g)) {
      if (!BETWEEN_WORDS_ONLY.test(run[0]) || (run[0].match(LETTERS) ?? []).length > LONGEST_WHOLE_WORD) continue;
      for (const word of run[0].matchAll(WORD)) {
        const from = run.index + word.index;
        const tops = new Set(linesOf(node, from, from + word[0].length).map((line) => Math.round(line.top)));
        if (tops.size > 1) faults.push(`${named(holder)} breaks the word "${word[0]}" across ${tops.size} lines`);
      }
    }
  }
  return faults;
}
