import { useEffect, type RefObject } from "react";

const LINE_PX = 18;

export function horizontalWheelDistance(element: HTMLElement, event: WheelEvent): number {
  if (event.ctrlKey) return 0;
  if (element.scrollWidth <= element.clientWidth + 1) return 0;
  const overflowY = getComputedStyle(element).overflowY;
  if ((overflowY === "auto" || overflowY === "scroll") && element.scrollHeight > element.clientHeight + 2) return 0;
  if (Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return 0;
  if (event.deltaMode === WheelEvent.DOM_DELTA_LINE) return event.deltaY * LINE_PX;
  if (event.deltaMode === WheelEvent.DOM_DELTA_PAGE) return event.deltaY * element.clientWidth;
  return event.deltaY;
}

// Lets a mouse wheel scroll a sideways strip (tabs, chips) without Shift.
export function useHorizontalWheelScroll(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      const distance = horizontalWheelDistance(element, event);
      if (distance === 0) return;
      event.preventDefault();
      event.stopPropagation();
      element.scrollLeft += distance;
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [ref]);
}
