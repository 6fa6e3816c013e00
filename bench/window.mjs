// Window start beside its floor: the app (build/gleanary) and a bare web-view window at
// WebKit's defaults showing one heading (build/bench/gleanary_window_floor) are started
// alternately under one Xvfb, without a session bus. For each start: exec to the page's first
// contentful paint (both print it when GLEANARY_REPORT_FIRST_PAINT is set), and the summed
// PSS and USS of the process and its WebKit children after 5 s idle.
// PSS splits shared library pages among every process mapping them, so it falls when other
// WebKit programs run on the machine; USS (pages only this tree holds) is printed beside it.
// Both share one prepared HOME: the app's database is made and the machine's chromedriver
// recorded by a first app start that is not counted, so every counted app start opens an
// existing database and shows the projects screen, as a returning user's does.
// WebKit's default draws the floor's page through GL (software GL under Xvfb), which the app
// turns off; the floor is therefore also started without it, and those rows show what the
// app adds to a web view drawn as its own is.
// GLEANARY_BENCH_WINDOW_RUNS sets the number of counted starts of each (default 7).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { performance } from 'node:perf_hooks';

import { tempHome } from './executor.mjs';

const RUNS = Math.max(1, Number(process.env.GLEANARY_BENCH_WINDOW_RUNS) || 7);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function children(pid) {
  const out = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(name));
    } catch { /* gone */ }
  }
  return out;
}

export function tree(pid) {
  return [pid, ...children(pid).flatMap(tree)];
}

// kB of one smaps_rollup field, 0 when the process is gone.
function rollup(pid, field) {
  try {
    const m = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm')
      .exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

export const pss = (pid) => rollup(pid, 'Pss');
export const rss = (pid) => rollup(pid, 'Rss');
const uss = (pid) => rollup(pid, 'Private_Clean') + rollup(pid, 'Private_Dirty');

export function commName(pid) {
  try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return '?'; }
}

// The machine's Chromium and chromedriver recorded as the installed driver, so the start-up
// gate lets the app through without a download.
export function recordDriver(env) {
  const chrome = ['/usr/bin/chromium', '/usr/bin/google-chrome'].find((p) => fs.existsSync(p));
  if (!chrome || !fs.existsSync('/usr/bin/chromedriver')) return false;
  const text = spawnSync(chrome, ['--product-version'], { encoding: 'utf8' }).stdout.trim();
  const dir = path.join(env.XDG_DATA_HOME, 'com.gleanary.app/chromedriver');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'installation.json'), JSON.stringify({
    chrome_version: text, chromedriver_version: text, chromedriver_path: '/usr/bin/chromedriver',
    installed_at: '2025-01-01T00:00:00Z',
  }));
  return true;
}

export async function startXvfb() {
  if (!spawnSync('sh', ['-c', 'command -v Xvfb']).stdout.length) return null;
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    setTimeout(() => resolve(''), 10000);
  });
  return display ? { xvfb, display: `:${display}` } : null;
}

async function oneStart(exe, env, args = []) {
  const t0 = performance.timeOrigin + performance.now();
  const app = spawn(exe, args, { env: { ...env, GLEANARY_REPORT_FIRST_PAINT: '1' },
                               stdio: ['ignore', 'ignore', 'pipe'] });
  const painted = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), 30000);
    readline.createInterface({ input: app.stderr }).on('line', (line) => {
      const m = /^first paint at ([\d.]+) \(page load started at ([\d.]+)\)/.exec(line);
      if (m) {
        clearTimeout(timer);
        resolve({ paint: Number(m[1]), load: Number(m[2]) });
      }
    });
    app.once('exit', () => resolve(null));
  });
  let memory = null;
  if (painted !== null) {
    await sleep(5000);
    const pids = tree(app.pid);
    memory = { total: pids.reduce((sum, p) => sum + pss(p), 0),
               private: pids.reduce((sum, p) => sum + uss(p), 0),
               parts: pids.map((p) => `${commName(p)} ${(pss(p) / 1024).toFixed(0)}`).join(', ') };
  }
  app.kill('SIGTERM');
  const exited = await Promise.race([new Promise((r) => app.once('exit', () => r(true))), sleep(5000)]);
  if (!exited) app.kill('SIGKILL');
  return { firstPaint: painted === null ? null : painted.paint - t0,
           loadStart: painted === null ? null : painted.load - t0, memory };
}

