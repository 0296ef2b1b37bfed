// The in-flight sky's star kernels for the recording device, so that the
// skybox map's sky records (SkySpritePass, the stand-in effect
// "StandInSkyStars") become pixels: the triangle kernel and the pixel
// kernel "sky_sprite".
//
// The sky lies at infinity: the vertex stage takes each record's direction
// as a point a unit from an eye at the origin (the matrix holds the view's
// turn and projection, no translation), so only the view's turn moves it. It reads
// its inputs in the effect's order: the quad corner (x, y in [-1, 1]), the
// record's direction and radius (x, y, z a unit direction, w the radius in
// pixels) and its colour; and its constants from byte 0 of constant buffer
// 0: the view's matrix (64 bytes, rows, a direction d goes to clip space as
// d.x r0 + d.y r1 + d.z r2 + r3, the eye at the origin) and (width, height,
// 0, 0) at byte 64. A corner lies at the direction's pixel plus (x, y)
// times the radius in pixels. It hands the pixel stage the colour and the
// corner's (x, y).
//
// The pixel stage: at r = |(x, y)| a pixel outside the unit disc is
// discarded; inside it the pixel is (rgb x a, alpha x a) with a = 1 - r^2.
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

namespace sky_sprite_kernels {

inline constexpr const char* kName = "sky_sprite";

// The profile at distance r from a sky star's centre (1 at its edge).
float Profile(float r);

}  // namespace sky_sprite_kernels

void RegisterSkySpriteKernels();
void UnregisterSkySpriteKernels();
