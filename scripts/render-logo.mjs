#!/usr/bin/env node
// Renders the product logo from its SVG sources: the sidebar's ui/public/logo.png and the
// 32 x 32 window icon compiled into src/shell/window_icon.cpp. Run it after changing
// assets/logo/*.svg and commit what it writes. Needs rsvg-convert (librsvg2-bin).
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const ICON = 32;

function render(svg, args) {
  return execFileSync("rsvg-convert", [...args, "--format=png", join(root, svg)]);
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The RGBA pixels, rows from the top, of an 8-bit non-interlaced RGB or RGBA PNG (what
// rsvg-convert writes: RGB when nothing is transparent).
function rgbaOf(png) {
  let width = 0, height = 0, channels = 4;
  const idat = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6) || data[12] !== 0) throw new Error("not 8-bit RGB(A) non-interlaced");
      channels = data[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? out[y * stride + x - channels] : 0;
      const up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const upLeft = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      const predictor = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      out[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  if (channels === 4) return { width, height, pixels: out };
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; i++) out.copy(rgba, i * 4, i * 3, i * 3 + 3);
  return { width, height, pixels: rgba };
}

function iconSource(pixels) {
  const rows = [];
  for (let i = 0; i < pixels.length; i += 16) rows.push("    " + [...pixels.subarray(i, i + 16)].join(", ") + ",");
  return `// Written by scripts/render-logo.mjs from assets/logo/mark.svg; do not edit by hand.
#include "shell/window_icon.h"

namespace gleanary::shell {
namespace {

// The product logo's mark, 32 x 32, RGBA, rows from the top.
constexpr unsigned char kIconPixels[kWindowIconSize * kWindowIconSize * 4] = {
${rows.join("\n")}
};

}  // namespace

std::span<const unsigned char> window_icon_rgba() { return kIconPixels; }

}  // namespace gleanary::shell
`;
}

// The sidebar shows the logo 10rem (160 px) wide; twice that stays sharp on dense screens.
writeFileSync(join(root, "ui/public/logo.png"), render("assets/logo/logo.svg", ["--width=320"]));

const icon = rgbaOf(render("assets/logo/mark.svg", [`--width=${ICON}`, `--height=${ICON}`]));
if (icon.width !== ICON || icon.height !== ICON) throw new Error(`icon is ${icon.width} x ${icon.height}`);
writeFileSync(join(root, "src/shell/window_icon.cpp"), iconSource(icon.pixels));
