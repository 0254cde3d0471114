// The page side of the web host: the canvas, the pointer, Web Audio, the
// saved files in IndexedDB, full screen and the page's controls. Linked
// into quobs.js with --js-library; web_host.cpp calls the quobs_page_*
// functions and the pointer handlers call back into quobs_web_pointer*.

mergeInto(LibraryManager.library, {
  $QuobsPage__deps: ['$QuobsAudio', '$QuobsSaves', '$QuobsTyping', '$FS', '$safeSetTimeout'],
  $QuobsPage: {
    host: 0,
    stage: null,
    canvas: null,
    context: null,
    image: null,           // the ImageData over the game's picture
    imageAt: 0,            // and where in the game's memory it lies
    presents: 0,           // pictures drawn so far
    firstPresentAt: -1,    // performance.now() of the first and the latest
    lastPresentAt: -1,
    text: '',              // the text screen's lines, when it is shown
    finished: null,        // the game's exit status once it has ended
    game: {passes: 0},     // where the game is after every pass, when asked for
    tapTime: 350,          // a finger down no longer than this (ms) ...
    tapSlop: 12,           // ... and moved no further (CSS px) taps
    frameMs: 1000 / 60,    // the display's frame interval, as animation frames show it
    frameAt: 0,            // the time of the latest animation frame
    stale: false,          // the canvas lost its picture: the next present puts all of it

    init: function(host) {
      var page = QuobsPage;
      page.host = host;
      page.stage = document.getElementById('stage');
      page.canvas = document.getElementById('screen');
      page.context = page.canvas.getContext('2d', {alpha: false});
      // A canvas whose context the browser dropped comes back blank.
      page.canvas.addEventListener('contextrestored', function() { page.stale = true; });
      page.fit();
      if (typeof ResizeObserver != 'undefined') new ResizeObserver(page.fit).observe(page.stage);
      window.addEventListener('resize', page.fit);

      // A mouse or a pen points and clicks with its buttons. A finger holds
      // no button: the first one down steers the pointer, and a tap (short,
      // and little moved) is a click where it was; a tap of another finger
      // while the first steers is a click where the pointer is, so a player
      // can call a quob without letting go of the catcher.
      var at = function(e) {
        var r = page.canvas.getBoundingClientRect();
        return {x: e.clientX - r.left, y: e.clientY - r.top, w: r.width, h: r.height};
      };
      var fingers = {};   // pointerId -> {x, y, t, far}
      var steering = null, steerAt = null;
      var pointer = function(e) {
        if (e.pointerType == 'touch') return touch(e);
        var p = at(e);
        _quobs_web_pointer(page.host, p.x, p.y, p.w, p.h, e.buttons, 0);
      };
      var touch = function(e) {
        var f = fingers[e.pointerId], p = at(e);
        if (e.type == 'pointerdown') {
          fingers[e.pointerId] = {x: e.clientX, y: e.clientY, t: e.timeStamp, far: false};
          if (steering === null) steering = e.pointerId;
        } else if (!f) {
          return;
        } else if (Math.hypot(e.clientX - f.x, e.clientY - f.y) > page.tapSlop) {
          f.far = true;
        }
        if (e.pointerId === steering) {
          steerAt = p;
          _quobs_web_pointer(page.host, p.x, p.y, p.w, p.h, 0, 1);
        }
        if (e.type != 'pointerup') return;
        var steered = e.pointerId === steering;
        delete fingers[e.pointerId];
        if (steered) steering = null;
        if (f.far || e.timeStamp - f.t > page.tapTime) return;
        var where = steered || !steerAt ? p : steerAt;
        _quobs_web_tap(page.host, where.x, where.y, where.w, where.h);
      };
      page.stage.addEventListener('pointerdown', function(e) {
        QuobsAudio.unlock();
        page.endTyping();
        // A button over the picture (the end-of-game note's) keeps its
        // press: captured by the stage, it would never see its click.
        if (e.target.closest && e.target.closest('button')) return;
        if (page.stage.setPointerCapture) page.stage.setPointerCapture(e.pointerId);
        pointer(e);
        e.preventDefault();
      });
      page.stage.addEventListener('pointermove', pointer);
      page.stage.addEventListener('pointerup', pointer);
      page.stage.addEventListener('pointercancel', function(e) {
        if (e.pointerType == 'touch') {
          delete fingers[e.pointerId];
          if (e.pointerId === steering) steering = null;
          return;
        }
        _quobs_web_pointer_cancel(page.host);
      });
      page.stage.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      // Sound may start only from a gesture of the player's.
      window.addEventListener('keydown', QuobsAudio.unlock, true);

      try {
        QuobsAudio.muted = localStorage.getItem('quobs-muted') == '1';
      } catch (e) {}
      var mute = document.getElementById('mute');
      if (mute) {
        var label = function() {
          mute.textContent = QuobsAudio.muted ? 'Sound off' : 'Sound on';
          mute.setAttribute('aria-pressed', QuobsAudio.muted ? 'true' : 'false');
        };
        label();
        mute.addEventListener('click', function() {
          QuobsAudio.unlock();
          QuobsAudio.setMuted(!QuobsAudio.muted);
          label();
          mute.blur();  // keys go to the game, not to the button
        });
      }
      // Keys for a touch screen: ESC, the arrows, Enter and Backspace as
      // buttons, and an on-screen keyboard for typing a name.
      var sendKey = function(name) {
        var n = lengthBytesUTF8(name) + 1, p = _malloc(n);
        stringToUTF8(name, p, n);
        _quobs_web_key(page.host, p);
        _free(p);
      };
      document.querySelectorAll('[data-key]').forEach(function(b) {
        b.addEventListener('pointerdown', function(e) {
          e.preventDefault();  // the button takes no focus; keys go on to the game
          QuobsAudio.unlock();
          sendKey(b.getAttribute('data-key'));
          if (b.getAttribute('data-key') == 'Enter') page.endTyping();
        });
      });
      var typing = document.getElementById('typing');
      var typeButton = document.getElementById('type');
      if (typing && typeButton) {
        typeButton.addEventListener('click', function() {
          QuobsAudio.unlock();
          if (document.activeElement === typing) typing.blur();
          else typing.focus();
        });
        page.typing = QuobsTyping.attach(typing, sendKey);
      }
      // The same rules on any field, for tests: attachTyping(field, sendKey).
      page.attachTyping = QuobsTyping.attach;
      // A key of the page's own (the touch keys' Enter) or a tap on the
      // picture ends the typing: the phone's keyboard goes away.
      page.endTyping = function() {
        if (typing && document.activeElement === typing) typing.blur();
      };
      // The phone buzzes at a bounce and at a quob lost: a setting of its
      // own, off at first where the system asks for reduced motion, and
      // shown only where the browser can buzz.
      var buzz = document.getElementById('buzz');
      var reduced = window.matchMedia && matchMedia('(prefers-reduced-motion: reduce)').matches;
      var chosen = null;
      try { chosen = localStorage.getItem('quobs-buzz'); } catch (e) {}
      page.buzzOn = chosen === null ? !reduced : chosen == '1';
      if (buzz) {
        var buzzLabel = function() {
          buzz.textContent = page.buzzOn ? 'Buzz on' : 'Buzz off';
          buzz.setAttribute('aria-pressed', page.buzzOn ? 'true' : 'false');
        };
        if (!navigator.vibrate) buzz.hidden = true;
        buzzLabel();
        buzz.addEventListener('click', function() {
          page.buzzOn = !page.buzzOn;
          try { localStorage.setItem('quobs-buzz', page.buzzOn ? '1' : '0'); } catch (e) {}
          buzzLabel();
          if (page.buzzOn && navigator.vibrate) navigator.vibrate(20);
          buzz.blur();
        });
      }
      var markTouch = function(e) {
        if (e.pointerType == 'touch') document.body.classList.add('touch');
      };
      window.addEventListener('pointerdown', markTouch, true);

      var full = document.getElementById('fullscreen');
      if (full) {
        full.addEventListener('click', function() {
          page.toggleFullscreen();
          full.blur();
        });
      }
      document.addEventListener('visibilitychange', function() {
        if (document.hidden) QuobsSaves.sync();
        QuobsAudio.setHidden(document.hidden);
      });
      window.addEventListener('pagehide', function() { QuobsSaves.sync(); });
    },

    buzzOn: false,
    buzzes: 0,  // buzzes asked for so far, for tests
    buzz: function(what) {
      var page = QuobsPage;
      if (!page.buzzOn || !navigator.vibrate || document.hidden) return;
      page.buzzes++;
      try { navigator.vibrate(what == 2 ? [40, 50, 40] : 15); } catch (e) {}
    },

    // The picture at 4:3, as large as the stage allows, centred with bars.
    fit: function() {
      var page = QuobsPage;
      var w = page.stage.clientWidth, h = page.stage.clientHeight;
      if (w <= 0 || h <= 0) return;
      var pw = Math.min(w, h * 4 / 3), ph = pw * 3 / 4;
      page.canvas.style.width = pw + 'px';
      page.canvas.style.height = ph + 'px';
    },

    // The picture, `width` by `height` RGBA at ptr in the game's memory, of
    // which the box x, y, w, h has changed since the last present.
    present: function(ptr, width, height, x, y, w, h) {
      var page = QuobsPage;
      if (page.canvas.width != width || page.canvas.height != height) {
        page.canvas.width = width;
        page.canvas.height = height;
      }
      // The picture is put straight from the game's memory; the view on it
      // is made again when the pixels move or memory grows.
      var image = page.image;
      if (!image || image.width != width || image.height != height || page.imageAt != ptr ||
          image.data.buffer !== HEAPU8.buffer) {
        image = page.image =
            new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, width * height * 4), width, height);
        page.imageAt = ptr;
      }
      if (page.stale) {
        page.stale = false;
        x = 0, y = 0, w = width, h = height;
      }
      page.context.putImageData(image, 0, 0, x, y, w, h);
      if (width != 640 && page.text) {
        page.text = '';
        var el = document.getElementById('text-screen');
        if (el) el.textContent = '';
      }
      var now = performance.now();
      if (page.presents++ == 0) {
        page.firstPresentAt = now;
        document.body.classList.add('running');
        window.dispatchEvent(new Event('quobs-running'));
      }
      page.lastPresentAt = now;
    },

    // Calls wakeUp at the animation frame nearest the moment `due` (on the
    // clock of performance.now()), so that the game runs its frames, and
    // puts its picture, as the display shows them: the frames falling due
    // within one display frame are run in it together. A hidden page has
    // no animation frames; a timer wakes it.
    waitUntil: function(due, wakeUp) {
      var page = QuobsPage;
      if (document.hidden || typeof requestAnimationFrame != 'function')
        return safeSetTimeout(wakeUp, Math.max(0, due - performance.now()));
      var frame = function(t) {
        // The shortest recent interval: a display frame the page skipped
        // does not make the display look slower than it is.
        var d = t - page.frameAt;
        if (d > 2 && d < page.frameMs * 1.5) page.frameMs += (d - page.frameMs) / 4;
        page.frameAt = t;
        if (due - performance.now() > page.frameMs / 2) return requestAnimationFrame(frame);
        wakeUp();
      };
      requestAnimationFrame(frame);
    },

    // A saved file as the game sees it, or null.
    savedFile: function(name) {
      try {
        return Array.from(FS.readFile(QuobsSaves.dir + '/' + name));
      } catch (e) {
        return null;
      }
    },

    toggleFullscreen: function() {
      // The whole page: on a touch screen its keys stay under the picture.
      var d = document, el = d.documentElement;
      var current = d.fullscreenElement || d.webkitFullscreenElement;
      try {
        if (current) {
          (d.exitFullscreen || d.webkitExitFullscreen).call(d);
        } else if (el.requestFullscreen) {
          var p = el.requestFullscreen({navigationUI: 'hide'});
          if (p && p.catch) p.catch(function() {});
        } else if (el.webkitRequestFullscreen) {
          el.webkitRequestFullscreen();
        }
      } catch (e) {
      }
    },
  },

  // ---- Typing from an on-screen keyboard --------------------------------
  // The hidden field holds a blank to stand for the game's text, then what
  // was typed into it since it took the focus; each change of it reaches
  // the game as the keys that make the same change: Backspaces for what
  // went, then the characters that came. A keyboard that composes words
  // (suggestions, accents, a phone's word-by-word entry) edits the field as
  // it likes while it composes, and the change is taken when the
  // composition ends: the committed text replaces the composed one. A
  // hardware key never types here: the game's key handler takes it first.
  // Enter ends the typing and the keyboard goes away.
  $QuobsTyping: {
    most: 12,  // the longest name the game takes; what is typed past it is lost
    attach: function(field, sendKey) {
      var lead = '_';
      var shown = '';  // what the game has been given since the focus came
      var composing = false;
      var reset = function() {
        shown = '';
        field.value = lead;
        try { field.setSelectionRange(1, 1); } catch (e) {}
      };
      // The keys that turn `shown` into what the field holds now.
      var take = function() {
        var now = field.value;
        var text = (now[0] == lead ? now.slice(1) : now).slice(0, QuobsTyping.most);
        var same = 0;
        while (same < shown.length && same < text.length && shown[same] == text[same]) ++same;
        for (var i = same; i < shown.length; ++i) sendKey('Backspace');
        // The blank deleted with nothing after it: a Backspace on no text.
        if (now == '' && shown == '') sendKey('Backspace');
        for (var j = same; j < text.length; ++j) sendKey(text[j]);
        shown = text;
        if (now != lead + text) {
          field.value = lead + text;
          try { field.setSelectionRange(field.value.length, field.value.length); } catch (e) {}
        }
      };
      field.addEventListener('focus', reset);
      field.addEventListener('compositionstart', function() { composing = true; });
      var enterAfter = false;  // Enter came while a word was being composed
      field.addEventListener('compositionend', function() {
        composing = false;
        take();
        if (enterAfter) {
          enterAfter = false;
          sendKey('Enter');
          reset();
        }
      });
      field.addEventListener('beforeinput', function(e) {
        if (composing || e.isComposing || e.inputType == 'insertCompositionText') return;
        if (e.inputType == 'insertLineBreak' || e.inputType == 'insertParagraph') {
          e.preventDefault();
          sendKey('Enter');
          reset();
          field.blur();
          return;
        }
        // Plain characters and Backspace are the keys they stand for; the
        // field follows them so that it keeps holding what the game has.
        if (e.inputType == 'insertText' && e.data) {
          e.preventDefault();
          for (var i = 0; i < e.data.length; ++i) sendKey(e.data[i]);
          shown = (shown + e.data).slice(0, QuobsTyping.most);
          field.value = lead + shown;
        } else if (e.inputType == 'deleteContentBackward' && field.selectionStart === field.value.length) {
          e.preventDefault();
          sendKey('Backspace');
          shown = shown.slice(0, -1);
          field.value = lead + shown;
        }
      });
      // Any other change (a replacement, a paste, a word corrected).
      field.addEventListener('input', function(e) {
        if (!composing && !e.isComposing) take();
      });
      field.addEventListener('keydown', function(e) {
        if (e.key != 'Enter' || e.isComposing || composing) return;
        // The game's key handler has taken the key itself.
        reset();
        field.blur();
      });
      reset();
      return {
        reset: reset,
        shown: function() { return shown; },
        // Enter while composing: the word goes first (letting go of the
        // focus commits it), then Enter.
        enterAfterWord: function() {
          if (!composing) return false;
          enterAfter = true;
          field.blur();
          return true;
        },
      };
    },
  },

  // ---- Sound -----------------------------------------------------------
  // Each batch of samples (the tones of one event, already band-limited
  // and cut to their exact lengths) plays right after the batch before,
  // or at once when the speaker has fallen quiet. Once the last batch has
  // ended the audio graph is suspended, so that the browser does not render
  // silence for as long as the page is open; the next batch is scheduled on
  // the suspended graph and resumes it, and plays from its first sample.
  $QuobsAudio: {
    rate: 48000,
    // About the window's audio buffer (512 samples): low enough for a tone
    // to sound with its bounce, and a fifth of the wake-ups of the
    // smallest buffer the browser offers.
    latency: 0.025,
    context: null,
    gain: null,
    end: 0,  // context time at which the last batch ends
    muted: false,
    hidden: false,
    idle: false,       // suspended because nothing was left to play
    idleTimer: null,
    idleAfterMs: 100,  // how long the speaker stays quiet before the graph is suspended
    played: 0,  // batches handed to the audio context so far

    unlock: function() {
      var a = QuobsAudio;
      if (!a.context) {
        var AC = window.AudioContext || window.webkitAudioContext;
        if (!AC) return;
        try {
          a.context = new AC({latencyHint: a.latency});
        } catch (e) {
          return;
        }
        a.gain = a.context.createGain();
        a.gain.gain.value = a.muted ? 0 : 1;
        a.gain.connect(a.context.destination);
        a.context.onstatechange = function() {
          if (a.context.state == 'running') a.idle = false;
        };
        // Nothing is queued yet: the graph waits suspended for the first tone.
        a.suspendIdle();
        return;
      }
      if (!a.idle && a.context.state == 'suspended' && !a.hidden) a.context.resume();
    },

    setMuted: function(muted) {
      var a = QuobsAudio;
      a.muted = muted;
      try { localStorage.setItem('quobs-muted', muted ? '1' : '0'); } catch (e) {}
      if (a.gain) a.gain.gain.value = muted ? 0 : 1;
    },

    setHidden: function(hidden) {
      var a = QuobsAudio;
      a.hidden = hidden;
      if (!a.context) return;
      if (hidden) a.context.suspend();
      else if (!a.idle) a.context.resume();
    },

    // Suspends the graph once the last batch has played out.
    suspendIdle: function() {
      var a = QuobsAudio;
      if (a.idleTimer !== null) clearTimeout(a.idleTimer);
      var left = Math.max(0, a.end - a.context.currentTime) * 1000;
      a.idleTimer = setTimeout(function() {
        a.idleTimer = null;
        if (a.context.currentTime < a.end) return a.suspendIdle();
        a.idle = true;
        if (a.context.state == 'running') a.context.suspend();
      }, left + a.idleAfterMs);
    },

    play: function(ptr, count) {
      var a = QuobsAudio;
      // Before the first gesture, or while hidden, tones are dropped rather
      // than saved up for later; muted, they are not played at all. A graph
      // the browser holds suspended (not one suspended for quiet) drops
      // them too.
      if (!a.context || a.hidden || a.muted || count <= 0) return;
      if (a.context.state != 'running' && !a.idle) return;
      var buffer = a.context.createBuffer(1, count, a.rate);
      buffer.getChannelData(0).set(HEAPF32.subarray(ptr >> 2, (ptr >> 2) + count));
      var source = a.context.createBufferSource();
      source.buffer = buffer;
      source.connect(a.gain);
      // A suspended graph keeps its time still, so a batch scheduled now
      // starts where the graph resumes.
      var start = Math.max(a.end, a.context.currentTime);
      source.start(start);
      a.end = start + count / a.rate;
      a.played++;
      // Idle until the graph runs again (onstatechange).
      if (a.idle) a.context.resume();
      a.suspendIdle();
    },
  },

  // ---- Saved files -----------------------------------------------------
  // The save folder /save lives in memory; each file in it is mirrored to
  // IndexedDB as one record, written whole in one transaction, so a closed
  // tab, a reload or a crash leaves the old contents or the new ones.
  $QuobsSaves__deps: ['$FS'],
  $QuobsSaves__postset: 'addOnPreRun(function() { QuobsSaves.load(); });',
  $QuobsSaves: {
    dir: '/save',
    db: null,
    stored: {},  // name -> the bytes last handed to IndexedDB
    warned: false,
    limit: 16 << 20,  // the most a stored file may hold, as for the game's files

    load: function() {
      var s = QuobsSaves;
      try { FS.mkdir(s.dir); } catch (e) {}
      if (typeof indexedDB == 'undefined') return s.warn('no IndexedDB');
      addRunDependency('quobs-saves');
      var started = false;
      // The game starts once, when the table is read or has been given up.
      var done = function() {
        if (started) return;
        started = true;
        removeRunDependency('quobs-saves');
      };
      s.open(undefined, done, function() { return started; });
    },

    // Opens the database at the version it stands at (any version), and
    // upgrades one that lacks its store (made by something else, or cut
    // short) to the next version with the store added.
    open: function(version, done, late) {
      var s = QuobsSaves;
      var request;
      try {
        request = version === undefined ? indexedDB.open('quobs') : indexedDB.open('quobs', version);
      } catch (e) {
        s.warn(e);
        return done();
      }
      request.onupgradeneeded = function() {
        var db = request.result;
        if (!db.objectStoreNames.contains('files')) db.createObjectStore('files');
      };
      // Another tab holds the database at its old version: play without
      // the stored table rather than wait for it.
      request.onblocked = function() {
        s.warn('the stored table is held open by another tab of this game');
        done();
      };
      request.onerror = function() {
        s.warn(request.error);
        done();
      };
      request.onsuccess = function() {
        var db = request.result;
        if (late()) return db.close();
        if (!db.objectStoreNames.contains('files')) {
          var next = db.version + 1;
          db.close();
          return s.open(next, done, late);
        }
        db.onversionchange = function() {
          db.close();
          s.db = null;
          s.warn('the stored table was changed by another page');
        };
        s.read(db, done);
      };
    },

    read: function(db, done) {
      var s = QuobsSaves;
      var tx;
      try {
        tx = db.transaction('files', 'readonly');
      } catch (e) {
        s.warn(e);
        return done();
      }
      var cursor = tx.objectStore('files').openCursor();
      cursor.onsuccess = function() {
        var c = cursor.result;
        if (!c) return;
        try {
          s.take(c.key, c.value);
        } catch (why) {
          // Left in the database as it is, and not read: a record the game
          // writes under the same name later replaces it.
          console.warn('Quobs: a stored record was set aside (' + why + ')');
        }
        c.continue();
      };
      tx.oncomplete = function() {
        s.db = db;
        done();
      };
      tx.onerror = tx.onabort = function() {
        s.warn(tx.error);
        done();
      };
    },

    // A stored record as the game writes one: a plain file name, and bytes
    // no more than a file of the game may hold.
    take: function(key, value) {
      var s = QuobsSaves;
      if (typeof key != 'string' || key == '' || key == '.' || key == '..' || /[\/\0]/.test(key))
        throw 'its key ' + JSON.stringify(key) + ' names no file';
      var bytes;
      if (value instanceof ArrayBuffer) bytes = new Uint8Array(value);
      else if (ArrayBuffer.isView(value))
        bytes = new Uint8Array(value.buffer, value.byteOffset, value.byteLength).slice();
      else throw JSON.stringify(key) + ' holds ' + (typeof value) + ' ' + String(value) + ', not bytes';
      if (bytes.length > s.limit) throw JSON.stringify(key) + ' holds more than 16 MiB';
      FS.writeFile(s.dir + '/' + key, bytes);
      s.stored[key] = bytes;
    },

    // Said once, in the console and on the page.
    warn: function(why) {
      if (QuobsSaves.warned) return;
      QuobsSaves.warned = true;
      var line = 'High scores will not be kept in this browser (' + why + ')';
      console.warn('Quobs: ' + line);
      var el = document.getElementById('saves');
      if (el) {
        el.textContent = line + '.';
        el.hidden = false;
      }
    },

    same: function(a, b) {
      if (!a || !b || a.length != b.length) return false;
      for (var i = 0; i < a.length; ++i)
        if (a[i] != b[i]) return false;
      return true;
    },

    // Hands every file that changed since the last call to IndexedDB.
    // Files being replaced (the ".new" beside them) are never taken.
    sync: function() {
      var s = QuobsSaves;
      if (!s.db) return;
      var names;
      try {
        names = FS.readdir(s.dir);
      } catch (e) {
        return;
      }
      var present = {};
      names.forEach(function(name) {
        if (name == '.' || name == '..' || /\.new$/.test(name)) return;
        var bytes;
        try {
          bytes = FS.readFile(s.dir + '/' + name);
        } catch (e) {
          return;
        }
        present[name] = true;
        if (s.same(bytes, s.stored[name])) return;
        s.stored[name] = bytes;
        s.write(function(store) { store.put(bytes, name); });
      });
      Object.keys(s.stored).forEach(function(name) {
        if (present[name]) return;
        delete s.stored[name];
        s.write(function(store) { store.delete(name); });
      });
    },

    write: function(change) {
      var s = QuobsSaves;
      try {
        var tx = s.db.transaction('files', 'readwrite');
        change(tx.objectStore('files'));
        tx.onerror = function() { s.warn(tx.error); };
        if (tx.commit) tx.commit();
      } catch (e) {
        s.warn(e);
      }
    },
  },

  quobs_page_init__deps: ['$QuobsPage', '$QuobsAudio'],
  quobs_page_init: function(host) {
    QuobsPage.init(host);
    QuobsPage.audio = QuobsAudio;
    window.quobs = QuobsPage;
  },

  // How near its moment a wait is run at once: half a display frame.
  quobs_page_frame_slack_ms__deps: ['$QuobsPage'],
  quobs_page_frame_slack_ms: function() { return QuobsPage.frameMs / 2; },

  quobs_page_wait_until__deps: ['$QuobsPage'],
  quobs_page_wait_until: function(due) {
    Asyncify.handleSleep(function(wakeUp) { QuobsPage.waitUntil(due, wakeUp); });
  },

  quobs_page_present__deps: ['$QuobsPage'],
  quobs_page_present: function(ptr, width, height, x, y, w, h) {
    QuobsPage.present(ptr, width, height, x, y, w, h);
  },

  quobs_page_text__deps: ['$QuobsPage'],
  quobs_page_text: function(lines) {
    var text = UTF8ToString(lines);
    QuobsPage.text = text;
    var el = document.getElementById('text-screen');
    if (el) el.textContent = text;
  },

  // Whether a test or tool driving the page asked, before the page loaded,
  // to be told where the game is after every pass (window.quobsReportPasses);
  // unasked, the passes cost the page nothing.
  quobs_page_wants_passes: function() { return window.quobsReportPasses ? 1 : 0; },

  quobs_page_pass__deps: ['$QuobsPage'],
  quobs_page_pass: function(mode, menu, item, score, quobs, count, buttons, jumped, saved, text) {
    var list = [];
    for (var i = 0; i < count; ++i) {
      var q = (quobs >> 2) + 4 * i;
      list.push({x: HEAPF32[q], y: HEAPF32[q + 1], vx: HEAPF32[q + 2], vy: HEAPF32[q + 3]});
    }
    var game = QuobsPage.game;
    game.passes++;
    game.mode = mode;
    game.menu = menu;
    game.item = item;
    game.score = score;
    game.quobs = list;
    game.buttons = buttons;
    if (buttons & 1) game.leftPasses = (game.leftPasses || 0) + 1;  // passes with it down
    game.jumped = jumped;
    game.saved = saved;
    game.line = UTF8ToString(text);
    // When the first pass out of the menus came (a game under way).
    if (mode != 1 && game.firstPlayAt === undefined) game.firstPlayAt = performance.now();
  },

  quobs_page_audio__deps: ['$QuobsAudio'],
  quobs_page_audio: function(ptr, count) { QuobsAudio.play(ptr, count); },

  quobs_page_sync_saves__deps: ['$QuobsSaves'],
  quobs_page_sync_saves: function() { QuobsSaves.sync(); },

  quobs_page_finished__deps: ['$QuobsPage'],
  quobs_page_finished: function(status) {
    QuobsPage.finished = status;
    document.body.classList.add('finished');
  },

  quobs_page_toggle_fullscreen__deps: ['$QuobsPage'],
  quobs_page_toggle_fullscreen: function() { QuobsPage.toggleFullscreen(); },

  // The options the player applied last, kept in this browser as the game
  // wrote them ("25 7 10"); the game checks them before it takes them.
  quobs_page_kept_options__deps: ['malloc'],
  quobs_page_kept_options: function() {
    var text = null;
    try { text = localStorage.getItem('quobs-options'); } catch (e) {}
    if (typeof text != 'string' || text.length > 64) return 0;
    var n = lengthBytesUTF8(text) + 1, p = _malloc(n);
    stringToUTF8(text, p, n);
    return p;
  },

  // An Apply took the options in force: kept for the next game, and said
  // in a line of the page's own for a few seconds, with a button that
  // forgets them.
  quobs_page_options_applied__deps: ['$QuobsOptions'],
  quobs_page_options_applied: function(values) {
    var kept = true;
    try { localStorage.setItem('quobs-options', UTF8ToString(values)); } catch (e) { kept = false; }
    QuobsOptions.say(kept ? 'Options applied; they are kept for your next game.'
                          : 'Options applied; this browser cannot keep them for your next game.',
                     kept, 8000);
  },

  // The game started on the kept options: said until the player forgets
  // them or plays on.
  quobs_page_options_in_force__deps: ['$QuobsOptions'],
  quobs_page_options_in_force: function(values) {
    QuobsOptions.say('Your options from last time are in force.', true, 0);
  },

  $QuobsOptions: {
    // Shows `text` in the options' line, with "Forget them" when `forgettable`;
    // after `ms` (0: never) the line's words go and its place stays, so
    // the keys under it never move up under a thumb.
    say: function(text, forgettable, ms) {
      var note = document.getElementById('options-note');
      if (!note) return;
      var words = document.getElementById('options-words');
      var forget = document.getElementById('options-forget');
      words.textContent = text;
      forget.hidden = !forgettable;
      if (!forget.listening) {
        forget.listening = true;
        forget.addEventListener('click', function() {
          try { localStorage.removeItem('quobs-options'); } catch (e) {}
          QuobsOptions.say('Forgotten: your next game starts on the game\u2019s own options.', false, 8000);
          forget.blur();  // keys go to the game, not to the button
        });
      }
      note.hidden = false;
      note.classList.remove('said');
      clearTimeout(note.hideTimer);
      if (ms) note.hideTimer = setTimeout(function() { note.classList.add('said'); }, ms);
    },
  },
});
