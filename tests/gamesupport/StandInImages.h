#pragma once

#include <string>

namespace testsupport {

// Registers simple drawn stand-ins for the play scene's board, badge, font and skin images that are
// missing from the asset folder, so that sprites have a size, a name to assert on and a
// readable look in screenshots before the generated art is present. Images found in the folder
// are left alone. Returns how many stand-ins were registered.
int addMissingBoardImages(const std::string& assetRoot);

}  // namespace testsupport
