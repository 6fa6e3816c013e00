// A style sheet added to the page the first time it is asked for; later calls do nothing. Rules
// shared by many elements live in one sheet, so no element carries its own copy.
export function sheetOnce(rules: () => string): () => void {
  let added = false;
  return () => {
    if (added) return;
    added = true;
    const sheet = document.createElement("style");
    sheet.textContent = rules();
    document.head.append(sheet);
  };
}
