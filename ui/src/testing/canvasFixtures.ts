// Small canvases for the page's logic tests: every block sits at the origin, titled by its id.
import type { BlockConfig, CanvasBlock, CanvasConnection } from "../blocks/types";

export const block = (id: string, config: BlockConfig = {}): CanvasBlock => ({
  id,
  type: "process",
  title: id,
  description: "",
  position: { x: 0, y: 0 },
  config,
});

export const connection = (
  id: string,
  from: string,
  to: string,
  fromConnectorId = "right",
  toConnectorId = "left",
): CanvasConnection => ({
  id,
  fromBlockId: from,
  fromConnectorId,
  toBlockId: to,
  toConnectorId,
});
