// `make bench`: runs every benchmark against the build tree given as the first argument and
// prints one table. Each part runs in a throw-away HOME; nothing is written into the product.
//   node bench/run.mjs BUILD_DIR [store] [executor] [window] [canvas] [switch] [menu]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { benchCanvas } from './canvas.mjs';
import { benchCanvasSwitch } from './canvas_switch.mjs';
import { benchExecutor } from './executor.mjs';
import { benchMenu } from './menu.mjs';
import { benchWindow } from './window.mjs';

const buildDir = path.resolve(process.argv[2] ?? 'build');
const wanted = new Set(process.argv.slice(3));
const runs = (name) => wanted.size === 0 || wanted.has(name);
const rows = [];  // [benchmark, figure, goal]
let fileCheckMs = null;  // what the start-up's walk of the database file for damage costs

function storeBench() {
  const exe = path.join(buildDir, 'bench', 'gleanary_store_bench');
  if (!fs.existsSync(exe)) {
    rows.push(['store', 'not built (Google Benchmark missing?)', '']);
    return;
  }
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'gleanary-bench-')), 'store.json');
  const run = spawnSync(exe, ['--benchmark_out=' + out, '--benchmark_out_format=json',
                              '--benchmark_repetitions=3', '--benchmark_report_aggregates_only=true'],
                        { stdio: 'inherit' });
  if (run.status !== 0) {
    rows.push(['store', `failed (status ${run.status})`, '']);
    return;
  }
  const report = JSON.parse(fs.readFileSync(out, 'utf8'));
  fs.rmSync(path.dirname(out), { recursive: true, force: true });
  const goals = {
    BM_GetAllProjects: ['< 20 ms at 10k', 10000],
    BM_GetProjectRunHistory: ['< 20 ms at 10k', 10000],
    BM_SaveProjectCanvas: ['< 50 ms at 500 blocks', 500],
    BM_SaveProjectCanvasDispatched: ['< 50 ms at 500 blocks', 500],
  };
  const medians = {};
  for (const b of report.benchmarks) {
    if (b.aggregate_name !== 'median') continue;
    const [name, arg] = b.run_name.split('/');
    const ms = b.real_time;  // the benchmarks report in milliseconds
    (medians[name] ??= []).push([Number(arg), ms]);
  }
  const start = medians.BM_DatabaseStart;
  delete medians.BM_DatabaseStart;
  if (start) {
    const ms = Object.fromEntries(start);  // 0: without the file check, 1: with it
    fileCheckMs = ms[1] - ms[0];
    rows.push(['database start, 10k projects + 10k runs',
      `without file check ${ms[0].toFixed(2)} ms, with ${ms[1].toFixed(2)} ms `
      + `(×${(ms[1] / ms[0]).toFixed(1)}; the check ${fileCheckMs.toFixed(2)} ms)`, '']);
  }
  for (const [name, points] of Object.entries(medians)) {
    points.sort((a, b) => a[0] - b[0]);
    const text = points.map(([n, ms]) => `${n}: ${ms.toFixed(2)} ms`).join(', ');
    const [lo, hi] = [points[0], points[points.length - 1]];
    const growth = points.length > 1
      ? `; ×${(hi[1] / lo[1]).toFixed(1)} for ×${(hi[0] / lo[0]).toFixed(0)} rows` : '';
    rows.push([name.replace(/^BM_/, ''), text + growth, goals[name]?.[0] ?? '']);
  }
}

if (runs('store')) storeBench();
if (runs('executor')) rows.push(...(await benchExecutor(buildDir)));
if (runs('window')) {
  const window = await benchWindow(buildDir);
  rows.push(...window);
  // The check runs on the way to the first paint, and it is the only step of start-up whose
  // work grows with the rows; the window's database is nearly empty, so its start stands for
  // the start without the check, and adding the check's cost at 10k gives the start with it.
  if (fileCheckMs !== null && window.firstPaintMs) {
    const paint = window.firstPaintMs;
    rows.push(['window start with/without file check at 10k',
      `${((paint + fileCheckMs) / paint).toFixed(3)}x (+${fileCheckMs.toFixed(1)} ms on ${paint.toFixed(0)} ms)`,
      '≤ 1.05x']);
  }
}
if (runs('canvas')) rows.push(...(await benchCanvas(buildDir)));
if (runs('switch')) rows.push(...(await benchCanvasSwitch(buildDir)));
if (runs('menu')) rows.push(...(await benchMenu(buildDir)));

const widths = [0, 1, 2].map((i) => Math.max(...rows.map((r) => String(r[i]).length), 9));
const line = (r) => r.map((c, i) => String(c).padEnd(widths[i])).join(' | ');
console.log('\n' + line(['benchmark', 'figure', 'goal']));
console.log(widths.map((w) => '-'.repeat(w)).join('-|-'));
for (const r of rows) console.log(line(r));
