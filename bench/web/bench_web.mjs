// The web player's budgets, measured side by side with the desktop player in
// one run (see bench/RESULTS-web.md for the figures and how to read them):
//
//   scripts/build release && scripts/build web
//   cmake --build --preset web --target physics-steps
//   node bench/web/bench_web.mjs [--starts N] [--no-goals]
//
// - The start: Debian's chromium (headless, SwiftShader) opens the page from
//   a local static server (brotli copies, ETags) on 127.0.0.1: a first start
//   with a fresh profile and a second from the browser's cache, each timed
//   from the page's navigation to its first drawn frame, with the bytes sent
//   before it; against the desktop window's cold start (bench_desktop's
//   child, a fresh process until its first frame is drawn and finished) on
//   an Xvfb of this run. In turn, N of each.
// - Frames at 1280 × 720, graphics quality High on both: the home screen and
//   the test drive. The page's frames run on the browser's animation frames,
//   each timed until the GPU's work on it is done (a pixel read back); the
//   desktop's are bench_desktop's Frame/home and Frame/testdrive medians.
// - Physics steps: physics-steps (bench/web/physics_steps.cpp) natively and
//   in the browser, three runs of each in turn.
// - The longest frame after the first: the page runs on its own frames as a
//   user's does, through the splash, home, the level selection and level 1
//   (its scene loads included), clicked with a real pointer.
//
// Exits with 1 when a budget is missed (unless --no-goals).
import { spawn } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { serveSite, launch, openDriven } from "../../tests/web/browser.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const args = process.argv.slice(2);
const starts = Number(args.includes("--starts") ? args[args.indexOf("--starts") + 1] : 5);
const goals = !args.includes("--no-goals");
// --only start,frames,physics,longest: some of the parts.
const parts = args.includes("--only") ? args[args.indexOf("--only") + 1].split(",") : ["start", "frames", "physics", "longest"];
const site = process.env.LL_WEB_SITE || join(root, "build", "web", "site");
const webBench = join(root, "build", "web", "bench");
const release = process.env.LL_RELEASE_BUILD || join(root, "build", "release");
const benchDesktop = join(release, "bench", "desktop", "bench_desktop");
const nativeSteps = join(release, "bench", "physics_steps");
for (const [file, how] of [[join(site, "learner-lane.wasm"), "scripts/build web"],
                           [join(webBench, "physics-steps.js"), "cmake --build --preset web --target physics-steps"],
                           [benchDesktop, "scripts/build release"], [nativeSteps, "scripts/build release"]])
  if (!existsSync(file)) { console.error(`bench_web: no ${file}: run ${how}`); process.exit(2); }

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s.length ? s[s.length >> 1] : NaN; };
const range = (xs) => `${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)}`;

// ---- the desktop's side: an Xvfb of the run's own, programs on it ----

