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
    pending: null,     // an entry offered and not yet sent
    watching: null,    // the entry being watched, once known
    answers: [],       // what the table said to each game sent, for tests
  };
  window.quobsBoard = board;

  var el = {};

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
    offer.appendChild(send);
    aside.appendChild(offer);

    var watch = make('section', {id: 'board-watch', hidden: '', 'aria-labelledby': 'board-watch-text'});
    watch.appendChild(make('p', {id: 'board-watch-text'}));
    var controls = make('div', {class: 'board-controls'});
    var pause = make('button', {type: 'button', id: 'board-pause', 'aria-pressed': 'false'}, 'Pause');
    var faster = make('button', {type: 'button', id: 'board-faster', 'aria-pressed': 'false'},
                      'Faster (4\u00d7)');
    var leave = make('a', {id: 'board-leave', href: addressWatching(null)}, 'Back to playing');
    controls.appendChild(pause);
    controls.appendChild(faster);
    controls.appendChild(leave);
    watch.appendChild(controls);
    aside.appendChild(watch);

    // Answers and changes are read out as they come.
    aside.appendChild(make('p', {id: 'board-status', role: 'status', 'aria-live': 'polite'}));

    var table = make('table', {id: 'board-table'});
    table.appendChild(make('caption', {class: 'offscreen'}, 'The best games sent to this site'));
    var head = make('thead');
    var row = make('tr');
    ['Rank', 'Name', 'Score', 'Waves', 'Date'].forEach(function(h) {
      row.appendChild(make('th', {scope: 'col'}, h));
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
          send: send, watch: watch, watchText: document.getElementById('board-watch-text'),
          pause: pause, faster: faster, status: document.getElementById('board-status'),
          rows: document.getElementById('board-rows'), empty: document.getElementById('board-empty')};

    send.addEventListener('click', sendPending);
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
    if (!board.available) return;
    offer();
  };

  function offer() {
    var e = board.pending;
    el.offerText.textContent = 'Your game: ' + (e.name.trim() || '(no name)') + ', ' + e.score +
      ' points, ' + ordinal(e.rank) + ' in this browser\'s table. Send it to the online table?';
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

  function sendPending() {
    var e = board.pending;
    if (!e) return;
    el.send.disabled = true;
    el.send.textContent = 'Sending\u2026';
    say('Sending your game to the online table\u2026');
    fetch(api + 'runs', {method: 'POST', headers: {'Content-Type': 'text/plain; charset=utf-8'},
                         body: e.recording})
      .then(function(r) {
        return readJson(r).then(function(json) { return {status: r.status, json: json, headers: r.headers}; });
      })
      .then(function(a) {
        var answer = {status: a.status, json: a.json};
        board.answers.push(answer);
        var j = a.json || {};
        if (a.status == 201 || (a.status == 200 && j.rank)) {
          answer.text = 'Sent: ' + (j.name || e.name).trim() + ', ' + (j.score !== undefined ? j.score : e.score) +
            ' points, is ' + ordinal(j.rank) + ' on the online table.';
          board.pending = null;
          el.offer.hidden = true;
          refresh();
        } else if (a.status == 200) {
          answer.text = 'The online table played your game again and it earned no place there' +
            (j.score !== undefined ? ' (' + j.score + ' points)' : '') + '.';
          board.pending = null;
          el.offer.hidden = true;
        } else {
          answer.text = refusal(a.status, a.json, a.headers);
          // A busy or rate-limited table may take it later.
          if (a.status == 429 || a.status == 503) {
            el.send.disabled = false;
            el.send.textContent = 'Send again';
          } else {
            board.pending = null;
            el.offer.hidden = true;
          }
        }
        say(answer.text);
      }, function(err) {
        board.answers.push({status: 0, text: 'unreachable'});
        say('The online table cannot be reached just now. Try again later.');
        el.send.disabled = false;
        el.send.textContent = 'Send again';
      });
  }

  board.watchStarted = function(id) {
    board.watching = {id: id};
    document.body.classList.add('watching');
    el.watch.hidden = false;
    el.watchText.textContent = 'Watching a game from the online table.';
    fetch(api + 'runs/' + encodeURIComponent(id), {cache: 'no-store'})
      .then(function(r) { return r.ok ? readJson(r) : null; })
      .then(function(j) {
        if (!j) return;
        board.watching = j;
        board.watching.id = id;
        el.watchText.textContent = 'Watching ' + (j.name || '').trim() + '\'s game, ' + j.score +
          ' points on the online table.';
      }, function() {});
  };

  board.watchEnded = function(result) {
    el.pause.disabled = true;
    el.faster.disabled = true;
    var w = board.watching || {};
    var text = 'The replay has ended';
    if (result.score !== null) {
      text += ': ' + result.name + ', ' + result.score + ' points';
      if (w.score !== undefined) text += result.score === w.score ? ', as on the table.' : ', not ' + w.score + ' as on the table.';
      else text += '.';
    } else {
      text += '.';
    }
    el.watchText.textContent = text;
    say(text);
  };

  board.watchRefused = function(why) {
    say('This game cannot be watched: ' + why + '.');
    if (el.aside) el.aside.hidden = !board.available;
  };

  function start() {
    build();
    fetch(api + 'health', {cache: 'no-store'})
      .then(function(r) { return r.ok ? readJson(r) : null; })
      .then(function(json) {
        board.available = !!json;
        if (!board.available) return;
        el.aside.hidden = false;
        document.body.classList.add('has-board');
        window.dispatchEvent(new Event('resize'));
        if (board.pending && !board.watching) offer();
        return refresh();
      }, function() { board.available = false; });
  }

  if (document.readyState == 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
