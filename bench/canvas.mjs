// The canvas at scale in the real window, driven through WebKitWebDriver as the E2E tests do:
// canvases of 50, 200 and 500 blocks (1.2 connections per block) stored with
// `save_project_canvas`, then opened from the sidebar, panned, zoomed (wheel and buttons),
// edited and saved; the largest is then reopened ten times after a small one. Frame times are
// the intervals between animation frames while one input event is sent per frame. The last
// rows give the CPU the app's processes use in 5 s with 1 and 10 loops at rest.
// Each figure stands beside the floor's, measured in the same run: build/bench/
// gleanary_canvas_floor showing bench/canvas_floor.html, the same picture in a bare web view
// of the app's size, drawn as the app draws (no composited layers), in a canvas area of the
// app's size and place. Ratios are app/floor.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import readline from 'node:readline';

import { tempHome } from './executor.mjs';
import { pss, recordDriver, startXvfb, tree, commName } from './window.mjs';

const SIZES = (process.env.GLEANARY_BENCH_CANVAS_SIZES ?? '50,200,500').split(',').map(Number);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ms = (v) => `${v.toFixed(1)} ms`;

export function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export class Driver {
  constructor(port) { this.base = `http://127.0.0.1:${port}`; }

  async http(method, what, body, seconds = 60) {
    const res = await fetch(this.base + what, {
      method, headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(seconds * 1000),
    });
    return (await res.json()).value;
  }

  async open(exe) {
    const caps = { capabilities: { alwaysMatch: { browserName: 'Gleanary',
      'webkitgtk:browserOptions': { binary: exe, args: ['--automation'] } } } };
    this.session = (await this.http('POST', '/session', caps)).sessionId;
    await this.http('POST', `/session/${this.session}/timeouts`, { script: 300000 });
  }

  async close() {
    if (this.session) await this.http('DELETE', `/session/${this.session}`, undefined, 20).catch(() => {});
    this.session = null;
  }

  sync(script, args = []) { return this.http('POST', `/session/${this.session}/execute/sync`, { script, args }); }

  // The expression's value, awaited in the page.
  async page(expression, seconds = 120) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => ${expression}).then((v) => done({ ok: v ?? null }), (e) => done({ err: String(e) }));`;
    const v = await this.http('POST', `/session/${this.session}/execute/async`, { script, args: [] }, seconds);
    if (!v || v.err !== undefined || v.ok === undefined) throw new Error(`page: ${v?.err ?? JSON.stringify(v)}`);
    return v.ok;
  }

  async waitFor(expression, seconds = 30) {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      if (await this.sync(`try { return !!(${expression}); } catch (e) { return false; }`)) return true;
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${expression}`);
  }

  native(command, args) { return this.page(`window.__GLEANARY_INTERNALS__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`); }

  actions(list) { return this.http('POST', `/session/${this.session}/actions`, { actions: list }); }
}

const STAMP = '2025-01-01T00:00:00.000Z';

// The document the canvas draws its cards and edges in: its frame's, or the page's own.
export const CANVAS_DOC = "(document.querySelector('[data-testid=canvas-frame]')?.contentDocument ?? document)";

// Block ids are unique across the stored projects, as the page's own are.
let nextBlock = 1000;
const blockRow = (projectId, i, x, y, base) => ({ id: `navigate-${base + i}-db`, project_id: projectId,
  block_id: `navigate-${base + i}`, block_type: 'process', title: `Step ${i}`, description: 'Go to a URL',
  position_x: x, position_y: y, config: JSON.stringify({ url: `https://example.com/${i}` }),
  created_at: STAMP, updated_at: STAMP });

// Blocks in rows of 20; each joins the next (flat edges within a row) and every fifth the
// block below it, so there are 1.2 connections per block and no loop. A loop canvas holds
// `loops` rings of three blocks, placed as the floor page places them.
function canvasRows(projectId, n, loops = 0) {
  const base = nextBlock;
  nextBlock += Math.max(n, 3 * loops);
  const blocks = [];
  for (let i = 0; i < 3 * loops; i++) {
    blocks.push(blockRow(projectId, i, 100 + (i % 3) * 300 + (Math.floor(i / 3) % 3) * 40,
      100 + Math.floor(i / 3) * 60 + (i % 3 === 2 ? 200 : 0), base));
  }
  for (let i = 0; i < n && !loops; i++) blocks.push(blockRow(projectId, i, (i % 20) * 240 - 300, Math.floor(i / 20) * 140 - 100, base));
  const connections = [];
  const join = (a, b) => connections.push({ id: `conn-${projectId}-${a}-${b}`, project_id: projectId,
    from_block_id: `navigate-${base + a}`, from_connector_id: 'right', to_block_id: `navigate-${base + b}`,
    to_connector_id: 'left', created_at: STAMP });
  for (let k = 0; k < loops; k++) join(3 * k, 3 * k + 1), join(3 * k + 1, 3 * k + 2), join(3 * k + 2, 3 * k);
  for (let i = 0; i + 1 < blocks.length && !loops; i++) join(i, i + 1);
  for (let i = 0; i + 20 < n && connections.length < Math.round(n * 1.2); i += 5) join(i, i + 20);
  for (let i = 1; i + 20 < n && connections.length < Math.round(n * 1.2); i += 5) join(i, i + 20);
  return { blocks, connections };
}

