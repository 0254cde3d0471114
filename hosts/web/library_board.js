// The page side of the online table: the recording of a game that earned a
// place in the high-score table, handed to the page's table panel
// (board.js, window.quobsBoard), and the recording a page opened with
// ?watch=ID plays instead of the player's input. Linked into quobs.js with
// --js-library beside library_quobs.js.

mergeInto(LibraryManager.library, {
  $QuobsWatch__postset: 'addOnPreRun(function() { QuobsWatch.load(); });',
  $QuobsWatch: {
    id: null,         // the entry being watched
    text: null,       // its recording, once fetched
    refused: null,    // why it cannot be watched
    ended: null,      // how the replay ended: -1 at the recording's end
    host: 0,

    // The entry named by ?watch=ID is fetched before the game starts.
    load: function() {
      var w = QuobsWatch;
      var id = null;
      try {
        id = new URLSearchParams(location.search).get('watch');
      } catch (e) {}
      if (!id || !/^[0-9A-Za-z_-]{1,64}$/.test(id)) return;
      w.id = id;
      addRunDependency('quobs-watch');
      fetch('api/runs/' + encodeURIComponent(id) + '/recording', {cache: 'no-store'})
        .then(function(r) {
          if (!r.ok) throw new Error('the online table answered ' + r.status);
          return r.text();
        })
        .then(function(text) { w.text = text; },
              function(e) { w.refused = 'the recording could not be fetched (' + e.message + ')'; })
        .then(function() {
          removeRunDependency('quobs-watch');
        });
    },

    notify: function(what, arg) {
      var b = window.quobsBoard;
      if (b && b[what]) b[what](arg);
    },
  },

  quobs_page_watch_recording__deps: ['$QuobsWatch', '$QuobsPage', 'malloc'],
  quobs_page_watch_recording: function() {
    var w = QuobsWatch;
    window.quobsWatch = w;
    if (w.refused) w.notify('watchRefused', w.refused);
    if (w.text === null) return 0;
    // The panel's pause and speed buttons.
    w.hold = function(held) { _quobs_web_hold(QuobsPage.host, held ? 1 : 0); };
    w.speed = function(rate) { _quobs_web_speed(QuobsPage.host, rate); };
    var n = lengthBytesUTF8(w.text) + 1, p = _malloc(n);
    stringToUTF8(w.text, p, n);
    w.notify('watchStarted', w.id);
    return p;
  },

  quobs_page_watch_refused__deps: ['$QuobsWatch'],
  quobs_page_watch_refused: function(why) {
    QuobsWatch.refused = 'the recording could not be read: ' + UTF8ToString(why);
    QuobsWatch.notify('watchRefused', QuobsWatch.refused);
  },

  quobs_page_watch_ended__deps: ['$QuobsWatch'],
  quobs_page_watch_ended: function(status, name, score, rank) {
    var w = QuobsWatch;
    w.ended = status;
    // The entry the replay wrote into its own table, if it wrote one.
    w.result = {status: status, score: score >= 0 ? score : null,
                name: score >= 0 ? UTF8ToString(name) : null, rank: score >= 0 ? rank : null};
    w.notify('watchEnded', w.result);
  },

  quobs_page_buzz__deps: ['$QuobsPage'],
  quobs_page_buzz: function(what) { QuobsPage.buzz(what); },

  quobs_page_table_entry: function(recording, name, score, rank) {
    var entry = {recording: UTF8ToString(recording), name: UTF8ToString(name), score: score,
                 rank: rank};
    var b = window.quobsBoard;
    if (b && b.entry) b.entry(entry);
    else (window.quobsEntries = window.quobsEntries || []).push(entry);
  },

  // A challenge or time trial that has ended: the page offers it with the
  // name it asks for.
  quobs_page_mode_result: function(recording, table, value, completed, ranked, unranked) {
    var result = {recording: UTF8ToString(recording), table: UTF8ToString(table), value: value,
                  completed: !!completed, ranked: !!ranked, unranked: UTF8ToString(unranked)};
    var b = window.quobsBoard;
    if (b && b.modeResult) b.modeResult(result);
  },

  // The seed of the page's address (?seed=N, as "Today's game" opens it).
  quobs_page_seed: function(out) {
    var text = null;
    try {
      text = new URLSearchParams(location.search).get('seed');
    } catch (e) {}
    if (!text || !/^[0-9]{1,10}$/.test(text) || Number(text) > 4294967295) return 0;
    HEAPU32[out >> 2] = Number(text) >>> 0;
    return 1;
  },
});
