// Where the app's own assets and their pictures rasterised at build time
// are found. An installed program (<prefix>/bin/learner-lane) uses the copy
// installed beside it in <prefix>/share/learner-lane, wherever the prefix is
// (a package unpacked into any folder works the same); a program run from
// its build tree uses the source tree's assets/ and the build tree's art/.
#pragma once

#include <string>

namespace ll {

const std::string& builtInAssetDir();
// The PNG of every SVG of builtInAssetDir(), at the same relative path.
const std::string& builtInArtDir();

// The assets installed for a program at `program` (its full path), or empty
// when there are none there.
std::string installedAssetDir(const std::string& program);

}  // namespace ll
