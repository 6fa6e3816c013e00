// A block's kind is its id less the creation-time suffix ("-" and digits).
export function blockKindOf(blockId: string): string {
  return blockId.replace(/-\d+$/, "");
}
