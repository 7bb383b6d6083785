// SPDX-License-Identifier: GPL-2.0-or-later
// What the browser tests stand on: the web build served as any web server
// would, the native game started as a player starts it, free ports on
// loopback, PNG pictures read back, and bounded waits.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, openSync, closeSync, readFileSync, rmSync, unlinkSync } from 'node:fs';
import { createServer, get } from 'node:http';
import { createServer as createTcpServer } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { inflateSync } from 'node:zlib';

export const ROOT = resolve(new URL('../..', import.meta.url).pathname);
export const WEB_DIR = process.env.STARWAKE_WEB_DIR || join(ROOT, 'build-web');
export const STARWAKE = process.env.STARWAKE_EXE || join(ROOT, 'build', 'starwake');

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Waits until check() gives something other than false, null or undefined,
// for at most ms; throws with what was waited for.
export async function waitFor(what, check, ms = 20000) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value !== false && value !== null && value !== undefined) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// ------------------------------------------------------------ ports

function portFree(port) {
  return new Promise((done) => {
    const probe = createTcpServer();
    probe.once('error', () => done(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => done(true)));
  });
}

const heldLocks = [];
process.on('exit', () => {
  for (const lock of heldLocks) {
    try { unlinkSync(lock); } catch { /* gone already */ }
  }
});

// A base of eleven free loopback ports (the game's ten and the web
// server's), reserved by a lock file for this process.
export async function freePortBase() {
  for (let attempt = 0; attempt < 200; ++attempt) {
    const base = 12000 + 10 * Math.floor(Math.random() * 790);
    const lock = join(tmpdir(), `starwake-web-test-ports-${base}.lock`);
    try {
      closeSync(openSync(lock, 'wx'));
    } catch {
      continue;  // another test holds it
    }
    let free = true;
    for (let p = base; p <= base + 10 && free; ++p) free = await portFree(p);
    if (free) {
      heldLocks.push(lock);
      return base;
    }
    unlinkSync(lock);
  }
  throw new Error('no free ports on loopback');
}

