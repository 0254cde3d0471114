// The page with a real online table on an emulated phone, upright and on
// its side: a name typed as a phone keyboard composes it, the keyboard let
// go after Enter, taps a thumb can hit on the menu lines and on an option's
// "<" and ">", layouts that hold at every phone size with the table, an
// offered game kept across a reload and sent after it, a watch that starts
// where the game does and ends on the table with its entry, and applied
// options said, kept across a reload and played on to the table.
// Screenshots of each case go to SHOTS_DIR when it is given.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { playToEntry, startBoard } from './board_flow.mjs';
import { clientPoint, fingerTap, gamePage, gameWaiter, lineY, pause, pictureShown, tapElement } from './page_helpers.mjs';

const upright = { width: 390, height: 844 };
const onItsSide = { width: 844, height: 390 };
// Phone sizes: the short side and the long one.
const sizes = [[320, 640], [360, 740], [390, 844], [430, 932]];

export async function phoneTableChecks({ browser, board, siteDir, dataDir, work, ok, fail }) {
  const waitGame = gameWaiter(fail);
  const shots = process.env.SHOTS_DIR;
  const shot = (page, name) => shots ? page.screenshot({ path: join(shots, `${name}.png`) }) : null;
  const own = join(work, 'phone-table');
  mkdirSync(own, { recursive: true });
  const server = await startBoard(board, siteDir, dataDir, own);
  const context = await browser.createBrowserContext();
  const { page, errors } = await gamePage(context);
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  const cdp = await page.createCDPSession();
  const view = (size) => page.setViewport({ ...size, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
  const until = (test, what, timeout, ...args) => waitGame(page, test, what, timeout, ...args);
  const game = () => page.evaluate(() => ({ ...quobs.game, quobs: quobs.game.quobs.length }));
  const tapAt = fingerTap(cdp);
  // A tap `below` CSS px under the middle of the game's pixel (x, y).
  const tap = async (x, y, below = 0) => {
    const p = await clientPoint(page, x, y);
    await tapAt({ x: p.x, y: p.y + below });
  };
  const tapLine = async (menu, line, below = 0) => {
    await tap(160, lineY(menu, line), below);
    await pause(700);  // a switch of menu holds taps off for half a second
  };
  const tapOn = (selector) => tapElement(page, tapAt, selector);
  const loaded = async () => {
    await pictureShown(page);
    await until(() => window.quobsBoard && quobsBoard.available === true, 'the page finds the online table');
  };
  // From a page just loaded: a tap passes the title, another opens the
  // options menu. False (and said) when either does not come.
  const openOptions = async () => {
    await loaded();
    await tap(160, 100);
    if (!await until(() => quobs.game.passes > 0 && quobs.game.menu === 1, 'a tap passes the title')) return false;
    await pause(700);
    await tapLine(1, 6);
    if (!await until(() => quobs.game.menu === 5, 'a tap on Options opens them')) return false;
    await pause(700);
    return true;
  };
  // The gravity option's value while its line is highlighted.
  const gravity = () => page.evaluate(() => quobs.game.item === 3 && +quobs.game.line.split(':')[1]);

  try {
    await view(upright);
    await page.goto(server.url);
    await loaded();

    // A game to the table, its name typed as a phone keyboard composes it.
    const composed = async (name) => {
      await page.focus('#typing');
      for (let i = 1; i <= name.length; ++i) {
        const text = name.slice(0, i);
        await cdp.send('Input.imeSetComposition', { text, selectionStart: i, selectionEnd: i });
      }
      await cdp.send('Input.insertText', { text: name });
    };
    // The keyboards of phones, as each sends its words: what reaches the
    // game is the keys that turn the name into the word settled on.
    const keyboards = [
      { name: 'composing (Android)', text: 'Zoe', steps: [['compose', 'Z'], ['compose', 'Zo'], ['compose', 'Zoe'], ['commit', 'Zoe']] },
      // A correction composes again over the word committed (after the
      // field's leading blank).
      { name: 'composing, then corrected', text: 'Zoe', steps: [['compose', 'Zeo'], ['commit', 'Zeo'], ['recompose', 'Zoe'], ['commit', 'Zoe']] },
      { name: 'word by word (iOS)', text: 'Zo e', steps: [['insert', 'Zo'], ['insert', ' '], ['delete'], ['delete'], ['insert', 'o e']] },
      { name: 'a word replaced', text: 'Zoe', steps: [['insert', 'Zeo'], ['replace', 'Zoe']] },
    ];
    for (const k of keyboards) {
      await page.evaluate(() => {
        const field = document.createElement('input');
        field.id = 'typing-check';
        document.body.appendChild(field);
        window.typed = [];
        quobs.attachTyping(field, (key) => typed.push(key));
      });
      await page.focus('#typing-check');
      for (const [what, text] of k.steps) {
        if (what === 'compose') await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
        else if (what === 'recompose') await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length, replacementStart: 1, replacementEnd: 1 + text.length });
        else if (what === 'commit') await cdp.send('Input.insertText', { text });
        else await page.evaluate((what, text) => {
          const field = document.getElementById('typing-check');
          const type = { insert: 'insertText', delete: 'deleteContentBackward', replace: 'insertReplacementText' }[what];
          const e = new InputEvent('beforeinput', { inputType: type, data: text || null, cancelable: true, bubbles: true });
          if (field.dispatchEvent(e) && what === 'replace') {
            // The keyboard puts its word in place of the one before the caret.
            field.value = field.value.replace(/[^_ ]+$/, text);
            field.dispatchEvent(new InputEvent('input', { inputType: type, bubbles: true }));
          }
        }, what, text);
      }
      const typed = await page.evaluate(() => {
        document.getElementById('typing-check').remove();
        let name = '';
        for (const key of typed) name = key === 'Backspace' ? name.slice(0, -1) : name + key;
        return name;
      });
      if (typed === k.text) ok(`a keyboard ${k.name} types "${typed}"`);
      else fail(`a keyboard ${k.name} types "${k.text}" (the keys make "${typed}")`);
    }

    if (!await playToEntry(page, 'Zoe', waitGame, composed)) return;
    const focus = await page.evaluate(() => document.activeElement && document.activeElement.id +
      (quobs.typing ? ` (field ${JSON.stringify(document.getElementById('typing').value)})` : ''));
    if (focus.startsWith('typing')) fail(`after Enter the typing field lets go of the focus (${focus})`);
    else ok('after Enter the typing field lets go of the focus (the phone\'s keyboard goes away)');
    const buzzes = await page.evaluate(() => quobs.buzzes);
    if (buzzes > 0) ok(`the phone buzzed ${buzzes} times in the wave (bounces and lost quobs)`);
    else fail('the phone buzzes at a bounce in play');
    const offered = await until(() => quobsBoard.pending && !document.getElementById('board-offer').hidden,
                                'the game with an entry is offered');
    const table = await page.evaluate(() => quobs.savedFile('zavid.hsc'));
    const name = table ? Buffer.from(table).subarray(0, 12).toString('latin1').trimEnd() : null;
    if (name === 'Zoe') ok('a name composed "Z", "Zo", "Zoe" and committed is stored as "Zoe"');
    else fail(`a composed name is stored as typed (${JSON.stringify(name)})`);
    if (!offered) return;
    await shot(page, 'phone-table-offer');

    // Kept across a reload, and sent after it.
    await until(() => quobsBoard.pending.key !== undefined, 'the offered game is kept in the browser');
    const score = await page.evaluate(() => quobsBoard.pending.score);
    await page.reload();
    await loaded();
    if (!await until(() => quobsBoard.pending && !document.getElementById('board-offer').hidden,
                     'the offered game is offered again after a reload')) return;
    await tapOn('#board-send');
    if (await until(() => /1st on the online table/.test(document.getElementById('board-status').textContent),
                    'the game kept across the reload is sent', 30000)) {
      const listed = await until(() => document.querySelector('#board-rows tr'), 'the panel lists the entry');
      const kept = await page.evaluate(() => quobsBoard.outbox.count());
      if (listed && kept === 0) ok(`a game offered survives a reload and is sent after it (${score} points, 1st)`);
      else fail(`the game sent after a reload leaves the outbox empty (${kept} kept)`);
    }

    // The kept games are bounded as the window's unsent/ folder is: the
    // newest 200, and 32 MiB.
    const bounds = await page.evaluate(async () => {
      const box = quobsBoard.outbox;
      const game = (name, bytes) => ({ recording: 'x'.repeat(bytes), name, score: 1, rank: 1 });
      for (let i = 0; i < 203; ++i) await box.add(game(`g${i}`, 10));
      const many = await box.read();
      for (let i = 0; i < 3; ++i) await box.add(game(`big${i}`, 12 << 20));
      const big = await box.read();
      for (const g of big) await box.remove(g.key);
      return { count: many.length, first: many[0].name, last: many[many.length - 1].name,
               big: big.map((g) => g.name), bytes: big.reduce((n, g) => n + g.recording.length, 0),
               left: await box.count() };
    });
    if (bounds.count === 200 && bounds.first === 'g3' && bounds.last === 'g202' &&
        bounds.big.join() === 'big1,big2' && bounds.bytes <= 32 << 20 && bounds.left === 0)
      ok('the kept games are the newest 200, and no more than 32 MiB');
    else fail(`the kept games are bounded (${JSON.stringify(bounds)})`);

    // Every size a phone comes in, upright and on its side, with the table.
    for (const [short, long] of sizes) {
      for (const size of [{ width: short, height: long }, { width: long, height: short }]) {
        await view(size);
        await pause(250);
        const l = await page.evaluate(layout);
        const what = `${size.width} x ${size.height}`;
        if (l.problems.length) fail(`${what} with the table: ${l.problems.join(', ')}`);
        else ok(`${what} with the table: the picture ${l.canvas}, nothing wider than the screen, every button on it`);
        if (short === 390 || short === 320) await shot(page, `phone-table-${size.width}x${size.height}`);
      }
    }
    // Taps a thumb can hit, upright and on its side: a tap on an option's
    // ">" steps it up and on its "<" down, and one 15 CSS px below the last
    // line's middle (off its row) chooses that line.
    for (const size of [upright, onItsSide]) {
      const what = size === upright ? 'upright' : 'on its side';
      await view(size);
      await page.reload();
      if (!await openOptions()) return;
      await tapLine(5, 3);
      const before = await gravity();
      await tap(arrowX('Gravity', before, '>'), lineY(5, 3));
      await pause(400);
      const up = await gravity();
      await tap(arrowX('Gravity', up, '<'), lineY(5, 3));
      await pause(400);
      const down = await gravity();
      if (before && up === before + 1 && down === before) ok(`${what}, a tap on ">" steps an option up and one on "<" down (${before}, ${up}, ${down})`);
      else fail(`${what}, taps on an option's arrows step it (${before}, then ${up}, then ${down})`);
      if (size === upright) await shot(page, 'phone-table-options');
      await tapLine(5, 8, 15);
      if (await until(() => quobs.game.menu === 1, `${what}, a tap 15 CSS px below "Back" chooses it`))
        ok(`${what}, a tap 15 CSS px below a line's middle chooses that line`);
    }

    // Watched: the idle title and menus pass at once, the keys go, "Faster"
    // says its state, and the replay ends on the table with its entry.
    await view(upright);
    await page.reload();
    await loaded();
    await until(() => document.querySelector('#board-rows button.watch'), 'the panel lists the entry');
    await Promise.all([page.waitForNavigation(), tapOn('#board-rows button.watch')]);
    if (await until(() => window.quobsBoard && quobsBoard.watchStartedAt && quobs.game.firstPlayAt,
                    'the watched game starts', 20000)) {
      const ms = await page.evaluate(() => quobs.game.firstPlayAt - quobsBoard.watchStartedAt);
      if (ms < 1000) ok(`a watch reaches the game's first pass ${ms.toFixed(0)} ms after it starts`);
      else fail(`a watch reaches the game's first pass within a second (${ms.toFixed(0)} ms)`);
      const keys = await page.evaluate(() => [...document.querySelectorAll('#bar .touch-only')]
        .filter((b) => b.offsetParent).length);
      if (keys) fail(`no key row while watching (${keys} keys shown)`);
      await shot(page, 'phone-table-watching');
      const faster = () => page.evaluate(() => {
        const b = document.getElementById('board-faster');
        return `${b.getAttribute('aria-pressed')} ${b.textContent}`;
      });
      const off = await faster();
      await tapOn('#board-faster');
      const on = await faster();
      if (/^false /.test(off) && /^true .*4/.test(on) && off !== on)
        ok(`"Faster" says its state in aria-pressed and its label ("${off}", then "${on}")`);
      else fail(`"Faster" says its state ("${off}", then "${on}")`);
      if (await until(() => window.quobsWatch && quobsWatch.result, 'the watched game ends', 120000)) {
        const end = await page.evaluate(() => ({
          result: quobsWatch.result, menu: quobs.game.menu, mode: quobs.game.mode,
          text: document.getElementById('board-watch-text').textContent,
          status: document.getElementById('board-status').textContent }));
        await pause(300);
        await shot(page, 'phone-table-watch-end');
        if (end.result.name === 'Zoe' && end.result.score === score && end.menu === 11 && end.mode === 1 &&
            /Zoe, \d+ points, as on the table/.test(end.text) && !end.status.includes('ended'))
          ok(`the watch ends on the table showing the entry, said once: "${end.text}"`);
        else fail(`the watch ends on the table with its entry (${JSON.stringify(end)})`);
      }
    }
    // Options applied are said on the page and kept across a reload; a game
    // played on them goes to the table, which replays it on them.
    await view(upright);
    await page.goto(server.url);
    if (!await openOptions()) return;
    await tapLine(5, 3);
    for (let i = 0; i < 5; ++i) {
      await tap(arrowX('Gravity', await gravity(), '>'), lineY(5, 3));
      await pause(300);
    }
    const stepped = await gravity();
    await tapLine(5, 6);
    // The options' line as shown: its words, and its button when it has one.
    const note = () => page.evaluate(() => {
      const n = document.getElementById('options-note');
      if (n.hidden || getComputedStyle(n).visibility === 'hidden') return null;
      const forget = document.getElementById('options-forget');
      return document.getElementById('options-words').textContent + (forget.hidden ? '' : ' [Forget them]');
    });
    if (await until(() => !document.getElementById('options-note').hidden, 'Apply says the options are kept')) {
      const said = await note();
      const stored = await page.evaluate(() => localStorage.getItem('quobs-options'));
      if (stepped === 15 && /^Options applied; they are kept for your next game\. \[Forget them\]$/.test(said) && stored === '25 7 15')
        ok(`Apply says so on the page ("${said}") and the browser keeps the options (${stored})`);
      else fail(`Apply says so and keeps the options (gravity ${stepped}, "${said}", kept ${stored})`);
      for (const size of [upright, onItsSide]) {
        await view(size);
        await pause(250);
        const l = await page.evaluate(layout);
        if (l.problems.length) fail(`${size.width} x ${size.height} with the options' note: ${l.problems.join(', ')}`);
        await shot(page, `phone-table-options-applied-${size.width}x${size.height}`);
      }
      await view(upright);
    }
    // The gravity line as the game starts, and what the page says of it.
    const reloadedGravity = async () => {
      await page.reload();
      await loaded();
      await tap(160, 100);
      await until(() => quobs.game.passes > 0 && quobs.game.menu === 1, 'a tap passes the title');
      const said = await note();
      await pause(700);
      await tapLine(1, 6);
      await until(() => quobs.game.menu === 5, 'a tap on Options opens them');
      await pause(700);
      await tapLine(5, 3);
      const value = await gravity();
      await tapLine(5, 8);
      return { value, said };
    };
    const reloaded = await reloadedGravity();
    if (reloaded.value === 15 && /^Your options from last time are in force\. \[Forget them\]$/.test(reloaded.said))
      ok(`applied options survive a reload (the gravity line reads 15; "${reloaded.said}")`);
    else fail(`applied options survive a reload and the page says so (${JSON.stringify(reloaded)})`);
    await shot(page, 'phone-table-options-in-force');
    await page.reload();
    await loaded();
    if (await playToEntry(page, 'Opt', waitGame, composed) &&
        await until(() => quobsBoard.pending && !document.getElementById('board-offer').hidden,
                    'the game on the kept options is offered')) {
      const head = await page.evaluate(() => quobsBoard.pending.recording.split('\n').slice(0, 5).join('\n'));
      await tapOn('#board-send');
      if (/\n# options 25 7 15$/m.test(head) &&
          await until(() => /Opt, \d+ points, is \d+\w+ on the online table/.test(
            document.getElementById('board-status').textContent), 'the game on the kept options is sent', 30000))
        ok('a game played on the kept options, its recording saying them, is taken by the table');
      else fail(`a game on the kept options says them and is taken by the table (head: ${JSON.stringify(head)})`);
    }
    // Forgotten, the next game starts on the game's own.
    await page.reload();
    await loaded();
    await tap(160, 100);
    await until(() => !document.getElementById('options-forget').hidden, 'the kept options can be forgotten');
    await tapOn('#options-forget');
    const forgotten = await note();
    const left = await page.evaluate(() => localStorage.getItem('quobs-options'));
    const after = await reloadedGravity();
    if (/^Forgotten/.test(forgotten) && left === null && after.value === 10 && after.said === null)
      ok(`"Forget them" forgets the options ("${forgotten}"); the next game has the gravity 10`);
    else fail(`"Forget them" forgets the options ("${forgotten}", kept ${left}, then ${JSON.stringify(after)})`);

    if (errors.length) fail(`no errors on the phone's page with a table: ${errors.join(' | ')}`);
  } finally {
    await context.close();
    server.child.kill();
  }
}

