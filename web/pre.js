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

// Writes /data out to IndexedDB; writes asked for while one runs are joined into the next.
Module.quindlePersist = (function() {
  let running = false, again = false;
  function run() {
    running = true;
    FS.syncfs(false, function(err) {
      if (err) console.warn("quindle: saved data could not be written: " + err);
      Module.quindlePersisted = (Module.quindlePersisted || 0) + 1;
      running = false;
      if (again) { again = false; run(); }
    });
  }
  return function() { if (running) again = true; else run(); };
})();

window.addEventListener("pagehide", function() { Module.quindlePersist(); });
document.addEventListener("visibilitychange", function() {
  if (document.visibilityState === "hidden") Module.quindlePersist();
});
