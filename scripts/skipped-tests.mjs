// Lists the tests a CTest run skipped, each with the reason it gave, from the run's JUnit
// file: node scripts/skipped-tests.mjs RESULTS.xml [--strict]
// With --strict it fails when a test was skipped for lack of something scripts/setup
// installs; a skip for a reason of the machine (no mount namespace, no IPv6 loopback) stays
// allowed.
import { readFileSync } from "node:fs";

const setupTools =
  /\b(Xvfb|WebKitWebDriver|chromium|chromium-driver|chromedriver|browser|dbus-daemon|xdotool|evilwm)\b|placeholder page/i;

const args = process.argv.slice(2);
const strict = args.includes("--strict");
const file = args.find((a) => !a.startsWith("--"));
if (!file) {
  console.error("usage: node scripts/skipped-tests.mjs RESULTS.xml [--strict]");
  process.exit(2);
}

const unescape = (text) =>
  text
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&#(\d+);/g, (_, n) => String.fromCodePoint(Number(n)))
    .replace(/&amp;/g, "&");

// GoogleTest prints "<file>:<line>: Skipped", then the reason, then "[  SKIPPED ]".
function reasonOf(output) {
  const lines = output.split("\n");
  const at = lines.findIndex((l) => /: Skipped\s*$/.test(l));
  if (at < 0) return "";
  const reason = [];
  for (const line of lines.slice(at + 1)) {
    if (line.startsWith("[  SKIPPED ]")) break;
    reason.push(line);
  }
  return reason.join(" ").replace(/\s+/g, " ").trim();
}

const xml = readFileSync(file, "utf8");
const skipped = [];
for (const match of xml.matchAll(/<testcase\b([^>]*?)(\/>|>([\s\S]*?)<\/testcase>)/g)) {
  const body = match[3] ?? "";
  if (!/<skipped\b/.test(body)) continue;
  const name = unescape(/\bname="([^"]*)"/.exec(match[1])?.[1] ?? "?");
  const out = /<system-out>([\s\S]*?)<\/system-out>/.exec(body);
  skipped.push({ name, reason: reasonOf(unescape(out ? out[1] : "")) || "no reason given" });
}

if (skipped.length === 0) process.exit(0);
console.log(`\nSkipped tests (${skipped.length}):`);
for (const { name, reason } of skipped) console.log(`  ${name}: ${reason}`);
const missing = skipped.filter(({ reason }) => setupTools.test(reason));
if (strict && missing.length > 0) {
  console.error(
    `\n${missing.length} test(s) skipped for lack of something scripts/setup installs; run it, then test again.`,
  );
  process.exit(1);
}
