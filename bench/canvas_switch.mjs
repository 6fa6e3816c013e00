// The first gesture after a project switch, in the real window through WebKitWebDriver: a
// small project is opened, then the 500-block one; after 3 s at rest, ten zoom-button steps
// (then, after the next switch, ten pan moves) are sent one per animation frame. The first
// step's frame is set against the median of the nine after it, over three switches each.
// Then ten more switches give the web process's PSS after each, settled (the lowest of
// samples over 3 s, taken once its release has run).
// The web process frees the closed canvas ~1.5 s after a switch, once no input has come for a
// second, and lays the page out again in the same pause; a release whose rebuild were left to
// the next gesture would show as a long first frame here.
import {
  appPids, FRAMES, OPEN, quantile, reloadWithActive, settledPss, storeProject, withApp,
  withWindowDriver,
} from './canvas.mjs';

const RUNS = Number(process.env.GLEANARY_BENCH_SWITCH_RUNS ?? 3);
const BIG = 500;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ms = (v) => `${v.toFixed(0)} ms`;

async function switchTo(wd, small, big) {
  await wd.page(OPEN(small.name, 3, small.connections));
  await sleep(300);
  await wd.page(OPEN(big.name, BIG, big.connections));
}

async function resetZoom(wd) {
  await wd.sync("document.querySelector('[data-testid=canvas-toolbar] button[title^=\"Reset zoom\"]')?.click();");
  await sleep(300);
}

// One gesture of ten steps after a switch and 3 s at rest: its first frame, and the median
// of the others.
async function firstGesture(wd, small, big, kind) {
  await switchTo(wd, small, big);
  await sleep(3000);
  const frames = await wd.page(FRAMES(kind, 10));
  await resetZoom(wd);
  return { first: frames[0], rest: quantile(frames.slice(1), 0.5) };
}

function gestureRow(label, runs) {
  const ratios = runs.map((r) => r.first / r.rest);
  const text = runs.map((r, i) => `${ms(r.first)} / ${ms(r.rest)} (${ratios[i].toFixed(2)}x)`).join('; ');
  return [`switch to ${BIG} blocks, 3 s at rest: ${label} first frame / median of the next 9`, text,
    `< 2x on each (${ratios.every((x) => x < 2) ? 'met' : 'missed'})`];
}

export async function benchCanvasSwitch(buildDir) {
  return withWindowDriver(buildDir, 'canvas switch', async ({ exe, driver, wd }) =>
    withApp(exe, driver, wd, async () => {
      const small = { name: 'Switch small', ...(await storeProject(wd, 'Switch small', 3)) };
      const big = { name: `Switch ${BIG}`, ...(await storeProject(wd, `Switch ${BIG}`, BIG)) };
      await reloadWithActive(wd, small.id);
      await wd.waitFor(`[...document.querySelectorAll('[data-testid=project-entry]')].some((e) => e.textContent.includes(${JSON.stringify(big.name)}))`);
      const zoom = [];
      const pan = [];
      for (let r = 0; r < RUNS; r++) zoom.push(await firstGesture(wd, small, big, 'buttons'));
      for (let r = 0; r < RUNS; r++) pan.push(await firstGesture(wd, small, big, 'pan'));
      const pss = [];
      for (let k = 0; k < 10; k++) {
        await switchTo(wd, small, big);
        // Past the web process's release, which runs ~1.5 s after the switch.
        await sleep(2500);
        pss.push(await settledPss(() => appPids(driver.pid)));
      }
      const growth = (Math.max(...pss.slice(1)) / pss[0] - 1) * 100;
      return [
        gestureRow('zoom button', zoom),
        gestureRow('pan', pan),
        [`${BIG} blocks after each of 10 switches: web PSS`, `${pss.map((v) => v.toFixed(0)).join(' ')} MB (highest after the first: ${growth >= 0 ? '+' : ''}${growth.toFixed(1)} %)`, '≤ +10 %'],
      ];
    }));
}
