// The bodies of a star system as debug lines: what the in-flight scene and
// the system map call for each body while their debug display is on. It
// reads the body's kind, composed frame, radius and visible flag, its
// parent's frame and its orbit (a body with a parent and a semi-major axis
// has one), a ring's or belt's radii and thickness, and the cells of rings
// and clusters as the volumes (fine then coarse cells of a ring, cells then
// entries of a cluster), each labelled with its rocks of sizes 9.9 to 10.1.
//
// The thread that renders, on a system that is Ready (its bodies and cells
// are not changed meanwhile).
#pragma once

#include "engine/devtools/body_debug_draw.h"

class DebugDraw;
class SystemBody;

void DrawSystemBodyDebug(DebugDraw& batch, const SystemBody& body);
