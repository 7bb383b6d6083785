// SPDX-License-Identifier: GPL-2.0-or-later
// Figures of the web build (a benchmark, not a test): the size of the .wasm
// (and of its gzip form, as the server of --web sends it), the time from
// loading the page to its first frame, and the cost of a frame in an
// unpaced frame test of the same universe, in the page and in the native
// headless game, by CPU time; and, to tell WebAssembly's own cost from the
// browser's, the page's game alone in node (wasm_alone.cjs: the same
// starwake.js and starwake.wasm, with no browser and no page).
//
// Every side is measured the same way: the CPU time of everything the run
// takes (the native process; node; every process of the browser, while the
// page loads and plays), for a long frame test and for a short one; the
// difference over the difference in frames is a frame's cost, with the
// start-up of the process, the page and its WebAssembly taken out on every
// side. Min, median and max of 5 runs each. Run after scripts/test_web.sh
// (or scripts/web.sh and the native build) has built both:
//   node tests/web/figures.mjs [FRAMES]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.js';
import { openPage, serveWebBuild, sleep, STARWAKE, waitFor, WEB_DIR } from './harness.js';

// The frame test counts in 16 bits.
const frames = Math.min(32767, Number(process.argv[2] || 30000));
const shortFrames = Math.max(1, Math.round(frames / 30));
const RUNS = Number(process.env.STARWAKE_FIGURE_RUNS || 5);
const UNIVERSE = '-R5';

const sorted = (values) => [...values].sort((a, b) => a - b);
const spread = (values, digits, unit) => {
  const s = sorted(values);
  return `min ${s[0].toFixed(digits)}${unit}, median ${s[s.length >> 1].toFixed(digits)}${unit}, ` +
         `max ${s[s.length - 1].toFixed(digits)}${unit}`;
};