// The middle column of an option line's "<" or ">" (the line centred on
// column 160, 8 pixels a character, its value after a blank for the sign).
function arrowX(label, value, which) {
  const shown = `${label} < ${value} >`;
  const left = 160 - 4 * shown.length;
  return left + 8 * (which === '<' ? label.length + 1 : shown.length - 1) + 4;
}

// Runs in the page: whatever breaks the layout. Nothing wider than the
// screen, every button and link of the page inside it once scrolled to
// (the table's own scrolling included), each key at least 44 x 44.
function layout() {
  const w = innerWidth, h = innerHeight, problems = [];
  const root = document.documentElement;
  if (root.scrollWidth > w) problems.push(`the page is ${root.scrollWidth} wide`);
  for (const e of document.querySelectorAll('body *')) {
    if (!e.offsetParent && getComputedStyle(e).position !== 'fixed') continue;
    if (e.closest('.offscreen')) continue;
    const r = e.getBoundingClientRect();
    if (r.width && (r.left < -0.5 || r.right > w + 0.5)) problems.push(`${e.tagName}#${e.id || e.className} spans ${r.left.toFixed(0)}..${r.right.toFixed(0)}`);
  }
  for (const b of document.querySelectorAll('button, a[href]')) {
    if (!b.offsetParent) continue;
    b.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = b.getBoundingClientRect();
    const name = b.getAttribute('aria-label') || b.textContent.trim();
    if (r.left < -0.5 || r.right > w + 0.5 || r.top < -0.5 || r.bottom > h + 0.5)
      problems.push(`"${name}" at ${r.left.toFixed(0)},${r.top.toFixed(0)}-${r.right.toFixed(0)},${r.bottom.toFixed(0)}`);
    if (r.width < 44 || r.height < 44) problems.push(`"${name}" is ${r.width.toFixed(0)} x ${r.height.toFixed(0)}`);
  }
  // Where a check scrolled, the page goes back.
  for (const e of document.querySelectorAll('#board')) e.scrollTop = 0;
  window.scrollTo(0, 0);
  const c = document.getElementById('screen').getBoundingClientRect();
  return { problems: [...new Set(problems)], canvas: `${c.width.toFixed(0)} x ${c.height.toFixed(0)}` };
}
