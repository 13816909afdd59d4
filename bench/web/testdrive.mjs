// The test drive in the web player on an emulated phone held on its side
// (915×412 CSS pixels at a pixel ratio of 2.625: a 412×915 phone turned for
// driving, 2402×1082 device pixels), in Debian's chromium on SwiftShader:
// the autopilot drives while the browser's animation frames run the app
// (the page opened with ?drive&live), with the graphics quality as the app
// keeps it (Auto unless LL_BENCH_QUALITY is auto, high or batterySaver).
// Prints the frames a second over the measured seconds, the slowest frame,
// and the level Auto chose.
//
//   scripts/build web && node bench/web/testdrive.mjs [--portrait] [--seconds N]
import { serveSite, launch, openDriven } from "../../tests/web/browser.mjs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const site = process.env.LL_WEB_SITE || join(root, "build", "web", "site");
const args = process.argv.slice(2);
const portrait = args.includes("--portrait");
const seconds = Number(args[args.indexOf("--seconds") + 1]) || 10;
const settle = 4;

const server = await serveSite(site);
const size = portrait ? { width: 412, height: 915 } : { width: 915, height: 412 };
const dpr = Number(process.env.LL_BENCH_DPR) || 2.625;
const browser = await launch({ ...size, phone: { dpr } });
try {
  const app = await openDriven(browser.context, server.url, { flags: "&live" });
  const ok = async (cmd) => {
    const a = await app.drive(cmd);
    if (!a.ok) throw new Error(`${JSON.stringify(cmd)} answered ${JSON.stringify(a)}`);
    return a;
  };
  if (process.env.LL_BENCH_QUALITY) await ok({ cmd: "graphics", set: process.env.LL_BENCH_QUALITY });
  await ok({ cmd: "setPref", key: "LevelCompleted", value: 9 });
  await ok({ cmd: "wait", seconds: 5.1 });
  await ok({ cmd: "click", path: "StartBtn" });
  await ok({ cmd: "click", path: "CategarySelectionPanel/panel" });
  for (let i = 0; i < 120 && (await ok({ cmd: "scene" })).scene !== "GameScene"; i++) await ok({ cmd: "step", frames: 1 });
  await ok({ cmd: "call", script: "Autopilot", op: "Drive" });
  // The animation frames run the level from here on: their times, as the page sees them.
  const frames = await app.page.evaluate(async ({ settle, seconds }) => {
    const times = [];
    await new Promise((done) => {
      let start = 0;
      const tick = (t) => {
        if (!start) start = t;
        if (t - start > settle * 1000) times.push(t);
        if (t - start < (settle + seconds) * 1000) requestAnimationFrame(tick); else done();
      };
      requestAnimationFrame(tick);
    });
    return times;
  }, { settle, seconds });
  const gaps = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
  const span = (frames[frames.length - 1] - frames[0]) / 1000;
  const g = await ok({ cmd: "graphics" });
  const scene = await ok({ cmd: "scene" });
  const canvas = await app.page.evaluate(() => [document.getElementById("canvas").width, document.getElementById("canvas").height]);
  console.log(JSON.stringify({
    viewport: `${size.width}×${size.height} CSS px at DPR ${dpr} (${canvas[0]}×${canvas[1]} px)`,
    scene: scene.scene,
    fps: Number(((frames.length - 1) / span).toFixed(1)),
    medianFrameMs: Number(gaps[Math.floor(gaps.length / 2)].toFixed(1)),
    slowestFrameMs: Number(gaps[gaps.length - 1].toFixed(1)),
    quality: { setting: g.setting, level: g.level, scale: g.scale, shadowSize: g.shadowSize,
               softShadows: g.softShadows, medianMs: Number(g.medianMs.toFixed(1)), changes: g.changes },
  }, null, 1));
} finally {
  await browser.close();
  await server.close();
}