export async function storeProject(wd, name, n, loops = 0) {
  const project = await wd.native('create_project', { request: { name, color: 'bg-[#4589ff]', workspace_id: null } });
  const rows = canvasRows(project.id, n, loops);
  await wd.native('save_project_canvas', { projectId: project.id, ...rows });
  return { id: project.id, connections: rows.connections.length };
}

// Clicks the project's sidebar entry and times it until every card and edge is drawn and
// one frame has been painted after that, with the longest frame on the way.
export const OPEN = (name, blocks, edges) => `new Promise((resolve) => {
  const entry = [...document.querySelectorAll('[data-testid=project-entry] button')]
    .find((b) => b.textContent.includes(${JSON.stringify(name)}));
  if (!entry) throw new Error('no sidebar entry for ${name}; the sidebar reads: ' + document.querySelector('[data-testid=projects-group]')?.innerText);
  const t0 = performance.now();
  let last = t0, longest = 0;
  entry.click();
  const check = (t) => {
    if (t !== undefined) { longest = Math.max(longest, t - last); last = t; }
    const doc = ${CANVAS_DOC};
    if (doc.querySelectorAll('[data-block-id]').length === ${blocks}
        && doc.querySelectorAll('[data-edge-line]').length === ${edges}) {
      requestAnimationFrame(() => setTimeout(() => {
        const now = performance.now();
        resolve({ ms: now - t0, longest: Math.max(longest, now - last) });
      }));
    } else requestAnimationFrame(check);
  };
  check();
})`;

// One event per animation frame; the intervals between frames are returned.
export const FRAMES = (kind, count) => `new Promise((resolve) => {
  const canvas = document.querySelector('[data-testid=canvas-area]');
  const r = canvas.getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  const at = (dx) => ({ bubbles: true, cancelable: true, clientX: x + dx, clientY: y, button: 0, buttons: 1 });
  if (${JSON.stringify(kind)} === 'pan') canvas.dispatchEvent(new MouseEvent('mousedown', at(0)));
  const times = [];
  let i = 0;
  const frame = (t) => {
    times.push(t);
    if (i === ${count}) {
      if (${JSON.stringify(kind)} === 'pan') canvas.dispatchEvent(new MouseEvent('mouseup', at(0)));
      resolve(times.slice(1).map((t, k) => t - times[k]));
      return;
    }
    if (${JSON.stringify(kind)} === 'pan') {
      canvas.dispatchEvent(new MouseEvent('mousemove', at(((i % 40) < 20 ? i % 40 : 40 - (i % 40)) * 8)));
    } else if (${JSON.stringify(kind)} === 'buttons') {
      // In for eight steps, then out, twice over.
      document.querySelector((i % 16) < 8 ? '[aria-label="Zoom in"]' : '[aria-label="Zoom out"]').click();
    } else {
      // Out for eight steps, then back in, twice over.
      canvas.dispatchEvent(new WheelEvent('wheel', { ...at(0), deltaY: (i % 16) < 8 ? 100 : -100 }));
    }
    i++;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
})`;

// Time from a click on Save to the page's report of the stored canvas.
const SAVE = `new Promise((resolve, reject) => {
  const log = console.log;
  let t0 = 0;
  console.log = (...args) => {
    if (args[0] === '✅ Canvas manually saved') {
      console.log = log;
      resolve(performance.now() - t0);
    }
    return log.apply(console, args);
  };
  const save = [...document.querySelectorAll('[data-testid=canvas-toolbar] button')].find((b) => b.textContent.trim() === 'Save');
  setTimeout(() => { console.log = log; reject('no save reported'); }, 10000);
  t0 = performance.now();
  save.click();
})`;

export const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

