// Executor overhead: one workflow of 200 steps (a navigate, then extract_text of one element
// 199 times) run through gleanary-invoke, against the same WebDriver calls made by a bare
// client over plain HTTP on the same ChromeDriver, alternating, in one run.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { performance } from 'node:perf_hooks';

const STEPS = 200;
const PAIRS = Number(process.env.GLEANARY_BENCH_PAIRS ?? 5);
const SELECTOR = '#title';
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A HOME of its own, with the Debian driver where the app looks for its installed driver.
export function tempHome(prefix) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_STATE_HOME: path.join(home, '.local/state'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
  };
  return { home, env };
}

function processesWith(needle) {
  const found = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      if (fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').includes(needle)) found.push(Number(name));
    } catch { /* gone */ }
  }
  return found;
}

async function waitGone(needle, limitMs = 20000) {
  const end = Date.now() + limitMs;
  while (processesWith(needle).length && Date.now() < end) await sleep(50);
}

// The harness as a child: lines in, OK/ERR/EVENT lines out with their arrival times.
class Harness {
  constructor(exe, env) {
    this.child = spawn(exe, [], { env, stdio: ['pipe', 'pipe', 'ignore'] });
    this.waiters = [];
    this.firstEvent = null;
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => {
      const at = performance.now();
      if (line.startsWith('EVENT scrapper-progress ') && this.firstEvent === null) this.firstEvent = at;
      const i = this.waiters.findIndex((w) => line.startsWith(w.prefix));
      if (i >= 0) this.waiters.splice(i, 1)[0].resolve({ line, at });
    });
  }
  send(line) { this.child.stdin.write(line + '\n'); }
  reply(prefix) { return new Promise((resolve) => this.waiters.push({ prefix, resolve })); }
  async call(name, args = {}) {
    const answer = this.reply(`OK ${name}`);
    this.send(`${name} ${JSON.stringify(args)}`);
    return JSON.parse((await answer).line.slice(`OK ${name} `.length));
  }
  async end() {
    this.child.stdin.end();
    await new Promise((r) => this.child.once('exit', r));
  }
}

// One compiled block as the page sends it.
function block(name, id, params, next, start) {
  return {
    command_name: name,
    id,
    parameters: {
      ...params,
      __block_id: id,
      __execution_count: 1,
      __execution_path: start ? '' : `start -> ${id}`,
      __flow_control: { hasNext: !!next, nextNodes: next ? [{ targetId: next, condition: 'always' }] : [] },
    },
  };
}

function workflow(pageUrl) {
  const ids = Array.from({ length: STEPS }, (_, i) => `step-${i + 1}`);
  return ids.map((id, i) => i === 0
    ? block('navigate', id, { url: pageUrl }, ids[1], true)
    : block('extract_text', id, { selector: SELECTOR }, ids[i + 1], false));
}

// The bare client: W3C calls over one kept-alive connection, nothing else.
function bareClient(base) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  return (method, route, body) => new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : JSON.stringify(body);
    const req = http.request(base + route, {
      method, agent,
      headers: data ? { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(data) } : {},
    }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { text += c; });
      res.on('end', () => {
        const parsed = JSON.parse(text);
        if (res.statusCode >= 300) reject(new Error(`${method} ${route}: ${text}`));
        else resolve(parsed.value);
      });
    });
    req.on('error', reject);
    req.end(data);  // headers and body in one write
  });
}

// The capabilities the app sends for a headless run on its profile.
function capabilities(chrome, profile) {
  const args = [`--user-data-dir=${profile}`, '--enable-features=VizDisplayCompositor',
    '--profile-directory=Default', '--headless', '--no-sandbox', '--disable-dev-shm-usage',
    '--disable-blink-features=AutomationControlled', '--disable-extensions', '--no-first-run',
    '--disable-default-apps', '--disable-background-timer-throttling',
    '--disable-backgrounding-occluded-windows', '--disable-renderer-backgrounding'];
  return { capabilities: { alwaysMatch: { browserName: 'chrome', 'goog:chromeOptions': { binary: chrome, args } } } };
}

async function bareRun(wd, chrome, profile, pageUrl) {
  const t0 = performance.now();
  const session = await wd('POST', '/session', capabilities(chrome, profile));
  const s = `/session/${session.sessionId}`;
  await wd('POST', `${s}/timeouts`, { implicit: 3000 });
  const tSteps = performance.now();
  await wd('POST', `${s}/url`, { url: pageUrl });
  for (let i = 1; i < STEPS; i++) {
    const el = await wd('POST', `${s}/element`, { using: 'css selector', value: SELECTOR });
    const text = await wd('GET', `${s}/element/${el[ELEMENT_KEY]}/text`);
    if (text !== 'Product title') throw new Error(`bare client read ${text}`);
  }
  const t1 = performance.now();
  await wd('DELETE', s);
  return { whole: t1 - t0, steps: t1 - tSteps };
}

