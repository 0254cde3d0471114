// The page with a real online table: quobs-board serves the site and its
// API on 127.0.0.1. A short wave game is played to a high-score entry, the
// page offers it and sends it only on the player's click, the answer and
// the panel show its rank, and "Watch" plays its recording back in the
// page (faster, paused and resumed, the player's input ignored) to the
// same final entry, after which "Play again" starts a game of the player's
// own. Screenshots of the panel on a desktop and on a phone
// go to SHOTS_DIR when it is given.
import { spawn } from 'node:child_process';
import { join, resolve } from 'node:path';
import { gamePage, gameWaiter, pause, pictureShown, playAgain, quitHeldWave, startFirstWave,
         startSteering, stopSteering } from './page_helpers.mjs';

// Starts quobs-board on a free port with the site; resolves to its address.
// The page is played by a program here (keys at once, the pointer put where
// it is wanted), so the table holds no flag for an operator.
export function startBoard(board, siteDir, dataDir, work) {
  const child = spawn(resolve(board), ['--host', '127.0.0.1', '--port', '0', '--db',
    join(work, 'board.sqlite'), '--data', resolve(dataDir), '--site', resolve(siteDir),
    '--hold-flags', 'none'],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  return new Promise((ok, fail) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error(`quobs-board did not start: ${log}`)), 10000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /serving on (http:\/\/\S+?)\/?\s/.exec(out);
      if (m) {
        clearTimeout(timer);
        ok({ child, url: `${m[1]}/`, log: () => log });
      }
    });
    child.on('exit', (code) => fail(new Error(`quobs-board ended (${code}): ${log}`)));
  });
}

// From the title to a wave game that has scored, held, quit, and NAME typed
// at the high-score entry (by typeName, keys by default), then Enter.
export async function playToEntry(page, name, waitGame, typeName = (text) => page.keyboard.type(text)) {
  await page.keyboard.press('Space');
  if (!await waitGame(page, () => quobs.game.passes > 0 && quobs.game.menu === 1, 'a key passes the title'))
    return false;
  if (!await startFirstWave(page, waitGame)) return false;
  // The catcher follows the pointer: under the quob that comes down next.
  await startSteering(page);
  const scored = await waitGame(page, () => quobs.game.score > 0, 'a bounce scores', 60000);
  await stopSteering(page);
  if (!scored) return false;
  await pause(300);
  await page.keyboard.press('Escape');
  await waitGame(page, () => quobs.game.mode === 1 && quobs.game.menu === 1, 'ESC holds the wave');
  await quitHeldWave(page, waitGame);
  await typeName(name);
  await page.keyboard.press('Enter');
  return waitGame(page, () => quobs.game.menu === 11, 'the high-score table shows');
}

async function api(url, path) {
  const r = await fetch(new URL(path, url));
  return r.json();
}

