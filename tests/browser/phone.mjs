// The page on an emulated phone, played with real touch events (the
// DevTools protocol's, one finger or two): steering with a finger calls no
// quob and a tap is one click; taps beside every line choose nothing; the
// page fits the phone upright and on its side; it installs, and starts with
// the network gone after one visit; a new build replaces the old files.
import { cpSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { serveSite } from '../../hosts/web/serve.mjs';
import { catcherX, clientPoint, gamePage, gameWaiter, lineY, pause, pictureShown } from './page_helpers.mjs';

// The first wave's quob limit and home target, as the wave file gives them.
function firstWave(dataDir) {
  const text = readFileSync(join(dataDir, 'aims.qob'), 'latin1');
  const wave = text.split(/^WAVE:/im)[1] || '';
  const number = (key) => Number((new RegExp(`^${key}:\\s*(\\d+)`, 'im').exec(wave) || [])[1]);
  return { limit: number('QUOBLIMIT'), home: number('HOME') };
}

const portrait = { width: 390, height: 844 };
const landscape = { width: 844, height: 390 };

export async function phoneChecks({ browser, siteDir, dataDir, ok, fail, work, shots, titleDiffers }) {
  // A server of its own: an origin with nothing stored yet. Not a private
  // window, which Chromium never installs from.
  const server = await serveSite(siteDir, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const { page, errors } = await gamePage(browser);
  const cdp = await page.createCDPSession();
  const view = (size) => page.setViewport({ ...size, isMobile: true, hasTouch: true,
                                            deviceScaleFactor: 2 });

  const point = (x, y) => clientPoint(page, x, y);
  const game = () => page.evaluate(() => ({ ...quobs.game, quobs: quobs.game.quobs.length }));
  const waitGame = gameWaiter(fail);
  const until = (test, what, timeout) => waitGame(page, test, what, timeout);
  // Fingers: each a touch point with its own id. The protocol is told all
  // the points down when one goes down or moves, and the one let go.
  const down = new Map();
  const touch = (type) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: [...down.entries()].map(([id, p]) => ({ id, x: p.x, y: p.y })) });
  const fingerDown = async (id, p) => { down.set(id, p); await touch('touchStart'); };
  const fingerMove = async (id, p) => { down.set(id, p); await touch('touchMove'); };
  const fingerUp = async (id) => {
    const p = down.get(id);
    down.delete(id);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [{ id, x: p.x, y: p.y }] });
  };
  const tapAt = async (p, id = 1) => {
    await fingerDown(id, p);
    await pause(60);
    await fingerUp(id);
  };
  const tap = async (x, y) => tapAt(await point(x, y));
  const tapLine = async (menu, line) => {
    await tap(160, lineY(menu, line));
    await pause(700);  // a switch of menu holds taps off for half a second
  };
  const tapKey = async (key) => {
    const box = await (await page.$(`[data-key=${key}]`)).boundingBox();
    await tapAt({ x: box.x + box.width / 2, y: box.y + box.height / 2 });
    await pause(100);
  };
  // Nothing wider than the screen, every key inside it and large enough.
  const layout = () => page.evaluate(() => {
    const w = innerWidth, h = innerHeight, problems = [];
    if (document.documentElement.scrollWidth > w) problems.push(`page ${document.documentElement.scrollWidth} wide`);
    const keys = [...document.querySelectorAll('#bar button')].filter((b) => b.offsetParent);
    for (const b of keys) {
      const r = b.getBoundingClientRect();
      const name = b.getAttribute('aria-label') || b.textContent;
      if (r.left < 0 || r.right > w + 0.5 || r.top < 0 || r.bottom > h + 0.5)
        problems.push(`${name} at ${r.left.toFixed(0)},${r.top.toFixed(0)}-${r.right.toFixed(0)},${r.bottom.toFixed(0)}`);
      if (r.width < 44 || r.height < 44) problems.push(`${name} ${r.width.toFixed(0)}x${r.height.toFixed(0)}`);
    }
    const c = document.getElementById('screen').getBoundingClientRect();
    const bar = document.getElementById('bar').getBoundingClientRect();
    return { problems, keys: keys.length, canvas: { left: c.left, top: c.top, width: c.width, height: c.height },
             bar: { left: bar.left, top: bar.top } };
  });

  try {
    await view(portrait);
    await page.goto(url);
    await pictureShown(page);
    await pause(300);
    let l = await layout();
    if (l.problems.length || l.keys < 8 || Math.abs(l.canvas.width - 390) > 1 || l.canvas.top > 1)
      fail(`upright, the picture across the top and every key on the screen (${JSON.stringify(l)})`);
    else ok(`upright, the picture ${l.canvas.width}x${l.canvas.height.toFixed(0)} across the top, ${l.keys} keys under it, each at least 44x44`);
    for (const width of [320, 360, 390, 430]) {
      await view({ width, height: 844 });
      await pause(200);
      l = await layout();
      if (l.problems.length || Math.abs(l.canvas.width - width) > 1)
        fail(`${width} px wide: ${l.problems.join(', ') || `the picture is ${l.canvas.width} wide`}`);
      else ok(`${width} px wide: nothing wider than the screen, every key inside it`);
    }
    await view(portrait);
    await pause(200);
    if (shots) await page.screenshot({ path: join(shots, 'phone-title-portrait.png') });

    // A tap passes the title.
    await tap(160, 100);
    if (!await until(() => quobs.game.passes > 0 && quobs.game.menu === 1, 'a tap passes the title')) return;
    await pause(700);
    if (shots) await page.screenshot({ path: join(shots, 'phone-menu-portrait.png') });

    // Taps on the water choose nothing: in the main menu ("Practise"
    // highlighted), and in the quit question (which opens on "Yes").
    await tap(160, 185);
    await pause(600);
    let g = await game();
    if (g.mode === 1 && g.menu === 1) ok('a tap on the water in the main menu chooses nothing');
    else fail(`a tap on the water in the main menu chose something (mode ${g.mode}, menu ${g.menu})`);
    await tapKey('Escape');
    await until(() => quobs.game.menu === 3 && quobs.game.item === 1, 'the touch Esc key asks whether to quit');
    await pause(700);
    await tap(160, 185);
    await pause(600);
    g = await game();
    const finished = await page.evaluate(() => quobs.finished);
    if (g.menu === 3 && finished === null) ok('a tap on the water in the quit question chooses nothing');
    else fail(`a tap on the water in the quit question chose (menu ${g.menu}, finished ${finished})`);
    await tapLine(3, 2);
    await until(() => quobs.game.menu === 1, '"No" returns to the main menu');

    // An option line tapped is highlighted, not stepped; the arrow keys step it.
    await tapLine(1, 6);
    await until(() => quobs.game.menu === 5, 'a tap on Options opens them');
    await pause(700);
    await tapLine(5, 2);
    g = await game();
    if (g.item === 2 && /:7 /.test(g.line))
      ok(`an option line tapped is highlighted and keeps its value (${g.line.trim()})`);
    else fail(`an option line tapped changed or was not highlighted (line ${g.item}: ${g.line})`);
    await tapKey('ArrowRight');
    await until(() => /:8 /.test(quobs.game.line), 'the touch arrow key steps the option up');
    await tapKey('ArrowLeft');
    await until(() => /:7 /.test(quobs.game.line), 'the touch arrow key steps the option down');
    await tapLine(5, 8);

    // Wave 1 won by a finger that steers and never lets go: the tower sends
    // every quob, the drag calls none. Its numbers come from the wave file.
    const wave1 = firstWave(dataDir);
    await tapLine(1, 5);
    await tapLine(7, 1);
    await until(() => quobs.game.menu === 9, 'the first wave is briefed');
    await pause(300);
    await tapLine(9, 6);
    if (await until(() => quobs.game.mode === 5, 'the first wave starts')) {
      const pressed = (await game()).leftPasses || 0;
      await fingerDown(1, await point(150, 150));
      // On a loaded machine the page may play slower than the clock, and
      // this loop asks it for its state all the time: the deadline is only
      // for a wave that never ends.
      const deadline = Date.now() + 150000;
      while (Date.now() < deadline) {
        const s = await page.evaluate(() => ({ mode: quobs.game.mode, quobs: quobs.game.quobs }));
        if (s.mode !== 5) break;
        await fingerMove(1, await point(catcherX(s.quobs), 150));
        await pause(8);
      }
      await fingerUp(1);
      g = await game();
      const called = (g.leftPasses || 0) - pressed;
      if (g.mode === 1 && g.menu === 8 && g.saved >= wave1.home && g.jumped === wave1.limit && called === 0)
        ok(`a wave with a limit won by dragging alone (${g.saved} of ${wave1.limit} home, score ${g.score}), no quob called by the drag`);
      else fail(`the wave by dragging alone: mode ${g.mode}, menu ${g.menu}, ${g.saved} home of ${g.jumped}, ` +
                `the left button down in ${called} passes`);
    }

    // Its score survives starting Practise: the name entry comes first and
    // the table shows it; "Back" returns to the main menu.
    await pause(2300);
    await tapLine(8, 7);
    const score = (await game()).score;
    await until(() => quobs.game.menu === 1, '"Main menu" after the wave');
    await tap(160, lineY(1, 1));
    await pause(500);
    await page.evaluate(() => {
      const typing = document.getElementById('typing');
      for (const ch of 'PH')
        typing.dispatchEvent(new InputEvent('beforeinput', { data: ch, inputType: 'insertText', cancelable: true, bubbles: true }));
    });
    await tapKey('Enter');
    if (await until(() => quobs.game.menu === 11, 'Practise after a wave with points shows the high-score table')) {
      const file = await page.evaluate(() => quobs.savedFile('zavid.hsc'));
      const text = file ? Buffer.from(file).toString('latin1') : '';
      if (score > 0 && text.startsWith('PH')) ok(`a wave score of ${score} survives starting Practise and is in the table`);
      else fail(`the wave score of ${score} reached the table (${JSON.stringify(text.slice(0, 16))})`);
      await pause(700);
      await tapLine(11, 10);
      const back = await until(() => quobs.game.menu === 1 && quobs.game.mode === 1, '"Back" from the table');
      if (back && (await page.evaluate(() => quobs.finished)) === null) ok('"Back" from the table returns to the main menu');
    }

    // In practise: a tap calls a quob, and so does a second finger's tap
    // while the first steers.
    await tapLine(1, 1);
    if (await until(() => quobs.game.mode === 2, 'Practise starts')) {
      await pause(1200);
      let s = await game();
      await tap(100, 100);
      await pause(300);
      let t = await game();
      const one = (t.leftPasses || 0) - (s.leftPasses || 0);
      await pause(1000);
      await fingerDown(1, await point(60, 150));
      for (const x of [80, 100, 120]) { await fingerMove(1, await point(x, 150)); await pause(30); }
      s = await game();
      await tapAt(await point(250, 60), 2);
      await pause(300);
      for (const x of [140, 160]) { await fingerMove(1, await point(x, 150)); await pause(30); }
      t = await game();
      await fingerUp(1);
      const two = (t.leftPasses || 0) - (s.leftPasses || 0);
      if (one === 1 && two === 1) ok('a tap calls a quob (one pass of the left button), and a second finger\'s tap while steering too');
      else fail(`taps in play: the left button was down in ${one} and ${two} passes`);
    }

    // On its side: the picture as large as the height allows, the keys beside it.
    await view(landscape);
    await pause(300);
    await tapKey('Escape');
    await pause(700);
    l = await layout();
    if (l.problems.length || Math.abs(l.canvas.height - 390) > 1 || l.canvas.left + l.canvas.width > l.bar.left + 0.5)
      fail(`on its side, the picture as large as fits and the keys beside it (${JSON.stringify(l)})`);
    else ok(`on its side, the picture ${l.canvas.width.toFixed(0)}x${l.canvas.height} and the keys beside it`);
    if (shots) await page.screenshot({ path: join(shots, 'phone-menu-landscape.png') });
    await view(portrait);

    // Installable, and after this visit the game starts with no network.
    const installability = await cdp.send('Page.getInstallabilityErrors');
    const problems = installability.installabilityErrors.map((e) => e.errorId);
    if (problems.length) fail(`Chromium finds the page installable (errors: ${problems.join(', ')})`);
    else ok('Chromium reports no installability errors');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.setOfflineMode(true);
    await page.reload();
    const offline = await pictureShown(page).then(() => true, () => false);
    const diff = offline ? await titleDiffers(page) : 'the page did not start';
    if (diff) fail(`with the network cut after one visit, a reload shows the title: ${diff}`);
    else ok('with the network cut after one visit, a reload shows the title');
    await page.setOfflineMode(false);
    if (errors.length) fail(`no errors on the phone's page: ${errors.join(' | ')}`);
  } finally {
    await page.close();
    server.close();
  }
  await newBuildReplacesTheOld({ browser, siteDir, ok, fail, work });
}

