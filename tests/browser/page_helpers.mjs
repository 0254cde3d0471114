// What the browser checks share to drive the game's page: where the menu
// lines and the picture's pixels are on the page, clicks on them, waits on
// the game's state, the page's set-up, and the steering of the catcher.

export const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Menu lines are 10 pixels high; where they start depends on the menu's
// last line (a menu is centred on the screen).
const lastLine = { 1: 9, 2: 6, 3: 2, 4: 10, 5: 8, 7: 4, 8: 7, 9: 8, 10: 7, 11: 10 };
export const lineY = (menu, line) => 10 * line - 5 * lastLine[menu] + 95 + 5;

// The page's point at the middle of the game's pixel (x, y).
export function clientPoint(page, x, y) {
  return page.evaluate((x, y) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.left + ((x + 0.5) * r.width) / 320, y: r.top + ((y + 0.5) * r.height) / 200 };
  }, x, y);
}

// A mouse click on a line of a menu.
export async function click(page, menu, line) {
  const p = await clientPoint(page, 160, lineY(menu, line));
  await page.mouse.move(p.x, p.y);
  await pause(60);
  await page.mouse.down();
  await pause(60);
  await page.mouse.up();
}

// waitGame(page, test, what, timeout, ...args): true once `test` holds in
// the page; false after `timeout` ms, with `what` and where the game was
// reported to `fail`.
export function gameWaiter(fail) {
  return async function waitGame(page, test, what, timeout = 10000, ...args) {
    try {
      await page.waitForFunction(test, { timeout, polling: 20 }, ...args);
      return true;
    } catch {
      const game = await page.evaluate(() => JSON.stringify(window.quobs && window.quobs.game));
      fail(`${what} (the page's game state: ${game})`);
      return false;
    }
  };
}

// The page tells where the game is after every pass (quobs.game) only to
// a driver that asks before it loads.
export const reportPasses = (page) =>
  page.evaluateOnNewDocument(() => { window.quobsReportPasses = true; });

// A new page of `owner` (a browser or a browser context) that reports the
// game's passes, at `viewport` when one is given, and the page's uncaught
// errors collected in `errors`.
export async function gamePage(owner, viewport) {
  const page = await owner.newPage();
  await reportPasses(page);
  if (viewport) await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  return { page, errors };
}

// A one-finger tap at the client point `p`, through the DevTools session `cdp`.
export const fingerTap = (cdp) => async (p) => {
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ id: 1, x: p.x, y: p.y }] });
  await pause(60);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
};

// Scrolls the page's element `selector` into view and taps its middle with `tapAt`.
export async function tapElement(page, tapAt, selector) {
  const e = await page.$(selector);
  await e.evaluate((b) => b.scrollIntoView({ block: 'nearest' }));
  const box = await e.boundingBox();
  await tapAt({ x: box.x + box.width / 2, y: box.y + box.height / 2 });
}

// Resolves once the game has drawn its first picture; rejects after `timeout` ms.
export const pictureShown = (page, timeout = 10000) =>
  page.waitForFunction(() => window.quobs && quobs.presents > 0, { timeout });

// Where the catcher's left edge goes: under the quob that comes down next
// (each falls by its speed, gaining 0.1 a pass, to the catcher's height).
export function catcherX(quobs) {
  let best = null, bestT = 1e9;
  for (const q of quobs) {
    let { x, y, vx, vy } = q, t = 0;
    while (y < 151 && t < 400) { x += vx; y += vy; vy += 0.1; ++t; }
    if (t < bestT && q.vy > -20) { best = x; bestT = t; }
  }
  return best === null ? 150 : Math.max(0, Math.min(300, best - 14));
}

// The mouse steers the catcher from inside the page, every few ms, with
// its button held (which calls more quobs), until stopSteering.
export async function startSteering(page) {
  await page.evaluate(`window.catcherX = ${catcherX};`);
  await page.evaluate(() => {
    const stage = document.getElementById('stage');
    const canvas = document.getElementById('screen');
    window.steering = setInterval(() => {
      const target = window.catcherX(quobs.game.quobs);
      const r = canvas.getBoundingClientRect();
      stage.dispatchEvent(new PointerEvent('pointermove', {
        clientX: r.left + ((target + 0.5) * r.width) / 320,
        clientY: r.top + (150.5 * r.height) / 200, buttons: 1, pointerType: 'mouse',
        isPrimary: true, bubbles: true }));
    }, 4);
  });
}

// The steering stops and the button is let go.
export async function stopSteering(page) {
  await page.evaluate(() => {
    clearInterval(window.steering);
    document.getElementById('stage').dispatchEvent(new PointerEvent('pointerup', {
      clientX: 10, clientY: 10, buttons: 0, pointerType: 'mouse', isPrimary: true, bubbles: true }));
  });
}

// From the main menu to the first wave under way, by mouse clicks; false
// (reported) when the wave does not start.
export async function startFirstWave(page, waitGame) {
  await pause(700);
  await click(page, 1, 5);
  await waitGame(page, () => quobs.game.menu === 7, 'the waves menu opens');
  await pause(700);
  await click(page, 7, 1);
  await waitGame(page, () => quobs.game.menu === 9, 'the briefing opens');
  await pause(700);
  await click(page, 9, 6);
  await pause(500);
  await page.keyboard.press('Space');
  return waitGame(page, () => quobs.game.mode === 5, 'the wave starts');
}

// From a wave held in the main menu to the quit question's "Yes": a wave
// game with points then asks for a name.
export async function quitHeldWave(page, waitGame) {
  await pause(700);
  await click(page, 1, 9);
  await waitGame(page, () => quobs.game.menu === 3, 'the quit menu opens');
  await pause(700);
  await click(page, 3, 1);
  await pause(800);
}

// The end-of-game note's "Play again" pressed with a mouse click, or with
// `key` on the keyboard once the button has the focus: true once the page
// it leads to has loaded, false when no page loads within 10 s.
export async function playAgain(page, key) {
  const press = key ? page.focus('#ended button').then(() => page.keyboard.press(key))
                    : page.click('#ended button');
  return Promise.all([page.waitForNavigation({ timeout: 10000 }), press]).then(() => true, () => false);
}
