// The browser build, played in headless Chromium: the begin screen waits for a press, a held press
// flies a run to its end, and the last score is still there after a reload; the drawn pause icon
// pauses a run and the return control resumes it; a browser that keeps no storage still plays, and
// the player is told once that nothing will be kept.
//
//   FLARNWICK_SITE=build-web/page/site node --test web/browser.test.mjs
// Settings: CHROMIUM (the browser; default chromium on PATH), FLARNWICK_SHOTS (a folder for
// screenshots of the begin screen, the run and the game-over screen).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFile, mkdir, writeFile, mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const site = path.resolve(process.env.FLARNWICK_SITE || "build-web/page/site");
const shots = process.env.FLARNWICK_SHOTS || "";
const WIDTH = 1280;
const HEIGHT = 720;
// Generous bounds in game frames (60 a second): a software-rendered page can run slowly.
const FRAME_WAIT_MS = 120_000;

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
};

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {}
  }
  throw new Error("no chromium on PATH: install Debian's chromium or set CHROMIUM");
}

let server, baseUrl, browser, profile;
const pageErrors = [];

before(async () => {
  assert.ok(existsSync(path.join(site, "index.html")), `no page at ${site}: run scripts/web --build`);
  server = createServer(async (req, res) => {
    // Only files of the site folder, by plain name.
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
    if (name.includes("/") || name.startsWith(".")) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(path.join(site, name));
      res.writeHead(200, { "Content-Type": types[path.extname(name)] || "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  baseUrl = `http://127.0.0.1:${server.address().port}/index.html`;
  profile = await mkdtemp(path.join(tmpdir(), "flarnwick-chromium-"));
  const args = ["--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
                "--autoplay-policy=no-user-gesture-required"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  // A persistent profile keeps the page's stored files (IndexedDB) across the reload.
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    args,
    viewport: { width: WIDTH, height: HEIGHT },
  });
  if (shots) await mkdir(shots, { recursive: true });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (profile) await rm(profile, { recursive: true, force: true });
});

async function state(page) {
  return page.evaluate(() => (window.Module && Module.flarnwickState ? Module.flarnwickState() : null));
}

// Waits until the game's state passes check; returns that state.
async function waitState(page, what, check) {
  const end = Date.now() + FRAME_WAIT_MS;
  let last = null;
  while (Date.now() < end) {
    if (pageErrors.length) throw new Error(`page error while waiting for ${what}: ${pageErrors.join("; ")}`);
    last = await state(page);
    if (last && check(last)) return last;
    await page.waitForTimeout(50);
  }
  throw new Error(`timed out waiting for ${what}; last state: room ${last && last.room}, frame ${last && last.frame}`);
}

// An instance's position (room pixels) as a point on the page.
function toPage(s, x, y) {
  return {
    x: s.port.x + ((x - s.view.x) * s.port.w) / s.view.w,
    y: s.port.y + ((y - s.view.y) * s.port.h) / s.view.h,
  };
}

function instance(s, cls) {
  return s.instances.find((i) => i.class === cls);
}

// The HUD bar's lower edge: a dark slate line at design y 69 to 70.
const HUD_EDGE = [60, 70, 100];
function hudEdgeBox(s) {
  return { x: 0, y: Math.round(69.5 * s.globals.scaleY), width: s.window.w, height: 1 };
}

// How many pixels of the page's picture inside a box (page pixels) are near a colour.
async function countColour(page, box, rgb, tolerance = 40) {
  const png = await page.screenshot({ clip: box });
  return page.evaluate(
    async ({ data, rgb, tolerance }) => {
      const img = new Image();
      img.src = "data:image/png;base64," + data;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      const px = g.getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let k = 0; k < px.length; k += 4) {
        if (Math.abs(px[k] - rgb[0]) <= tolerance && Math.abs(px[k + 1] - rgb[1]) <= tolerance &&
            Math.abs(px[k + 2] - rgb[2]) <= tolerance) n++;
      }
      return n;
    },
    { data: png.toString("base64"), rgb, tolerance },
  );
}

// A press and a release a few frames apart, as a player's click.
async function tap(page, at) {
  await page.mouse.move(at.x, at.y);
  const before = await state(page);
  await page.mouse.down();
  await waitState(page, "a held click", (v) => v.frame >= before.frame + 3);
  await page.mouse.up();
}

async function shot(page, name) {
  if (shots) await writeFile(path.join(shots, name), await page.screenshot());
}

test("the page plays from the begin screen to game over and keeps the last score", async () => {
  const page = browser.pages()[0] || (await browser.newPage());
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") console.log("page console:", m.text());
  });
  await page.goto(baseUrl);

  // The begin screen waits: frames run, the room stays.
  let s = await waitState(page, "the begin screen", (v) => v.room === "Begin_room" && v.frame >= 1);
  const firstFrame = s.frame;
  s = await waitState(page, "two seconds of frames", (v) => v.frame >= firstFrame + 120);
  assert.equal(s.room, "Begin_room", "the begin screen waits for a press");
  const begin = instance(s, "Button_HTML5_begin_obj");
  assert.ok(begin, "the begin control is on the begin screen");
  await shot(page, "begin.png");

  // A press on the begin control goes on to the title screen, under the browser's fixed name.
  await tap(page, toPage(s, begin.x, begin.y));
  s = await waitState(page, "the title screen", (v) => v.room === "Main_room" && instance(v, "Button_Start_obj"));
  assert.equal(s.globals.html5_enabled, 1, "the browser build sets html5_enabled");
  assert.equal(s.globals.player_name, "html5player");
  assert.equal(s.globals.advertising_enabled, 0);
  for (const cls of ["Button_Quit_obj", "Button_Fullscreen_obj", "Button_Highscore_obj"]) {
    assert.equal(instance(s, cls), undefined, `no ${cls} in the browser`);
  }
  assert.equal(s.globals.last_score, 0, "a fresh browser profile has no stored score");

  // The start control, once the title controls have settled.
  const shown = s.frame;
  s = await waitState(page, "the title controls to settle", (v) => v.frame >= shown + 30);
  const start = instance(s, "Button_Start_obj");
  assert.ok(start, "the start control is on the title screen");
  await shot(page, "title.png");
  const hudEdge = hudEdgeBox(s);
  const edgeOnTitle = await countColour(page, hudEdge, HUD_EDGE, 30);
  await tap(page, toPage(s, start.x, start.y));
  s = await waitState(page, "the run to start", (v) => v.globals.level_has_started === 1);
  const started = s.frame;
  s = await waitState(page, "the first frames of the run", (v) => v.frame >= started + 10);

  // The HUD: the dark lower edge of its top bar runs across the whole page during a run and is
  // nowhere on the title screen.
  assert.equal(s.globals.level_has_started, 1, "the run is still on");
  const edgeInRun = await countColour(page, hudEdge, HUD_EDGE, 30);
  assert.ok(edgeInRun > 0.8 * hudEdge.width && edgeOnTitle < 0.1 * hudEdge.width,
            `the HUD is drawn (${edgeInRun} edge pixels in the run, ${edgeOnTitle} on the title screen)`);

  // A held press low on the screen: the bird gains speed and dives into the columns.
  const low = toPage(s, s.view.x + 700, s.view.y + s.view.h - 10);
  await page.mouse.move(low.x, low.y);
  await page.mouse.down();
  s = await waitState(page, "the bird to fly", (v) => v.globals.level_has_started !== 1 || v.globals.distance_moved > 0);
  await shot(page, "run.png");

  s = await waitState(page, "game over", (v) => v.globals.level_completed === 1);
  await page.mouse.up();
  const lastScore = s.globals.last_score;
  assert.ok(lastScore > 0, `the run scored (last score ${lastScore})`);
  await shot(page, "gameover.png");

  // The settings file reaches the browser's storage; after a reload the game reads it back.
  await page.waitForFunction(() => Module.flarnwickStorage && Module.flarnwickStorage.idle(), null,
                             { timeout: FRAME_WAIT_MS });
  const saved = await page.evaluate(() => ({
    error: Module.flarnwickStorage.error,
    saves: Module.flarnwickStorage.saves,
  }));
  assert.equal(saved.error, "", "the browser storage takes the settings file");
  assert.ok(saved.saves >= 1, "the settings file was written back");

  await page.reload();
  s = await waitState(page, "the begin screen after a reload", (v) => v.room === "Begin_room");
  const again = instance(s, "Button_HTML5_begin_obj");
  await tap(page, toPage(s, again.x, again.y));
  s = await waitState(page, "the title screen after a reload", (v) => v.room === "Main_room" && v.globals.player_name === "html5player");
  assert.equal(s.globals.last_score, lastScore, "the last score is read back from the browser's storage");
  assert.ok(s.globals.high_score >= lastScore, "the high score is at least the last score");
  assert.deepEqual(pageErrors, []);
});

