// Figures of the web build: what the page downloads, the time from
// navigation to the title picture on a cold load, and the share of one core
// that attract play takes in headless Chromium (with its tones, and with the
// sound off) beside the bare page web_bare.html, which only puts a changing
// picture into a canvas of the same size 70 times a second, measured at the
// same time in a browser of its own; then the window host (under Xvfb)
// playing as long.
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
const launch = () => puppeteer.launch({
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
{
  const browser = await launch();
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
  await browser.close();
}
titles.sort((a, b) => a - b);
console.log(`navigation to title, cold: median ${titles[2].toFixed(0)} ms ` +
  `(of ${titles.map((t) => t.toFixed(0)).join(', ')})`);

// The share of a core: the bare page and the game page (attract play, with
// its tones as they come, and with the sound off) each in a browser of its
// own, all three measured over the same stretches. This machine's speed
// drifts from minute to minute by more than the difference looked for;
// pages measured side by side share the drift, where pages measured one
// after another do not. The game page is past its title (the key also
// lets it make sound).
const runs = [];
for (const kind of ['bare', 'sound', 'silent']) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.setViewport({ width: vw, height: vh });
  let presents;
  if (kind === 'bare') {
    await page.goto(`${bareUrl}?w=${box.w}&h=${box.h}`);
    presents = () => window.bare.presents;
  } else {
    await page.goto(url);
    await page.waitForFunction(() => window.quobs && quobs.presents > 0, { polling: 5 });
    await page.keyboard.press('Space');
    if (kind === 'silent') {
      await pause(300);
      await page.click('#mute');
    }
    presents = () => quobs.presents;
  }
  runs.push({ kind, browser, page, presents, pid: browser.process().pid, shares: [], cpu: 0, by: {},
              pictures: 0, wall: 0, played: 0 });
}
await pause(3000);
const rounds = Math.max(1, Math.round(seconds / 10));
const played = () => runs[1].page.evaluate(() => quobs.audio.played);
const played0 = await played();
for (let r = 0; r < rounds; ++r) {
  const before = await Promise.all(runs.map(async (x) =>
    ({ by: cpuByType(x.pid), cpu: cpuSeconds(x.pid), p: await x.page.evaluate(x.presents) })));
  const t0 = Date.now();
  await pause((seconds / rounds) * 1000);
  const after = await Promise.all(runs.map(async (x) =>
    ({ by: cpuByType(x.pid), cpu: cpuSeconds(x.pid), p: await x.page.evaluate(x.presents) })));
  const wall = (Date.now() - t0) / 1000;
  runs.forEach((x, i) => {
    const cpu = after[i].cpu - before[i].cpu;
    x.shares.push((100 * cpu) / wall);
    x.cpu += cpu;
    x.wall += wall;
    x.pictures += after[i].p - before[i].p;
    for (const k of Object.keys(after[i].by)) x.by[k] = (x.by[k] || 0) + after[i].by[k] - (before[i].by[k] || 0);
  });
}
runs[1].played = (await played()) - played0;
for (const x of runs) await x.browser.close();
server.close();
bareServer.close();
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
const [bare] = runs;
const describe = (x) => `${((100 * x.cpu) / x.wall).toFixed(1)} % of one core, ` +
  `${(x.pictures / x.wall).toFixed(2)} pictures a second (` +
  Object.keys(x.by).map((k) => `${k} ${((100 * x.by[k]) / x.wall).toFixed(1)} %`).join(', ') + ')';
console.log(`${rounds} stretches of ${(seconds / rounds).toFixed(0)} s side by side, load ${load()}`);
console.log(`bare canvas ${box.w} x ${box.h}: ${describe(bare)}`);
for (const x of runs.slice(1)) {
  const ratios = x.shares.map((s, i) => s / bare.shares[i]);
  const what = x.kind === 'sound' ? `with sound (${x.played} batches of tones played)` : 'sound off';
  console.log(`game page, attract play ${what}: ${describe(x)}; ` +
    `${(x.cpu / bare.cpu).toFixed(2)}x the bare canvas over all, median of the stretches ` +
    `${median(ratios).toFixed(2)}x (${ratios.map((v) => v.toFixed(2)).join(', ')})`);
}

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
