// Figures of the web build: what the page downloads, the time from
// navigation to the title picture on a cold load, and the share of one core
// that attract play takes in headless Chromium (with its tones, and with the
// sound off) beside the bare page web_bare.html, which only puts a changing
// picture into a canvas of the same size 70 times a second, measured before
// and after it in the same run; then the window host (under Xvfb) playing
// as long.
//
// usage: node bench/web_measure.mjs SITE_DIR GAME DATA_DIR [SECONDS]
// Needs tests/browser/node_modules (./quobs test installs it), chromium,
// and for the window host Xvfb and xdotool.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { createRequire } from 'node:module';
import { serveSite } from '../hosts/web/serve.mjs';

const require = createRequire(resolve('tests/browser/package.json'));
const puppeteer = (await import(require.resolve('puppeteer-core'))).default;

const [siteDir, gameExe, dataDir, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg || 60);
const tick = Number(execFileSync('getconf', ['CLK_TCK']).toString());
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Processor time of a process and all its descendants, in seconds, in
// all and by Chromium's process type (--type=renderer, gpu-process, ...).
function cpuByType(root) {
  const out = {};
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      let p = Number(d), mine = false;
      for (let q = p; q > 1; ) {
        if (q === root) { mine = true; break; }
        const s = readFileSync(`/proc/${q}/stat`, 'latin1');
        q = Number(s.slice(s.lastIndexOf(')') + 2).split(' ')[1]);
      }
      if (!mine) continue;
      const s = readFileSync(`/proc/${d}/stat`, 'latin1');
      const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
      const cmd = readFileSync(`/proc/${d}/cmdline`, 'latin1');
      const type = (cmd.match(/--type=([a-z-]+)/) || [, 'browser'])[1];
      out[type] = (out[type] || 0) + (Number(f[11]) + Number(f[12])) / tick;
    } catch {}
  }
  return out;
}

function cpuSeconds(root) {
  const parent = new Map(), time = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const s = readFileSync(`/proc/${d}/stat`, 'latin1');
      const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(d), Number(f[1]));
      time.set(Number(d), (Number(f[11]) + Number(f[12])) / tick);
    } catch {}
  }
  let total = 0;
  for (const [pid, t] of time) {
    for (let p = pid; p; p = parent.get(p)) if (p === root) { total += t; break; }
  }
  return total;
}

const load = () => readFileSync('/proc/loadavg', 'latin1').split(' ').slice(0, 3).join(' ');

console.log(`${execFileSync('uname', ['-srm']).toString().trim()}, ` +
  `${readFileSync('/proc/cpuinfo', 'latin1').match(/model name\s*:\s*(.*)/)[1]}, load ${load()}`);

// ---- Download size ----------------------------------------------------------
let raw = 0, gz = 0;
const siteFiles = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
  e.isDirectory() ? siteFiles(join(dir, e.name)).map((f) => join(e.name, f)) : [e.name]);
for (const f of siteFiles(siteDir)) {
  const body = readFileSync(join(siteDir, f));
  raw += body.length;
  gz += gzipSync(body, { level: 9 }).length;
  console.log(`  ${f.padEnd(28)} ${String(body.length).padStart(8)} bytes, gzip ${gzipSync(body, { level: 9 }).length}`);
}
console.log(`download: ${raw} bytes (${(raw / 1048576).toFixed(2)} MiB), ${gz} gzipped`);

// ---- The browser ---------------------------------------------------------------
const server = await serveSite(siteDir, 0);
const url = `http://127.0.0.1:${server.address().port}/`;
const bareServer = await serveSite(dirname(fileURLToPath(import.meta.url)), 0);
const bareUrl = `http://127.0.0.1:${bareServer.address().port}/web_bare.html`;
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  userDataDir: mkdtempSync(join(tmpdir(), 'quobs-measure-')),
  args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required'],
});
// QUOBS_VIEWPORT=WxH measures another page size (default 960x760).
const [vw, vh] = (process.env.QUOBS_VIEWPORT || '960x760').split('x').map(Number);
console.log(`page ${vw} x ${vh}`);

// Cold loads: each in a browser context of its own with the cache off, so
// that nothing (the compiled wasm included) is kept from the load before.
const titles = [];
let box;  // the picture's size on the page, in CSS pixels
for (let i = 0; i < 5; ++i) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: vw, height: vh });
  await page.setCacheEnabled(false);
  await page.goto(url);
  await page.waitForFunction(() => window.quobs && quobs.presents > 0, { polling: 5 });
  titles.push(await page.evaluate(() => quobs.firstPresentAt));
  box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { w: Math.round(r.width), h: Math.round(r.height) };
  });
  await context.close();
}
titles.sort((a, b) => a - b);
console.log(`navigation to title, cold: median ${titles[2].toFixed(0)} ms ` +
  `(of ${titles.map((t) => t.toFixed(0)).join(', ')})`);

