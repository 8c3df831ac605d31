// Chromium (the web view on Windows, and the browser tests) hands the page no
// key while focus is inside a video's own controls, and says nothing when
// focus moves between the video and its controls: only focus that comes into
// them from elsewhere is announced. Left there, a modal would hear neither
// Escape nor Tab. So inside a modal, focus never stays in those controls:
// - by keyboard it may rest on the video itself, whose keys the page hears
//   and which still plays and pauses on Space: Tab from it passes over its
//   controls to the next stop, and Shift+Tab into them lands on the video;
// - a press on the video or its controls (which still acts) leaves focus on
//   the panel, so that the next press there comes in from elsewhere again.

const isMedia = (target: EventTarget | null): target is HTMLMediaElement => target instanceof HTMLMediaElement;

// On the element itself, not in its controls.
const onItself = (media: HTMLMediaElement) => media.matches(":focus");

// Where Tab stops inside the panel, in document order.
function tabStops(panel: HTMLElement): HTMLElement[] {
  const stops: HTMLElement[] = [];
  const walker = panel.ownerDocument.createTreeWalker(panel, NodeFilter.SHOW_ELEMENT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node as HTMLElement;
    if (element.tabIndex < 0 || element.hidden || (element as HTMLButtonElement).disabled) continue;
    if (element instanceof HTMLInputElement && element.type === "hidden") continue;
    if (typeof element.checkVisibility === "function" && !element.checkVisibility({ checkVisibilityCSS: true })) continue;
    stops.push(element);
  }
  return stops;
}

// Installed by a modal on its panel while it is open; answers the removal.
export function keepFocusOutOfMediaControls(panel: HTMLElement): () => void {
  const view = panel.ownerDocument.defaultView;
  if (!view) return () => {};
  // A Tab key is down: the focus that comes now comes by keyboard.
  let tabbing = false;

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Tab") return;
    tabbing = true;
    const media = event.target;
    if (event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return;
    if (!isMedia(media) || !panel.contains(media) || !onItself(media)) return;
    const stops = tabStops(panel);
    const next = stops.find((stop) => media.compareDocumentPosition(stop) & Node.DOCUMENT_POSITION_FOLLOWING) ?? stops[0];
    // The modal's own Tab handling would see focus already moved.
    event.preventDefault();
    event.stopPropagation();
    next?.focus();
  };
  const onKeyUp = (event: KeyboardEvent) => {
    if (event.key === "Tab") tabbing = false;
  };
  const onBlur = () => {
    tabbing = false;
  };
  const onFocusIn = (event: FocusEvent) => {
    const media = event.target;
    if (!isMedia(media) || !panel.contains(media)) return;
    if (!tabbing) panel.focus();
    else if (!onItself(media)) media.focus();
  };

  view.addEventListener("keydown", onKeyDown, true);
  view.addEventListener("keyup", onKeyUp, true);
  view.addEventListener("blur", onBlur);
  view.addEventListener("focusin", onFocusIn, true);
  return () => {
    view.removeEventListener("keydown", onKeyDown, true);
    view.removeEventListener("keyup", onKeyUp, true);
    view.removeEventListener("blur", onBlur);
    view.removeEventListener("focusin", onFocusIn, true);
  };
}
