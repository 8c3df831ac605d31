import { measureElement, useWindowVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useLayoutEffect, useRef, useState, type ReactNode, type Ref } from "react";

export interface WindowListProps {
  count: number;
  // A new function makes the list measure every item's place again: give one
  // whenever the items change.
  keyOf: (index: number) => string | number;
  // An item's height before it is measured, and the space between two items
  // (the list's gap in the stylesheet).
  estimate: number;
  gap: number;
  // Items drawn above and below the visible part, so a quick scroll finds them.
  overscan: number;
  className?: string;
  // The list element, for a page that reads its laid-out width.
  listRef?: Ref<HTMLDivElement>;
  renderItem: (index: number) => ReactNode;
}

// A long list in the page's own scroll: only the items near the view are
// drawn (a long history holds thousands of sessions), each placed where the
// items before it end once they were measured.
export function WindowList({ count, keyOf, estimate, gap, overscan, className, listRef, renderItem }: WindowListProps) {
  const list = useRef<HTMLDivElement | null>(null);
  const [listTop, setListTop] = useState(0);
  // An item always has a height; a document that lays nothing out reads as
  // items of the estimated one.
  const lister = useWindowVirtualizer({
    count,
    estimateSize: () => estimate,
    gap,
    overscan,
    scrollMargin: listTop,
    getItemKey: keyOf,
    measureElement: (element, entry, instance) => {
      const size = measureElement(element, entry, instance);
      return size > 0 ? size : estimate;
    },
  });

  // Whatever stands above the list (a loading row, an error) moves it.
  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return;
    const top = element.getBoundingClientRect().top + window.scrollY;
    if (top !== listTop) setListTop(top);
  });

  const setList = useCallback(
    (element: HTMLDivElement | null) => {
      list.current = element;
      if (typeof listRef === "function") listRef(element);
      else if (listRef) listRef.current = element;
    },
    [listRef],
  );

  return (
    <div ref={setList} className={className} style={{ position: "relative", height: lister.getTotalSize() }}>
      {lister.getVirtualItems().map((item) => (
        <div
          key={item.key}
          data-index={item.index}
          ref={lister.measureElement}
          style={{ position: "absolute", top: 0, left: 0, width: "100%", transform: `translateY(${item.start - listTop}px)` }}
        >
          {renderItem(item.index)}
        </div>
      ))}
    </div>
  );
}
