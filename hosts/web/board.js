// The online table beside the game: the site's best games (name, score,
// waves, date) with a "Watch" button for each, the offer to send a game that
// has just earned a place in the game's own high-score table, and the
// controls of a game being watched. The panel is HTML of its own, never
// part of the game's picture, and stays hidden on a site without a table
// (a plain static host, where api/health does not answer).
//
// The game (library_board.js) calls window.quobsBoard.entry(...) with the
// recording when an entry is made, and watchStarted / watchEnded /
// watchRefused while an entry is watched (the page opened with ?watch=ID).
// The end-of-game note's "Play again" calls quobsBoard.playAgain(), which
// after a watched game goes to a game of the player's own.
(function() {
  'use strict';

  var api = 'api/';
  var board = {
    available: null,   // null while the site is being asked, then true or false
    table: [],         // the entries last listed
    pending: null,     // an entry offered and not yet sent (kept in the outbox)
    watching: null,    // the entry being watched, once known
    answers: [],       // what the table said to each game sent, for tests
    tables: [],        // the tables the site has ({table, total, better})
    shown: 'waves',    // the table the panel lists
    focus: null,       // the entry the list is around ("your place"), or null
    daily: null,       // today's game, when the site names one
  };
  window.quobsBoard = board;

  var el = {};

  // The games offered and not yet sent, kept in IndexedDB until the table
  // takes them or the player lets them go, across reloads, "Play again"
  // and closed tabs: the newest 200 games and 32 MiB, as the window keeps
  // its unsent/ folder. Each record is {recording, name, score, rank, at}
  // under a key that grows with each game kept. Without IndexedDB the page
  // keeps only the game in memory.
  var outbox = board.outbox = {
    most: 200,
    mostBytes: 32 << 20,
    db: null,
    opening: null,
    kept: [],  // what the database holds, oldest first: {key, bytes}

    open: function() {
      if (outbox.opening) return outbox.opening;
      outbox.opening = new Promise(function(done) {
        if (typeof indexedDB == 'undefined') return done(null);
        var request;
        try {
          request = indexedDB.open('quobs-outbox', 1);
        } catch (e) {
          return done(null);
        }
        request.onupgradeneeded = function() {
          request.result.createObjectStore('games', {autoIncrement: true});
        };
        request.onsuccess = function() {
          outbox.db = request.result;
          outbox.db.onversionchange = function() { outbox.db.close(); outbox.db = null; };
          done(outbox.db);
        };
        request.onerror = request.onblocked = function() { done(null); };
      });
      return outbox.opening;
    },

    // The games kept, oldest first, each with its key.
    read: function() {
      return outbox.open().then(function(db) {
        if (!db) return [];
        return new Promise(function(done) {
          var games = [];
          var tx = db.transaction('games', 'readonly');
          var cursor = tx.objectStore('games').openCursor();
          cursor.onsuccess = function() {
            var c = cursor.result;
            if (!c) return;
            var g = c.value;
            if (g && typeof g.recording == 'string' && typeof g.name == 'string') {
              g.key = c.key;
              games.push(g);
            }
            c.continue();
          };
          tx.oncomplete = function() {
            outbox.kept = games.map(function(g) { return {key: g.key, bytes: g.recording.length}; });
            done(games);
          };
          tx.onerror = tx.onabort = function() { done(games); };
        });
      });
    },

    // Keeps a game; the oldest go while there are too many or too much.
    add: function(game) {
      return outbox.read().then(function() {
        var db = outbox.db;
        if (!db) return null;
        return new Promise(function(done) {
          var tx = db.transaction('games', 'readwrite');
          var store = tx.objectStore('games');
          var key = null;
          var put = store.add({recording: game.recording, name: game.name, score: game.score,
                               rank: game.rank, table: game.table, value: game.value, at: Date.now()});
          put.onsuccess = function() { key = put.result; };
          var kept = outbox.kept.slice();
          var bytes = game.recording.length;
          kept.forEach(function(k) { bytes += k.bytes; });
          while (kept.length && (kept.length + 1 > outbox.most || bytes > outbox.mostBytes)) {
            var old = kept.shift();
            bytes -= old.bytes;
            store.delete(old.key);
          }
          tx.oncomplete = function() {
            kept.push({key: key, bytes: game.recording.length});
            outbox.kept = kept;
            done(key);
          };
          tx.onerror = tx.onabort = function() { done(null); };
        });
      });
    },

    remove: function(key) {
      if (key === null || key === undefined) return Promise.resolve();
      return outbox.open().then(function(db) {
        if (!db) return;
        return new Promise(function(done) {
          var tx = db.transaction('games', 'readwrite');
          tx.objectStore('games').delete(key);
          tx.oncomplete = function() {
            outbox.kept = outbox.kept.filter(function(k) { return k.key !== key; });
            done();
          };
          tx.onerror = tx.onabort = function() { done(); };
        });
      });
    },

    count: function() {
      return outbox.read().then(function(games) { return games.length; });
    },
  };

  // What the page keeps of the player in localStorage: the secret key that
  // holds the player's name on the table, the entries this page sent (to
  // mark them in the lists), and the last name given. A browser that keeps
  // nothing (storage refused) keeps them for the visit.
  var kept = {};
  function stored(name, fallback) {
    try {
      var v = localStorage.getItem('quobs-board-' + name);
      if (v !== null) return JSON.parse(v);
    } catch (e) {}
    return kept[name] !== undefined ? kept[name] : fallback;
  }
  function store(name, value) {
    kept[name] = value;
    try { localStorage.setItem('quobs-board-' + name, JSON.stringify(value)); } catch (e) {}
  }
  var keyPattern = /^[0-9a-f]{64}$/;
  // The key, made from the browser's random numbers the first time a game
  // is sent: 32 bytes as 64 hex digits. It goes only to the table, in
  // X-Quobs-Key, and to the player's clipboard as "my code".
  board.key = function(make) {
    var k = stored('key', null);
    if (typeof k == 'string' && keyPattern.test(k)) return k;
    if (!make) return null;
    var bytes = new Uint8Array(32);
    crypto.getRandomValues(bytes);
    k = Array.prototype.map.call(bytes, function(b) { return (b + 256).toString(16).slice(1); }).join('');
    store('key', k);
    return k;
  };
  // A code copied from another device: the key that holds the player's
  // name there. Blanks and letter case do not matter.
  board.useCode = function(text) {
    var k = String(text || '').replace(/\s+/g, '').toLowerCase();
    if (!keyPattern.test(k)) return false;
    store('key', k);
    return true;
  };
  function mine() {
    var ids = stored('mine', []);
    return Array.isArray(ids) ? ids.map(String) : [];
  }
  function addMine(id) {
    if (id === undefined || id === null) return;
    var ids = mine().filter(function(x) { return x !== String(id); });
    ids.push(String(id));
    store('mine', ids.slice(-500));
  }
  board.mine = mine;
  function lastName() {
    var n = stored('name', '');
    return typeof n == 'string' ? n : '';
  }

  // The page's address with its watch parameter set to `id`, or without
  // one when `id` is null; every other parameter is kept as it is.
  function addressWatching(id) {
    var params = new URLSearchParams(location.search);
    if (id === null) params.delete('watch');
    else params.set('watch', id);
    var query = params.toString();
    return location.pathname + (query ? '?' + query : '') + location.hash;
  }

  // A new game of the player's own: a page opened to watch an entry goes
  // to its address without the watch, any other page starts again as it is.
  board.playAgain = function() {
    if (new URLSearchParams(location.search).has('watch')) location.assign(addressWatching(null));
    else location.reload();
  };

  function make(tag, attrs, text) {
    var e = document.createElement(tag);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function build() {
    var aside = make('aside', {id: 'board', 'aria-labelledby': 'board-title', hidden: ''});
    aside.appendChild(make('h2', {id: 'board-title'}, 'Online table'));

    var daily = make('section', {id: 'board-daily', hidden: '', 'aria-labelledby': 'board-daily-text'});
    daily.appendChild(make('p', {id: 'board-daily-text'}));
    var playDaily = make('button', {type: 'button', id: 'board-play-daily'}, 'Play today’s game');
    daily.appendChild(playDaily);
    aside.appendChild(daily);

    var offer = make('section', {id: 'board-offer', hidden: '', 'aria-labelledby': 'board-offer-text'});
    offer.appendChild(make('p', {id: 'board-offer-text', 'aria-live': 'polite'}));
    // The challenges and time trials ask no name in the game: it is asked here.
    var nameRow = make('p', {id: 'board-name-row', hidden: ''});
    nameRow.appendChild(make('label', {for: 'board-name'}, 'Your name '));
    var nameField = make('input', {id: 'board-name', type: 'text', maxlength: '12', autocomplete: 'nickname',
                                   autocapitalize: 'characters', spellcheck: 'false'});
    nameRow.appendChild(nameField);
    offer.appendChild(nameRow);
    var send = make('button', {type: 'button', id: 'board-send'}, 'Send to the online table');
    var dismiss = make('button', {type: 'button', id: 'board-dismiss'}, 'Don’t send');
    var offerControls = make('div', {class: 'board-controls'});
    offerControls.appendChild(send);
    offerControls.appendChild(dismiss);
    offer.appendChild(offerControls);
    aside.appendChild(offer);

    var watch = make('section', {id: 'board-watch', hidden: '', 'aria-labelledby': 'board-watch-text'});
    watch.appendChild(make('p', {id: 'board-watch-text'}));
    var controls = make('div', {class: 'board-controls'});
    var pause = make('button', {type: 'button', id: 'board-pause', 'aria-pressed': 'false'}, 'Pause');
    var faster = make('button', {type: 'button', id: 'board-faster', 'aria-pressed': 'false'},
                      'Faster: off');
    var leave = make('a', {id: 'board-leave', href: addressWatching(null)}, 'Back to playing');
    var shareWatch = make('button', {type: 'button', id: 'board-share-watch'}, 'Share');
    controls.appendChild(pause);
    controls.appendChild(faster);
    controls.appendChild(shareWatch);
    controls.appendChild(leave);
    watch.appendChild(controls);
    aside.appendChild(watch);

    // Answers and changes are read out as they come.
    aside.appendChild(make('p', {id: 'board-status', role: 'status', 'aria-live': 'polite'}));
    var share = make('button', {type: 'button', id: 'board-share', hidden: ''}, 'Share your game');
    aside.appendChild(share);

    var pick = make('p', {id: 'board-pick', hidden: ''});
    pick.appendChild(make('label', {for: 'board-tables'}, 'Table '));
    var tables = make('select', {id: 'board-tables'});
    pick.appendChild(tables);
    aside.appendChild(pick);
    var place = make('div', {id: 'board-place', hidden: ''});
    place.appendChild(make('p', {id: 'board-place-text'}));
    var top = make('button', {type: 'button', id: 'board-top'}, 'Top of the table');
    place.appendChild(top);
    aside.appendChild(place);

    var table = make('table', {id: 'board-table'});
    table.appendChild(make('caption', {class: 'offscreen', id: 'board-caption'}, 'The best games sent to this site'));
    var head = make('thead');
    var row = make('tr');
    ['Rank', 'Name', 'Score', 'Waves', 'Date'].forEach(function(h) {
      row.appendChild(make('th', {scope: 'col', class: h.toLowerCase(), id: 'board-head-' + h.toLowerCase()}, h));
    });
    var action = make('th', {scope: 'col', class: 'action'});
    action.appendChild(make('span', {class: 'offscreen'}, 'Recording'));
    row.appendChild(action);
    head.appendChild(row);
    table.appendChild(head);
    table.appendChild(make('tbody', {id: 'board-rows'}));
    aside.appendChild(table);
    var more = make('button', {type: 'button', id: 'board-more', hidden: ''}, 'More');
    aside.appendChild(more);
    aside.appendChild(make('p', {id: 'board-empty', hidden: ''}, 'No games on the table yet.'));

    var player = make('section', {id: 'board-player', hidden: '', 'aria-labelledby': 'board-player-title'});
    player.appendChild(make('h3', {id: 'board-player-title'}));
    player.appendChild(make('ul', {id: 'board-player-list'}));
    var back = make('button', {type: 'button', id: 'board-back'}, 'Back to the table');
    player.appendChild(back);
    aside.appendChild(player);

    var code = make('section', {id: 'board-code', 'aria-labelledby': 'board-code-open', hidden: ''});
    var codeOpen = make('button', {type: 'button', id: 'board-code-open', 'aria-expanded': 'false',
                                   'aria-controls': 'board-code-body'}, 'Keep your name');
    code.appendChild(codeOpen);
    var codeBody = make('div', {id: 'board-code-body', hidden: ''});
    code.appendChild(codeBody);
    codeBody.appendChild(make('p', {}, 'The first game sent under a name keeps it for this browser. ' +
      'To send under it from another device, copy your code here and use it there.'));
    var codeControls = make('div', {class: 'board-controls'});
    var copy = make('button', {type: 'button', id: 'board-copy-code'}, 'Copy my code');
    var use = make('button', {type: 'button', id: 'board-use-code'}, 'Use a code');
    codeControls.appendChild(copy);
    codeControls.appendChild(use);
    codeBody.appendChild(codeControls);
    var codeForm = make('form', {id: 'board-code-form', hidden: ''});
    codeForm.appendChild(make('label', {for: 'board-code-field'}, 'Code '));
    var codeField = make('input', {id: 'board-code-field', type: 'text', autocomplete: 'off',
                                   spellcheck: 'false', autocapitalize: 'off'});
    codeForm.appendChild(codeField);
    codeForm.appendChild(make('button', {type: 'submit', id: 'board-code-use'}, 'Use'));
    codeBody.appendChild(codeForm);
    codeBody.appendChild(make('p', {id: 'board-code-text', role: 'status'}));
    aside.appendChild(code);

    var bar = document.getElementById('bar');
    var after = bar || document.getElementById('stage');
    after.parentNode.insertBefore(aside, after.nextSibling);

    el = {aside: aside, offer: offer, offerText: document.getElementById('board-offer-text'),
          send: send, dismiss: dismiss, share: share, watch: watch, watchText: document.getElementById('board-watch-text'),
          pause: pause, faster: faster, status: document.getElementById('board-status'),
          rows: document.getElementById('board-rows'), empty: document.getElementById('board-empty'),
          daily: daily, dailyText: document.getElementById('board-daily-text'), nameRow: nameRow,
          name: nameField, pick: pick, tables: tables, place: place,
          placeText: document.getElementById('board-place-text'), more: more, player: player,
          playerTitle: document.getElementById('board-player-title'),
          playerList: document.getElementById('board-player-list'), table: table,
          caption: document.getElementById('board-caption'), codeForm: codeForm, codeField: codeField,
          codeText: document.getElementById('board-code-text')};

    playDaily.addEventListener('click', playDailyGame);
    tables.addEventListener('change', function() { showList(tables.value, null); });
    top.addEventListener('click', function() { showList(board.shown, null); });
    more.addEventListener('click', function() { if (board.next) showList(board.shown, null, board.next); });
    back.addEventListener('click', function() {
      player.hidden = true;
      table.hidden = false;
      showList(board.shown, board.focus);
    });
    codeOpen.addEventListener('click', function() {
      var open = codeBody.hidden;
      codeBody.hidden = !open;
      codeOpen.setAttribute('aria-expanded', open ? 'true' : 'false');
    });
    copy.addEventListener('click', function() {
      var k = board.key(true);
      var done = navigator.clipboard && navigator.clipboard.writeText
        ? navigator.clipboard.writeText(k) : Promise.reject(new Error('no clipboard'));
      done.then(function() { el.codeText.textContent = 'Your code is copied. Keep it to yourself: it holds your name.'; },
                function() { el.codeText.textContent = 'Your code (keep it to yourself): ' + k; });
    });
    use.addEventListener('click', function() {
      codeForm.hidden = false;
      codeField.focus();
    });
    codeForm.addEventListener('submit', function(ev) {
      ev.preventDefault();
      if (board.useCode(codeField.value)) {
        codeForm.hidden = true;
        codeField.value = '';
        el.codeText.textContent = 'The code is kept: games sent from here go under the names it holds.';
      } else {
        el.codeText.textContent = 'That is not a code: a code is 64 letters and digits, 0–9 and a–f.';
      }
    });

    send.addEventListener('click', sendPending);
    share.addEventListener('click', function() {
      var e = board.lastSent;
      if (e) shareLink(e.id, e.name + ': ' + e.words + ', ' + ordinal(e.rank) + ' in ' +
                       tableLabel(e.table) + ' on the Quobs online table. Watch the game:');
    });
    shareWatch.addEventListener('click', function() {
      var w = board.watching || {};
      shareLink(w.id, w.name ? (w.name.trim() + '\'s game of Quobs, ' + w.score + ' points:')
                             : 'A game of Quobs from the online table:');
    });
    dismiss.addEventListener('click', function() {
      if (!board.pending) return;
      settled(board.pending);
      say('The game is not sent.');
    });
    pause.addEventListener('click', function() {
      var held = pause.getAttribute('aria-pressed') != 'true';
      if (window.quobsWatch && window.quobsWatch.hold) window.quobsWatch.hold(held);
      pause.setAttribute('aria-pressed', held ? 'true' : 'false');
      pause.textContent = held ? 'Resume' : 'Pause';
    });
    faster.addEventListener('click', function() {
      var fast = faster.getAttribute('aria-pressed') != 'true';
      if (window.quobsWatch && window.quobsWatch.speed) window.quobsWatch.speed(fast ? 4 : 1);
      faster.setAttribute('aria-pressed', fast ? 'true' : 'false');
      // The state in words as well as in the button's look.
      faster.textContent = fast ? 'Faster: 4\u00d7' : 'Faster: off';
    });
  }

  // Keys pressed on the panel's buttons and links, and on the end-of-game
  // note's "Play again", are theirs: Space and Enter must press the button,
  // not reach the game. This listener is registered before the game starts
  // and adds its own, on the same capturing phase, so it runs first.
  window.addEventListener('keydown', function(e) {
    if (e.target && e.target.closest && e.target.closest('#board, #ended')) e.stopImmediatePropagation();
  }, true);

  function say(text) {
    el.status.textContent = text;
  }

  // The address that watches entry `id`, handed to the system's share
  // sheet, or copied where there is none.
  function shareLink(id, text) {
    var url = new URL(addressWatching(String(id)), location.href).href;
    board.shared = {url: url, text: text};
    if (navigator.share) {
      navigator.share({title: 'Quobs', text: text, url: url}).catch(function() {});
      return;
    }
    var copied = navigator.clipboard && navigator.clipboard.writeText
      ? navigator.clipboard.writeText(url) : Promise.reject(new Error('no clipboard'));
    copied.then(function() { say('The link is copied: ' + url); },
                function() { say('The link to the game: ' + url); });
  }

  function showShare() {
    el.share.hidden = !(board.lastSent && board.lastSent.id !== undefined);
  }

  function ordinal(n) {
    var s = ['th', 'st', 'nd', 'rd'], v = n % 100;
    return n + (s[(v - 20) % 10] || s[v] || s[0]);
  }

  // The JSON of an answer, or null when it is not JSON.
  function readJson(response) {
    return response.text().then(function(t) {
      try { return JSON.parse(t); } catch (e) { return null; }
    });
  }

  function entriesOf(json) {
    if (Array.isArray(json)) return json;
    if (json && Array.isArray(json.entries)) return json.entries;
    if (json && Array.isArray(json.table)) return json.table;
    return null;
  }

  function dateText(d) {
    if (d === undefined || d === null || d === '') return '';
    var t = typeof d == 'number' ? new Date(d < 1e12 ? d * 1000 : d) : new Date(d);
    if (isNaN(t.getTime())) return String(d);
    var thisYear = t.getFullYear() == new Date().getFullYear();
    return t.toLocaleDateString(undefined, thisYear ? {month: 'short', day: 'numeric'}
                                                    : {year: 'numeric', month: 'short', day: 'numeric'});
  }

  function wavesText(e) {
    var from = e.start_wave, to = e.reached_wave;
    if (from === undefined && to === undefined) return '';
    if (from === undefined || from === to) return String(to);
    if (to === undefined) return String(from);
    return from + '\u2013' + to;
  }

  function wavesLabel(e) {
    var from = e.start_wave, to = e.reached_wave;
    if (from === undefined || to === undefined) return wavesText(e);
    return from === to ? 'wave ' + to : 'waves ' + from + ' to ' + to;
  }

  // A table's key in words: "waves", "challenge 25", "time trial 10",
  // "daily 2027-01-03".
  function tableLabel(key) {
    var m;
    if (key == 'waves') return 'Waves';
    if ((m = /^challenge (\d+)$/.exec(key))) return 'Challenge, ' + m[1] + ' quobs';
    if ((m = /^time trial (\d+)$/.exec(key))) return 'Time trial, ' + m[1] + ' quobs home';
    if ((m = /^daily (\d{4}-\d\d-\d\d)$/.exec(key)))
      return (board.daily && board.daily.date == m[1] ? 'Today\u2019s game, ' : 'Daily game, ') + m[1];
    return key;
  }

  // What a table ranks by, for its column and its words.
  function measure(key, mode) {
    if (/^challenge /.test(key) || mode == 'challenge') return 'challenge';
    if (/^time trial /.test(key) || mode == 'time trial') return 'time trial';
    return 'waves';
  }
  function modeOfTable(key) {
    if (/^daily /.test(key)) return board.daily && board.daily.table == key ? board.daily.mode : (board.dayModes || {})[key];
    return measure(key);
  }

  function valueText(kind, e) {
    var v = e.value !== undefined && e.value !== null ? e.value : e.score;
    if (kind == 'challenge') return Math.round(v) + '%';
    if (kind == 'time trial') return v < 0 ? 'lost' : Number(v).toFixed(1) + ' s';
    return String(v);
  }
  function valueWords(kind, e) {
    var v = valueText(kind, e);
    if (kind == 'challenge') return v + ' saved';
    if (kind == 'time trial') return v == 'lost' ? 'lost to the clock' : 'in ' + v.replace(' s', ' seconds');
    return v + ' points';
  }

  function showTable(list, key, focus) {
    var kind = measure(key, modeOfTable(key));
    var own = mine();
    board.table = list;
    el.rows.textContent = '';
    document.getElementById('board-head-score').textContent =
      kind == 'challenge' ? 'Saved' : kind == 'time trial' ? 'Time' : 'Score';
    el.table.classList.toggle('no-waves', kind != 'waves');
    el.caption.textContent = tableLabel(key) + (focus !== null ? ': your place' : '');
    list.forEach(function(e, i) {
      var id = String(e.id);
      var row = make('tr', {'data-id': id});
      var yours = own.indexOf(id) >= 0;
      if (yours) row.classList.add('mine');
      if (focus !== null && id === String(focus)) {
        row.classList.add('focus');
        row.setAttribute('aria-current', 'true');
      }
      var rank = e.rank || i + 1;
      row.appendChild(make('td', {class: 'rank'}, String(rank)));
      var nameCell = make('td', {class: 'name'});
      if (board.tablesApi) {
        var who = make('button', {type: 'button', class: 'who',
                                  'aria-label': (e.name.trim() || '(no name)') + (yours ? ', your game' : '') +
                                                ': best games'}, e.name);
        who.addEventListener('click', function() { showPlayer(e.name); });
        nameCell.appendChild(who);
      } else {
        nameCell.textContent = e.name;
      }
      row.appendChild(nameCell);
      row.appendChild(make('td', {class: 'score'}, valueText(kind, e)));
      row.appendChild(make('td', {class: 'waves', 'aria-label': wavesLabel(e)}, kind == 'waves' ? wavesText(e) : ''));
      row.appendChild(make('td', {class: 'date'}, dateText(e.date)));
      var cell = make('td', {class: 'action'});
      var b = make('button', {type: 'button', class: 'watch',
                              'aria-label': 'Watch ' + (e.name.trim() || 'the') + "'s game, " +
                                            valueWords(kind, e)}, 'Watch');
      b.addEventListener('click', function() { watchEntry(e.id); });
      cell.appendChild(b);
      row.appendChild(cell);
      el.rows.appendChild(row);
    });
    el.empty.hidden = list.length != 0;
  }

  // The tables the site has, in the selector; the one shown stays chosen.
  function listTables() {
    return fetch(api + 'tables', {cache: 'no-store'})
      .then(function(r) { return r.ok ? readJson(r) : null; })
      .then(function(json) {
        var list = json && Array.isArray(json.tables) ? json.tables : [];
        board.tables = list;
        var keys = list.map(function(t) { return t.table; });
        if (keys.indexOf(board.shown) < 0) keys.push(board.shown);
        if (board.daily && keys.indexOf(board.daily.table) < 0) keys.push(board.daily.table);
        el.tables.textContent = '';
        keys.forEach(function(k) {
          var t = list.filter(function(x) { return x.table == k; })[0];
          var o = make('option', {value: k}, tableLabel(k) + (t ? ' (' + t.total + ')' : ''));
          el.tables.appendChild(o);
        });
        el.tables.value = board.shown;
        el.pick.hidden = keys.length < 2;
      }, function() {});
  }

  // Lists table `key`: its top, the page after cursor `after`, or the
  // entries around entry `focus` (the player's place).
  function showList(key, focus, after) {
    board.shown = key;
    board.focus = focus === undefined ? null : focus;
    if (el.tables.value != key) {
      if (![].some.call(el.tables.options, function(o) { return o.value == key; }))
        el.tables.appendChild(make('option', {value: key}, tableLabel(key)));
      el.tables.value = key;
    }
    el.player.hidden = true;
    el.table.hidden = false;
    var query = board.focus !== null ? 'around=' + encodeURIComponent(board.focus) + '&limit=11'
                                     : 'table=' + encodeURIComponent(key) + '&limit=' + (after ? 50 : 20) +
                                       (after ? '&after=' + encodeURIComponent(after) : '');
    return fetch(api + 'table?' + query, {cache: 'no-store'})
      .then(function(r) { return r.ok ? readJson(r) : null; })
      .then(function(json) {
        var list = entriesOf(json);
        if (!list) return;
        // A table that names its tables has the tables of every mode, the
        // daily game and the players' pages; an older one has one list.
        if (typeof json.table == 'string') board.tablesApi = true;
        if (after) list = board.table.concat(list);
        showTable(list, key, board.focus);
        board.next = json.next || null;
        el.more.hidden = !board.next || board.focus !== null;
        var focusRow = board.focus !== null && list.filter(function(e) { return String(e.id) === String(board.focus); })[0];
        el.place.hidden = !focusRow;
        if (focusRow) {
          el.placeText.textContent = 'Your place in ' + tableLabel(key) + ': ' + ordinal(focusRow.rank) +
            (json.total ? ' of ' + json.total : '') + '.';
          // The panel scrolls within itself to the place just found (the
          // page itself never scrolls).
          if (board.placeWanted) {
            board.placeWanted = false;
            var top = el.place.getBoundingClientRect().top - el.aside.getBoundingClientRect().top;
            el.aside.scrollTop += top - 4;
          }
        }
      }, function() {});
  }

  function refresh() {
    return Promise.all([board.tablesApi ? listTables() : null, showList(board.shown, board.focus)]);
  }

  // A name's best game in every table it has.
  function showPlayer(name) {
    return fetch(api + 'players/' + encodeURIComponent(name.trim()), {cache: 'no-store'})
      .then(function(r) { return r.ok ? readJson(r) : null; })
      .then(function(json) {
        if (!json || !Array.isArray(json.entries)) return say('The table has no games under ' + name.trim() + '.');
        var own = mine();
        el.playerTitle.textContent = (json.name || name).trim() + '\u2019s best' +
          (json.claimed ? '' : ' (a name anyone may send under)');
        el.playerList.textContent = '';
        json.entries.forEach(function(e) {
          var kind = measure(e.table || 'waves', modeOfTable(e.table || 'waves'));
          var li = make('li', own.indexOf(String(e.id)) >= 0 ? {class: 'mine'} : {});
          var go = make('button', {type: 'button', class: 'who'},
                        tableLabel(e.table || 'waves') + ': ' + valueWords(kind, e) + ', ' + ordinal(e.rank));
          go.addEventListener('click', function() { showList(e.table || 'waves', e.id); });
          li.appendChild(go);
          var w = make('button', {type: 'button', class: 'watch', 'aria-label': 'Watch this game'}, 'Watch');
          w.addEventListener('click', function() { watchEntry(e.id); });
          li.appendChild(w);
          el.playerList.appendChild(li);
        });
        el.table.hidden = true;
        el.more.hidden = true;
        el.place.hidden = true;
        el.empty.hidden = true;
        el.player.hidden = false;
      }, function() {});
  }

  function watchEntry(id) {
    // Watching reloads the page: a game under way would be lost.
    var game = window.quobs && window.quobs.game;
    var playing = game && game.mode !== undefined && game.mode != 1 && !board.watching;
    if (playing && !window.confirm('Leave your game to watch this one?')) return;
    location.href = addressWatching(String(id));
  }

  // A game that earned a place in the game's own table: offered, never sent
  // without the player's click.
  board.entry = function(entry) {
    if (board.watching) return;
    if (entry.name.trim()) store('name', entry.name.trim());
    board.pending = entry;
    entry.kept = outbox.add(entry).then(function(key) {
      entry.key = key;
      return key;
    });
    if (!board.available) return;
    offer();
  };

  // A challenge or time trial that has ended, offered as a wave game's
  // entry is, with the name asked in the panel. One played on other
  // settings than its mode's own is ranked in no table: said, not offered.
  board.modeResult = function(result) {
    if (board.watching) return;
    var kind = measure(result.table);
    if (!result.ranked) {
      if (board.available)
        say('Your ' + tableLabel(result.table).toLowerCase() + ': ' + valueWords(kind, result) +
            '. It is in no online table (' + result.unranked + ').');
      return;
    }
    var e = {recording: result.recording, name: lastName(), score: 0, rank: 0, table: result.table,
             value: result.value};
    board.pending = e;
    e.kept = outbox.add(e).then(function(key) {
      e.key = key;
      return key;
    });
    if (board.available) offer();
  };

  // The game offered is done with: sent, refused for good, or let go.
  function settled(e) {
    if (board.pending === e) board.pending = null;
    el.offer.hidden = true;
    var gone = (e.kept || Promise.resolve(e.key)).then(function(key) { return outbox.remove(key); });
    // The next game kept, if any, is offered in its turn.
    return gone.then(offerKept);
  }

  // The newest game kept from an earlier visit, offered again.
  function offerKept() {
    if (board.watching || board.pending) return Promise.resolve();
    return outbox.read().then(function(games) {
      if (!games.length || board.pending || board.watching) return;
      var g = games[games.length - 1];
      board.pending = {recording: g.recording, name: g.name, score: g.score, rank: g.rank, key: g.key,
                       table: g.table, value: g.value, earlier: true};
      if (board.available) offer();
    });
  }

  function offer() {
    var e = board.pending;
    var before = e.earlier ? 'Your game from before: ' : 'Your game: ';
    el.nameRow.hidden = !e.table;
    if (e.table) {
      el.offerText.textContent = before + tableLabel(e.table).toLowerCase() + ', ' +
        valueWords(measure(e.table), e) + '. Send it to the online table under your name?';
      el.name.value = e.name || lastName();
    } else {
      el.offerText.textContent = before +
        (e.name.trim() || '(no name)') + ', ' + e.score + ' points, ' + ordinal(e.rank) +
        ' in this browser\'s table. Send it to the online table?';
    }
    el.send.disabled = false;
    el.send.textContent = 'Send to the online table';
    el.offer.hidden = false;
    say('');
  }

  function refusal(status, json, headers) {
    var why = json && (json.message || json.error);
    if (status == 409 && json && json.error == 'name_taken')
      return 'Another player keeps the name ' + (json.name ? json.name.trim() + ' ' : '') +
        'on this table. Choose another name, or, if it is yours, use your code from the device ' +
        'you first sent it from (\u201cKeep your name\u201d, below).';
    if (status == 429 && json && json.error == 'quota')
      return 'The online table takes no more games from here today. Try again tomorrow.';
    switch (status) {
      case 400: return 'The online table could not read the game' + (why ? ' (' + why + ')' : '') + '.';
      case 409: return 'The online table runs another version of the game or other data files, ' +
                       'so it cannot play this game again.';
      case 413: return 'The game is too long for the online table to take.';
      case 429: return 'Too many games were sent from here just now. Try again in a minute.';
      case 503: {
        var after = headers.get('Retry-After');
        return 'The online table is busy. Try again' + (after ? ' in ' + after + ' seconds' : ' soon') + '.';
      }
      default: return 'The online table refused the game' + (why ? ': ' + why : ' (' + status + ')') + '.';
    }
  }

  // The recording gzip-compressed where the browser can (a long game is
  // megabytes of text); a table that does not take compressed bodies
  // (415, or 400 to the compressed one) is sent it again plain.
  function post(text, compressed, name) {
    var where = api + 'runs' + (name ? '?name=' + encodeURIComponent(name) : '');
    var plain = {'Content-Type': 'text/plain; charset=utf-8', 'X-Quobs-Key': board.key(true)};
    if (!compressed || typeof CompressionStream == 'undefined')
      return fetch(where, {method: 'POST', headers: plain, body: text});
    var body;
    try {
      body = new Response(new Blob([text]).stream().pipeThrough(new CompressionStream('gzip'))).blob();
    } catch (e) {
      return post(text, false);
    }
    return body.then(function(gz) {
      return fetch(where, {method: 'POST', body: gz,
                           headers: {'Content-Type': plain['Content-Type'], 'Content-Encoding': 'gzip',
                                     'X-Quobs-Key': plain['X-Quobs-Key']}});
    }).then(function(r) {
      return r.status == 415 || r.status == 400 ? post(text, false, name) : r;
    });
  }

  // The result of the game just sent, from the answer: the last one its
  // recording holds (a run's recording holds every game before it too).
  function resultOf(j) {
    var results = Array.isArray(j.results) ? j.results : [];
    return results.length ? results[results.length - 1] : null;
  }

  function sendPending() {
    var e = board.pending;
    if (!e) return;
    var name = '';
    if (e.table) {
      name = el.name.value.trim();
      if (!name) {
        say('Type the name the table is to show for this game.');
        el.name.focus();
        return;
      }
      e.name = name;
      store('name', name);
    }
    el.send.disabled = true;
    el.dismiss.disabled = true;
    el.send.textContent = 'Sending\u2026';
    say('Sending your game to the online table\u2026');
    post(e.recording, true, name)
      .then(function(r) {
        return readJson(r).then(function(json) { return {status: r.status, json: json, headers: r.headers}; });
      })
      .then(function(a) {
        var answer = {status: a.status, json: a.json};
        board.answers.push(answer);
        var j = a.json || {};
        el.dismiss.disabled = false;
        var result = resultOf(j);
        var entry = result && result.entry ? result.entry : (j.rank ? j : null);
        if ((a.status == 201 || a.status == 200) && entry && entry.rank) {
          var key = entry.table || (result && result.table) || 'waves';
          var kind = measure(key, modeOfTable(key));
          answer.text = (j.duplicate ? 'The table has this game already: ' : 'Sent: ') +
            (entry.name || e.name).trim() + ', ' + valueWords(kind, entry) + ', is ' + ordinal(entry.rank) +
            ' on the online table' +
            (key == 'waves' ? '' : ' (' + tableLabel(key) + ')') + '.';
          if (entry.flagged || j.flagged)
            answer.text = 'The table keeps your game, but it stays out of the lists until someone ' +
              'running the table has looked at it: its inputs look like no person\u2019s play.';
          board.lastSent = {id: entry.id, name: (entry.name || e.name).trim(), score: entry.score,
                            rank: entry.rank, table: key, words: valueWords(kind, entry)};
          (j.entries || [entry]).forEach(function(x) { addMine(x.id); });
          addMine(entry.id);
          settled(e);
          if (!entry.flagged && !j.flagged) {
            board.shown = key;
            board.focus = entry.id;
            board.placeWanted = true;
          }
          refresh();
        } else if (a.status == 200 && a.json) {
          var r = result || {};
          var k = r.table || e.table || 'waves';
          var v = r.value !== undefined ? r : j;
          answer.text = r.unranked ? 'The online table played your game again: ' +
              valueWords(measure(k), v) + ', ranked in no table (' + r.unranked + ').'
            : 'The online table played your game again and it earned no place there' +
              (v.value !== undefined || v.score !== undefined ? ' (' + valueWords(measure(k), v) + ')' : '') + '.';
          settled(e);
        } else {
          answer.text = refusal(a.status, a.json, a.headers);
          // A busy or rate-limited table may take it later, and an answer
          // that is not the table's own is no answer: the game is kept. A
          // name another player keeps may be changed and sent again.
          var again = a.status == 429 || a.status >= 500 || !a.json;
          if (again || (a.status == 409 && j.error == 'name_taken' && e.table)) {
            el.send.disabled = false;
            el.send.textContent = 'Send again';
          } else {
            settled(e);
          }
        }
        say(answer.text);
        showShare();
      }, function(err) {
        board.answers.push({status: 0, text: 'unreachable'});
        say('The online table cannot be reached just now. The game is kept here: try again later.');
        el.send.disabled = false;
        el.dismiss.disabled = false;
        el.send.textContent = 'Send again';
      });
  }

  // Today's game: the site names a mode and a seed each day, the same for
  // everyone. The page starts again with that seed (the game's menus stay
  // as they are) and tells the player which game to choose.
  function dailyWords(d) {
    var m = /^(challenge|time trial) (\d+)$/.exec(d.target || '');
    if (d.mode == 'challenge' && m) return 'the challenge of ' + m[2] + ' quobs';
    if (d.mode == 'time trial' && m) return 'the time trial to ' + m[2] + ' quobs home';
    return 'a wave game from the first wave';
  }
  function untilText(d) {
    var t = new Date(d.ends);
    if (isNaN(t.getTime())) return '';
    return ' Open until ' + t.toLocaleTimeString(undefined, {hour: '2-digit', minute: '2-digit', timeZoneName: 'short'}) + '.';
  }
  function playingDaily() {
    var p = new URLSearchParams(location.search);
    return board.daily && p.get('daily') == board.daily.date && p.get('seed') == String(board.daily.seed);
  }
  function showDaily() {
    var d = board.daily;
    if (!d || board.watching) return;
    el.daily.hidden = false;
    if (playingDaily()) {
      el.dailyText.textContent = 'This is today\u2019s game: choose ' + dailyWords(d) +
        ' in the menu. Everyone plays the same quobs today.' + untilText(d);
      document.getElementById('board-play-daily').hidden = true;
    } else {
      el.dailyText.textContent = 'Today\u2019s game is ' + dailyWords(d) +
        ', the same quobs for everyone.' + untilText(d);
    }
  }
  function playDailyGame() {
    var d = board.daily;
    if (!d) return;
    var game = window.quobs && window.quobs.game;
    var playing = game && game.mode !== undefined && game.mode != 1;
    if (playing && !window.confirm('Leave your game for today\u2019s game?')) return;
    var params = new URLSearchParams(location.search);
    params.delete('watch');
    params.set('seed', String(d.seed));
    params.set('daily', d.date);
    location.assign(location.pathname + '?' + params.toString() + location.hash);
  }
  function askDaily() {
    return fetch(api + 'daily', {cache: 'no-store'})
      .then(function(r) { return r.ok ? readJson(r) : null; })
      .then(function(d) {
        if (!d || typeof d.seed != 'number' || typeof d.date != 'string') return;
        board.daily = d;
        showDaily();
        // The day's game played: its table is the one shown.
        if (playingDaily() && board.shown == 'waves' && board.focus === null) board.shown = d.table;
      }, function() {});
  }

  // The screen stays on while a replay plays (no one touches it then).
  var wake = {lock: null, wanted: false};
  function keepAwake(on) {
    wake.wanted = on;
    if (!on) {
      if (wake.lock) wake.lock.release().catch(function() {});
      wake.lock = null;
      return;
    }
    if (wake.lock || !navigator.wakeLock || document.hidden) return;
    navigator.wakeLock.request('screen').then(function(lock) {
      wake.lock = lock;
      lock.addEventListener('release', function() { if (wake.lock === lock) wake.lock = null; });
      if (!wake.wanted) keepAwake(false);
    }, function() {});
  }
  board.wakeLock = wake;
  // The browser lets go of the lock while the page is hidden.
  document.addEventListener('visibilitychange', function() {
    if (!document.hidden && wake.wanted) keepAwake(true);
  });

  board.watchStarted = function(id) {
    board.watching = {id: id};
    board.watchStartedAt = performance.now();
    document.body.classList.add('watching');
    el.offer.hidden = true;
    el.daily.hidden = true;
    el.watch.hidden = false;
    el.watchText.textContent = 'Watching a game from the online table.';
    keepAwake(true);
    fetch(api + 'runs/' + encodeURIComponent(id), {cache: 'no-store'})
      .then(function(r) { return r.ok ? readJson(r) : null; })
      .then(function(j) {
        if (!j) return;
        board.watching = j;
        board.watching.id = id;
        if (board.watchResult) return;
        el.watchText.textContent = 'Watching ' + (j.name || '').trim() + '\'s game, ' + j.score +
          ' points on the online table.';
      }, function() {});
  };

  // One line: the entry the replay wrote, and whether it is the table's.
  board.watchEnded = function(result) {
    board.watchResult = result;
    el.pause.disabled = true;
    el.faster.disabled = true;
    keepAwake(false);
    var w = board.watching || {};
    var text;
    if (result.score !== null) {
      text = 'The replay has ended: ' + (result.name || '(no name)') + ', ' + result.score + ' points';
      if (w.score !== undefined) text += result.score === w.score ? ', as on the table.' : ', not ' + w.score + ' as on the table.';
      else text += '.';
    } else {
      text = 'The replay has ended without an entry in the table.';
    }
    el.watchText.textContent = text;
  };

  board.watchRefused = function(why) {
    say('This game cannot be watched: ' + why + '.');
    if (el.aside) el.aside.hidden = !board.available;
  };

  // Whether the site has a table: asked through the page's service worker
  // where there is one (it answers "no table" for a plain static host's
  // 404, which would otherwise be a failed request on the console), so on
  // a first visit once the worker has taken the page over.
  function probe() {
    var sw = 'serviceWorker' in navigator && location.protocol != 'file:' ? navigator.serviceWorker : null;
    if (!sw || sw.controller) return fetch(api + 'health', {cache: 'no-store'});
    return new Promise(function(done) {
      var asked = false;
      var ask = function() {
        if (asked) return;
        asked = true;
        done(fetch(api + 'health', {cache: 'no-store'}));
      };
      sw.addEventListener('controllerchange', ask);
      // A worker that never comes (refused, or the page held by an old
      // one): asked straight away after a while.
      setTimeout(ask, 5000);
    });
  }

  function start() {
    build();
    probe()
      .then(function(r) { return r.ok ? readJson(r) : null; })
      .then(function(json) {
        board.available = !!json && json.table !== false;
        if (!board.available) return;
        el.aside.hidden = false;
        document.body.classList.add('has-board');
        window.dispatchEvent(new Event('resize'));
        if (board.pending && !board.watching) offer();
        offerKept();
        return showList(board.shown, null).then(function() {
          if (!board.tablesApi) return;
          document.getElementById('board-code').hidden = false;
          return askDaily().then(refresh);
        });
      }, function() { board.available = false; });
  }

  if (document.readyState == 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
