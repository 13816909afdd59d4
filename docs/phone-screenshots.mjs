// The README's pictures of the app on a phone, from the web build in
// Debian's chromium emulating a 412×915 phone (CSS pixels; saved at one
// pixel a CSS pixel to keep them small): the app's offer to install it, the
// practice test upright, the card that asks for the phone to be turned for
// a level, and the level on the phone turned on its side.
//   scripts/build web && node docs/phone-screenshots.mjs
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { serveSite, launch, openDriven } from "../tests/web/browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const site = process.env.LL_WEB_SITE || join(here, "..", "build", "web", "site");

const server = await serveSite(site);
const browser = await launch({ width: 412, height: 915, phone: { dpr: 2.625 } });
try {
  const app = await openDriven(browser.context, server.url);
  const drive = async (cmd) => {
    const a = await app.drive(cmd);
    if (!a.ok) throw new Error(`${JSON.stringify(cmd)}: ${JSON.stringify(a)}`);
    return a;
  };
  const frames = async (n) => { for (let i = 0; i < n; i++) await drive({ cmd: "step", frames: 1 }); };
  const shot = async (name) => {
    await frames(3);
    await app.page.screenshot({ path: join(here, name), scale: "css" });
    console.log("docs/" + name);
  };
  await drive({ cmd: "setPref", key: "LevelCompleted", value: 2 });
  await drive({ cmd: "wait", seconds: 5.1 });
  await frames(10);
  // The app's offer to install it, over the home screen.
  await app.page.waitForFunction(() => Module.llPhone.installOffered, null, { timeout: 30000 });
  await shot("phone-install.png");
  await app.page.evaluate(() => { document.getElementById("install").hidden = true; });
  await drive({ cmd: "seed", value: 7 });
  await drive({ cmd: "click", path: "LLTest" });
  await frames(30);
  await drive({ cmd: "click", path: "check:Option2Text" });
  await shot("phone-quiz.png");

  await drive({ cmd: "click", path: "questionPnl/home" });
  await frames(30);
  await drive({ cmd: "click", path: "StartBtn" });
  await drive({ cmd: "click", path: "CategaryPracticBtn" });
  await drive({ cmd: "click", path: "SelectLevel:2" });
  await frames(60);
  await shot("phone-turn.png");

  await app.page.setViewportSize({ width: 915, height: 412 });
  await frames(10);
  await drive({ cmd: "click", path: "close" });
  await drive({ cmd: "press", path: "Gas" });
  await drive({ cmd: "wait", seconds: 2 });
  await shot("phone-level.png");
} finally {
  await browser.close();
  await server.close();
}
