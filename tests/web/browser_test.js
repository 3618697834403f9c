// The browser build in Debian's chromium (headless, WebGL2 on SwiftShader), driven over the DevTools
// protocol: the page served with the real score server and social service behind its origin, the menu,
// a tap on play and swipes with touch events, 30 s of play whose frames are checked like the desktop
// screenshots, the saved data found again after a reload, and a score post that reaches the score server.
//
//   node --test tests/web/browser_test.js     (needs make web and the native release build)
// QUINDLE_WEB_FPS_SECONDS=60 adds the frame-rate run: the autopilot for that long, frames counted.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");

const ROOT = path.resolve(__dirname, "../..");
const NATIVE = process.env.QUINDLE_NATIVE_BUILD || path.join(ROOT, "build/release");
const PAGE_DIR = process.env.QUINDLE_WEB_DIR || path.join(ROOT, "build/web/web");
const CHROMIUM = process.env.QUINDLE_CHROMIUM || "/usr/bin/chromium";
const W = 480, H = 800;

const children = [];
let tmp, scoreDb, origin, browser;

/// Starts a program and resolves with the first match of `pattern` in its output.
function startUntil(cmd, args, pattern) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { stdio: ["ignore", "pipe", "pipe"] });
    children.push(child);
    let seen = "";
    const timer = setTimeout(() => reject(new Error(`${path.basename(cmd)} did not start: ${seen}`)), 15000);
    const look = (chunk) => {
      seen += chunk;
      const m = seen.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    };
    child.stdout.on("data", look);
    child.stderr.on("data", look);
    child.on("exit", (code) => reject(new Error(`${path.basename(cmd)} ended (${code}): ${seen}`)));
  });
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "quindle-web-"));
  scoreDb = path.join(tmp, "scores.db");
  const score = await startUntil(path.join(NATIVE, "server/score/quindle-score-server"),
    ["--bind", "127.0.0.1", "--port", "0", "--db", `sqlite:${scoreDb}`, "--schedule",
     path.join(ROOT, "server/score/schedule.txt")], /listening on 127\.0\.0\.1:(\d+)/);
  const social = await startUntil(path.join(NATIVE, "server/social/quindle-social-server"),
    ["--port", "0", "--db", path.join(tmp, "social.db")], /listening on 127\.0\.0\.1:(\d+)/);
  const page = await startUntil(process.execPath,
    [path.join(ROOT, "scripts/serve-web.js"), "--dir", PAGE_DIR, "--port", "0",
     "--score", `http://127.0.0.1:${score[1]}/`, "--social", `http://127.0.0.1:${social[1]}`],
    /on (http:\/\/127\.0\.0\.1:\d+)\//);
  origin = page[1];
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run", "--autoplay-policy=user-gesture-required"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  for (const child of children) child.kill("SIGTERM");
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

/// A phone-sized page with touch; its console is kept for failure messages.
async function openPage(context, query = "") {
  const page = await context.newPage();
  const log = [];
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push("page error: " + e));
  page.log = log;
  await page.goto(`${origin}/index.html${query}`);
  return page;
}

