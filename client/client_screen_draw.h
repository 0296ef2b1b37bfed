// The client's screen draws: once the frame's pipelines have rendered, the
// back buffer is bound (no depth, the whole surface as the viewport) with
// the device's default blend, depth and rasteriser states (whatever the
// pipelines' last passes left set: a blit covers what is under it), the
// screen drawers run on it with the renderer's screen quads and the
// program's debug draw, and then the debug draw's queue is flushed and
// drawn over them (screen space, identity transform).
//
// Threads: the RunLoop thread (the device thread), inside the device's
// frame. Without a back buffer or the manager's quads nothing is drawn.
//
// The debug draw's text uses the font the UI's overlay brings to the font
// system (its stand-in overlay font): KeepDebugDrawFont, once a frame
// before the drawers, gives the draw the font system's first loaded font
// while the draw has none or its font has left the system (an unloaded
// overlay), and none while the system holds no font.
#pragma once

#include <cstdint>

class DebugDraw;
class FontDebugDraw;
class o3dDevice;
class oFragmentRenderManager;

// The number of drawers run.
uint32_t RunClientScreenDraws(o3dDevice* device, oFragmentRenderManager* manager, DebugDraw* debug);

void KeepDebugDrawFont(FontDebugDraw* draw);
