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
                               rank: game.rank, at: Date.now()});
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

    var offer = make('section', {id: 'board-offer', hidden: '', 'aria-labelledby': 'board-offer-text'});
    offer.appendChild(make('p', {id: 'board-offer-text', 'aria-live': 'polite'}));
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

    var table = make('table', {id: 'board-table'});
    table.appendChild(make('caption', {class: 'offscreen'}, 'The best games sent to this site'));
    var head = make('thead');
    var row = make('tr');
    ['Rank', 'Name', 'Score', 'Waves', 'Date'].forEach(function(h) {
      row.appendChild(make('th', {scope: 'col', class: h.toLowerCase()}, h));
    });
    var action = make('th', {scope: 'col', class: 'action'});
    action.appendChild(make('span', {class: 'offscreen'}, 'Recording'));
    row.appendChild(action);
    head.appendChild(row);
    table.appendChild(head);
    table.appendChild(make('tbody', {id: 'board-rows'}));
    aside.appendChild(table);
    aside.appendChild(make('p', {id: 'board-empty', hidden: ''}, 'No games on the table yet.'));

    var bar = document.getElementById('bar');
    var after = bar || document.getElementById('stage');
    after.parentNode.insertBefore(aside, after.nextSibling);

    el = {aside: aside, offer: offer, offerText: document.getElementById('board-offer-text'),
          send: send, dismiss: dismiss, share: share, watch: watch, watchText: document.getElementById('board-watch-text'),
          pause: pause, faster: faster, status: document.getElementById('board-status'),
          rows: document.getElementById('board-rows'), empty: document.getElementById('board-empty')};

    send.addEventListener('click', sendPending);
    share.addEventListener('click', function() {
      var e = board.lastSent;
      if (e) shareLink(e.id, e.name + ' scored ' + e.score + ' points, ' + ordinal(e.rank) +
                       ' on the Quobs online table. Watch the game:');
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

  function showTable(list) {
    board.table = list;
    el.rows.textContent = '';
    list.forEach(function(e, i) {
      var row = make('tr', {'data-id': String(e.id)});
      var rank = e.rank || i + 1;
      row.appendChild(make('td', {class: 'rank'}, String(rank)));
      row.appendChild(make('td', {class: 'name'}, e.name));
      row.appendChild(make('td', {class: 'score'}, String(e.score)));
      row.appendChild(make('td', {class: 'waves', 'aria-label': wavesLabel(e)}, wavesText(e)));
      row.appendChild(make('td', {class: 'date'}, dateText(e.date)));
      var cell = make('td', {class: 'action'});
      var b = make('button', {type: 'button', class: 'watch',
                              'aria-label': 'Watch ' + (e.name.trim() || 'the') + "'s game, " +
                                            e.score + ' points'}, 'Watch');
      b.addEventListener('click', function() { watchEntry(e.id); });
      cell.appendChild(b);
      row.appendChild(cell);
      el.rows.appendChild(row);
    });
    el.empty.hidden = list.length != 0;
  }

  function refresh() {
    return fetch(api + 'table', {cache: 'no-store'})
      .then(function(r) { return r.ok ? readJson(r) : null; })
      .then(function(json) {
        var list = entriesOf(json);
        if (list) showTable(list);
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
    board.pending = entry;
    entry.kept = outbox.add(entry).then(function(key) {
      entry.key = key;
      return key;
    });
    if (!board.available) return;
    offer();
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
                       earlier: true};
      if (board.available) offer();
    });
  }

  function offer() {
    var e = board.pending;
    el.offerText.textContent = (e.earlier ? 'Your game from before: ' : 'Your game: ') +
      (e.name.trim() || '(no name)') + ', ' + e.score + ' points, ' + ordinal(e.rank) +
      ' in this browser\'s table. Send it to the online table?';
    el.send.disabled = false;
    el.send.textContent = 'Send to the online table';
    el.offer.hidden = false;
    say('');
  }

  function refusal(status, json, headers) {
    var why = json && (json.message || json.error);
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
  function post(text, compressed) {
    var plain = {'Content-Type': 'text/plain; charset=utf-8'};
    if (!compressed || typeof CompressionStream == 'undefined')
      return fetch(api + 'runs', {method: 'POST', headers: plain, body: text});
    var body;
    try {
      body = new Response(new Blob([text]).stream().pipeThrough(new CompressionStream('gzip'))).blob();
    } catch (e) {
      return post(text, false);
    }
    return body.then(function(gz) {
      return fetch(api + 'runs', {method: 'POST', body: gz,
                                  headers: {'Content-Type': plain['Content-Type'], 'Content-Encoding': 'gzip'}});
    }).then(function(r) {
      return r.status == 415 || r.status == 400 ? post(text, false) : r;
    });
  }

  function sendPending() {
    var e = board.pending;
    if (!e) return;
    el.send.disabled = true;
    el.dismiss.disabled = true;
    el.send.textContent = 'Sending\u2026';
    say('Sending your game to the online table\u2026');
    post(e.recording, true)
      .then(function(r) {
        return readJson(r).then(function(json) { return {status: r.status, json: json, headers: r.headers}; });
      })
      .then(function(a) {
        var answer = {status: a.status, json: a.json};
        board.answers.push(answer);
        var j = a.json || {};
        el.dismiss.disabled = false;
        if (a.status == 201 || (a.status == 200 && j.rank)) {
          answer.text = 'Sent: ' + (j.name || e.name).trim() + ', ' + (j.score !== undefined ? j.score : e.score) +
            ' points, is ' + ordinal(j.rank) + ' on the online table.';
          board.lastSent = {id: j.id, name: (j.name || e.name).trim(), score: j.score, rank: j.rank};
          settled(e);
          refresh();
        } else if (a.status == 200 && a.json) {
          answer.text = 'The online table played your game again and it earned no place there' +
            (j.score !== undefined ? ' (' + j.score + ' points)' : '') + '.';
          settled(e);
        } else {
          answer.text = refusal(a.status, a.json, a.headers);
          // A busy or rate-limited table may take it later, and an answer
          // that is not the table's own is no answer: the game is kept.
          if (a.status == 429 || a.status >= 500 || !a.json) {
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
        return refresh();
      }, function() { board.available = false; });
  }

  if (document.readyState == 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
