// Menus built from the page in one `plugin:menu|new` call, in the real window through
// WebKitWebDriver: for each shape (submenus x items in each), the time from the page's call to
// its answer, the answer (built or the refusal's text), and the app process's resident memory
// before the call, right after its answer, and after `plugin:resources|close` (of a built
// menu) and 3 s idle. The shapes go
// from a single full submenu to the largest tree the total allows and on to far past it.
// GLEANARY_BENCH_MENU_SHAPES lists other shapes ("100x1000,1000x1000").
import { withWindowDriver } from './canvas.mjs';
import { tree, commName, rss as rssKb } from './window.mjs';

const SHAPES = (process.env.GLEANARY_BENCH_MENU_SHAPES ?? '1x1000,2x999,5x999,5x999,100x1000,1000x1000')
  .split(',').map((s) => s.split('x').map(Number));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const mb = (kb) => `${(kb / 1024).toFixed(0)} MB`;

// Built in the page, so the call carries exactly what a page would send.
const BUILD = (submenus, items) => `(async () => {
  const options = { items: Array.from({ length: ${submenus} }, (_, s) => ({ text: 'Sub ' + s,
    items: Array.from({ length: ${items} }, (_, i) => ({ id: s + '-' + i, text: 'Item ' + i })) })) };
  const t = performance.now();
  const r = await window.__GLEANARY_INTERNALS__.invoke('plugin:menu|new', { kind: 'Menu', options })
    .then((m) => ({ rid: m.rid }), (e) => ({ err: String(e) }));
  r.ms = performance.now() - t;
  return r;
})()`;

export async function benchMenu(buildDir) {
  return withWindowDriver(buildDir, 'menu', async ({ exe, driver, wd }) => {
    const rows = [];
    await wd.open(exe);
    await wd.waitFor('window.__GLEANARY_INTERNALS__');
    const app = tree(driver.pid).find((p) => commName(p) === 'gleanary');
    await sleep(3000);
    for (const [submenus, items] of SHAPES) {
      const before = rssKb(app);
      const r = await wd.page(BUILD(submenus, items), 600);
      const built = rssKb(app);
      if (r.rid !== undefined) await wd.native('plugin:resources|close', { rid: r.rid });
      await sleep(3000);
      const closed = rssKb(app);
      const label = `menu ${submenus} x ${items} (${submenus * (items + 1)} items)`;
      const answer = r.err ?? 'built';
      rows.push([`${label}: answered in`, `${r.ms.toFixed(0)} ms (${answer})`, r.err ? 'refused < 1 s' : '< 1 s']);
      rows.push([`${label}: app RSS before / answered / closed and idle`, `${mb(before)} / ${mb(built)} / ${mb(closed)}`, '']);
      process.stdout.write(`${rows.at(-2).join(': ')}\n${rows.at(-1).join(': ')}\n`);
    }
    await wd.close();
    return rows;
  }, { needsChromium: false });
}
