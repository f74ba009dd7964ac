#include "engine/web/browser.hpp"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <memory>
#include <utility>

// The page's side lives in Module.flarnwickStorage:
//   loaded  the stored files are in the folder, or (kept false) the folder is ready in memory
//   kept    the browser keeps the folder between visits; false: it lives in memory for this visit
//   told    how many times the player was told that nothing is kept
//   saving  a write-back is under way; again: another one was asked for meanwhile
//   saves   write-backs finished; error: the last fault, "" when none
//   idle()  nothing changed since the last finished write-back and none is under way
// clang-format off
EM_JS(void, flarnwick_js_mount_storage, (const char* folder_utf8), {
  var dir = UTF8ToString(folder_utf8);
  var s = { loaded: false, kept: false, told: 0, saving: false, again: false, saves: 0, error: "",
            dir: dir, seen: "" };
  Module.flarnwickStorage = s;
  var fingerprint = function() {
    var parts = [];
    try {
      FS.readdir(dir).forEach(function(name) {
        if (name === "." || name === "..") return;
        var st = FS.stat(dir + "/" + name);
        parts.push(name + ":" + st.size + ":" + (+st.mtime));
      });
    } catch (e) {}
    parts.sort();
    return parts.join("|");
  };
  s.fingerprint = fingerprint;
  s.save = function() {
    if (!s.loaded || !s.kept) return;
    if (s.saving) { s.again = true; return; }
    s.saving = true;
    s.seen = fingerprint();
    FS.syncfs(false, function(err) {
      s.saving = false;
      if (err) { s.error = String(err); } else { s.saves++; }
      if (s.again) { s.again = false; s.save(); }
    });
  };
  s.idle = function() {
    return s.loaded && (!s.kept || (!s.saving && !s.again && fingerprint() === s.seen));
  };
  try { FS.mkdirTree(dir); } catch (e) {}
  // Without the browser's storage the folder stays an ordinary one in memory: the game plays, and
  // nothing is written back (a store that could not be read is never written over).
  var inMemory = function(why) {
    if (s.loaded) return;
    s.error = why;
    s.seen = fingerprint();
    s.loaded = true;
    console.warn("Flarnwick keeps its files in memory only: " + why);
  };
  // The database is opened here, not left to IDBFS: a browser may have no IndexedDB at all, refuse
  // it by throwing, or refuse it later on the request, and each must still let the game start.
  var req;
  try {
    var idb = window.indexedDB || null;
    if (!idb) {
      inMemory("this browser has no storage for pages");
      return;
    }
    req = idb.open(dir, IDBFS.DB_VERSION);
  } catch (e) {
    inMemory("the browser refuses its storage: " + e);
    return;
  }
  if (!req) {
    inMemory("the browser storage did not open");
    return;
  }
  // The same store and index IDBFS makes for itself.
  req.onupgradeneeded = function(e) {
    var db = e.target.result;
    var store = db.objectStoreNames.contains(IDBFS.DB_STORE_NAME)
        ? e.target.transaction.objectStore(IDBFS.DB_STORE_NAME)
        : db.createObjectStore(IDBFS.DB_STORE_NAME);
    if (!store.indexNames.contains("timestamp")) {
      store.createIndex("timestamp", "timestamp", { unique: false });
    }
  };
  req.onerror = function(e) {
    if (e && e.preventDefault) e.preventDefault();
    inMemory("the browser refuses its storage: " + (req.error || "an error"));
  };
  req.onsuccess = function() {
    IDBFS.dbs[dir] = req.result;
    try {
      FS.mount(IDBFS, {}, dir);
    } catch (e) {
      inMemory("cannot mount the browser storage: " + e);
      return;
    }
    FS.syncfs(true, function(err) {
      if (err) {
        inMemory("the browser storage cannot be read: " + err);
        return;
      }
      s.kept = true;
      s.seen = fingerprint();
      s.loaded = true;
    });
  };
  var leave = function() { if (s.kept && s.fingerprint() !== s.seen) s.save(); };
  window.addEventListener("pagehide", leave);
  document.addEventListener("visibilitychange", function() {
    if (document.visibilityState === "hidden") leave();
  });
});