/// Counts in a frame, boxes from the top left: the page's current frame (the canvas keeps its drawing
/// buffer), or the screenshots the game wrote into `shotsDir` whose names hold `state`.
async function frameFacts(page, shotsDir = "", state = "") {
  return page.evaluate(async ([w, h, dir, state]) => {
    const facts = (source) => {
      const c = document.createElement("canvas");
      c.width = w;
      c.height = h;
      const ctx = c.getContext("2d");
      ctx.drawImage(source, 0, 0, w, h);
      const px = ctx.getImageData(0, 0, w, h).data;
      const at = (x, y) => { const i = (y * w + x) * 4; return [px[i], px[i + 1], px[i + 2]]; };
      const count = (x0, y0, x1, y1, f) => {
        let n = 0;
        for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) n += f(at(x, y)) ? 1 : 0;
        return n;
      };
      const mean = (x0, y0, x1, y1) => {
        let r = 0, g = 0, b = 0, n = 0;
        for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++, n++) { const p = at(x, y); r += p[0]; g += p[1]; b += p[2]; }
        return [r / n, g / n, b / n];
      };
      const colours = new Set();
      for (let i = 0; i < px.length && colours.size <= 200; i += 4 * 7) colours.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
      const yellow = ([r, g, b]) => r > 200 && g > 150 && g < 220 && b < 100;
      const blue = ([r, g, b]) => b > 150 && r < 110 && b > g + 40;
      const white = ([r, g, b]) => r > 215 && g > 215 && b > 215;
      return {
        width: source.width,
        colours: colours.size,
        playButton: count(100, 560, 380, 640, yellow),
        runnerAboveButton: count(150, 300, 330, 540, blue),
        runner: count(120, 380, 360, 650, blue),
        lanes: count(0, 550, 220, 800, white) > 200 && count(260, 550, 480, 800, white) > 200,
        road: mean(200, 700, 280, 790),
        // Above the far end of the track, below the run display's panels (which the desktop's headless
        // runs have not: they are offline).
        sky: mean(200, 185, 280, 225),
      };
    };
    if (!dir) return facts(document.getElementById("canvas"));
    const names = Module.FS.readdir(dir).filter((n) => n.endsWith("_" + state + ".png")).sort();
    const out = [];
    for (const name of names) {
      const png = new Blob([Module.FS.readFile(dir + "/" + name)], { type: "image/png" });
      out.push(facts(await createImageBitmap(png)));
    }
    return out;
  }, [W, H, shotsDir, state]);
}

async function waitForMenu(page, seconds = 90) {
  const start = Date.now();
  while (Date.now() - start < seconds * 1000) {
    const f = await frameFacts(page).catch(() => null);
    if (f && f.playButton > 5000 && f.runnerAboveButton > 800 && f.colours > 200) return Date.now() - start;
    await page.waitForTimeout(250);
  }
  assert.fail("no menu within " + seconds + " s; page log:\n" + page.log.slice(-20).join("\n"));
}

/// Touches through the DevTools protocol: each finger is [x, y] in page pixels.
async function touch(cdp, type, fingers) {
  await cdp.send("Input.dispatchTouchEvent", {
    type, touchPoints: fingers.map(([x, y], id) => ({ x, y, id, radiusX: 4, radiusY: 4, force: 1 })) });
}
async function tap(cdp, x, y) {
  await touch(cdp, "touchStart", [[x, y]]);
  await touch(cdp, "touchEnd", []);
}
async function swipe(cdp, page, dx, dy) {
  const x = W / 2, y = H / 2;
  await touch(cdp, "touchStart", [[x, y]]);
  for (let i = 1; i <= 4; i++) {
    await page.waitForTimeout(16);
    await touch(cdp, "touchMove", [[x + (dx * i) / 4, y + (dy * i) / 4]]);
  }
  await touch(cdp, "touchEnd", []);
  await page.waitForTimeout(400);
}

/// The saved value of `key` in the store kept in IndexedDB (read with the sqlite3 program); null when the
/// store or the key is not there yet.
async function savedValue(page, key) {
  const bytes = await page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open("/data");
    open.onerror = () => resolve(null);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains("FILE_DATA")) return resolve(null);
      const get = db.transaction("FILE_DATA").objectStore("FILE_DATA").get("/data/prefs.db");
      get.onsuccess = () => resolve(get.result && get.result.contents ? Array.from(get.result.contents) : null);
      get.onerror = () => resolve(null);
    };
  }));
  if (!bytes) return null;
  const file = path.join(tmp, `prefs-${Date.now()}.db`);
  fs.writeFileSync(file, Buffer.from(bytes));
  const out = execFileSync("sqlite3", [file, `SELECT value FROM prefs WHERE key = '${key}'`]).toString().trim();
  return out === "" ? null : out;
}

async function waitFor(what, seconds, probe) {
  const start = Date.now();
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() - start > seconds * 1000) assert.fail(what);
    await new Promise((r) => setTimeout(r, 500));
  }
}

