// The page as an app on a phone: the back button is the app's back key, no
// browser gesture acts over the app (pinch or double-tap zoom, pull to
// refresh, the long-press menu, text selection), the app keeps clear of the
// screen's notch and rounded corners, the page goes fullscreen
// and keeps the screen awake while a 3D scene (a driving level) shows, the
// app's "exit" leaves the page, the app offers to be installed, and the
// browser is asked to keep the app's storage.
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

  // ---- safe areas ----------------------------------------------------------
  // The edges a notch, rounded corners or the system's bars cover, as the
  // browser gives them (env(safe-area-inset-*); the viewport covers the
  // whole screen, viewport-fit=cover): a hidden element padded by them
  // measures them, and the app keeps its controls clear of them. Each edge
  // may be set with a custom property (--ll-safe-top and so on) over the
  // browser's value, which is how the tests give a page a notch.
  const probe = document.createElement("div");
  probe.id = "safe-area";
  document.documentElement.appendChild(probe);
  phone.safeArea = [0, 0, 0, 0];
  Module.llSafeArea = () => {
    if (!Module.llStarted) return;
    const cs = getComputedStyle(probe);
    const edges = ["Left", "Top", "Right", "Bottom"].map((e) => parseFloat(cs["padding" + e]) || 0);
    phone.safeArea = edges;
    Module.ccall("ll_safe_area", null, ["number", "number", "number", "number"], edges);
  };
  for (const type of ["resize", "orientationchange"])
    window.addEventListener(type, () => Module.llSafeArea());

  // ---- the app installed ---------------------------------------------------
  // Where the browser would install the page as an app (its manifest and
  // service worker make it installable), the app offers it itself: a short
  // line at the top with "Install" (the browser's own prompt) and "Not now"
  // (not asked again). A page running as the installed app offers nothing.
  phone.installOffered = false;
  phone.installChoice = null;
  const installBox = () => document.getElementById("install");
  const standalone = () => matchMedia("(display-mode: standalone)").matches || navigator.standalone === true;
  window.addEventListener("beforeinstallprompt", (e) => {
    e.preventDefault();
    if (standalone() || localStorage.getItem("ll-install") === "refused") return;
    const show = () => {
      const box = installBox();
      const text = (key) => Module.ccall("ll_text", "string", ["string"], [key]);
      box.querySelector("span").textContent = text("web.installOffer");
      const [later, take] = box.querySelectorAll("button");
      later.textContent = text("web.notNow");
      take.textContent = text("web.install");
      later.onclick = () => {
        localStorage.setItem("ll-install", "refused");
        phone.installChoice = "refused";
        box.hidden = true;
      };
      take.onclick = () => {
        box.hidden = true;
        e.prompt();
        e.userChoice.then((c) => { phone.installChoice = c.outcome; }).catch(() => {});
      };
      box.hidden = false;
      phone.installOffered = true;
    };
    // The texts come from the app: once it runs.
    const wait = () => (Module.llStarted ? show() : setTimeout(wait, 200));
    wait();
  });
  window.addEventListener("appinstalled", () => {
    installBox().hidden = true;
    phone.installChoice = "installed";
  });

  // ---- storage kept ------------------------------------------------------
  if (navigator.storage && navigator.storage.persist) {
    phone.persistAsked = true;
    navigator.storage.persisted().then((already) => already || navigator.storage.persist())
      .then((granted) => { phone.persisted = granted; }).catch(() => { phone.persisted = false; });
  }
})();
