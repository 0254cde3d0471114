// The web build in headless Chromium: the page is served on 127.0.0.1 and
// driven through the DevTools protocol like a player would, with real key
// presses, mouse clicks and touch taps.
//
// usage: node browser_test.mjs SITE_DIR GAME DATA_DIR [BOARD]
//   SITE_DIR  the built site (build-web/site)
//   GAME      the native executable, for the headless title picture
//   DATA_DIR  its data folder
//   BOARD     quobs-board, to play the page against a real online table
//             (board_flow.mjs, and on a phone phone_table.mjs)
// CHROMIUM names the browser (default /usr/bin/chromium).
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';
import { serveSite } from '../../hosts/web/serve.mjs';
import { phoneChecks } from './phone.mjs';
import { boardFlow } from './board_flow.mjs';
import { phoneTableChecks } from './phone_table.mjs';
import { click, clientPoint, gamePage, gameWaiter, lineY, pause, pictureShown, playAgain,
         quitHeldWave, startFirstWave, startSteering, stopSteering } from './page_helpers.mjs';

const [siteDir, gameExe, dataDir, boardExe] = process.argv.slice(2);
if (!siteDir || !gameExe || !dataDir) {
  console.error('usage: node browser_test.mjs SITE_DIR GAME DATA_DIR');
  process.exit(2);
}
const work = mkdtempSync(join(tmpdir(), 'quobs-browser-'));
let failures = 0;
const ok = (what) => console.log(`ok - ${what}`);
const fail = (what) => {
  failures++;
  console.log(`not ok - ${what}`);
};
const waitGame = gameWaiter(fail);

// ---- The title picture of the headless host ---------------------------

function headlessTitle() {
  const png = join(work, 'title.png');
  execFileSync(resolve(gameExe),
    ['--headless', '--data', resolve(dataDir), '--until-ms', '3000', '--shot', `end:${png}`],
    { cwd: work, env: { ...process.env, XDG_DATA_HOME: work, HOME: work }, stdio: 'ignore' });
  const ppm = execFileSync('pngtopnm', [png]);
  // P6 <w> <h> <max>\n then RGB bytes.
  const header = ppm.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  if (!header) throw new Error('pngtopnm gave no P6 picture');
  const [, w, h] = header.map(Number);
  return { width: w, height: h, rgb: ppm.subarray(header[0].length) };
}

// A recording played headless in a scratch folder to its end line: the
// high-score file it leaves, or null when the run fails.
function replayRecording(text) {
  const dir = mkdtempSync(join(work, 'replay-'));
  for (const f of ['menu.qob', 'aims.qob', 'graphics.gfx', 'zavid.RGB'])
    cpSync(join(resolve(dataDir), f), join(dir, f));
  writeFileSync(join(dir, 'game.rec'), text);
  const end = /^# end (\S+)$/m.exec(text);
  try {
    execFileSync(resolve(gameExe), ['--headless', '--input', 'game.rec',
      ...(end ? ['--until-ms', end[1]] : [])],
    { cwd: dir, env: { ...process.env, XDG_DATA_HOME: dir, HOME: dir }, stdio: 'pipe' });
    return readFileSync(join(dir, 'zavid.hsc'));
  } catch (e) {
    console.log(`# the replay of ${dir}/game.rec: ${e.message}`);
    return null;
  }
}

// ---- The page -----------------------------------------------------------

// Compares the canvas with an RGB picture in the page itself.
async function canvasDiffers(page, ref) {
  return page.evaluate((w, h, b64) => {
    const c = document.getElementById('screen');
    if (c.width !== w || c.height !== h) return `canvas is ${c.width}x${c.height}`;
    const px = c.getContext('2d').getImageData(0, 0, w, h).data;
    const rgb = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
    let bad = 0, first = -1;
    for (let i = 0; i < w * h; ++i) {
      if (px[4 * i] !== rgb[3 * i] || px[4 * i + 1] !== rgb[3 * i + 1] ||
          px[4 * i + 2] !== rgb[3 * i + 2]) {
        if (bad++ === 0) first = i;
      }
    }
    return bad === 0 ? '' : `${bad} pixels differ, the first at (${first % w}, ${Math.floor(first / w)})`;
  }, ref.width, ref.height, Buffer.from(ref.rgb).toString('base64'));
}