async function appRun(harness, runId, commands) {
  const request = { commands, session_id: runId, browser_config: { headless: true, timeout: 3 } };
  harness.firstEvent = null;
  const t0 = performance.now();
  const answer = harness.reply('OK execute_scrapper_commands');
  harness.send(`execute_scrapper_commands ${JSON.stringify({ request })}`);
  const { line, at } = await answer;
  const response = JSON.parse(line.slice('OK execute_scrapper_commands '.length));
  if (!response.success) throw new Error(`run failed: ${response.message}`);
  const extracted = response.data?.extracted_data;
  if (!Array.isArray(extracted) || extracted.length !== STEPS - 1) {
    throw new Error(`run extracted ${JSON.stringify(extracted)?.slice(0, 200)}`);
  }
  return { whole: at - t0, steps: at - harness.firstEvent };
}

export async function benchExecutor(buildDir) {
  const chrome = ['/usr/bin/chromium', '/usr/bin/google-chrome'].find((p) => fs.existsSync(p));
  if (!chrome || !fs.existsSync('/usr/bin/chromedriver')) {
    return [['executor overhead', 'skipped: chromium or chromedriver missing', '≤ 1.10×']];
  }
  const { home, env } = tempHome('gleanary-bench-exec-');
  const driverDir = path.join(env.XDG_DATA_HOME, 'com.gleanary.app', 'chromedriver');
  fs.mkdirSync(driverDir, { recursive: true });
  fs.symlinkSync('/usr/bin/chromedriver', path.join(driverDir, 'chromedriver'));
  const profile = path.join(env.XDG_STATE_HOME, 'gleanary', 'browser_sessions', 'default_profile');

  const page = '<html><head><title>Fixture</title></head><body><h1 id="title">Product title</h1>'
    + '<p class="price">12.50</p></body></html>';
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const pageUrl = `http://127.0.0.1:${server.address().port}/product`;
  const commands = workflow(pageUrl);

  const harness = new Harness(path.join(buildDir, 'gleanary-invoke'), env);
  const rows = [];
  try {
    // The first run starts the driver (and waits its two-second check); not measured.
    await appRun(harness, 'bench-warm', commands);
    await waitGone(profile);
    const driverUrl = await harness.call('get_chromedriver_service_url');
    const wd = bareClient(driverUrl);
    await bareRun(wd, chrome, profile, pageUrl);

    const app = [], bare = [];
    for (let i = 0; i < PAIRS; i++) {
      await waitGone(profile);
      app.push(await appRun(harness, `bench-${i}`, commands));
      await waitGone(profile);
      bare.push(await bareRun(wd, chrome, profile, pageUrl));
    }
    const [aw, bw] = [median(app.map((r) => r.whole)), median(bare.map((r) => r.whole))];
    const [as, bs] = [median(app.map((r) => r.steps)), median(bare.map((r) => r.steps))];
    // Each pair ran back to back, so the ratio within a pair shares the machine's load.
    const pairRatio = (key) => median(app.map((r, i) => r[key] / bare[i][key]));
    const pairGap = median(app.map((r, i) => (r.steps - bare[i].steps) / STEPS));
    process.stdout.write(`executor: app whole ${app.map((r) => r.whole.toFixed(0)).join(' ')} ms; `
      + `bare whole ${bare.map((r) => r.whole.toFixed(0)).join(' ')} ms\n`
      + `executor: app steps ${app.map((r) => r.steps.toFixed(0)).join(' ')} ms; `
      + `bare steps ${bare.map((r) => r.steps.toFixed(0)).join(' ')} ms\n`);
    rows.push(['executor 200 steps, whole run', `${pairRatio('whole').toFixed(2)}× (medians: app ${aw.toFixed(0)} ms, bare ${bw.toFixed(0)} ms)`, '≤ 1.10×']);
    rows.push(['executor 200 steps, steps only', `${pairRatio('steps').toFixed(2)}× (medians: app ${as.toFixed(0)} ms, bare ${bs.toFixed(0)} ms)`, '≤ 1.10×']);
    rows.push(['executor per-step overhead', `${pairGap.toFixed(2)} ms (median within pairs)`, '']);
  } catch (e) {
    rows.push(['executor overhead', `failed: ${e.message}`, '≤ 1.10×']);
  } finally {
    harness.send('stop_chromedriver_service');
    await harness.end();
    server.close();
    await waitGone(profile, 5000);
    fs.rmSync(home, { recursive: true, force: true });
  }
  return rows;
}