// From the begin screen to a run's first frames; returns the state then.
async function beginAndStartRun(page) {
  let s = await waitState(page, "the begin screen", (v) => v.room === "Begin_room" && v.frame >= 1);
  const begin = instance(s, "Button_HTML5_begin_obj");
  await tap(page, toPage(s, begin.x, begin.y));
  s = await waitState(page, "the title screen", (v) => v.room === "Main_room" && instance(v, "Button_Start_obj"));
  const shown = s.frame;
  s = await waitState(page, "the title controls to settle", (v) => v.frame >= shown + 30);
  const start = instance(s, "Button_Start_obj");
  await tap(page, toPage(s, start.x, start.y));
  s = await waitState(page, "the run to start", (v) => v.globals.level_has_started === 1);
  const started = s.frame;
  return waitState(page, "the first frames of the run", (v) => v.frame >= started + 10);
}

// A point of the GUI layer (GUI pixels) on the page.
function guiToPage(s, x, y) {
  return { x: (x * WIDTH) / s.gui.w, y: (y * HEIGHT) / s.gui.h };
}

test("the drawn pause icon pauses a run and the return control resumes it", async () => {
  const page = await browser.newPage();
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  try {
    await page.goto(baseUrl);
    let s = await beginAndStartRun(page);

    // The icon is drawn in the bottom-right 80 by 80 design pixels of the GUI layer.
    const icon = guiToPage(s, 984 * s.globals.scaleX, 536 * s.globals.scaleY);
    await tap(page, icon);
    s = await waitState(page, "the pause screen", (v) => v.room === "Pause_room");
    await shot(page, "pause.png");
    const paused = s.globals;
    assert.equal(paused.level_has_started, 1, "the run is kept while paused");
    const shown = s.frame;
    s = await waitState(page, "the pause controls to settle", (v) => v.frame >= shown + 30);
    const back = instance(s, "Button_Return_obj");
    assert.ok(back, "the return control is on the pause screen");
    await tap(page, toPage(s, back.x, back.y));

    s = await waitState(page, "the run again", (v) => v.room === "Main_room");
    assert.equal(s.globals.level_has_started, 1, "the run goes on after the pause");
    assert.equal(s.globals.level_completed, 0);
    assert.ok(s.globals.distance_moved >= paused.distance_moved, "the run goes on where it was paused");
    assert.equal(instance(s, "Button_Start_obj"), undefined, "no title controls in the resumed run");

    // A held press flies the resumed run on.
    const ahead = toPage(s, s.view.x + 600, s.view.y + s.view.h / 2);
    await page.mouse.move(ahead.x, ahead.y);
    await page.mouse.down();
    s = await waitState(page, "the resumed run to fly on", (v) => v.globals.distance_moved > paused.distance_moved);
    await page.mouse.up();
    assert.equal(s.room, "Main_room");
    assert.deepEqual(pageErrors, []);
  } finally {
    await page.close();
  }
});