// Stored tables the game did not write: the page still starts, sets a bad
// record aside with a console warning, and opens or upgrades a database at
// another version (or one without its store) and keeps its scores there.
async function storedTables(browser, url) {
  const table = Array.from({ length: 144 }, (_, i) => (i % 16 < 4 ? 75 : i % 16 < 12 ? 32 : 0));
  const cases = [
    { name: 'a record holding a number', version: 1, store: true,
      records: [['zavid.hsc', -1]], aside: true },
    { name: 'a record under the key a/b', version: 1, store: true,
      records: [['a/b', [1, 2]], ['zavid.hsc', table]], aside: true, kept: table },
    { name: 'a record under the empty key', version: 1, store: true,
      records: [['', [1]]], aside: true },
    { name: 'a database without its store', version: 1, store: false, records: [] },
    { name: 'a database at a later version', version: 3, store: true,
      records: [['zavid.hsc', table]], kept: table },
  ];
  for (const c of cases) {
    const { page, errors } = await gamePage(browser);
    const warnings = [];
    page.on('console', (m) => { if (m.type() === 'warn' || m.type() === 'warning') warnings.push(m.text()); });
    // Any page of the site's origin can make its database; this one is
    // not the game.
    await page.goto(url + 'no-such-page');
    await page.evaluate((c) => new Promise((done, failed) => {
      const gone = indexedDB.deleteDatabase('quobs');
      gone.onsuccess = () => {
        const open = indexedDB.open('quobs', c.version);
        open.onupgradeneeded = () => { if (c.store) open.result.createObjectStore('files'); };
        open.onsuccess = () => {
          const db = open.result;
          if (!c.records.length) { db.close(); return done(); }
          const tx = db.transaction('files', 'readwrite');
          for (const [key, value] of c.records)
            tx.objectStore('files').put(Array.isArray(value) ? new Uint8Array(value) : value, key);
          tx.oncomplete = () => { db.close(); done(); };
          tx.onerror = () => failed(String(tx.error));
        };
        open.onerror = () => failed(String(open.error));
      };
      gone.onerror = gone.onblocked = () => failed('the old database stays');
    }), c);
    await page.goto(url);
    const started = await pictureShown(page).then(() => true, () => false);
    await page.keyboard.press('Space');
    const running = started && await page.waitForFunction(() => quobs.game.passes > 0,
                                                         { timeout: 10000 }).then(() => true, () => false);
    const file = running ? await page.evaluate(() => quobs.savedFile('zavid.hsc')) : null;
    const notice = await page.evaluate(() => document.getElementById('saves').hidden ? '' :
                                       document.getElementById('saves').textContent);
    const aside = warnings.some((w) => w.includes('set aside'));
    const problems = [];
    if (!running) problems.push('the game did not start');
    if (errors.length) problems.push(`errors: ${errors.join(' | ')}`);
    if (!!c.aside !== aside) problems.push(`set-aside warning ${aside} (${warnings.join(' | ')})`);
    if (notice) problems.push(`the page says: ${notice}`);
    if (c.kept && JSON.stringify(file) !== JSON.stringify(c.kept))
      problems.push(`the stored table was not read (${JSON.stringify(file)})`);
    // Scores are kept: the store is there to write to.
    const store = running && await page.evaluate(() => new Promise((done) => {
      const open = indexedDB.open('quobs');
      open.onsuccess = () => { done(open.result.objectStoreNames.contains('files')); open.result.close(); };
      open.onerror = () => done(false);
    }));
    if (!store) problems.push('the database has no store to keep scores in');
    if (problems.length) fail(`a stored table with ${c.name}: ${problems.join('; ')}`);
    else ok(`a stored table with ${c.name}: the game starts${c.aside ? ', the record set aside' : ''}`);
    await page.close();
  }
}

