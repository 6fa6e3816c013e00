// Window start: exec of build/gleanary to the page's first contentful paint (the app prints
// it when GLEANARY_REPORT_FIRST_PAINT is set), and the summed PSS of the app and its WebKit
// processes after 5 s idle. Runs under its own Xvfb, without a session bus.
// PSS splits shared library pages among every process mapping them, so it falls when other
// WebKit programs run on the machine; USS (pages only this tree holds) is printed beside it.
// GLEANARY_BENCH_WINDOW_RUNS sets the number of starts (default 6; the first is not counted).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { performance } from 'node:perf_hooks';

import { tempHome } from './executor.mjs';

// The first start makes the database; the others are reported.
const RUNS = Math.max(2, Number(process.env.GLEANARY_BENCH_WINDOW_RUNS) || 6);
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
const uss = (pid) => rollup(pid, 'Private_Clean') + rollup(pid, 'Private_Dirty');

export function commName(pid) {
  try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return '?'; }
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

async function oneStart(exe, env) {
  const t0 = performance.timeOrigin + performance.now();
  const app = spawn(exe, [], { env: { ...env, GLEANARY_REPORT_FIRST_PAINT: '1' },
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

export async function benchWindow(buildDir) {
  const exe = path.join(buildDir, 'gleanary');
  if (!fs.existsSync(exe)) return [['window start', 'skipped: the window is not built', '< 0.4 s']];
  const x = await startXvfb();
  if (!x) return [['window start', 'skipped: no Xvfb', '< 0.4 s']];
  const { home, env } = tempHome('gleanary-bench-window-');
  const rows = [];
  try {
    const results = [];
    for (let i = 0; i < RUNS; i++) results.push(await oneStart(exe, { ...env, DISPLAY: x.display }));
    const later = results.slice(1).filter((r) => r.firstPaint !== null);
    if (!later.length) return [['window start', 'failed: no first paint reported', '< 0.4 s']];
    const fp = median(later.map((r) => r.firstPaint));
    const ls = median(later.map((r) => r.loadStart));
    const mem = median(later.map((r) => r.memory.total));
    const own = median(later.map((r) => r.memory.private));
    process.stdout.write(`window: first paint ${results.map((r) => r.firstPaint?.toFixed(0)).join(' ')} ms `
      + `(first run makes the database); PSS by process (MB): ${later[0].memory.parts}\n`);
    rows.push(['window exec → first paint', `${(fp / 1000).toFixed(3)} s (first start ${(results[0].firstPaint / 1000).toFixed(3)} s)`, '< 0.4 s']);
    rows.push(['window exec → page load start', `${(ls / 1000).toFixed(3)} s`, '']);
    rows.push(['window idle PSS after 5 s', `${(mem / 1024).toFixed(0)} MB (USS ${(own / 1024).toFixed(0)} MB)`, '< 120 MB']);
  } finally {
    x.xvfb.kill('SIGTERM');
    fs.rmSync(home, { recursive: true, force: true });
  }
  return rows;
}