const loadAverage = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const seconds = (ms) => `${(ms / 1000).toFixed(3)} s`;
const megabytes = (kb) => `${(kb / 1024).toFixed(0)} MB`;

function summary(results) {
  const counted = results.filter((r) => r.firstPaint !== null);
  if (!counted.length) return null;
  return { firstPaint: median(counted.map((r) => r.firstPaint)),
           loadStart: median(counted.map((r) => r.loadStart)),
           pss: median(counted.map((r) => r.memory.total)),
           uss: median(counted.map((r) => r.memory.private)),
           parts: counted[0].memory.parts, failed: results.length - counted.length };
}

export async function benchWindow(buildDir) {
  const exe = path.join(buildDir, 'gleanary');
  const floorExe = path.join(buildDir, 'bench', 'gleanary_window_floor');
  if (!fs.existsSync(exe)) return [['window start', 'skipped: the window is not built', '']];
  const x = await startXvfb();
  if (!x) return [['window start', 'skipped: no Xvfb', '']];
  const { home, env } = tempHome('gleanary-bench-window-');
  const runEnv = { ...env, DISPLAY: x.display };
  const rows = [];
  try {
    const recorded = recordDriver(env);
    const first = await oneStart(exe, runEnv);
    const app = [];
    const floor = [];
    const plain = [];  // the floor drawing without GL, as the app does
    const loads = [loadAverage()];
    for (let i = 0; i < RUNS; i++) {
      if (fs.existsSync(floorExe)) floor.push(await oneStart(floorExe, runEnv));
      if (fs.existsSync(floorExe)) plain.push(await oneStart(floorExe, runEnv, ['--no-compositing']));
      app.push(await oneStart(exe, runEnv));
    }
    loads.push(loadAverage());
    const a = summary(app);
    const f = summary(floor);
    const p = summary(plain);
    if (!a) return [['window start', 'failed: no first paint reported', '']];
    const list = (rs) => rs.map((r) => r.firstPaint?.toFixed(0) ?? '-').join(' ');
    process.stdout.write(`window: first paint (ms) app ${list(app)}, floor ${list(floor)}; `
      + `first app start ${first.firstPaint?.toFixed(0) ?? '-'} ms (makes the database)\n`
      + `window: PSS by process (MB) app ${a.parts}${f ? `; floor ${f.parts}` : ''}`
      + `${plain.length && summary(plain) ? `; floor without GL ${summary(plain).parts}` : ''}\n`
      + `window: load average (1, 5, 15 min) before ${loads[0]}, after ${loads[1]}; `
      + `${recorded ? 'driver recorded, projects screen' : 'no chromedriver, set-up screen'}\n`);
    const idle = (s) => `${megabytes(s.pss)} (USS ${megabytes(s.uss)})`;
    rows.firstPaintMs = a.firstPaint;
    rows.push(['window exec → first paint', `${seconds(a.firstPaint)} (${RUNS} starts, median)`, '']);
    rows.push(['window exec → page load start', seconds(a.loadStart), '']);
    rows.push(['window idle PSS after 5 s', idle(a), '']);
    if (!f) {
      rows.push(['window floor', fs.existsSync(floorExe) ? 'failed: no first paint reported'
        : 'not built', '']);
      return rows;
    }
    rows.push(['floor exec → first paint', seconds(f.firstPaint), '']);
    rows.push(['floor exec → page load start', seconds(f.loadStart), '']);
    rows.push(['floor idle PSS after 5 s', idle(f), '']);
    const ratio = (x, y) => `${(x / y).toFixed(2)}x`;
    rows.push(['window/floor first paint', ratio(a.firstPaint, f.firstPaint), '≤ 1.15x']);
    rows.push(['window/floor idle PSS', `${ratio(a.pss, f.pss)} (USS ${ratio(a.uss, f.uss)})`, '≤ 1.15x']);
    if (p) {
      rows.push(['floor without GL: first paint', seconds(p.firstPaint), '']);
      rows.push(['floor without GL: idle PSS', idle(p), '']);
      rows.push(['window/floor without GL', `first paint ${ratio(a.firstPaint, p.firstPaint)}, `
        + `PSS ${ratio(a.pss, p.pss)} (USS ${ratio(a.uss, p.uss)})`, '']);
    }
    if (a.failed || f.failed) rows.push(['window starts without a paint', `app ${a.failed}, floor ${f.failed}`, '0']);
  } finally {
    x.xvfb.kill('SIGTERM');
    fs.rmSync(home, { recursive: true, force: true });
  }
  return rows;
}