export async function boardFlow({ browser, board, siteDir, dataDir, work, ok, fail, titleDiffers }) {
  const waitGame = gameWaiter(fail);
  const server = await startBoard(board, siteDir, dataDir, work);
  const shots = process.env.SHOTS_DIR;
  const context = await browser.createBrowserContext();
  try {
    const { page, errors } = await gamePage(context, { width: 1280, height: 760 });
    // A parameter of the page's address that is not the watch's: the
    // addresses to and from a watched game keep it.
    await page.goto(`${server.url}?via=board-flow`);
    if (await waitGame(page, () => window.quobsBoard && quobsBoard.available === true &&
                                   !document.getElementById('board').hidden &&
                                   !document.getElementById('board-empty').hidden,
                       'the panel shows on a site with a table'))
      ok('the online-table panel shows on a site with a table, empty at first');
    await pictureShown(page);
    await pause(500);

    if (!await playToEntry(page, 'BOARD', waitGame)) return;
    // Offered, and nothing sent before the click.
    if (!await waitGame(page, () => !document.getElementById('board-offer').hidden &&
                                   quobsBoard.pending && quobsBoard.pending.name === 'BOARD',
                        'the page offers the game with a table entry')) return;
    await pause(500);
    const before = await api(server.url, 'api/table');
    const score = await page.evaluate(() => quobsBoard.pending.score);
    if (before.total === 0) ok(`the page offers the game (${score} points) and sends nothing by itself`);
    else fail(`nothing is sent without a click (the table holds ${before.total})`);

    // The keyboard presses the button: Enter on it is not the game's.
    const menuBefore = await page.evaluate(() => [quobs.game.menu, quobs.game.item]);
    await page.focus('#board-send');
    await page.keyboard.press('Enter');
    if (!await waitGame(page, () => /1st on the online table/.test(
      document.getElementById('board-status').textContent), 'the answer names the rank', 30000)) return;
    const after = await api(server.url, 'api/table');
    await waitGame(page, () => document.querySelector('#board-rows tr'), 'the panel lists the entry');
    const row = await page.evaluate(() => {
      const r = document.querySelector('#board-rows tr');
      return r && [...r.children].map((c) => c.textContent);
    });
    // Every column in view, the Watch button too.
    const fits = await page.evaluate(() => {
      const b = document.querySelector('#board-rows button.watch').getBoundingClientRect();
      const panel = document.getElementById('board').getBoundingClientRect();
      return b.right <= panel.right && b.left >= panel.left;
    });
    if (!fits) fail('the Watch button lies inside the panel on a desktop');
    const top = after.entries && after.entries[0];
    const menuAfter = await page.evaluate(() => [quobs.game.menu, quobs.game.item]);
    if (top && top.name === 'BOARD' && top.score === score && row && row[1] === 'BOARD' &&
        row[2] === String(score) && row[5] === 'Watch' && menuAfter.join() === menuBefore.join())
      ok(`sent on a key press: 1st on the online table with the replayed ${top.score} points, listed in the panel`);
    else fail(`the sent game is on the table and in the panel (table ${JSON.stringify(after)}, row ${JSON.stringify(row)}, menu ${menuBefore} -> ${menuAfter})`);

    if (shots) {
      await page.screenshot({ path: join(shots, 'board-desktop.png') });
      const phone = await context.newPage();
      await phone.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
      await phone.goto(server.url);
      await phone.waitForFunction(() => document.querySelector('#board-rows tr'), { timeout: 10000 });
      await pause(800);
      await phone.screenshot({ path: join(shots, 'board-phone.png') });
      await phone.close();
    }

    // Watch it: the page reloads to play the entry's recording.
    const ownBefore = await page.evaluate(() => quobs.savedFile('zavid.hsc'));
    await page.click('#board-rows button.watch');
    if (!await waitGame(page, () => window.quobsWatch && quobsWatch.text &&
                                   document.body.classList.contains('watching') && quobs.game.passes > 10,
                        'Watch plays the entry in the page', 20000)) return;
    // Paused, the game stands still; the player's keys and pointer do nothing.
    await page.click('#board-pause');
    await pause(300);
    const held = await page.evaluate(() => quobs.game.passes);
    await page.keyboard.press('Escape');
    await pause(500);
    const stillHeld = await page.evaluate(() => quobs.game.passes);
    await page.click('#board-pause');
    await pause(300);
    const going = await page.evaluate(() => quobs.game.passes);
    if (stillHeld === held && going > held) ok('a watched game pauses and goes on');
    else fail(`a watched game pauses (passes ${held}, ${stillHeld}, then ${going})`);
    await page.click('#board-faster');
    if (shots) await page.screenshot({ path: join(shots, 'board-watching.png') });
    const t0 = Date.now();
    if (await waitGame(page, () => quobsWatch.result, 'the watched game reaches its end', 120000)) {
      const result = await page.evaluate(() => quobsWatch.result);
      const text = await page.evaluate(() => document.getElementById('board-watch-text').textContent);
      if (result.score === top.score && result.name === 'BOARD' && /as on the table/.test(text))
        ok(`watched four times as fast to the same entry: ${result.name}, ${result.score} points (${Date.now() - t0} ms)`);
      else fail(`the watched game ends as on the table (${JSON.stringify(result)}, "${text}")`);
    }
    // The replay wrote only its own folder's table.
    const own = await page.evaluate(() => quobs.savedFile('zavid.hsc'));
    if (JSON.stringify(own) === JSON.stringify(ownBefore)) ok('the replay leaves the browser\'s own table as it was');
    else fail('the replay wrote into the browser\'s own table');

    // After the watched game, "Play again" and "Back to playing" go to a
    // game of the player's own: the address without the watch, its other
    // parameter kept, where the title waits for the player's key.
    const watchAddress = page.url();
    const leave = await page.evaluate(() => document.getElementById('board-leave').href);
    if (await waitGame(page, () => document.body.classList.contains('finished'),
                       'the end-of-game note shows after the watched game')) {
      const problems = [];
      if (!await playAgain(page)) problems.push('the button loaded no page');
      const ownAddress = new URL(page.url());
      if (!/[?&]watch=/.test(watchAddress) || !/[?&]via=board-flow/.test(watchAddress))
        problems.push(`the watch was at ${watchAddress}`);
      if (ownAddress.searchParams.has('watch') || ownAddress.searchParams.get('via') !== 'board-flow')
        problems.push(`"Play again" went to ${ownAddress.href}`);
      if (leave !== ownAddress.href) problems.push(`"Back to playing" goes to ${leave}`);
      await pictureShown(page);
      let diff = 'no picture';
      for (let i = 0; i < 100 && diff; ++i) {
        diff = await titleDiffers(page);
        if (diff) await pause(50);
      }
      if (diff) problems.push(`the title picture: ${diff}`);
      const state = await page.evaluate(() => ({
        watching: document.body.classList.contains('watching'),
        watch: window.quobsWatch ? quobsWatch.id : 'no watch state' }));
      if (state.watching || state.watch !== null) problems.push(`a watch is active (${JSON.stringify(state)})`);
      await page.keyboard.press('Space');
      if (!await waitGame(page, () => quobs.game.passes > 0 && quobs.game.menu === 1 && quobs.game.mode === 1,
                          'the player\'s key passes the title after "Play again"'))
        problems.push('the player\'s key did not reach the game');
      if (problems.length) fail(`"Play again" after a watch starts the player's own game: ${problems.join('; ')}`);
      else ok(`"Play again" after a watch starts the player's own game at ${ownAddress.pathname}${ownAddress.search}, as "Back to playing" does`);
    }
    if (errors.length) fail(`no errors on the page with a table: ${errors.join(' | ')}`);
  } finally {
    await context.close();
    server.child.kill();
  }
}
