// The canvas frame's document: a standards-mode page carrying the page's style sheets and the
// root's classes (the theme), so cards drawn in it look as they do in the page itself.

// Only the page scrolls the frame (a pan is its scroll offset); the user cannot, by keys or
// wheel, and no scroll bar is drawn. The page's own rule that fixes the body to the window's
// height is undone, as the content must overflow the body for the frame to scroll.
const FRAME_RULES = `
html { overflow: hidden; scrollbar-width: none; }
html::-webkit-scrollbar, body::-webkit-scrollbar { display: none; }
body { margin: 0; height: auto; overflow: visible; }
`;

const COPIED = 'style, link[rel="stylesheet"]';

function copyOf(node: Element, into: Document): Element {
  const copy = into.importNode(node, true) as Element;
  // A style sheet link is fetched from the address the page resolved, whatever the frame's base.
  if (node instanceof HTMLLinkElement) copy.setAttribute("href", node.href);
  return copy;
}

// Writes the frame's document and keeps its styles and root classes in step with the page's
// (a lazily loaded chunk adds its style sheet to the page later). Returns the frame's body and
// a function that stops following the page.
export function prepareFrameDocument(frame: HTMLIFrameElement): { body: HTMLElement; stop: () => void } | null {
  const doc = frame.contentDocument;
  if (!doc) return null;
  doc.open();
  doc.write('<!doctype html><html><head><meta charset="utf-8"></head><body></body></html>');
  doc.close();
  const page = frame.ownerDocument;
  const own = doc.createElement("style");
  own.textContent = FRAME_RULES;
  doc.head.append(own);

  // Each of the page's sheets has its copy; a sheet already copied is left alone, so the frame
  // never goes without its styles while a new copy loads.
  const copies = new Map<Element, { copy: Element; text: string | null }>();
  const copyStyles = () => {
    const sheets = [...page.head.querySelectorAll(COPIED)];
    for (const [node, c] of copies) {
      if (!sheets.includes(node)) {
        c.copy.remove();
        copies.delete(node);
      }
    }
    for (const node of sheets) {
      const known = copies.get(node);
      const text = node instanceof HTMLLinkElement ? node.href : node.textContent;
      if (known && known.text === text) continue;
      const copy = copyOf(node, doc);
      if (known) known.copy.replaceWith(copy);
      else doc.head.insertBefore(copy, own);
      copies.set(node, { copy, text });
    }
  };
  const copyRoot = () => {
    doc.documentElement.className = page.documentElement.className;
    doc.documentElement.lang = page.documentElement.lang;
  };
  copyStyles();
  copyRoot();

  const heads = new MutationObserver(copyStyles);
  heads.observe(page.head, { childList: true, subtree: true, characterData: true });
  const root = new MutationObserver(copyRoot);
  root.observe(page.documentElement, { attributes: true, attributeFilter: ["class", "lang"] });
  return {
    body: doc.body,
    stop: () => {
      heads.disconnect();
      root.disconnect();
    },
  };
}
