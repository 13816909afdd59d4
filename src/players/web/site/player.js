// The page's side of the web player: the emscripten Module with the data
// folder on IndexedDB, the optional settings file, the packed assets, the
// fonts of the other Indian scripts fetched after the first frame, and the
// automation driver's entry point llDrive(line).
//
// Everything the start waits for is asked for at once, side by side, as
// this script runs: the program (compiled while it downloads), the assets,
// the settings file and the saved data folder.
//
// The page's address may carry flags: ?drive runs the automation driver
// (frames run only on its commands; with &live the animation frames run
// too). settings.json beside the page, when the host serves one, is the
// app's settings file.
"use strict";

(function () {
  const params = new URLSearchParams(window.location.search);
  const notice = document.getElementById("notice");
  const bar = document.getElementById("progress-bar");
  const say = (text) => { notice.textContent = text; notice.hidden = false; };
  const dataDir = "/data";
  const failed = (what, err) => {
    console.error(what, err);
    say(`Learner Lane could not be loaded (${what}: ${err && err.message || err}). Check the connection and reload the page.`);
  };

  const answered = (r) => {
    if (!r.ok) throw new Error(`${r.url}: HTTP ${r.status}`);
    return r;
  };
  // A package of scripts/web/pack.mjs: its list and its bytes, fetched side
  // by side; the bytes are read as they come into one buffer of the size the
  // list gives.
  async function fetchPackage(name, progress) {
    const listed = fetch(name + ".json").then(answered).then((r) => r.json());
    const body = fetch(name).then(answered);
    const list = await listed;
    const bytes = new Uint8Array(list.size);
    const reader = (await body).body.getReader();
    let at = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (at + value.length > bytes.length) throw new Error(`${name} is larger than its list says`);
      bytes.set(value, at);
      at += value.length;
      if (progress) progress(at / bytes.length);
    }
    if (at !== bytes.length) throw new Error(`${name} ended after ${at} of ${bytes.length} bytes`);
    return { files: list.files, bytes };
  }
  // Its files into the page's file system, each a view of the one buffer.
  function writePackage({ files, bytes }) {
    for (const [path, start, end] of files) {
      const slash = path.lastIndexOf("/");
      FS.mkdirTree(path.slice(0, slash));
      FS.createDataFile(path.slice(0, slash), path.slice(slash + 1), bytes.subarray(start, end),
                        true, false, true);
    }
  }

  // The canvas's WebGL2 context, made while the rest downloads: the app's
  // own request for it (through SDL's EGL, with these attributes: no alpha,
  // a depth buffer, no stencil, no multisampling) then gets this one.
  const canvas = document.getElementById("canvas");
  const kContext = { alpha: false, depth: true, stencil: false, antialias: false };
  canvas.getContext("webgl2", kContext);

  // The sound device's AudioContext, made now while the rest downloads
  // (making it takes tens of milliseconds of the main thread, idle now, and
  // would be a long frame later); SDL's audio takes it as its own. The
  // browser keeps it silent until the page's first tap or key.
  const audio = typeof AudioContext !== "undefined" ? new AudioContext() : null;
  if (audio)
    for (const kind of ["keydown", "mousedown", "touchend"])
      document.addEventListener(kind, () => { if (audio.state === "suspended") audio.resume(); }, true);

  const program = fetch("learner-lane.wasm", { credentials: "same-origin" });
  const assets = fetchPackage("app.data", (part) => { bar.style.width = (100 * part) + "%"; });
  const settings = fetch("settings.json", { cache: "no-store" })
    .then((r) => r.ok ? r.arrayBuffer() : null).catch(() => null);
  // The data folder's database, opened as IDBFS opens it (its version, its
  // store and index): IDBFS then finds it open. Null when the browser
  // refuses; IDBFS then tries itself and the refusal is said once.
  const kIdbfsVersion = 21, kIdbfsStore = "FILE_DATA";
  const dataDb = new Promise((done) => {
    let req;
    try { req = indexedDB.open(dataDir, kIdbfsVersion); } catch (e) { done(null); return; }
    req.onupgradeneeded = () => {
      const store = req.result.objectStoreNames.contains(kIdbfsStore)
        ? req.transaction.objectStore(kIdbfsStore) : req.result.createObjectStore(kIdbfsStore);
      if (!store.indexNames.contains("timestamp")) store.createIndex("timestamp", "timestamp", { unique: false });
    };
    req.onsuccess = () => done(req.result);
    req.onerror = (e) => { e.preventDefault(); done(null); };
  });

  // Saves of the data folder to IndexedDB: one at a time, another queued
  // behind it when something changed meanwhile. A save that fails once
  // storage was granted (the quota reached, the disk full) is the app's to
  // report, as a failed write is on the desktop; whatever it did not write
  // goes with the next save, which compares the whole folder again.
  let changed = false, saving = false, again = false, unsaved = false, storageOk = true;
  let fontsMore = null;  // the fetch of the other scripts' fonts, once begun
  const save = () => {
    if (!storageOk) return;
    if (saving) { again = true; return; }
    saving = true;
    FS.syncfs(false, (err) => {
      saving = false;
      unsaved = !!err;
      if (err) {
        console.warn("A save to IndexedDB failed:", err);
        Module.ccall("ll_save_failed", null, ["string"],
                     [err.name && err.message ? `${err.name}: ${err.message}` : String(err)]);
      }
      if (again) { again = false; save(); }
    });
  };
  // Storage refused from the start (a private window, storage turned off):
  // said once, and nothing is tried again.
  const refused = (err) => {
    if (!storageOk) return;
    storageOk = false;
    console.warn("IndexedDB refused:", err);
    say("This browser does not let the page keep data (a private window, or storage turned off): progress will not be kept.");
  };

  window.Module = {
    canvas: canvas,
    SDL2: audio ? { audioContext: audio } : {},
    llFlags: { drive: params.has("drive"), live: params.has("live"), settings: false },
    preRun: [function () {
      FS.mkdir(dataDir);
      FS.mount(IDBFS, {}, dataDir);
      // Any write, rename, truncation or removal under the data folder marks
      // it changed; the frame that did it saves at its end.
      const inData = (path) => typeof path === "string" && path.startsWith(dataDir + "/");
      const watch = (name, pathOf) => {
        const original = FS[name];
        FS[name] = function () {
          if (pathOf.apply(null, arguments)) changed = true;
          return original.apply(FS, arguments);
        };
      };
      watch("write", (stream) => stream && inData(stream.path));
      watch("rename", (from, to) => inData(from) || inData(to));
      watch("unlink", (path) => inData(path));
      watch("truncate", (path) => inData(path));
      watch("ftruncate", (fd) => { const s = FS.getStream(fd); return s && inData(s.path); });
      Module.addRunDependency("start");
      Promise.all([assets, settings, dataDb]).then(([packed, bytes, db]) => {
        writePackage(packed);
        if (bytes) {
          FS.writeFile("/settings.json", new Uint8Array(bytes));
          Module.llFlags.settings = true;
        }
        if (db && IDBFS.DB_VERSION === kIdbfsVersion && IDBFS.DB_STORE_NAME === kIdbfsStore)
          IDBFS.dbs[dataDir] = db;
        try {
          FS.syncfs(true, (err) => {
            if (err) refused(err);
            Module.removeRunDependency("start");
          });
        } catch (err) {
          refused(err);
          Module.removeRunDependency("start");
        }
      }, (err) => failed("the app's files", err));
    }],
    // Whether everything changed has reached IndexedDB (tests wait for it).
    llSaved: function () { return !changed && !saving && !again && !unsaved; },
    llSaveData: function () {
      if (!changed) return;
      changed = false;
      save();
    },
    llReady: function () {
      // The context made early must be the one the app asked for.
      const asked = Object.assign({}, EGL.contextAttributes), got = GLctx.getContextAttributes();
      for (const k of Object.keys(kContext))
        if (asked[k] !== kContext[k] || got[k] !== kContext[k])
          console.warn(`The canvas's context has ${k} ${got[k]}, the app asked for ${asked[k]}: change kContext in player.js`);
      document.getElementById("progress").hidden = true;
      Module.llStarted = performance.now();
      if (Module.llSafeArea) Module.llSafeArea();
      // The other Indian scripts' fonts: after the first frame, in the
      // background. Once they are in the file system, the app draws again
      // what it drew in the fallback font.
      fontsMore = new Promise((next) => requestAnimationFrame(next))
        .then(() => fetchPackage("fonts-more.data")).then((packed) => {
          writePackage(packed);
          Module._ll_fonts_arrived();
          Module.llFontsArrived = true;
        }, (err) => console.warn("The fonts of the other Indian scripts could not be loaded:", err));
    },
    // A package the app asks for while it runs (a language's spoken
    // messages): fetched once, after the fonts; 1 while it is coming, 2 once
    // its files are in, 3 when it could not be had.
    llPackages: {},
    llWantPackage: function (name) {
      const known = Module.llPackages;
      if (known[name]) return known[name];
      known[name] = 1;
      (fontsMore || Promise.resolve()).then(() => fetchPackage(name + ".data")).then((packed) => {
        writePackage(packed);
        known[name] = 2;
      }, (err) => {
        console.warn(`${name} could not be loaded:`, err);
        known[name] = 3;
      });
      return 1;
    },
    // The program compiles while it downloads (when the host sends it as
    // application/wasm; else once it is in).
    instantiateWasm: function (imports, done) {
      WebAssembly.instantiateStreaming(program, imports).catch((err) => {
        console.warn("The program is compiled after its download:", err.message);
        return fetch("learner-lane.wasm", { credentials: "same-origin" }).then(answered)
          .then((r) => r.arrayBuffer()).then((b) => WebAssembly.instantiate(b, imports));
      }).then((r) => done(r.instance, r.module), (err) => failed("the program", err));
      return {};
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => say("Learner Lane stopped: " + what),
  };

  // The automation driver: one command line in, one answer line out.
  window.llDrive = (line) => Module.ccall("ll_drive", "string", ["string"], [line]);
  // A driven page runs `frames` frames of its own on the browser's animation
  // frames, as a user's page does; resolves to [began, worked, engine, draw]
  // (ms) of each.
  window.llRunFrames = (frames) => new Promise((done) => {
    const ran = [];
    Module.llFrameRan = (began, worked) => {
      ran.push([began, worked, Module.llLastPhases.engine, Module.llLastPhases.draw]);
      if (ran.length === frames) { Module.llFrameRan = null; done(ran); }
    };
    Module._ll_run_frames(frames);
  });
  window.llReadFile = (path) => Array.from(FS.readFile(path));
  window.addEventListener("error", (e) => say("Learner Lane stopped: " + e.message));
})();
