// Runs before the game starts: the store's folder /data is kept in the browser's IndexedDB. It is read
// back before main() and written out whenever the game flushes its store and when the page is hidden.
Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
  ENV.QUINDLE_DATA_DIR = "/data";
  FS.mkdir("/data");
  FS.mount(IDBFS, {}, "/data");
  addRunDependency("quindle-data");
  FS.syncfs(true, function(err) {
    if (err) console.warn("quindle: saved data could not be read: " + err);
    removeRunDependency("quindle-data");
  });
});

// Writes /data out to IndexedDB, then calls `done` (if given); writes asked for while one runs are joined
// into the next, whose end calls every `done` that waited for it.
Module.quindlePersist = (function() {
  let running = false, waiting = null;
  function run(callbacks) {
    running = true;
    FS.syncfs(false, function(err) {
      if (err) console.warn("quindle: saved data could not be written: " + err);
      Module.quindlePersisted = (Module.quindlePersisted || 0) + 1;
      running = false;
      callbacks.forEach(function(f) { f(); });
      if (waiting) { const next = waiting; waiting = null; run(next); }
    });
  }
  return function(done) {
    const callbacks = done ? [done] : [];
    if (!running) run(callbacks);
    else waiting = (waiting || []).concat(callbacks);
  };
})();

window.addEventListener("pagehide", function() { Module.quindlePersist(); });
document.addEventListener("visibilitychange", function() {
  if (document.visibilityState === "hidden") Module.quindlePersist();
});