// The share of one core of every Chromium process over a stretch, and the
// pictures the page put up meanwhile.
const pid = browser.process().pid;
async function stretch(page, presents) {
  const b0 = cpuByType(pid), c0 = cpuSeconds(pid), p0 = await page.evaluate(presents), t0 = Date.now();
  await pause(seconds * 1000);
  const b1 = cpuByType(pid), c1 = cpuSeconds(pid), p1 = await page.evaluate(presents), t1 = Date.now();
  const wall = (t1 - t0) / 1000;
  return {
    share: (100 * (c1 - c0)) / wall,
    rate: (p1 - p0) / wall,
    by: Object.keys(b1).map((k) => `${k} ${((100 * (b1[k] - (b0[k] || 0))) / wall).toFixed(1)} %`).join(', '),
  };
}

// The bare page, then the game: past the title (the key also lets the page
// make sound), the attract play with its tones as they come, then the same
// with the sound off; then the bare page again. One page is open at a time.
const bareShare = [];
async function bareStretch() {
  const bare = await browser.newPage();
  await bare.setViewport({ width: vw, height: vh });
  await bare.goto(`${bareUrl}?w=${box.w}&h=${box.h}`);
  await pause(3000);
  const r = await stretch(bare, () => window.bare.presents);
  bareShare.push(r.share);
  console.log(`bare canvas ${box.w} x ${box.h}: ${r.share.toFixed(1)} % of one core over ${seconds} s, ` +
    `${r.rate.toFixed(2)} pictures a second (${r.by}), load ${load()}`);
  await bare.close();
}
await bareStretch();
const page = await browser.newPage();
await page.setViewport({ width: vw, height: vh });
await page.goto(url);
await page.waitForFunction(() => window.quobs && quobs.presents > 0, { polling: 5 });
await page.keyboard.press('Space');
await pause(3000);
const played0 = await page.evaluate(() => quobs.audio.played);
const sound = await stretch(page, () => quobs.presents);
const played = (await page.evaluate(() => quobs.audio.played)) - played0;
await page.click('#mute');
await pause(2000);
const silence = await stretch(page, () => quobs.presents);
await page.close();
await bareStretch();
const base = (bareShare[0] + bareShare[1]) / 2;
for (const [what, r] of [[`with sound (${played} batches of tones played)`, sound], ['sound off', silence]])
  console.log(`game page, attract play ${what}: ${r.share.toFixed(1)} % of one core, ` +
    `${(r.share / base).toFixed(2)}x the bare canvas, ${r.rate.toFixed(3)} pictures a second (${r.by})`);
await browser.close();
server.close();
bareServer.close();

// ---- The window host ---------------------------------------------------------------
function have(tool) {
  try { execFileSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' }); return true; } catch { return false; }
}
if (process.env.QUOBS_NO_WINDOW) {
  console.log('window host: not measured (QUOBS_NO_WINDOW)');
} else if (have('Xvfb') && have('xdotool')) {
  const display = ':' + (170 + Math.floor(Math.random() * 50));
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await pause(1500);
  const home = mkdtempSync(join(tmpdir(), 'quobs-measure-'));
  const env = { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'dummy', HOME: home,
                XDG_CONFIG_HOME: home, XDG_DATA_HOME: home };
  const game = spawn(resolve(gameExe), ['--data', resolve(dataDir), '--no-pause'], { env, stdio: 'ignore' });
  await pause(2000);
  execFileSync('xdotool', ['key', 'space'], { env });
  await pause(3000);
  const c0 = cpuSeconds(game.pid), t0 = Date.now();
  const x0 = cpuSeconds(xvfb.pid);
  await pause(seconds * 1000);
  const c1 = cpuSeconds(game.pid), t1 = Date.now();
  const x1 = cpuSeconds(xvfb.pid);
  const w = (t1 - t0) / 1000;
  console.log(`window host: ${((100 * (c1 - c0)) / w).toFixed(1)} % of one core over ${w.toFixed(0)} s ` +
    `(zavid; Xvfb ${((100 * (x1 - x0)) / w).toFixed(1)} % more), load ${load()}`);
  game.kill();
  xvfb.kill();
} else {
  console.log('window host: Xvfb or xdotool missing, not measured');
}