// The engine's message box, as the engine lays it out in window pixels, on the page: a strip of its
// plain face beside the text, and its OK control.
function messageBox(s) {
  const k = WIDTH / s.window.w;
  const ww = s.window.w, wh = s.window.h;
  const w = Math.min(640, ww * 0.9), h = Math.min(240, wh * 0.6);
  const x = (ww - w) / 2, y = (wh - h) / 2;
  return {
    face: { x: Math.round((x + 8) * k), y: Math.round((y + 24) * k), width: Math.round(16 * k),
            height: Math.round((h - 48) * k) },
    ok: { x: (ww / 2) * k, y: (y + h - 44) * k },
  };
}
const MESSAGE_FACE = [250, 246, 236];

// Browsers that keep nothing for the page: some have no IndexedDB, some refuse it by throwing, some
// refuse it on the request. Each is set up before the page's own script runs.
const noStorageCases = [
  {
    name: "no IndexedDB",
    setUp: () => {
      for (const name of ["indexedDB", "webkitIndexedDB", "mozIndexedDB", "msIndexedDB"]) {
        Object.defineProperty(window, name, { value: undefined, configurable: true });
      }
    },
  },
  {
    name: "IndexedDB refused with a SecurityError",
    setUp: () => {
      const refused = {
        open() {
          throw new DOMException("The operation is insecure.", "SecurityError");
        },
      };
      Object.defineProperty(window, "indexedDB", { value: refused, configurable: true });
    },
  },
  {
    name: "IndexedDB refused on the open request",
    setUp: () => {
      const refused = {
        open() {
          const request = { result: undefined, error: null };
          setTimeout(() => {
            request.error = new DOMException("A mutation operation was attempted.", "InvalidStateError");
            if (request.onerror) request.onerror({ target: request, preventDefault() {} });
          }, 0);
          return request;
        },
      };
      Object.defineProperty(window, "indexedDB", { value: refused, configurable: true });
    },
  },
];

