#pragma once

#include <string>

namespace tools {

// Finds the folder of images and sounds: the given one, else $QUARTERTURN_ASSETS, else
// "assets" beside the executable (the build tree), else ../share/quarterturn from it (installed). Sets it as the engine's asset root and returns true; when it
// is missing or unreadable, says so in one line naming the folder and returns false.
bool useAssetFolder(const std::string& requested);

}  // namespace tools
