// The page's side of the web player: the emscripten Module with the data
// folder on IndexedDB, the optional settings file, start-up progress, the
// fonts of the other Indian scripts fetched after the first frame, and the
// automation driver's entry point llDrive(line).
//
// The page's address may carry flags: ?drive runs the automation driver
// (frames run only on its commands; with &live the animation frames run too). settings.json beside the page, when
// the host serves one, is the app's settings file.
"use strict";

(function () {
  const params = new URLSearchParams(window.location.search);
  const notice = document.getElementById("notice");
  const bar = document.getElementById("progress-bar");
  const say = (text) => { notice.textContent = text; notice.hidden = false; };
  const dataDir = "/data";

  // Saves of the data folder to IndexedDB: one at a time, another queued
  // behind it when something changed meanwhile.
  let changed = false, saving = false, again = false, storageOk = true;
  const save = () => {
    if (!storageOk) return;
    if (saving) { again = true; return; }
    saving = true;
    FS.syncfs(false, (err) => {
      saving = false;
      if (err) refused(err);
      if (again) { again = false; save(); }
    });
  };
  const refused = (err) => {
    if (!storageOk) return;
    storageOk = false;
    console.warn("IndexedDB refused:", err);
    say("This browser does not let the page keep data (a private window, or storage turned off): progress will not be kept.");
  };

  window.Module = {
    canvas: document.getElementById("canvas"),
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
      Module.addRunDependency("data-folder");
      try {
        FS.syncfs(true, (err) => {
          if (err) refused(err);
          Module.removeRunDependency("data-folder");
        });
      } catch (err) {
        refused(err);
        Module.removeRunDependency("data-folder");
      }
      Module.addRunDependency("settings");
      fetch("settings.json", { cache: "no-store" }).then((r) => r.ok ? r.arrayBuffer() : null)
        .then((bytes) => {
          if (bytes) {
            FS.writeFile("/settings.json", new Uint8Array(bytes));
            Module.llFlags.settings = true;
          }
        }).catch(() => {}).finally(() => Module.removeRunDependency("settings"));
    }],
    // Whether everything changed has reached IndexedDB (tests wait for it).
    llSaved: function () { return !changed && !saving && !again; },
    llSaveData: function () {
      if (!changed) return;
      changed = false;
      save();
    },
    llReady: function () {
      document.getElementById("progress").hidden = true;
      Module.llStarted = performance.now();
      // The other Indian scripts' fonts: after the first frame, in the
      // background. Once the package is in the file system, the app draws
      // again what it drew in the fallback font.
      const remove = Module.removeRunDependency;
      Module.removeRunDependency = function (id) {
        remove(id);
        if (/fonts-more\.data$/.test(id)) {
          Module._ll_fonts_arrived();
          Module.llFontsArrived = true;
        }
      };
      requestAnimationFrame(() => {
        const s = document.createElement("script");
        s.src = "fonts-more.data.js";
        document.body.appendChild(s);
      });
    },
    setStatus: function (text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || "");
      if (m) bar.style.width = (100 * Number(m[1]) / Number(m[2])) + "%";
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => say("Learner Lane stopped: " + what),
  };

  // The automation driver: one command line in, one answer line out.
  window.llDrive = (line) => Module.ccall("ll_drive", "string", ["string"], [line]);
  window.llReadFile = (path) => Array.from(FS.readFile(path));
  window.addEventListener("error", (e) => say("Learner Lane stopped: " + e.message));
})();
