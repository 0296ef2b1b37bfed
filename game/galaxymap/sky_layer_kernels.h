// The in-flight sky's layer kernels for the recording device, so that the
// skybox galaxy renderer's two point layers (the "SkyboxStars" and
// "SkyboxLocalStars" items, StarSpriteItem records drawn through the
// stand-in effects "StandInSkyboxStars" and "StandInSkyboxLocalStars")
// become pixels: the triangle kernel and the pixel kernel "sky_layer".
//
// The vertex stage reads its inputs in the effect's order: the star quad's
// first texcoord (u, v, the corner's x and y in [-1, 1]), its third (the
// quad's number: 0 the first of the vertex buffer's two quads, 1 the
// second), and the record's position 0 (a direction, its length not read,
// and an apparent magnitude) and position 1 (red, green, blue and a
// brightness). The sky lies at infinity: a direction d goes to clip space
// as d.x r0 + d.y r1 + d.z r2 of the draw's world x view-projection (the
// per-draw registers the render context keeps), so only the view's turn
// moves it, and on the far plane (depth 0: the camera's depth runs from 1
// at the near plane to 0 at the far one). A record behind the eye lands
// behind it and is not drawn. Only the first quad is drawn; the second
// collapses to nothing.
//
// Its own constants sit at byte 0 of constant buffer 0, each at the next
// multiple of 16 in this order: "gSkyLayerScreen" (the target's width and
// height in pixels, pixels per size unit, 0); "gSkyLayerBrightnessScale";
// the item's "gBackgroundStarBrightness"; then the star block's cells
// "pDimmestMag", "pCappedMag", "pSuperBrightMag",
// "pSizeDimmestMag", "pSizeCappedMag", "pSizeSuperBright" and
// "pSuperBrightPow". From the magnitude m, the size runs through the
// three magnitudes' sizes and the brightness is the star's flux against
// one of the super-bright magnitude:
//   grown = clamp((pDimmestMag - m) / (pDimmestMag - pCappedMag), 0, 1)
//   super = clamp((pCappedMag - m) / (pCappedMag - pSuperBrightMag), 0, 1)
//           ^ pSuperBrightPow
//   size = pSizeDimmestMag + (pSizeCappedMag - pSizeDimmestMag) x grown
//          + (pSizeSuperBright - pSizeCappedMag) x super
//   lit = 10^(-0.4 (m - pSuperBrightMag)), 1 from pSuperBrightMag
//         brighter, 0 from pDimmestMag fainter
//   alpha = lit x brightness x brightness scale x gBackgroundStarBrightness
// (a range of 0 or less counts as a step at its bright end).
// The point is a quad size x pixels per size unit pixels in radius around
// the direction's pixel; it hands the pixel stage (rgb, alpha) and the
// corner.
//
// The pixel stage: at r = |(x, y)| a pixel outside the unit disc is
// discarded; inside it the pixel is (rgb, alpha x (1 - r^2)), which the
// effects add over the sky by its alpha.
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

class o3dxEffect;

namespace sky_layer_kernels {

inline constexpr const char* kName = "sky_layer";
inline constexpr const char* kScreenParameter = "gSkyLayerScreen";

// The cells of the star block a point's brightness and size follow.
struct MagnitudeScale {
  float dimmest = 8.000002f;
  float capped = 2.0f;
  float superBright = 0.0f;
  float sizeDimmest = 0.1f;
  float sizeCapped = 0.2f;
  float sizeSuperBright = 0.2881f;
  float superBrightPower = 1.0f;
};

// 0 at the dimmest magnitude and fainter, 1 at the super-bright one and
// brighter, the flux against the super-bright magnitude between.
float LitFraction(const MagnitudeScale& scale, float magnitude);
// The point's size (in size units) at a magnitude.
float PointSize(const MagnitudeScale& scale, float magnitude);
// The target's size into an effect's "gSkyLayerScreen" (its size scale
// kept), so that points keep their size in pixels on any target; false
// when the effect has no such constant.
bool SetScreen(o3dxEffect* effect, float width, float height);

}  // namespace sky_layer_kernels

void RegisterSkyLayerKernels();
void UnregisterSkyLayerKernels();
