// A card or a heading shows a line or two of a block's title or description, but the window
// lays out the whole text it is given, and an imported block may carry megabytes of it: only
// its start is drawn. The text itself stays whole wherever it is kept.
export const SHOWN_TEXT_LIMIT = 200;

export function shownText(text: string, limit: number = SHOWN_TEXT_LIMIT): string {
  if (text.length <= limit) return text;
  let end = limit;
  // A cut between the two halves of a surrogate pair would leave half a character.
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return `${text.slice(0, end)}…`;
}
