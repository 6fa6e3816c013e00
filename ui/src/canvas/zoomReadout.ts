import { useSyncExternalStore } from "react";

// The zoom the toolbar shows. It follows every zoom step at once, without the editor (and its
// hundreds of cards) being drawn again for each.
export interface ZoomReadout {
  get: () => number;
  set: (zoom: number) => void;
  subscribe: (listener: () => void) => () => void;
}

export function zoomReadout(initial: number): ZoomReadout {
  let zoom = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => zoom,
    set: (next) => {
      if (next === zoom) return;
      zoom = next;
      for (const listener of listeners) listener();
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useZoomReadout(readout: ZoomReadout): number {
  return useSyncExternalStore(readout.subscribe, readout.get);
}