// ------------------------------------------------------------ the web build

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// The web build from a plain web server, as any site would serve it: the
// page plays on its own. With revalidated, each file also carries an ETag
// and is to be asked after again (Cache-Control: no-cache), answered with
// 304 while unchanged, as the game's own web server serves it: the browser
// then keeps the files, and the WebAssembly it compiled from them.
export async function serveWebBuild({ revalidated = false } = {}) {
  const server = createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.replace(/^\/$/, '/index.html');
    if (!/^\/[a-z_]+\.(html|js|wasm)$/.test(name)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = readFileSync(join(WEB_DIR, name));
      const headers = { 'Content-Type': TYPES[extname(name)] };
      if (revalidated) {
        headers.ETag = `"${createHash('sha256').update(body).digest('hex').slice(0, 32)}"`;
        headers['Cache-Control'] = 'no-cache';
        if (request.headers['if-none-match'] === headers.ETag) {
          response.writeHead(304, { ETag: headers.ETag, 'Cache-Control': 'no-cache' }).end();
          return;
        }
      }
      response.writeHead(200, headers).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

// ------------------------------------------------------------ the native game

// The native game as a player starts it, in a scratch folder with no
// settings of its own, its console on pipes.
export function startNative(args) {
  const home = mkdtempSync(join(tmpdir(), 'starwake-web-test-'));
  const child = spawn(STARWAKE, args, {
    cwd: home,
    env: { ...process.env, XDG_CONFIG_HOME: join(home, '.config'), STARWAKE_WEB_DIR: WEB_DIR },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const game = { child, out: '', status: undefined };
  child.stdout.on('data', (d) => { game.out += d; });
  child.stderr.on('data', (d) => { game.out += d; });
  game.ended = new Promise((done) => child.on('exit', (code, signal) => {
    game.status = code === null ? signal : code;
    rmSync(home, { recursive: true, force: true });
    done(game.status);
  }));
  game.type = (text) => child.stdin.write(text);
  game.stop = async () => {
    if (game.status === undefined) child.kill('SIGKILL');
    await game.ended;
  };
  return game;
}

// Waits until the game's web server on port answers (it says who it is at
// /game-server): a game is up a moment after it is started, later on a
// busy machine, and a page opened before would find nobody.
export async function waitUntilServing(port, ms = 30000) {
  await waitFor(`the game's web server on port ${port}`, () => new Promise((done) => {
    const request = get({ host: '127.0.0.1', port, path: '/game-server', timeout: 2000 }, (response) => {
      let body = '';
      response.on('data', (d) => { body += d; });
      response.on('end', () => done(response.statusCode === 200 && body === 'starwake\n'));
    });
    request.on('timeout', () => request.destroy());
    request.on('error', () => done(false));
  }), ms);
}

// ------------------------------------------------------------ the page

// Opens the page at url and returns it with helpers.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewport({ width: 1000, height: 600 });
  await page.goto(url);
  page.starwakeErrors = errors;
  // What the game printed (its console, shown in the picture before and
  // after play), as text.
  page.consoleText = () => page.evaluate(() => window.starwakePage?.consoleText() ?? '');
  // The front of a page from a Starwake server, chosen with the keyboard as
  // a player would: 'join' (the first choice) or 'alone' (the second).
  page.choose = async (choice) => {
    await page.waitForSelector('#front:not([hidden])', { timeout: 20000 });
    if (choice === 'alone') await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
  };
  page.state = () => page.evaluate(() => {
    const p = window.starwakePage;
    return p ? { frames: p.framesDrawn, firstFrameAt: p.firstFrameAt, exitStatus: p.exitStatus,
                 soundPeak: p.soundPeak } : null;
  });
  return page;
}

// The picture in the page as the player sees it, scaled back to 320 x 240:
// the canvas's on-screen pixels, one taken from the middle of each block.
export async function shownPicture(page) {
  const canvas = await page.$('#picture');
  const box = await canvas.boundingBox();
  const scale = Math.round(box.width / 320);
  const png = decodePng(Buffer.from(await canvas.screenshot({ type: 'png' })));
  const rgb = Buffer.alloc(320 * 240 * 3);
  for (let y = 0; y < 240; ++y) {
    for (let x = 0; x < 320; ++x) {
      const sx = x * scale + (scale >> 1);
      const sy = y * scale + (scale >> 1);
      png.rgb.copy(rgb, (y * 320 + x) * 3, (sy * png.width + sx) * 3, (sy * png.width + sx) * 3 + 3);
    }
  }
  return { rgb, scale, width: png.width, height: png.height };
}

// ------------------------------------------------------------ PNG

// An 8-bit PNG (paletted, grey, RGB or RGBA, not interlaced) as RGB.
export function decodePng(bytes) {
  let at = 8;
  let width = 0, height = 0, type = 0, palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString('ascii', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNG');
      type = body[9];
    } else if (kind === 'PLTE') {
      palette = body;
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; ++i) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let v;
      switch (filter) {
        case 0: v = x; break;
        case 1: v = x + a; break;
        case 2: v = x + b; break;
        case 3: v = x + ((a + b) >> 1); break;
        case 4: {
          const p = a + b - c;
          const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          v = x + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
          break;
        }
        default: throw new Error('bad PNG filter');
      }
      pixels[y * stride + i] = v & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    if (type === 3) {
      palette.copy(rgb, i * 3, pixels[i] * 3, pixels[i] * 3 + 3);
    } else if (type === 0 || type === 4) {
      rgb.fill(pixels[i * channels], i * 3, i * 3 + 3);
    } else {
      pixels.copy(rgb, i * 3, i * channels, i * channels + 3);
    }
  }
  return { width, height, rgb };
}