// A new build on the server: the visit after it runs the new files.
async function newBuildReplacesTheOld({ browser, siteDir, ok, fail, work }) {
  const site = join(work, 'update-site');
  cpSync(siteDir, site, { recursive: true });
  const server = await serveSite(site, 0).catch(() => null);
  if (!server) return fail('the copied site is served');
  const url = `http://127.0.0.1:${server.address().port}/`;
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.goto(url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const index = readFileSync(join(site, 'index.html'), 'latin1');
    writeFileSync(join(site, 'index.html'), index.replace('<title>Quobs</title>', '<title>Quobs, built again</title>'));
    const worker = readFileSync(join(site, 'sw.js'), 'latin1');
    writeFileSync(join(site, 'sw.js'), worker.replace(/const build = '[^']*'/, "const build = 'again'"));
    // The next visit finds the new worker, which takes over once it has the
    // new files; the visit after that shows them.
    await page.reload();
    await page.waitForFunction(() => navigator.serviceWorker.controller &&
      navigator.serviceWorker.controller.scriptURL.endsWith('sw.js') &&
      caches.has('quobs-again'), { timeout: 10000 }).catch(() => {});
    await pause(300);
    await page.reload();
    const title = await page.title();
    const kept = await page.evaluate(() => caches.keys());
    if (title === 'Quobs, built again' && kept.length === 1 && kept[0] === 'quobs-again')
      ok('a new build replaces the old files on the next visit');
    else fail(`a new build replaces the old files (title "${title}", caches ${kept.join(', ')})`);
  } finally {
    await context.close();
    server.close();
  }
}
