// The galaxy map's star-sprite kernels for the recording device, so that
// the map's star sprites (MapSpritePass, the stand-in effect
// "StandInMapStars") become pixels: the triangle kernel and the pixel
// kernel "map_sprite".
//
// The vertex stage reads its inputs in the effect's order: the quad corner
// (x, y in [-1, 1]), the sprite's place and size (x, y, z in light years,
// w the sprite's diameter in light years), its colour and its colour
// indices; and its own constants from byte 0 of constant buffer 0, each at
// the next multiple of 16 in the effect's order: the view's matrix (64
// bytes, rows, a point p goes to clip space as p.x r0 + p.y r1 + p.z r2 +
// r3), the camera's right and up axes and (width, height, least radius in
// pixels, 0). A corner lies at the place plus (x right + y up) times half
// the diameter; when the sprite's radius on screen would be under the least
// radius (and it is in front of the eye) it is widened to that radius, so
// distant stars stay visible. It hands the pixel stage the colour and the
// corner's (x, y).
//
// The pixel stage reads pStarRadPow, pStarAlphaPow and pGlowMult (16 bytes
// apart from byte 0): at r = |(x, y)| a pixel outside the unit disc is
// discarded; inside it the profile is a = (1 - r^pStarRadPow)^pStarAlphaPow
// and the pixel is (rgb x pGlowMult x a, alpha x a).
//
// "map_star_billboard" draws the records of the view's star batches (the
// 84-byte billboard records, game/galaxymap/map_scene_submission.h) the
// same way: its vertex stage reads the quad's first texcoord (its corner x
// and y in lanes 2 and 3), the place, texcoord 3 (the diameter in its first
// lane) and the colour. Its camera is the view's the render context bound:
// the matrix is the draw's world x view-projection of the per-draw
// registers (the item's Prepare sets it, the world the identity), the right
// and up axes are the camera's in that matrix, and only (width, height,
// least radius, 0) is its own constant, at byte 0. Its pixel stage is
// "map_sprite"'s.
//
// "map_point_billboard" draws the records of the map's point batches (the
// Milky Way's sets, the massive stars) as "map_star_billboard" does, with
// position 1 (the point's two radii and its blend width) as a fifth input:
// the colour's alpha is multiplied by PointFade at the point's depth (its
// clip w).
//
// "map_dark_nebula" draws the records of the view's nebula batches (the
// 64-byte sprite batch records of game/galaxymap/dark_nebula_draw.h): its
// vertex stage reads the quad's first texcoord, the place, positions 1 and
// 2 and texcoord 9, and lays the quad along the orientation's x and y axes,
// the size across, with the camera of the draw's world registers as
// "map_star_billboard" does; its pixel stage gives the first three level
// values as the colour and the fourth times (1 - r^2) as the alpha inside
// the unit disc (r the distance from the centre), nothing outside.
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

#include "src/core/maths/vector.h"

namespace map_sprite_kernels {

inline constexpr const char* kName = "map_sprite";
inline constexpr const char* kBillboardName = "map_star_billboard";
inline constexpr const char* kDarkNebulaName = "map_dark_nebula";
// The map's point batches (map_scene::PointRecord) draw through the star
// billboard's stages under this name, each point's alpha times its fade.
inline constexpr const char* kPointName = "map_point_billboard";

// The fade of a point at `depth` ahead of the eye (light years) between its
// two radii, in either order: 0 at the nearer radius and beyond the farther,
// rising to 1 over the blend width inside each (the fades multiply where the
// radii lie within two widths of each other). Nested layers cross-fade so:
// each level's points give way to the finer level's inside its region. A
// width that is not above 0 fades in one step; a depth that is not finite
// gives 0.
float PointFade(float depth, float radiusA, float radiusB, float blendWidth);

// The profile a pixel at distance r from the sprite's centre (1 at its
// edge) gets; 0 from r = 1 on.
float Profile(float r, float radiusPower, float alphaPower);

}  // namespace map_sprite_kernels

void RegisterMapSpriteKernels();
void UnregisterMapSpriteKernels();
