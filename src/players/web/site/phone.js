// The page as an app on a phone: the back button is the app's back key, no
// browser gesture acts over the app (pinch or double-tap zoom, pull to
// refresh, the long-press menu, text selection), the page goes fullscreen
// and keeps the screen awake while a 3D scene (a driving level) shows, the
// app's "exit" leaves the page, and the browser is asked to keep the app's
// storage.
//
// Loaded after player.js (which made `Module`) and before the app starts.
// What it did is kept in Module.llPhone, for the browser tests.
"use strict";

(function () {
  const phone = (Module.llPhone = {
    backPresses: 0, fullscreenAsked: 0, wakeLock: false, persistAsked: false, persisted: null,
    historyEntry: false, left: false,
  });

  // ---- the back button ---------------------------------------------------
  // The page keeps one history entry of its own above the one it was opened
  // at, so the back button comes back to the page (popstate) instead of
  // leaving it; the app then gets the back key and the entry is put back.
  // Chrome skips entries a page adds before the user has touched it, so the
  // entry goes in at the first touch, click or key.
  const keepEntry = () => {
    history.pushState({ learnerLane: true }, "");
    phone.historyEntry = true;
  };
  const firstGesture = () => {
    if (!phone.historyEntry && !phone.left) keepEntry();
  };
  for (const type of ["pointerdown", "touchstart", "keydown"])
    window.addEventListener(type, firstGesture, { capture: true, passive: true });
  window.addEventListener("popstate", () => {
    if (phone.left) return;
    keepEntry();
    phone.backPresses++;
    if (Module.llStarted) Module.ccall("ll_back", null, [], []);
  });
  // For the tests, which have no hands: the entry as a first touch would add it.
  Module.llKeepHistoryEntry = firstGesture;

  // The app asked to quit (the exit screen's "Yes"): leave the page the way
  // the back button would, past the page's own entry.
  Module.llQuit = () => {
    phone.left = true;
    releaseWakeLock();
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    const steps = phone.historyEntry ? 2 : 1;
    if (history.length > steps) {
      history.go(-steps);
    } else {
      const notice = document.getElementById("notice");
      notice.textContent = Module.ccall("ll_text", "string", ["string"], ["web.closed"]);
      notice.hidden = false;
    }
  };

  // ---- no browser gestures over the app -----------------------------------
  // The canvas's touch-action (player.css) stops panning and zooming by
  // touch; what is left: pinch on Safari, a double tap's zoom and the
  // long-press menu.
  const stop = (e) => e.preventDefault();
  for (const type of ["gesturestart", "gesturechange", "gestureend", "dblclick", "contextmenu"])
    document.addEventListener(type, stop, { passive: false });
  document.addEventListener("touchmove", (e) => { if (e.touches.length > 1) e.preventDefault(); },
                            { passive: false });

  // ---- fullscreen and the screen awake while driving ---------------------
  let lock = null, scene3d = false;
  const takeWakeLock = () => {
    if (!navigator.wakeLock || lock || document.visibilityState !== "visible") return;
    navigator.wakeLock.request("screen").then((l) => {
      lock = l;
      phone.wakeLock = true;
      l.addEventListener("release", () => { lock = null; phone.wakeLock = false; });
      if (!scene3d) releaseWakeLock();
    }).catch(() => {});
  };
  const releaseWakeLock = () => {
    if (lock) lock.release().catch(() => {});
    lock = null;
    phone.wakeLock = false;
  };
  Module.llSceneShown = (shown) => {
    scene3d = shown;
    if (!shown) { releaseWakeLock(); return; }
    // Where the browser allows it: a level fills the screen (the press that
    // started it is recent enough to count as the user's asking).
    if (!document.fullscreenElement && document.fullscreenEnabled) {
      phone.fullscreenAsked++;
      document.documentElement.requestFullscreen({ navigationUI: "hide" }).catch(() => {});
    }
    takeWakeLock();
  };
  // A lock goes when the page is hidden; a level still showing takes it again.
  document.addEventListener("visibilitychange", () => { if (scene3d) takeWakeLock(); });

  // ---- storage kept ------------------------------------------------------
  if (navigator.storage && navigator.storage.persist) {
    phone.persistAsked = true;
    navigator.storage.persisted().then((already) => already || navigator.storage.persist())
      .then((granted) => { phone.persisted = granted; }).catch(() => { phone.persisted = false; });
  }
})();
