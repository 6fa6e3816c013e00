import { blockKindOf } from "../blocks/kinds";
import type { CanvasBlock } from "../blocks/types";
import { isSet } from "./configValues";
import type { ProxyConfig } from "./types";

// Leading blanks, one sign and the digits that follow; anything else gives null.
function portOf(value: unknown): number | null {
  const port = Number.parseInt(String(value), 10);
  return Number.isNaN(port) ? null : port;
}

// Only the first set-proxy block counts, even when it says "none".
export function readProxyConfig(blocks: readonly CanvasBlock[]): ProxyConfig | null {
  const first = blocks.find((b) => blockKindOf(b.id) === "set-proxy");
  if (!first) return null;
  const config = first.config ?? {};
  const proxyType = config.proxyType;
  if (!isSet(proxyType) || proxyType === "none") return null;
  const proxy: ProxyConfig = { proxy_type: proxyType };
  if ("proxyHost" in config) proxy.host = config.proxyHost;
  if (isSet(config.proxyPort)) proxy.port = portOf(config.proxyPort);
  return proxy;
}
