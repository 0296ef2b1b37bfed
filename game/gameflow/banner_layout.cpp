/*
 * Scales the texture uniformly by one of the two screen-to-texture ratios, then divides the result
 * by the screen size to get the quad's half extents.
 */
#include "game/gameflow/banner_layout.h"

#include <algorithm>

BannerQuad FitBanner(uint32_t screenWidth, uint32_t screenHeight, uint32_t textureWidth, uint32_t textureHeight,
                     int32_t fitMode) {
  BannerQuad quad;
  if (screenWidth == 0 || screenHeight == 0 || textureWidth == 0 || textureHeight == 0) return quad;
  const float sw = static_cast<float>(screenWidth);
  const float sh = static_cast<float>(screenHeight);
  const float tw = static_cast<float>(textureWidth);
  const float th = static_cast<float>(textureHeight);
  const float vertical = sh / th;
  const float horizontal = sw / tw;
  float scale = 0.0f;
  if (fitMode == 0) scale = std::min(vertical, horizontal);
  if (fitMode == 1) scale = std::max(vertical, horizontal);
  // A 1000x1000 texture on a 1920x1080 screen: fit mode 0 scales by 1.08, giving x 0.5625 and y 1.
  const float x = tw * scale / sw;
  const float y = th * scale / sh;
  quad.lower[0] = -x;
  quad.lower[1] = -y;
  quad.upper[0] = x;
  quad.upper[1] = y;
  return quad;
}
