// The app kept for use without a connection (the service worker, sw.js,
// made at build time with the site's files and their version), and a new
// version taken without losing anything: the browser looks for one at each
// start and fetches it in the background; it is taken at the next start, or
// at once when the user presses "Reload" on the short notice that says it
// is ready. The data folder lives in IndexedDB, which no version touches;
// the reload waits until every change has reached it.
//
// What happened is kept in Module.llOffline, for the browser tests.
"use strict";

(function () {
  const state = (Module.llOffline = { registered: false, updateReady: false, error: null });
  if (!("serviceWorker" in navigator)) return;
  const text = (key) => (Module.llStarted ? Module.ccall("ll_text", "string", ["string"], [key]) : "");

  let asked = false;
  const offer = (worker) => {
    state.updateReady = true;
    const show = () => {
      const box = document.getElementById("update");
      box.querySelector("span").textContent = text("web.updateReady");
      const button = box.querySelector("button");
      button.textContent = text("web.reload");
      button.onclick = () => {
        asked = true;
        button.disabled = true;
        // Nothing saved is lost: the data folder reaches IndexedDB first.
        const take = () => (Module.llSaved && !Module.llSaved() ? setTimeout(take, 50)
                                                                 : worker.postMessage("take"));
        take();
      };
      box.hidden = false;
    };
    // The texts come from the app: once it runs.
    const wait = () => (Module.llStarted ? show() : setTimeout(wait, 200));
    wait();
  };
  // Only a reload the user asked for: the first install claims the page too.
  navigator.serviceWorker.addEventListener("controllerchange", () => {
    if (asked) window.location.reload();
  });
  // Registered once the app has drawn its first frame: the worker's copy of
  // every file is fetched after what the start needs, not beside it.
  const register = () => {
    navigator.serviceWorker.register("sw.js").then((reg) => {
      state.registered = true;
      if (reg.waiting && navigator.serviceWorker.controller) offer(reg.waiting);
      reg.addEventListener("updatefound", () => {
        const worker = reg.installing;
        if (!worker) return;
        worker.addEventListener("statechange", () => {
          if (worker.state === "installed" && navigator.serviceWorker.controller) offer(worker);
        });
      });
    }).catch((err) => { state.error = String(err); });
  };
  const whenStarted = () => (Module.llStarted ? register() : setTimeout(whenStarted, 100));
  window.addEventListener("load", whenStarted);
  // Asked by the tests, as the browser does at each start.
  Module.llCheckForUpdate = () => navigator.serviceWorker.getRegistration().then((reg) => reg && reg.update());
})();