async function dragFirstCard(wd) {
  // A card's rect is in its own viewport; the pointer moves in the page's.
  const card = await wd.sync(`const frame = document.querySelector('[data-testid=canvas-frame]');
    const at = frame ? frame.getBoundingClientRect() : { left: 0, top: 0 };
    const r = ${CANVAS_DOC}.querySelector('[data-block-id]').getBoundingClientRect();
    return { x: Math.round(at.left + r.left + 60), y: Math.round(at.top + r.top + 30) };`);
  await wd.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
    { type: 'pointerMove', x: card.x, y: card.y, duration: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerMove', x: card.x + 30, y: card.y + 20, duration: 100 },
    { type: 'pointerUp', button: 0 },
  ] }]);
  await wd.http('DELETE', `/session/${wd.session}/actions`);
}

export function appPids(driverPid) {
  return tree(driverPid).filter((p) => p !== driverPid);
}

export function processesWithHome(home) {
  const found = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (fs.readFileSync(`/proc/${name}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) found.push(Number(name));
    } catch { /* gone or not ours */ }
  }
  return found.filter((p) => p !== process.pid);
}

function cpuTicks(pids) {
  let sum = 0;
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      sum += Number(f[11]) + Number(f[12]);  // utime, stime
    } catch { /* gone */ }
  }
  return sum;
}

const CLOCK_TICKS = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;

export async function withApp(exe, driver, wd, body) {
  await wd.open(exe);
  try {
    await wd.waitFor("document.querySelector('[data-testid=header-title]')");
    return await body();
  } finally {
    await wd.close();
  }
}

export async function reloadWithActive(wd, id) {
  await wd.sync(`localStorage.setItem('activeProjectId', ${JSON.stringify(id)}); location.reload();`);
  await sleep(300);
  await wd.waitFor("document.readyState === 'complete' && document.querySelector('[data-testid=header-title]')");
}

const loadAverage = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
export const webPss = (pids) => pids.filter((p) => commName(p).startsWith('WebKitWebProces')).reduce((s, p) => s + pss(p), 0) / 1024;
const ratio = (a, f) => (f > 0 ? `${(a / f).toFixed(2)}x` : '-');
const frameText = (xs) => `${ms(quantile(xs, 0.5))} / ${ms(quantile(xs, 0.9))}`;
const frameRatio = (a, f) => `${ratio(quantile(a, 0.5), quantile(f, 0.5))} / ${ratio(quantile(a, 0.9), quantile(f, 0.9))}`;

// The floor page in its own window, fed the app's canvas rectangle. `onLine` sees each
// posted figure with the floor's process ids and may wait (the page idles after each).
async function runFloor(buildDir, display, env, query, onLine) {
  const exe = path.join(buildDir, 'bench', 'gleanary_canvas_floor');
  const page = path.join(path.dirname(new URL(import.meta.url).pathname), 'canvas_floor.html');
  if (!fs.existsSync(exe)) return null;
  const floor = spawn(exe, [`file://${page}?${new URLSearchParams(query)}`],
    { env: { ...env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'ignore'] });
  const figures = {};
  const lines = readline.createInterface({ input: floor.stdout });
  const timer = setTimeout(() => floor.kill('SIGKILL'), 180000);
  try {
    for await (const line of lines) {
      if (line === 'done') break;
      const v = JSON.parse(line);
      await onLine?.(v, tree(floor.pid), figures);
      Object.assign(figures, v);
    }
  } finally {
    clearTimeout(timer);
    for (const pid of tree(floor.pid).reverse()) {
      try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
    }
  }
  return figures;
}

async function cpuIn5s(pids) {
  await sleep(2000);
  const before = pids.map((p) => cpuTicks([p]));
  await sleep(5000);
  const used = pids.map((p, i) => (cpuTicks([p]) - before[i]) / CLOCK_TICKS);
  return { total: used.reduce((a, b) => a + b, 0), parts: pids.map((p, i) => `${commName(p)} ${used[i].toFixed(2)}`).join(', ') };
}

// The web process's PSS once the open has settled: the lowest of samples over 3 s, so a
// garbage collection that has not yet run does not count as memory kept.
export async function settledPss(pids) {
  let low = Infinity;
  for (let i = 0; i < 6; i++) {
    await sleep(500);
    low = Math.min(low, webPss(pids()));
  }
  return low;
}

async function openTimed(wd, name, blocks, edges) {
  return wd.page(OPEN(name, blocks, edges));
}

async function sizeRows(exe, driver, wd, n, floorRun) {
  return withApp(exe, driver, wd, async () => {
    const name = `Canvas ${n}`;
    const blank = await wd.native('create_project', { request: { name: `Blank ${n}`, color: 'bg-[#4589ff]', workspace_id: null } });
    const small = await storeProject(wd, `Small ${n}`, 3);
    const big = await storeProject(wd, name, n);
    await reloadWithActive(wd, blank.id);
    await wd.waitFor(`[...document.querySelectorAll('[data-testid=project-entry]')].some((e) => e.textContent.includes(${JSON.stringify(name)}))`);
    const open = await openTimed(wd, name, n, big.connections);
    await sleep(500);
    const pan = await wd.page(FRAMES('pan', 120));
    await sleep(300);
    const zoom = await wd.page(FRAMES('zoom', 64));
    await sleep(300);
    await wd.sync("document.querySelector('[data-testid=canvas-toolbar] button[title^=\"Reset zoom\"]')?.click();");
    await sleep(300);
    const buttons = await wd.page(FRAMES('buttons', 64));
    await sleep(300);
    await wd.sync("document.querySelector('[data-testid=canvas-toolbar] button[title^=\"Reset zoom\"]')?.click();");
    await sleep(300);
    await dragFirstCard(wd);
    const save = await wd.page(SAVE);
    await sleep(1000);
    const memory = webPss(appPids(driver.pid));
    const reopened = [];
    if (n === Math.max(...SIZES)) {
      for (let k = 0; k < 10; k++) {
        await openTimed(wd, `Small ${n}`, 3, small.connections);
        await sleep(300);
        await openTimed(wd, name, n, big.connections);
        reopened.push(await settledPss(() => appPids(driver.pid)));
      }
    }
    const rect = await wd.sync(`const r = document.querySelector('[data-testid=canvas-area]').getBoundingClientRect();
      return { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };`);
    const f = await floorRun({ mode: 'frames', n, ...rect }, reopened.length > 0);
    const label = `canvas ${n} blocks / ${big.connections} connections`;
    const rows = [
      [`${label}: open / longest frame`, `${ms(open.ms)} / ${ms(open.longest)}`, n === 500 ? '≤ 1000 / ≤ 250 ms' : ''],
      [`${label}: pan frame median / p90`, frameText(pan), n === 500 ? '≤ 17 / ≤ 20 ms' : ''],
      [`${label}: wheel zoom frame median / p90`, frameText(zoom), n === 500 ? '≤ 33 / ≤ 40 ms' : ''],
      [`${label}: button zoom frame median / p90`, frameText(buttons), n === 500 ? '≤ 33 / ≤ 40 ms' : ''],
      [`${label}: save after one edit`, ms(save), '< 100 ms'],
      [`${label}: web process PSS`, `${memory.toFixed(0)} MB`, '< 300 MB'],
    ];
    if (reopened.length) {
      process.stdout.write(`canvas: web PSS (MB) after each reopen of ${n} blocks: ${reopened.map((v) => v.toFixed(0)).join(' ')}\n`);
      const growth = (reopened[reopened.length - 1] / reopened[0] - 1) * 100;
      rows.push([`${label}: web PSS after reopen 1 / 10`,
        `${reopened[0].toFixed(0)} / ${reopened[reopened.length - 1].toFixed(0)} MB (${growth >= 0 ? '+' : ''}${growth.toFixed(1)} %)`, '≤ +10 %']);
    }
    if (!f) return [...rows, [`${label}: floor`, 'not built', '']];
    const fl = `floor ${n} blocks`;
    rows.push([`${fl}: open / longest frame`, `${ms(f.open)} / ${ms(f.openLongest)}`, '']);
    rows.push([`${fl}: pan (frame scroll) / wheel zoom / button zoom`, `${frameText(f.pan)}; ${frameText(f.zoom)}; ${frameText(f.buttonZoom)}`, '']);
    rows.push([`${fl}: web process PSS`, `${f.memoryPss.toFixed(0)} MB`, '']);
    if (f.reopenPss) {
      process.stdout.write(`canvas: floor web PSS (MB) after each rebuild: ${f.reopenPss.map((v) => v.toFixed(0)).join(' ')}\n`);
      const g = (f.reopenPss[f.reopenPss.length - 1] / f.reopenPss[0] - 1) * 100;
      rows.push([`${fl}: web PSS after rebuild 1 / 10`, `${f.reopenPss[0].toFixed(0)} / ${f.reopenPss[f.reopenPss.length - 1].toFixed(0)} MB (${g >= 0 ? '+' : ''}${g.toFixed(1)} %)`, '']);
    }
    rows.push([`${label} / floor: open, longest frame`, `${ratio(open.ms, f.open)}, ${ratio(open.longest, f.openLongest)}`, '']);
    rows.push([`${label} / floor: pan, wheel, buttons (median / p90)`,
      `${frameRatio(pan, f.pan)}; ${frameRatio(zoom, f.zoom)}; ${frameRatio(buttons, f.buttonZoom)}`, '']);
    rows.push([`${label} / floor: web PSS`, ratio(memory, f.memoryPss), '']);
    return rows;
  });
}

async function idleLoopRows(exe, driver, wd, loops, floorRun) {
  return withApp(exe, driver, wd, async () => {
    const loop = await storeProject(wd, `Loops ${loops}`, 0, loops);
    await reloadWithActive(wd, loop.id);
    await wd.waitFor(`${CANVAS_DOC}.querySelectorAll('[data-back-edge]').length === ${loops}`);
    const rect = await wd.sync(`const r = document.querySelector('[data-testid=canvas-area]').getBoundingClientRect();
      return { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };`);
    const app = await cpuIn5s(appPids(driver.pid));
    const floor = await floorRun({ mode: 'loops', loops, rest: 9000, ...rect });
    const rows = [[`${loops} loop${loops > 1 ? 's' : ''} at rest: CPU of the app in 5 s`, `${app.total.toFixed(2)} s (${app.parts})`, '< 0.3 s']];
    if (floor?.cpu) {
      rows.push([`${loops} loop${loops > 1 ? 's' : ''} at rest: CPU of the floor in 5 s`, `${floor.cpu.total.toFixed(2)} s (${floor.cpu.parts})`, '']);
      rows.push([`${loops} loop${loops > 1 ? 's' : ''} at rest: app / floor`, ratio(app.total, floor.cpu.total), '']);
    }
    return rows;
  });
}

// Runs `body` with a WebKitWebDriver on its own Xvfb and throw-away HOME, and takes them all
// down after; `body` answers the rows. A missing piece gives one "skipped" row named `label`.
export async function withWindowDriver(buildDir, label, body, { needsChromium = true } = {}) {
  const exe = path.join(buildDir, 'gleanary');
  if (!fs.existsSync(exe)) return [[label, 'skipped: the window is not built', '']];
  if (spawnSync('sh', ['-c', 'command -v WebKitWebDriver']).status !== 0) return [[label, 'skipped: no WebKitWebDriver', '']];
  const x = await startXvfb();
  if (!x) return [[label, 'skipped: no Xvfb', '']];
  const { home, env } = tempHome(`gleanary-bench-${label.replace(/\W+/g, '-')}-`);
  const rows = [];
  let driver = null;
  try {
    if (!recordDriver(env) && needsChromium) return [[label, 'skipped: no Chromium or chromedriver', '']];
    const port = await freePort();
    driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: { ...env, DISPLAY: x.display }, stdio: 'ignore' });
    const wd = new Driver(port);
    for (let i = 0; i < 100; i++) {
      if (await wd.http('GET', '/status', undefined, 2).then((v) => v?.ready, () => false)) break;
      await sleep(100);
    }
    rows.push(...(await body({ exe, x, env, driver, wd })));
  } catch (error) {
    rows.push([label, `failed: ${error.message}`, '']);
  } finally {
    // WebKit's helpers can outlive the app for a moment; they all carry this HOME.
    const pids = [...(driver ? tree(driver.pid) : []), ...processesWithHome(home)];
    for (const pid of new Set(pids)) {
      try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
    }
    for (let i = 0; i < 50 && pids.some((p) => fs.existsSync(`/proc/${p}`)); i++) await sleep(100);
    x.xvfb.kill('SIGTERM');
    fs.rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  }
  return rows;
}

export async function benchCanvas(buildDir) {
  return withWindowDriver(buildDir, 'canvas', async ({ exe, x, env, driver, wd }) => {
    const rows = [];
    const floorRun = (query, reopen = false) => runFloor(buildDir, x.display, env, { ...query, reopen: reopen ? 1 : 0 },
      async (v, pids, figures) => {
        if (v.memory) v.memoryPss = webPss(pids);
        if (v.reopen) figures.reopenPss = [...(figures.reopenPss ?? []), await settledPss(() => pids)];
        if (v.ready) v.cpu = await cpuIn5s(pids);
      });
    const loads = [loadAverage()];
    for (const n of SIZES) rows.push(...(await sizeRows(exe, driver, wd, n, floorRun)));
    for (const loops of [1, 10]) rows.push(...(await idleLoopRows(exe, driver, wd, loops, floorRun)));
    loads.push(loadAverage());
    rows.push(['canvas: load average (1, 5, 15 min) before / after', `${loads[0]} / ${loads[1]}`, '']);
    return rows;
  });
}