async function startXvfb() {
  const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                  { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const display = await new Promise((ok, fail) => {
    x.stdio[3].once("data", (d) => ok(":" + d.toString().trim()));
    x.once("exit", () => fail(new Error("Xvfb did not start")));
  });
  return { display, stop: () => x.kill() };
}

// Runs a program; resolves to the milliseconds until its first line of
// output and all it printed.
function runTimed(program, argv, env) {
  return new Promise((ok, fail) => {
    const t0 = process.hrtime.bigint();
    const child = spawn(program, argv, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
    let first = null, out = "", err = "";
    child.stdout.on("data", (d) => {
      if (first === null) first = Number(process.hrtime.bigint() - t0) / 1e6;
      out += d;
    });
    child.stderr.on("data", (d) => { err += d; });
    child.on("close", (code) => code === 0 ? ok({ first, out, err }) : fail(new Error(`${program} ${argv.join(" ")}: exit ${code}\n${err}`)));
  });
}

// ---- the page's side ----

// A start of the page in `context`: from its navigation to the first drawn
// frame (ms), the bytes sent meanwhile, and the start's phases.
async function pageStart(context, server) {
  const page = await context.newPage();
  server.served.bytes = 0;
  await page.goto(server.url);
  await page.waitForFunction(() => window.Module && window.Module.llStarted, null, { timeout: 60000 });
  const r = await page.evaluate(() => ({ first: Module.llStarted, phases: Module.llStartPhases }));
  r.bytes = server.served.bytes;
  await page.close();
  return r;
}

async function measureStarts(server, display) {
  const web1 = [], web2 = [], desk = [], bytes1 = [], bytes2 = [];
  for (let i = 0; i < starts; i++) {
    const browser = await launch();
    try {
      // The browser is up (a user's is) before the page is asked for.
      const blank = await browser.context.newPage();
      await blank.goto("about:blank");
      const a = await pageStart(browser.context, server);
      const b = await pageStart(browser.context, server);
      web1.push(a.first); bytes1.push(a.bytes);
      web2.push(b.first); bytes2.push(b.bytes);
    } finally {
      await browser.close();
    }
    const d = await runTimed(benchDesktop, ["--child", "cold"], { DISPLAY: display, LP_NUM_THREADS: process.env.LP_NUM_THREADS || "4" });
    desk.push(d.first);
  }
  return { web1, web2, desk, bytes1, bytes2 };
}

async function drivenPage(server) {
  const browser = await launch();
  const app = await openDriven(browser.context, server.url);
  return { browser, app };
}

// The median of `frames` of the page's own frames, each until the GPU is done.
async function pageFrames(app, frames = 600) {
  const ran = await app.page.evaluate((n) => { Module.llFrameSync = true; return window.llRunFrames(n); }, frames);
  await app.page.evaluate(() => { Module.llFrameSync = false; });
  return ran.map((r) => r[1]);
}

async function measureFrames(server, display) {
  const { browser, app } = await drivenPage(server);
  let home, testdrive;
  try {
    const d = async (cmd) => {
      const a = await app.drive(cmd);
      if (!a.ok) throw new Error(`${JSON.stringify(cmd)}: ${JSON.stringify(a)}`);
      return a;
    };
    await d({ cmd: "graphics", set: "high" });
    await d({ cmd: "setPref", key: "LevelCompleted", value: 9 });
    await d({ cmd: "wait", seconds: 5.1 });
    await d({ cmd: "step", frames: 2 });
    await pageFrames(app, 60);  // settled
    home = await pageFrames(app);
    await d({ cmd: "click", path: "StartBtn" });
    await d({ cmd: "click", path: "CategarySelectionPanel/panel" });
    await d({ cmd: "step", frames: 2 });
    if ((await d({ cmd: "scene" })).scene !== "GameScene") throw new Error("the test drive did not open");
    await d({ cmd: "call", script: "Autopilot", op: "Drive" });
    await d({ cmd: "step", frames: 60 });
    await pageFrames(app, 120);
    testdrive = await pageFrames(app);
  } finally {
    await browser.close();
  }
  const json = await runTimed(benchDesktop, ["--benchmark_filter=^Frame/(home|testdrive)/", "--no-goals",
                                              "--benchmark_format=json"],
                              { DISPLAY: display, LL_BENCH_QUALITY: "high", LP_NUM_THREADS: process.env.LP_NUM_THREADS || "4" });
  const out = JSON.parse(json.out.slice(json.out.indexOf("{"), json.out.lastIndexOf("}") + 1));
  const desk = Object.fromEntries(out.benchmarks.map((b) => [b.name.replace(/^Frame\//, "").replace(/\/.*$/, ""), b.med_ms]));
  return { home, testdrive, desk };
}

async function measurePhysics(server) {
  const web = [], native = [];
  writeFileSync(join(webBench, "index.html"),
    `<!doctype html><meta charset="utf-8"><title>physics steps</title><script>var Module = { print: (t) => { window.llOut = t; }, printErr: (t) => console.warn(t) };</script><script src="physics-steps.js"></script>`);
  for (let i = 0; i < 3; i++) {
    const n = await runTimed(nativeSteps, [], {});
    native.push(JSON.parse(n.out).microsecondsPerStep);
    const browser = await launch();
    try {
      const page = browser.context.pages()[0] || await browser.context.newPage();
      await page.goto(server.url);
      await page.waitForFunction(() => window.llOut, null, { timeout: 180000 });
      web.push(JSON.parse(await page.evaluate(() => window.llOut)).microsecondsPerStep);
    } finally {
      await browser.close();
    }
  }
  return { web, native };
}

// A user's run on the page's own frames: the longest frame after the first,
// and where it was.
async function measureLongest(server) {
  const { browser, app } = await drivenPage(server);
  const longest = { ms: 0, at: "" };
  try {
    const frames = async (n, at) => {
      const ran = await app.page.evaluate((k) => window.llRunFrames(k), n);
      for (let i = 1; i < ran.length; i++) {
        const gap = ran[i][0] - ran[i - 1][0];
        if (gap > longest.ms) Object.assign(longest, { ms: gap, at });
      }
      for (const [, worked] of ran) if (worked > longest.ms) Object.assign(longest, { ms: worked, at });
    };
    const click = async (path, after) => {
      const a = await app.drive({ cmd: "get", path });
      if (!a.ok) throw new Error(`${path}: ${JSON.stringify(a)}`);
      const [x, y, w, h] = a.rect;  // the page is 1280 × 720 CSS pixels, as the layout
      await app.page.mouse.move(x + w / 2, y + h / 2);
      await app.page.mouse.down();
      await frames(2, `pressing ${path}`);
      await app.page.mouse.up();
      await frames(after, `after ${path}`);
    };
    await frames(6 * 60, "the splash, then home");
    await click("StartBtn", 30);
    await click("CategaryPracticBtn", 30);
    await click("SelectLevel:1", 120);
    await click("close", 180);
  } finally {
    await browser.close();
  }
  return longest;
}

// ---- the run ----

const server = await serveSite(site);
const benchServer = await serveSite(webBench);
const x = await startXvfb();
let failed = false;
try {
  console.log(`bench_web: ${starts} starts of each, then frames, physics steps and a user's run`);
  const s = parts.includes("start") ? await measureStarts(server, x.display) : null;
  const f = parts.includes("frames") ? await measureFrames(server, x.display) : null;
  const p = parts.includes("physics") ? await measurePhysics(benchServer) : null;
  const l = parts.includes("longest") ? await measureLongest(server) : null;

  const rows = [];
  const goal = (what, value, limit, unit, detail) => {
    const met = value <= limit;
    if (!met) failed = true;
    rows.push([what, detail, `${value.toFixed(2)}${unit}`, `${limit}${unit}`, met ? "met" : "MISSED"]);
  };
  const mb = (b) => (b / 1e6).toFixed(2);
  if (s) {
  goal("download before the first frame, first start", median(s.bytes1) / 1e6, 8, " MB",
       `${mb(median(s.bytes1))} MB as sent (brotli)`);
  goal("download before the first frame, second start", median(s.bytes2) / 1e6, 0.1, " MB",
       `${mb(median(s.bytes2))} MB (every file revalidated from the cache)`);
  const d = median(s.desk);
  goal("first frame, first start / desktop cold start", median(s.web1) / d, 2, "×",
       `${median(s.web1).toFixed(0)} ms (${range(s.web1)}) / ${d.toFixed(0)} ms (${range(s.desk)})`);
  goal("first frame, second start / desktop cold start", median(s.web2) / d, 2, "×",
       `${median(s.web2).toFixed(0)} ms (${range(s.web2)}) / ${d.toFixed(0)} ms`);
  }
  if (f) {
  goal("home frame / desktop's, quality High", median(f.home) / f.desk.home, 1.5, "×",
       `${median(f.home).toFixed(2)} ms / ${f.desk.home.toFixed(2)} ms`);
  goal("test drive frame / desktop's, quality High", median(f.testdrive) / f.desk.testdrive, 2, "×",
       `${median(f.testdrive).toFixed(1)} ms / ${f.desk.testdrive.toFixed(1)} ms`);
  }
  if (p)
  goal("physics step / native", median(p.web) / median(p.native), 1.5, "×",
       `${median(p.web).toFixed(1)} µs (${range(p.web)}) / ${median(p.native).toFixed(1)} µs (${range(p.native)})`);
  if (l) goal("longest frame after the first", l.ms, 100, " ms", l.at);

  const widths = [0, 1, 2, 3, 4].map((k) => Math.max(...rows.map((r) => r[k].length), 6));
  for (const r of rows) console.log(r.map((c, k) => c.padEnd(widths[k])).join("  "));
  console.log(JSON.stringify({ starts: s, frames: f && { home: median(f.home), testdrive: median(f.testdrive), desktop: f.desk },
                               physics: p, longest: l }));
} finally {
  x.stop();
  await server.close();
  await benchServer.close();
}
if (failed && goals) {
  console.error("bench_web: a budget was missed");
  process.exit(1);
}
