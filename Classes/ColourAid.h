#pragma once

#include <string_view>

#include "GameTypes.h"

// The colour aid, a setting that is off until the player turns it on: every piece then carries a
// glyph of its colour and a light outline of its shape, both untinted, so that colours that look
// alike to some eyes (or that the darkest tint hides) are told apart by shape. The choice is kept
// in the store under a key of its own; a play scene reads it when it makes its pieces.

inline constexpr const char* kColourAidKey = "COLOUR_AID";

// True when the store holds 1 under the key; any other value (none, 0, or something no build of
// the game writes) is off.
bool isColourAidEnable();
void setColourAidEnable(bool state);

// The glyph image of a board colour, or null for the pause grey and for values out of range.
const char* colourAidGlyph(PIECE_COLOR color);

// The outline image that lies on a piece image ("piece_long.png" has "aid_outline_long.png"),
// or null for an image that has none.
const char* colourAidOutline(std::string_view pieceImage);
