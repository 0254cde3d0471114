// The page's tables on an emulated phone against a real online table with a
// daily game: "Today's game" starts the day's challenge with the day's seed
// and says which challenge to choose; the challenge, played to its end, is
// offered with the name asked in the panel, sent under the page's key, and
// shown in the day's table as the player's place, marked as the player's
// own. A challenge of another size then goes to its own table, under the
// name given before, and the selector lists every table. On a desktop a
// name opens its best games, and one of them the place around it.
// Screenshots of the panel go to SHOTS_DIR when it is given.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBoard } from './board_flow.mjs';
import { clientPoint, fingerTap, gamePage, gameWaiter, lineY, pause, pictureShown, startSteering, stopSteering, tapElement } from './page_helpers.mjs';

// A board whose game of today is a challenge: the day's mode comes from
// the secret, so secrets are tried until one names a challenge.
async function boardWithDailyChallenge(board, siteDir, dataDir, work) {
  for (let i = 0; i < 24; ++i) {
    const dir = join(work, `daily-${i}`);
    mkdirSync(dir, { recursive: true });
    const secret = join(dir, 'secret');
    writeFileSync(secret, `the test's own secret, number ${i}\n`, { mode: 0o600 });
    const server = await startBoard(board, siteDir, dataDir, dir, ['--daily-secret-file', secret]);
    const daily = await fetch(new URL('api/daily', server.url)).then((r) => r.json());
    if (daily.mode === 'challenge') return { server, daily };
    server.child.kill();
  }
  throw new Error('no secret of 24 names a challenge for today');
}

