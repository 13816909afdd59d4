// Scene files: assets/scenes/<Name>.json (comments allowed).
//
//     {
//       "templates": { "levelButton": { "name": "SelectLevel:${n}", ... } },
//       "objects": [
//         { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
//           { "name": "StartBtn", "rect": { "anchor": [0.5, 0.5], "pos": [0, 80], "size": [320, 72]
//           },
//             "components": [ { "type": "Image", "sprite": "ui/button" },
//                             { "type": "Button", "onClick": "HomeScript.StartBtn" } ] },
//           { "use": "levelButton", "vars": { "n": 3 } } ] } ] }
//
// An object has a name and optionally "active", "tag", "rect", "position",
// "rotation", "scale", "components" and "children"; "use" copies a template
// with its ${vars} filled in (a template of the file, else one of the shared
// templates of the files in scenes/parts/), and the object's own keys win
// ("rect" and the portrait rect are merged key by key; "children" of the
// object are appended).
//
// The portrait layout (ui/widgets.h's UiFrame): "portrait": {"rect": {...}}
// gives the object a second rect, its own with these keys over it, used while
// the interface is laid out in portrait; "shownIn": "portrait" or
// "landscape" draws the object (and lets it take presses) in that layout only. A component is {"type": T,
// field: value...}. Object references are paths from the scene root; bindings are "Class.Operation"
// or "Class.Operation:value", bound to the first such component of the scene (or of the objects
// that survive scene loads).
//
// Rect keys: "anchor" (min and max alike) or "anchorMin"/"anchorMax",
// "pivot", "pos", "size"; "stretch": true fills the parent.
//
// A text value beginning with "@" names a string of the string tables
// (strings.h): "text": "@home.start" shows that string in the chosen
// language, and a change of language rewrites it. "@@" stands for a literal
// "@". A name the English table lacks stops the load like a broken reference.
//
// "buildIf": {"pref": KEY, "is": N} on an object builds it only while the
// preference KEY holds N (absent reads 0): otherwise it is an empty object
// of its name (no components, no children, its place among its siblings
// kept), and references to what would lie under it are empty. The driving
// level builds only the track being driven this way. A load without a
// preference store builds everything.
//
// Every reference is checked while loading. A broken one stops the load
// with a message naming the file, the object and the field.
#pragma once

#include "platform/core/reflect.h"
#include "platform/core/scenes.h"
#include "platform/core/strings.h"

#include <memory>
#include <string>

namespace ll {

class Prefs;

struct SceneLoadError : BindError {
    using BindError::BindError;
};

std::string sceneFilePath(const std::string& assetDir, const std::string& name);

// Throws SceneLoadError. Strings named in the scene come from `strings`;
// without it, from the asset folder's tables in English. `prefs` decides
// the objects under "buildIf".
std::unique_ptr<Scene> loadSceneFile(const std::string& assetDir, const std::string& name,
                                     const Scene* survivors, Strings* strings = nullptr,
                                     const Prefs* prefs = nullptr);
std::unique_ptr<Scene> loadSceneText(const std::string& text, const std::string& fileLabel,
                                     const std::string& name, const std::string& assetDir,
                                     const Scene* survivors, Strings* strings = nullptr,
                                     const Prefs* prefs = nullptr);

// Resolves an asset name ("ui/star") to a file under the asset folder, trying
// the extensions of its kind; empty when there is none.
std::string findAssetFile(const std::string& assetDir, const std::string& ref,
                          std::string_view kind);

}  // namespace ll
