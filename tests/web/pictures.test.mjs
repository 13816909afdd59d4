// The page draws what the desktop window draws: the same commands run in
// the web player (chromium, SwiftShader's WebGL2) and in the desktop player
// (its window under Xvfb, Mesa's software GL), and their frames are
// compared pixel by pixel. Shaping, fonts, pictures, the 3D level and the
// layout are all in the frame. A pair that differs is written to
// $TMPDIR/ll-web-pictures/ to be looked at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { serveSite, launch, openDriven, startDesktop, startStandin, pictureDifference, until } from "./browser.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const site = process.env.LL_WEB_SITE || join(root, "build", "web", "site");
let server;

before(async () => { server = await serveSite(site); });
after(async () => { await server.close(); });

// The same pixels within a small tolerance: the mean difference (0-255) and
// the share of pixels off by more than 48 levels. The interface is drawn
// alike to one level or two, a text in another font is far off; the 3D
// level's edges are covered a little differently by the two renderers.
const kInterface = { mean: 0.5, off: 0.0001 };
const kScene3d = { mean: 1.0, off: 0.002 };

// Both players side by side with the same settings and language; `hold`
// names site files the page waits for until release() is called.
async function sideBySide({ settings = null, locale = "en", hold = [] } = {}, fn) {
  server.settings(settings);
  const browser = await launch({ locale: locale === "hi" ? "hi-IN" : "en-IN",
                                 serviceWorkers: hold.length ? "block" : "allow" });
  let desk = null;
  try {
    let release;
    const held = new Promise((ok) => { release = ok; });
    const page = await browser.context.newPage();
    for (const file of hold) await page.route(`**/${file}`, async (route) => { await held; await route.continue(); });
    const [web, desktop] = await Promise.all([
      openDriven(browser.context, server.url, { page }),
      startDesktop({ settings, locale: locale === "hi" ? "hi_IN.UTF-8" : "en_IN.UTF-8" })]);
    desk = desktop;
    const both = async (cmd) => {
      const answers = await Promise.all([web.drive(cmd), desk.drive(cmd)]);
      answers.forEach((a, k) => assert.equal(a.ok, true, `${["page", "desktop"][k]}: ${JSON.stringify(cmd)} answered ${JSON.stringify(a)}`));
      return answers;
    };
    const difference = async (name, tolerance = kInterface) => {
      const [a, b] = await Promise.all([web.screenshot(), desk.screenshot()]);
      const d = await pictureDifference(web.page, a, b);
      d.same = d.mean <= tolerance.mean && d.over <= tolerance.off;
      if (!d.same || process.env.LL_WEB_KEEP_PICTURES) {
        const dir = join(tmpdir(), "ll-web-pictures");
        mkdirSync(dir, { recursive: true });
        writeFileSync(join(dir, `${name}-page.png`), a);
        writeFileSync(join(dir, `${name}-desktop.png`), b);
        d.kept = dir;
      }
      return d;
    };
    const same = async (name, tolerance) => {
      const d = await difference(name, tolerance);
      assert.ok(d.same, `${name}: the page's frame is not the desktop's: ${JSON.stringify(d)}`);
    };
    await fn({ web, desk, both, same, difference, release });
  } finally {
    if (desk) await desk.close();
    await browser.close();
  }
}

async function goHome(both) {
  await both({ cmd: "wait", seconds: 5.1 });
  await both({ cmd: "step", frames: 2 });
}

test("the home screen and a driving level are drawn as in the desktop window", async () => {
  await sideBySide({}, async ({ both, same }) => {
    // Graphics quality High on both: Auto would follow each machine's speed.
    await both({ cmd: "graphics", set: "high" });
    await goHome(both);
    await same("home");
    for (const path of ["StartBtn", "CategaryPracticBtn", "SelectLevel:1"]) await both({ cmd: "click", path });
    // The page makes a level's first picture in steps over a few frames.
    await both({ cmd: "step", frames: 6 });
    await same("level-intro", kScene3d);
    await both({ cmd: "click", path: "close" });
    await both({ cmd: "step", frames: 10 });
    await same("level", kScene3d);
  });
});

test("Hindi is shaped as in the desktop window: the home screen and a practice-test question", async () => {
  await sideBySide({ locale: "hi" }, async ({ web, both, same }) => {
    await goHome(both);
    assert.equal((await web.drive({ cmd: "get", path: "StartBtn/Label" })).text, "ड्राइविंग शुरू करें",
                 "the browser's language chose Hindi");
    await same("home-hi");
    // One seed, the same question on both: conjuncts, vowel signs and the
    // nukta forms of the question and its options.
    await both({ cmd: "seed", value: 4242 });
    await both({ cmd: "click", path: "LLTest" });
    await both({ cmd: "step", frames: 3 });
    const [a, b] = await both({ cmd: "get", path: "QuestionText" });
    assert.equal(a.text, b.text);
    assert.match(a.text, /[\u0900-\u097f]/);
    await same("quiz-hi");
  });
});