export async function tableModeChecks({ browser, board, siteDir, dataDir, work, ok, fail }) {
  const waitGame = gameWaiter(fail);
  const shots = process.env.SHOTS_DIR;
  const shot = (page, name) => shots ? page.screenshot({ path: join(shots, `${name}.png`) }) : null;
  const own = join(work, 'table-modes');
  mkdirSync(own, { recursive: true });
  const { server, daily } = await boardWithDailyChallenge(board, siteDir, dataDir, own);
  // A table of one list (no table of every mode) has nothing of this to show.
  if (!(await fetch(new URL('api/tables', server.url))).ok) {
    console.log('# skip - the tables of every mode: the table serves one list');
    server.child.kill();
    return;
  }
  const size = Number(/^challenge (\d+)$/.exec(daily.target)[1]);
  const context = await browser.createBrowserContext();
  const { page, errors } = await gamePage(context);
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  const cdp = await page.createCDPSession();
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
  const until = (test, what, timeout, ...args) => waitGame(page, test, what, timeout, ...args);
  const tapAt = fingerTap(cdp);
  const tapLine = async (menu, line) => {
    const p = await clientPoint(page, 160, lineY(menu, line));
    await tapAt(p);
    await pause(700);
  };
  const tapOn = (selector) => tapElement(page, tapAt, selector);
  const loaded = async () => {
    await pictureShown(page);
    return until(() => window.quobsBoard && quobsBoard.available === true, 'the page finds the online table');
  };
  const panel = () => page.evaluate(() => ({
    status: document.getElementById('board-status').textContent,
    shown: quobsBoard.shown,
    place: document.getElementById('board-place').hidden ? null : document.getElementById('board-place-text').textContent,
    focus: [...document.querySelectorAll('#board-rows tr.focus.mine')].map((r) => r.children[1].textContent),
    tables: [...document.querySelectorAll('#board-tables option')].map((o) => o.value),
  }));
  // A challenge from the main menu: line `line` of the challenge menu,
  // quobs called and caught until it ends and the page offers it.
  const playChallenge = async (line, table) => {
    await tapAt(await clientPoint(page, 160, 100));
    if (!await until(() => quobs.game.passes > 0 && quobs.game.menu === 1, 'a tap passes the title')) return false;
    await pause(700);
    await tapLine(1, 2);
    if (!await until(() => quobs.game.menu === 2, 'the challenge menu opens')) return false;
    await pause(700);
    // The first tap may land while the menu still holds taps off: it
    // highlights the line, and the next one chooses it.
    for (let i = 0; i < 3 && await page.evaluate(() => quobs.game.mode !== 3); ++i) await tapLine(2, line);
    if (!await until(() => quobs.game.mode === 3, 'the challenge starts')) return false;
    await page.evaluate((n) => { window.challengeSize = n; }, Number(/(\d+)$/.exec(table)[1]));
    await startSteering(page);
    // The catcher follows the quobs, the button held, until the last one
    // is home or lost; then the button goes up.
    const played = await until(() => quobs.game.mode !== 3 ||
                                      (quobs.game.jumped === window.challengeSize && quobs.game.quobs.length === 0),
                               `the ${table} is played out`, 180000);
    await stopSteering(page);
    if (!played) return false;
    // The results wait for a key: a tap.
    for (let i = 0; i < 10 && await page.evaluate(() => quobs.game.mode === 3); ++i) {
      await pause(1500);
      await tapAt(await clientPoint(page, 160, 195));
    }
    const ended = await until((t) => quobsBoard.pending && quobsBoard.pending.table === t &&
                                     !document.getElementById('board-offer').hidden,
                              `the ${table} ends and is offered`, 60000, table);
    return ended;
  };
  const sendAs = async (name) => {
    await page.evaluate(() => { document.getElementById('board-name').value = ''; });
    await page.type('#board-name', name);
    await tapOn('#board-send');
    const answered = await page.waitForFunction(
      () => /on the online table|keeps the name/.test(document.getElementById('board-status').textContent),
      { timeout: 30000, polling: 50 }).then(() => true, () => false);
    if (!answered) {
      const said = await page.evaluate(() => [document.getElementById('board-status').textContent,
                                              JSON.stringify(quobsBoard.answers)]);
      fail(`the table answers the game sent (${said.join(': ')})`);
    }
    return answered;
  };

  try {
    await page.goto(server.url);
    if (!await loaded()) return;
    // Today's game, offered in the panel: the page starts again on its seed.
    if (!await until(() => !document.getElementById('board-daily').hidden, 'the panel offers today\'s game')) return;
    await Promise.all([page.waitForNavigation(), tapOn('#board-play-daily')]);
    if (!await loaded()) return;
    const url = new URL(page.url());
    const told = await page.evaluate(() => document.getElementById('board-daily-text').textContent);
    if (url.searchParams.get('seed') === String(daily.seed) && told.includes(`the challenge of ${size} quobs`))
      ok(`"Play today's game" starts the game on the day's seed and says "${told}"`);
    else fail(`today's game starts on its seed and names its challenge (${url.search}, "${told}")`);
    await shot(page, 'table-modes-daily-offer');

    // The day's challenge is the menu's own number of quobs (its fourth line).
    if (!await playChallenge(4, daily.target)) return;
    const offer = await page.evaluate(() => ({
      text: document.getElementById('board-offer-text').textContent,
      field: !document.getElementById('board-name-row').hidden }));
    if (offer.field && offer.text.includes('saved')) ok(`the challenge is offered with its result and a name to give: "${offer.text}"`);
    else fail(`the challenge is offered with a name field (${JSON.stringify(offer)})`);
    await shot(page, 'table-modes-challenge-offer');
    if (!await sendAs('Zoe')) return;
    const sent = await page.evaluate(() => quobsBoard.answers[quobsBoard.answers.length - 1]);
    const key = await page.evaluate(() => quobsBoard.key(false));
    const dayEntry = (sent.json.results || []).map((r) => r.entry).filter((e) => e && e.table === daily.table)[0];
    // The day's table, where the table files the day's games there.
    const shownTable = dayEntry ? daily.table : daily.target;
    if (!dayEntry) console.log(`# skip - the day's table: the table filed the day's game in ${daily.target} only`);
    await until((t) => quobsBoard.shown === t && !document.getElementById('board-place').hidden,
                'the table of the game just sent shows the place', 10000, shownTable);
    let p = await panel();
    if (/^[0-9a-f]{64}$/.test(key) && p.shown === shownTable && p.focus.join() === 'Zoe' && /1st/.test(p.place))
      ok(`the day's challenge is 1st in ${shownTable}, shown as the player's place and marked: "${p.status}" / "${p.place}"`);
    else fail(`the day's challenge is in its table and marked (${JSON.stringify({ p, results: sent.json.results, key })})`);

    // A challenge of fifteen, on a game of the player's own (no seed).
    await page.goto(server.url);
    if (!await loaded()) return;
    if (!await playChallenge(1, 'challenge 15')) return;
    const named = await page.evaluate(() => document.getElementById('board-name').value);
    if (named === 'Zoe') ok('the next challenge offers the name given before');
    else fail(`the next challenge offers the name given before (${JSON.stringify(named)})`);
    if (!await sendAs('Zoe')) return;
    await until(() => quobsBoard.shown === 'challenge 15' && !document.getElementById('board-place').hidden,
                'the challenge of 15 shows the place', 10000);
    p = await panel();
    const listed = await fetch(new URL('api/tables', server.url)).then((r) => r.json());
    const keys = listed.tables.map((t) => t.table);
    if (p.focus.join() === 'Zoe' && keys.includes('challenge 15') && (!dayEntry || keys.includes(daily.table)) &&
        keys.every((k) => p.tables.includes(k)))
      ok(`the challenge of 15 is in its table as the player's place; the selector lists ${p.tables.join(', ')}`);
    else fail(`the challenge of 15 is in its table and every table is listed (${JSON.stringify({ p, keys })})`);
    await shot(page, 'table-modes-phone-place');

    // A desktop: a name opens its best games, and one of them its place.
    const desk = await context.newPage();
    desk.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await desk.setViewport({ width: 1280, height: 760 });
    await desk.goto(server.url);
    await desk.waitForFunction(() => window.quobsBoard && quobsBoard.available === true, { timeout: 10000 });
    await desk.select('#board-tables', daily.target);
    await desk.waitForFunction(() => document.querySelector('#board-rows tr.mine button.who'), { timeout: 10000 });
    await desk.click('#board-rows tr.mine button.who');
    await desk.waitForFunction(() => !document.getElementById('board-player').hidden &&
                                     document.querySelectorAll('#board-player-list li').length >= 2, { timeout: 10000 });
    const best = await desk.evaluate(() => [...document.querySelectorAll('#board-player-list li button.who')]
      .map((b) => b.textContent));
    await shot(desk, 'table-modes-desktop-player');
    await desk.evaluate(() => {
      const b = [...document.querySelectorAll('#board-player-list li button.who')]
        .filter((x) => /Challenge, 15/.test(x.textContent))[0];
      if (b) b.click();
    });
    await desk.waitForFunction(() => quobsBoard.shown === 'challenge 15' && !document.getElementById('board-place').hidden,
                               { timeout: 10000 }).catch(() => {});
    const place = await desk.evaluate(() => document.getElementById('board-place').hidden ? null
                                            : document.getElementById('board-place-text').textContent);
    if (best.some((t) => /Challenge, 15 quobs/.test(t)) && best.some((t) => /Challenge, 25 quobs/.test(t)) &&
        (!dayEntry || best.some((t) => /Today/.test(t))) && place)
      ok(`a name opens its best games (${best.join('; ')}), and one of them its place: "${place}"`);
    else fail(`a name opens its best games and one its place (${JSON.stringify({ best, place })})`);
    await shot(desk, 'table-modes-desktop-place');
    await desk.close();
    if (errors.length) fail(`no errors on the pages with the tables: ${errors.join(' | ')}`);
  } finally {
    await context.close();
    server.child.kill();
  }
}