EM_JS(int, flarnwick_js_storage_loaded, (void), {
  return Module.flarnwickStorage && Module.flarnwickStorage.loaded ? 1 : 0;
});

EM_JS(int, flarnwick_js_storage_kept, (void), {
  return Module.flarnwickStorage && Module.flarnwickStorage.kept ? 1 : 0;
});

EM_JS(void, flarnwick_js_storage_told, (void), {
  if (Module.flarnwickStorage) Module.flarnwickStorage.told++;
});

EM_JS(void, flarnwick_js_save_if_changed, (void), {
  var s = Module.flarnwickStorage;
  if (!s || !s.loaded || !s.kept || s.saving) return;
  if (s.fingerprint() !== s.seen) s.save();
});

EM_JS(void, flarnwick_js_install_hooks, (void), {
  Module.flarnwickState = function() {
    var text = UTF8ToString(Module._flarnwick_state());
    return text ? JSON.parse(text) : null;
  };
});

EM_JS(void, flarnwick_js_status, (const char* text_utf8), {
  var text = UTF8ToString(text_utf8);
  if (Module.setStatus) Module.setStatus(text); else console.log(text);
});
// clang-format on

namespace engine::web {

namespace {

struct LoopState {
  Loop loop;
  bool started = false;
  double next_due = -1;  // page clock (milliseconds) when the next frame is due
};

std::unique_ptr<LoopState>& loop_state() {
  static std::unique_ptr<LoopState> state;
  return state;
}

std::function<std::string()>& state_source() {
  static std::function<std::string()> source;
  return source;
}

void stop_loop() {
  emscripten_cancel_main_loop();
  auto& s = loop_state();
  if (s && s->loop.finish) s->loop.finish();
  save_storage_if_changed();
}

// One animation frame of the page: runs the game frames that are due. Frames keep their own rate
// whatever the display's refresh; after a stall (a hidden tab) the schedule restarts instead of
// catching up with a burst.
void tick() {
  auto& s = loop_state();
  if (!s) return;
  if (!s->started) {
    if (!storage_loaded()) return;
    s->started = true;
    if (!s->loop.start || !s->loop.start()) {
      emscripten_cancel_main_loop();
      return;
    }
  }
  double now = emscripten_get_now();
  int fps = s->loop.frames_per_second ? s->loop.frames_per_second() : 60;
  double period = 1000.0 / double(fps > 0 ? fps : 60);
  if (s->next_due < 0 || now - s->next_due > 4 * period) s->next_due = now;
  // A frame whose time is nearly due runs now: display refreshes jitter around the frame period.
  constexpr int kMaxFramesPerCallback = 4;
  for (int n = 0; n < kMaxFramesPerCallback && now + 0.3 * period >= s->next_due; ++n) {
    if (!s->loop.step()) {
      stop_loop();
      return;
    }
    s->next_due += period;
  }
  save_storage_if_changed();
}

}  // namespace

void mount_storage(const std::filesystem::path& folder) {
  flarnwick_js_mount_storage(folder.string().c_str());
}

bool storage_loaded() { return flarnwick_js_storage_loaded() != 0; }

bool storage_kept() { return flarnwick_js_storage_kept() != 0; }

std::string take_storage_notice() {
  static bool told = false;
  if (told || !storage_loaded() || storage_kept()) return std::string();
  told = true;
  flarnwick_js_storage_told();
  return "Scores and options#will not be kept#in this browser.";
}

void save_storage_if_changed() { flarnwick_js_save_if_changed(); }

void run_main_loop(Loop loop) {
  auto& s = loop_state();
  s = std::make_unique<LoopState>();
  s->loop = std::move(loop);
  flarnwick_js_install_hooks();
  // Frame rate 0: called on the browser's animation frames; false: this call returns.
  emscripten_set_main_loop(tick, 0, false);
}

void set_state_source(std::function<std::string()> source) { state_source() = std::move(source); }

void show_status(const std::string& text) { flarnwick_js_status(text.c_str()); }

}  // namespace engine::web

// The page's test hook: the game's state dump, valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* flarnwick_state() {
  static std::string text;
  auto& source = engine::web::state_source();
  text = source ? source() : std::string();
  return text.c_str();
}