async function main() {
  const ref = headlessTitle();
  const server = await serveSite(siteDir, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: join(work, 'profile'),
    args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required',
           '--no-first-run', '--no-default-browser-check'],
  });
  try {
    const { page, errors } = await gamePage(browser, { width: 960, height: 760, hasTouch: true });
    page.on('console', (m) => {
      if (m.type() === 'error' && !/favicon|status of 404/.test(m.text())) errors.push(m.text());
    });

    // The title picture, pixel for pixel as the headless host draws it.
    await page.goto(url);
    let diff = 'no picture';
    for (let i = 0; i < 200 && diff; ++i) {
      await pause(50);
      if (await page.evaluate(() => window.quobs && window.quobs.presents > 0))
        diff = await canvasDiffers(page, ref);
    }
    if (diff) fail(`the title picture equals the headless one: ${diff}`);
    else {
      const ms = await page.evaluate(() => window.quobs.lastPresentAt);
      ok(`the title picture equals the headless one (shown ${ms.toFixed(0)} ms after navigation)`);
    }

    // A key passes the title into the main menu over the attract scene.
    await page.keyboard.press('Space');
    if (await waitGame(page, () => quobs.game.passes > 0 && quobs.game.menu === 1 &&
                                   quobs.game.mode === 1, 'a key passes the title'))
      ok('a key passes the title');

    // Over the attract scene the page puts only the part of the picture
    // that changed, at most once a display frame, and the canvas always
    // holds the whole picture the game drew.
    {
      const puts = await page.evaluate(() => new Promise((done) => {
        let frames = 0;
        const presents = quobs.presents, passes = quobs.game.passes;
        const count = () => { if (++frames < 90) requestAnimationFrame(count); else finish(); };
        const finish = () => done({ frames, puts: quobs.presents - presents, passes: quobs.game.passes - passes });
        requestAnimationFrame(count);
      }));
      const stale = [];
      for (let i = 0; i < 8; ++i) {
        await pause(90);
        const d = await page.evaluate(() => {
          const want = quobs.image.data;
          const got = document.getElementById('screen').getContext('2d')
            .getImageData(0, 0, quobs.image.width, quobs.image.height).data;
          for (let p = 0; p < got.length; p += 4)
            if (got[p] !== want[p] || got[p + 1] !== want[p + 1] || got[p + 2] !== want[p + 2])
              return `(${(p / 4) % quobs.image.width}, ${Math.floor(p / 4 / quobs.image.width)})`;
          return '';
        });
        if (d) stale.push(d);
      }
      const problems = [];
      if (stale.length) problems.push(`the canvas differs from the picture at ${stale.join(', ')}`);
      if (puts.puts > puts.frames + 1) problems.push(`${puts.puts} puts in ${puts.frames} display frames`);
      if (puts.puts === 0 || puts.passes <= puts.puts)
        problems.push(`${puts.passes} game passes and ${puts.puts} puts in ${puts.frames} display frames`);
      if (problems.length) fail(`the page puts what changed, once a display frame: ${problems.join('; ')}`);
      else ok(`the page puts what changed, once a display frame (${puts.puts} puts, ${puts.passes} passes in ${puts.frames} frames)`);
    }

    // A click on "How to play" follows its link; a click on "Back" returns.
    await pause(600);
    await click(page, 1, 7);
    if (await waitGame(page, () => quobs.game.menu === 4, 'a click on a menu line chooses it')) {
      await pause(700);
      await click(page, 4, 10);
      if (await waitGame(page, () => quobs.game.menu === 1, 'a click on Back returns'))
        ok('a click on a menu line chooses it');
    }

    // The button and Alt+Enter toggle full screen; the button mutes.
    const altEnter = async () => {
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
    };
    await page.click('#fullscreen');
    const full = await page.waitForFunction(() => document.fullscreenElement === document.documentElement,
                                            { timeout: 3000 }).then(() => true, () => false);
    await altEnter();
    let left = await page.waitForFunction(() => !document.fullscreenElement, { timeout: 3000 })
      .then(() => true, () => false);
    await altEnter();
    left = left && await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 3000 })
      .then(() => true, () => false);
    await altEnter();
    left = left && await page.waitForFunction(() => !document.fullscreenElement, { timeout: 3000 })
      .then(() => true, () => false);
    await page.click('#mute');
    const muted = await page.evaluate(() => quobs.audio.muted &&
                                      document.getElementById('mute').textContent === 'Sound off');
    await page.click('#mute');
    const menuAfter = await page.evaluate(() => quobs.game.menu);
    if (full && left && muted && menuAfter === 1)
      ok('the button and Alt+Enter toggle full screen, the button mutes, and none of it reaches the game');
    else fail(`full screen and mute (full ${full}, left ${left}, muted ${muted}, menu ${menuAfter})`);

    // A tap on "High scores" while the mouse highlights "Options" above it:
    // the press must reach the game after the move, or the highlighted
    // line takes the press.
    await pause(700);
    let p = await clientPoint(page, 160, lineY(1, 6));
    await page.mouse.move(p.x, p.y);
    await waitGame(page, () => quobs.game.item === 6, 'the mouse highlights a line');
    p = await clientPoint(page, 160, lineY(1, 8));
    await page.touchscreen.tap(p.x, p.y);
    if (await waitGame(page, () => quobs.game.menu === 11 && quobs.game.mode === 1,
                       'a tap on a menu line chooses it')) {
      ok('a tap on a menu line chooses it');
      await pause(700);
      p = await clientPoint(page, 160, lineY(11, 10));
      await page.touchscreen.tap(p.x, p.y);
      await waitGame(page, () => quobs.game.menu === 1, 'a tap on Back returns');
    }

    // A wave played until it scores, held, quit, and the name entered.
    const playing = await startFirstWave(page, waitGame);
    if (playing) {
      // The catcher goes where the pointer is; steer it under the quob
      // that comes down next, and hold the button to call more quobs.
      await startSteering(page);
      await waitGame(page, () => quobs.game.score > 0, 'a bounce scores', 60000);
      // The bounce's tones went to Web Audio.
      if (await waitGame(page, () => quobs.audio.played > 0 &&
                                     quobs.audio.context.state === 'running', 'tones reach Web Audio'))
        ok('tones reach Web Audio');
      // With nothing to play (sound off) the graph is suspended; the next
      // tone after sound on resumes it and is played.
      await page.click('#mute');
      const quiet = await waitGame(page, () => quobs.audio.idle &&
                                   quobs.audio.context.state === 'suspended',
                                   'the audio graph is suspended while nothing sounds', 5000);
      const before = await page.evaluate(() => quobs.audio.played);
      await page.click('#mute');
      if (quiet && await waitGame(page, (n) => quobs.audio.played > n &&
                                  quobs.audio.context.state === 'running',
                                  'the next tone resumes the audio graph', 30000, before))
        ok('the audio graph is suspended in silence and resumed by the next tone');
      // Hidden, the game stops; back, it goes on.
      await page.evaluate(() => {
        window.realHidden = Object.getOwnPropertyDescriptor(Document.prototype, 'hidden');
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await pause(300);
      const hiddenAt = await page.evaluate(() => quobs.game.passes);
      await pause(700);
      const hiddenLater = await page.evaluate(() => quobs.game.passes);
      await page.evaluate(() => {
        delete document.hidden;
        delete document.visibilityState;
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await pause(500);
      const shownLater = await page.evaluate(() => quobs.game.passes);
      if (hiddenLater === hiddenAt && shownLater > hiddenLater + 10)
        ok('the game stops while the page is hidden and goes on after');
      else fail(`the game stops while hidden (passes ${hiddenAt}, ${hiddenLater}, then ${shownLater})`);
      await stopSteering(page);
      // The touch keys under the picture: their ESC holds the wave.
      const esc = await page.$('[data-key=Escape]');
      const box = esc && (await esc.boundingBox());
      if (!box) fail('the touch keys show after a tap');
      else await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      if (await waitGame(page, () => quobs.game.mode === 1 && quobs.game.menu === 1,
                         'the touch ESC key holds the wave'))
        ok('the touch ESC key holds the wave');
      await quitHeldWave(page, waitGame);
      // "WEB" from an on-screen keyboard (as it reaches the page's typing
      // field), "TEST" from the keyboard.
      await page.evaluate(() => {
        const typing = document.getElementById('typing');
        for (const ch of 'WEB')
          typing.dispatchEvent(new InputEvent('beforeinput',
            { data: ch, inputType: 'insertText', cancelable: true, bubbles: true }));
      });
      await page.keyboard.type('TEST');
      await page.keyboard.press('Enter');
      await waitGame(page, () => quobs.game.menu === 11, 'the high-score table shows');
      const hasName = (bytes) => bytes && Buffer.from(bytes).toString('latin1').includes('WEBTEST');
      let stored = null;
      for (let i = 0; i < 50 && !hasName(stored); ++i) {
        await pause(50);
        stored = await page.evaluate(() => new Promise((done) => {
          const open = indexedDB.open('quobs');
          open.onsuccess = () => {
            const get = open.result.transaction('files').objectStore('files').get('zavid.hsc');
            get.onsuccess = () => done(get.result ? Array.from(get.result) : null);
            get.onerror = () => done(null);
          };
          open.onerror = () => done(null);
        }));
      }
      if (!hasName(stored)) fail('the entered name reaches the browser\'s storage');

      // The page recorded the game as the window's --record does: replayed
      // headless to its end, it writes the same table entry.
      const entry = await page.evaluate(() => quobsBoard.pending);
      if (!entry) fail('the page hands over the recording of a game with a table entry');
      else {
        const replayed = replayRecording(entry.recording);
        const pageTable = Buffer.from(stored).subarray(0, 144);
        if (replayed && replayed.subarray(0, 144).equals(pageTable) &&
            entry.name === 'WEBTEST' && entry.rank === 1)
          ok(`the page's recording replays headless to the same table entry (${entry.score} points)`);
        else fail(`the page's recording replays to the same entry (entry ${JSON.stringify(
          { ...entry, recording: undefined })}, replay table ${replayed && replayed.toString('latin1')})`);
      }
      // A plain static host has no online table: no panel, no offer.
      const panel = await page.evaluate(() => {
        const b = document.getElementById('board');
        return { exists: !!b, hidden: !b || b.hidden, shown: !!b && b.offsetParent !== null,
                 available: quobsBoard.available };
      });
      if (panel.hidden && !panel.shown && panel.available === false)
        ok('the online-table panel stays hidden on a site without a table');
      else fail(`the online-table panel stays hidden without a table (${JSON.stringify(panel)})`);
      await pause(700);
      await click(page, 11, 10);
      await waitGame(page, () => quobs.finished === 0, 'leaving the table ends the game');

      // "Play again" after the player's own game reloads the page as it is;
      // the keyboard presses it (the board flow clicks it after a watch).
      const address = page.url();
      if (!await playAgain(page, 'Enter')) {
        fail('"Play again" pressed with Enter after the game starts the page again');
        await page.reload();
      }
      await pictureShown(page);
      const file = await page.evaluate(() => quobs.savedFile('zavid.hsc'));
      if (page.url() !== address) fail(`"Play again" reloads ${address} (it went to ${page.url()})`);
      else if (hasName(file)) ok('"Play again" (Enter on it) reloads the page, and a high score entered persists across it');
      else fail(`a high score entered persists across a reload (the file: ${JSON.stringify(file)})`);
      // Without a keyboard, a tap on the picture answers the title's key wait.
      await pause(500);
      p = await clientPoint(page, 160, 100);
      await page.touchscreen.tap(p.x, p.y);
      if (await waitGame(page, () => quobs.game.passes > 0 && quobs.game.menu === 1,
                         'a tap passes the title')) {
        // ... and is not also a click on the menu line under the finger.
        await pause(600);
        const after = await page.evaluate(() => [quobs.game.mode, quobs.game.menu]);
        if (after[0] === 1 && after[1] === 1) ok('a tap passes the title, and only that');
        else fail(`a tap that passes the title also chose a line (mode ${after[0]}, menu ${after[1]})`);
      }
    }

    if (errors.length) fail(`no errors on the page: ${errors.join(' | ')}`);
    else ok('no errors on the page');

    // A menu file with a broken line: the error screen in the page, its
    // lines on the console, and the end of the game after a key.
    const bad = join(work, 'bad-site');
    cpSync(siteDir, bad, { recursive: true });
    const pack = readFileSync(join(bad, 'quobs.data'));
    const at = pack.indexOf('COLOR 240:30');
    if (at < 0) throw new Error('no COLOR line in the packed menu file');
    pack.write('COLOR 240;30', at, 'latin1');
    writeFileSync(join(bad, 'quobs.data'), pack);
    const badServer = await serveSite(bad, 0);
    const logged = [], loggedErrors = [];
    page.on('console', (m) => {
      logged.push(m.text());
      if (m.type() === 'error') loggedErrors.push(m.text());
    });
    await page.goto(`http://127.0.0.1:${badServer.address().port}/`);
    if (await waitGame(page, () => window.quobs && quobs.text.includes('Error code: 5') &&
                                   document.getElementById('screen').width === 640,
                       'the error screen shows in the page')) {
      await page.keyboard.press('Space');
      if (await waitGame(page, () => quobs.finished === 1, 'a key after the error screen ends the game')) {
        if (logged.some((t) => t.includes('Error code: 5'))) ok('the error screen shows in the page and on the console');
        else fail(`the error screen's lines reach the console (got: ${logged.join(' | ')})`);
        // The line naming what failed, on standard error: console.error.
        if (loggedErrors.some((t) => t.includes('menu.qob') && t.includes('COLOR')))
          ok('the line naming the fault goes to the console as an error');
        else fail(`the line naming the fault goes to console.error (got: ${loggedErrors.join(' | ')})`);
      }
    }
    badServer.close();
    await page.close();
    await storedTables(browser, url);
    // QUOBS_PHONE_SHOTS=DIR keeps screenshots of the phone's page there.
    await phoneChecks({ browser, siteDir, dataDir: resolve(dataDir), ok, fail, work,
                        shots: process.env.QUOBS_PHONE_SHOTS,
                        titleDiffers: (p) => canvasDiffers(p, ref) });

    if (boardExe) {
      await boardFlow({ browser, board: boardExe, siteDir, dataDir, work, ok, fail,
                        titleDiffers: (p) => canvasDiffers(p, ref) });
      await phoneTableChecks({ browser, board: boardExe, siteDir, dataDir, work, ok, fail });
    }
  } finally {
    await browser.close();
    server.close();
  }
}

const timer = setTimeout(() => {
  console.log(`not ok - the browser test took over ${boardExe ? 8 : 5} minutes`);
  process.exit(1);
}, (boardExe ? 8 : 5) * 60000);
try {
  await main();
} catch (e) {
  fail(`the browser test ran: ${e.stack || e}`);
}
clearTimeout(timer);
if (!failures) rmSync(work, { recursive: true, force: true });
console.log(failures ? `browser test: ${failures} failed` : 'browser test: all passed');
process.exit(failures ? 1 : 0);