for (const c of noStorageCases) {
  test(`a browser with ${c.name} plays with its settings in memory and says so once`, async () => {
    const page = await browser.newPage();
    page.on("pageerror", (e) => pageErrors.push(String(e)));
    try {
      await page.addInitScript(c.setUp);
      await page.goto(baseUrl);
      let s = await waitState(page, "the begin screen", (v) => v.room === "Begin_room" && v.frame >= 1);
      assert.deepEqual(pageErrors, []);
      const storage = await page.evaluate(() => ({ kept: Module.flarnwickStorage.kept, told: Module.flarnwickStorage.told }));
      assert.deepEqual(storage, { kept: false, told: 1 }, "the page knows nothing is kept and tells the player");

      // The message box stands over the begin screen and takes the presses until OK.
      s = await waitState(page, "a drawn frame", (v) => v.frame >= s.frame + 5);
      const box = messageBox(s);
      const faceArea = box.face.width * box.face.height;
      assert.ok((await countColour(page, box.face, MESSAGE_FACE, 12)) > 0.9 * faceArea, "the message box is shown");
      await shot(page, "no-storage.png");
      const begin = instance(s, "Button_HTML5_begin_obj");
      await tap(page, toPage(s, begin.x, begin.y));
      s = await waitState(page, "frames after a press beside OK", (v) => v.frame >= s.frame + 10);
      assert.equal(s.room, "Begin_room", "the begin control waits behind the message box");
      await tap(page, box.ok);
      s = await waitState(page, "frames after OK", (v) => v.frame >= s.frame + 5);
      assert.ok((await countColour(page, box.face, MESSAGE_FACE, 12)) < 0.1 * faceArea, "OK closes the message box");

      // The game plays a run to its end; the settings file is written, in memory only.
      s = await beginAndStartRun(page);
      assert.equal(s.globals.last_score, 0);
      const low = toPage(s, s.view.x + 700, s.view.y + s.view.h - 10);
      await page.mouse.move(low.x, low.y);
      await page.mouse.down();
      s = await waitState(page, "game over", (v) => v.globals.level_completed === 1);
      await page.mouse.up();
      assert.ok(s.globals.last_score > 0, `the run scored (last score ${s.globals.last_score})`);
      const after = await page.evaluate(() => ({
        files: Module.flarnwickStorage.fingerprint(),
        saves: Module.flarnwickStorage.saves,
        told: Module.flarnwickStorage.told,
      }));
      assert.match(after.files, /settings\.ini:/, "the settings file is kept in memory");
      assert.equal(after.saves, 0, "nothing is written to a storage the browser refuses");
      assert.equal(after.told, 1, "the player is told once");
      assert.deepEqual(pageErrors, []);
    } finally {
      await page.close();
    }
  });
}
