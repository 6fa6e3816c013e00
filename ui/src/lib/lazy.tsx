import { createElement, lazy, Suspense, useRef, type ComponentType } from "react";

// A component that comes from its own chunk, fetched the first time it is drawn; nothing is
// drawn in its place meanwhile, and nothing around it waits.
export function lazyComponent<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  // The lazy wrapper's props add a ref, which these components never take.
  const Loaded = lazy(async () => ({ default: await load() })) as unknown as ComponentType<P>;
  return function Deferred(props: P) {
    return <Suspense fallback={null}>{createElement(Loaded, props)}</Suspense>;
  };
}

// True from the first time `open` is: a dialog is mounted (and its chunk fetched) when it is
// first opened, then stays mounted so that it closes as before.
export function useOpenedOnce(open: boolean): boolean {
  const opened = useRef(false);
  if (open) opened.current = true;
  return opened.current;
}