function checkRunningFrames(frames) {
  assert.ok(frames.length >= 3, "frames taken");
  let withRunner = 0, withLanes = 0;
  for (const f of frames) {
    assert.ok(f.colours > 200, "not one colour");
    withRunner += f.runner > 300 ? 1 : 0;
    withLanes += f.lanes ? 1 : 0;
    const sky = f.sky, road = f.road;
    // The road at the bottom centre is darker than the view above the far end of the track.
    assert.ok(sky[0] + sky[1] + sky[2] - (road[0] + road[1] + road[2]) > 60, `sky ${sky} over road ${road}`);
  }
  // The browser's frame times are real ones, so the runs differ from the desktop's fixed-step ones: a shot
  // may catch the runner high on a jump or a rocket, above the box.
  assert.ok(withRunner * 3 >= frames.length * 2, `the runner in ${withRunner} of ${frames.length} frames`);
  assert.ok(withLanes * 2 >= frames.length, `lane lines in ${withLanes} of ${frames.length} frames`);
}

test("the page plays with touch, keeps its saved data over a reload and posts scores", async () => {
  const context = await browser.newContext({ viewport: { width: W, height: H }, deviceScaleFactor: 1,
    hasTouch: true, isMobile: true });
  let page = await openPage(context);
  const menuMs = await waitForMenu(page);
  console.log(`first interactive menu after ${(menuMs / 1000).toFixed(1)} s`);
  const starts = await waitFor("the first start is saved", 30, () => savedValue(page, "SaveTotalUseGame"));

  // Tap play, then steer with swipes and a double tap while the run goes on.
  const cdp = await context.newCDPSession(page);
  await tap(cdp, W / 2, 590);
  await page.waitForTimeout(3000);
  const running = [];
  for (const [dx, dy] of [[-160, 0], [160, 0], [0, -160], [0, 160]]) {
    await swipe(cdp, page, dx, dy);
    running.push(await frameFacts(page));
  }
  await tap(cdp, W / 2, H / 2);
  await page.waitForTimeout(80);
  await tap(cdp, W / 2, H / 2);
  await page.waitForTimeout(500);
  running.push(await frameFacts(page));
  assert.ok(running.filter((f) => f.runner > 300 && f.playButton < 1000).length >= 3,
    "the run started and the runner is on the track:\n" + JSON.stringify(running));

  // A new page load is a new start: it finds the first start's data and counts on from it (the autopilot
  // is told to use the page's data folder; on its own it plays in a fresh one).
  await page.close();
  page = await openPage(context, "?--autopilot&--seed&3&--data-dir&/data&--screenshots&/shots");
  let seen = null;
  await waitFor(`the second start counts on from the saved data (${starts} before)`, 60, async () => {
    seen = await savedValue(page, "SaveTotalUseGame");
    return Number(seen) === Number(starts) + 1;
  });

  // 30 s of play (the autopilot plays through the same pointer events); the game's own screenshots of
  // the running state are checked.
  await page.waitForTimeout(30000);
  await page.screenshot({ path: path.join(os.tmpdir(), "quindle-web-play.png") });
  const frames = await frameFacts(page, "/shots", "play");
  frames.forEach((f) => assert.strictEqual(f.width, W));
  checkRunningFrames(frames);

  // The scores went to the score server behind the page's origin.
  await waitFor("a score post reaches the score server", 30, () =>
    Number(execFileSync("sqlite3", [scoreDb, "SELECT count(*) FROM players"]).toString().trim()) > 0);
  assert.ok(!page.log.some((l) => l.startsWith("page error")), page.log.join("\n"));
  await context.close();
});

const fpsSeconds = Number(process.env.QUINDLE_WEB_FPS_SECONDS || 0);
test("frame rate of an autopilot run", { skip: fpsSeconds <= 0 && "QUINDLE_WEB_FPS_SECONDS not set" }, async () => {
  const context = await browser.newContext({ viewport: { width: W, height: H }, deviceScaleFactor: 1,
    hasTouch: true, isMobile: true });
  const page = await openPage(context, `?--autopilot&--seconds&${fpsSeconds + 5}&--report&/data/report.json`);
  await waitForMenu(page);
  const report = await waitFor("the run report", fpsSeconds + 120, () => page.evaluate(() => {
    try { return JSON.parse(new TextDecoder().decode(Module.FS.readFile("/data/report.json"))); } catch (e) { return null; }
  }));
  const fps = report.frames / report.wall_seconds;
  console.log(`browser: ${report.frames} frames in ${report.wall_seconds.toFixed(1)} s = ${fps.toFixed(1)} fps`);
  await context.close();
});