test("a Kannada name is drawn in its own font once the other scripts' fonts arrive after the first frame", async () => {
  const service = await startStandin("lookup-standin", ["--account", "webacc", "--password", "Web12345"]);
  try {
    const settings = { lookup: { baseUrl: service.url, account: "webacc", password: "Web12345" } };
    await sideBySide({ settings, hold: ["fonts-more.data"] }, async ({ web, desk, both, same, difference, release }) => {
      await goHome(both);
      await both({ cmd: "click", path: "RTOtosearch" });
      await both({ cmd: "step", frames: 3 });
      for (const c of "KA05MN2468") await both({ cmd: "click", path: `alphabetFunction:${c}` });
      await both({ cmd: "click", path: "keyboardon/request" });
      for (const app of [web, desk])
        assert.ok(await until(app, async () => !(await app.drive({ cmd: "get", path: "Canvas/loading" })).active));
      await both({ cmd: "step", frames: 2 });
      const [a, b] = await both({ cmd: "get", path: "Details/owner/Value" });
      assert.equal(a.text, "ರಮೇಶ್ ಗೌಡ");
      assert.equal(b.text, a.text);
      // Until the package arrives the name is in the fallback font: only its row differs.
      const before = await difference("kannada-before");
      assert.ok(!before.same, "the fallback font draws the name differently");
      const [x0, y0, x1, y1] = before.box;
      const owner = (await web.drive({ cmd: "get", path: "Details/owner/Value" })).rect;
      assert.ok(x0 >= owner[0] - 2 && x1 <= owner[0] + owner[2] + 2 && y0 >= owner[1] - 2 && y1 <= owner[1] + owner[3] + 2,
                `only the owner's name differs: ${before.box} within ${owner}`);
      release();
      assert.ok(await until(web, () => web.page.evaluate(() => !!window.Module.llFontsArrived)), "the fonts arrive");
      await both({ cmd: "step", frames: 2 });
      await same("kannada-after");
    });
  } finally {
    await service.close();
  }
});

test("at a device pixel ratio of 2 the canvas draws at device pixels, follows the page's size and takes a click where it shows", async () => {
  const browser = await launch({ width: 800, height: 450, scale: 2 });
  try {
    server.settings(null);
    const app = await openDriven(browser.context, server.url);
    const canvas = () => app.page.evaluate(() => {
      const c = document.getElementById("canvas");
      return { width: c.width, height: c.height, css: [c.clientWidth, c.clientHeight] };
    });
    assert.deepEqual(await canvas(), { width: 1600, height: 900, css: [800, 450] });
    await app.drive({ cmd: "wait", seconds: 5.1 });
    await app.drive({ cmd: "step", frames: 2 });
    const frame = await app.screenshot();
    assert.deepEqual([frame.readUInt32BE(16), frame.readUInt32BE(20)], [1600, 900], "the frame has every device pixel");

    // A real pointer (not the driver's) pressed where the page shows the
    // button; the layout is 1280 × 720 units letterboxed into the page.
    const press = async (path, width, height) => {
      const [x, y, w, h] = (await app.drive({ cmd: "get", path })).rect;
      const scale = Math.min(width / 1280, height / 720);
      const left = (width - 1280 * scale) / 2, top = (height - 720 * scale) / 2;
      await app.page.mouse.move(left + (x + w / 2) * scale, top + (y + h / 2) * scale);
      await app.page.mouse.down();
      await app.drive({ cmd: "step", frames: 1 });
      await app.page.mouse.up();
      await app.drive({ cmd: "step", frames: 2 });
    };
    await press("Settings", 800, 450);
    assert.equal((await app.drive({ cmd: "get", path: "settingsPanel" })).active, true, "the click reached Settings");
    await app.drive({ cmd: "key", key: "Escape" });
    await app.drive({ cmd: "step", frames: 2 });

    // A page of another shape: the canvas follows it, the layout letterboxes.
    await app.page.setViewportSize({ width: 600, height: 500 });
    // The browser tells the page of its new size with its next rendering.
    await app.page.waitForFunction(() => document.getElementById("canvas").width === 1200);
    await app.drive({ cmd: "step", frames: 2 });
    assert.deepEqual(await canvas(), { width: 1200, height: 1000, css: [600, 500] });
    const resized = await app.screenshot();
    assert.deepEqual([resized.readUInt32BE(16), resized.readUInt32BE(20)], [1200, 1000]);
    await press("LLTest", 600, 500);
    assert.ok(await until(app, async () => (await app.drive({ cmd: "scene" })).scene === "DriveTest"),
              "the click reached the practice test's button");
  } finally {
    await browser.close();
  }
});
