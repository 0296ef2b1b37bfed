// Where a banner's quad lies on the screen: centred, with the texture's
// aspect ratio, in normalised device coordinates (the screen spans -1 to 1
// on both axes). Fit mode 0 fits the whole banner inside the screen, fit
// mode 1 fills the screen (the excess runs past two opposite edges); any
// other mode, and a screen or texture of no size, gives the scale 0: a quad
// of no area. Plain value; any thread.
#pragma once

#include <cstdint>

struct BannerQuad {
  float lower[2] = {0.0f, 0.0f};
  float upper[2] = {0.0f, 0.0f};
};

BannerQuad FitBanner(uint32_t screenWidth, uint32_t screenHeight, uint32_t textureWidth, uint32_t textureHeight,
                     int32_t fitMode);