// Seconds of CPU time a program takes, its user and system time as the
// shell counts its children, run in a scratch folder of its own.
function childCpu(program, args) {
  const home = mkdtempSync(join(tmpdir(), 'starwake-figures-'));
  try {
    const out = execFileSync('bash', ['-c', '"$@" >/dev/null 2>&1; times', 'figures', program, ...args],
                             { cwd: home, env: { ...process.env, XDG_CONFIG_HOME: join(home, '.config') },
                               encoding: 'utf8' });
    const children = out.trim().split('\n').pop().trim().split(/\s+/);
    return children.map((t) => {
      const [, m, s] = /^(\d+)m([\d.]+)s$/.exec(t);
      return Number(m) * 60 + Number(s);
    }).reduce((a, b) => a + b, 0);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

// The native game's frame test.
const nativeCpu = (count) => childCpu(STARWAKE, ['--headless', '--no-sound', UNIVERSE, `-*${count}`]);

// The page's game alone in node, with no browser.
const ALONE = fileURLToPath(new URL('./wasm_alone.cjs', import.meta.url));
// It compiles the whole module at load, as the browser's kept WebAssembly
// gives a returning page, so that none of the compiling falls in the run.
const aloneCpu = (count) => childCpu(process.execPath, ['--no-liftoff', '--no-wasm-lazy-compilation', ALONE,
                                                        WEB_DIR, UNIVERSE, `-*${count}`]);

// Seconds of CPU time each process of the browser has taken so far, by its
// id.
async function browserCpu(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return new Map(processInfo.map((p) => [p.id, p.cpuTime]));
}

// Seconds of CPU time the browser's processes took between two looks: each
// process's own difference, so that a process that ended in between (a
// closed page's) takes nothing away, and one that began counts whole.
function cpuBetween(before, after) {
  let sum = 0;
  for (const [id, time] of after) sum += time - (before.get(id) ?? 0);
  return sum;
}

// Seconds of CPU time the browser takes to load the page and run a frame
// test in it to the end.
async function pageCpu(browser, cdp, url, count) {
  const before = await browserCpu(cdp);
  const page = await openPage(browser, `${url}?args=${encodeURIComponent(`${UNIVERSE} -*${count}`)}`);
  // One call that returns at the end, rather than asking the page over and
  // over: the asking would cost the browser time that the native side does
  // not pay.
  const status = await page.evaluate(() => new Promise((done) => {
    const look = () => {
      const ended = window.starwakePage?.exitStatus;
      if (ended !== null && ended !== undefined) {
        done(ended);
      } else {
        setTimeout(look, 100);
      }
    };
    look();
  }));
  if (status !== 0) throw new Error(`the page's frame test ended with status ${status}`);
  const after = await browserCpu(cdp);
  await page.close();
  await sleep(500);  // the closed page's processes end before the next run
  return cpuBetween(before, after);
}

const browser = await launchBrowser();
// Pages from a server that lets the browser keep nothing: every page is a
// first visit, whose browser compiles the hot part of the module while the
// frame test runs.
const site = await serveWebBuild();
// Pages from a server that lets the browser keep its files, as the game's
// own server does: once a page has played a few seconds, the browser keeps
// the WebAssembly it compiled, and a returning page starts with it.
const kept = await serveWebBuild({ revalidated: true });
const KEEPING_MS = 5000;
try {
  const wasm = statSync(join(WEB_DIR, 'starwake.wasm')).size;
  const packed = existsSync(join(WEB_DIR, 'starwake.wasm.gz'))
    ? ` (${statSync(join(WEB_DIR, 'starwake.wasm.gz')).size} bytes as sent with gzip)` : '';
  console.log(`starwake.wasm: ${(wasm / 1048576).toFixed(2)} MB (${wasm} bytes${packed}; at most 2 MB wanted)`);
  const wholePage = ['index.html', 'page.js', 'game_worker.js', 'starwake.js', 'starwake.wasm']
    .filter((name) => existsSync(join(WEB_DIR, name)));
  const size = (names, suffix) => names.reduce((sum, name) =>
    sum + (existsSync(join(WEB_DIR, name + suffix)) ? statSync(join(WEB_DIR, name + suffix)).size : 0), 0);
  console.log(`the page's files: ${size(wholePage, '')} bytes, ${size(wholePage, '.gz')} bytes with gzip`);

  const loads = [];
  for (let i = 0; i < RUNS; ++i) {
    const page = await openPage(browser, `${site.url}?args=${UNIVERSE}`);
    loads.push(await waitFor('the first frame', async () => (await page.state())?.firstFrameAt));
    await page.close();
  }
  console.log(`page load to first frame: ${spread(loads, 0, ' ms')} (at most 2000 ms wanted)`);

  const cdp = await browser.target().createCDPSession();
  const perFrame = (long, short) => ((long - short) * 1000) / (frames - shortFrames);
  const first = await openPage(browser, `${kept.url}?args=${UNIVERSE}`);
  await sleep(KEEPING_MS);
  await first.close();

  const native = [];
  const web = [];
  const returning = [];
  const alone = [];
  for (let i = 0; i < RUNS; ++i) {
    native.push(perFrame(nativeCpu(frames), nativeCpu(shortFrames)));
    web.push(perFrame(await pageCpu(browser, cdp, site.url, frames),
                      await pageCpu(browser, cdp, site.url, shortFrames)));
    returning.push(perFrame(await pageCpu(browser, cdp, kept.url, frames),
                            await pageCpu(browser, cdp, kept.url, shortFrames)));
    alone.push(perFrame(aloneCpu(frames), aloneCpu(shortFrames)));
  }
  const ratio = (values) => values.map((v, i) => v / native[i]);
  console.log(`frame test by CPU time, ${frames} frames less ${shortFrames}:`);
  console.log(`  native headless:       ${spread(native, 4, ' ms')} a frame`);
  console.log(`  page, first visit:     ${spread(web, 4, ' ms')} a frame`);
  console.log(`  page, returning:       ${spread(returning, 4, ' ms')} a frame`);
  console.log(`  its WebAssembly alone: ${spread(alone, 4, ' ms')} a frame (node, no browser)`);
  console.log(`  first visit / native:  ${spread(ratio(web), 2, '')} (at most 1.5 wanted)`);
  console.log(`  returning / native:    ${spread(ratio(returning), 2, '')}`);
  console.log(`  alone / native:        ${spread(ratio(alone), 2, '')}`);
} finally {
  site.close();
  kept.close();
  await browser.close();
}
