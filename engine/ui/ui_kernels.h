// The recording device's kernels for the UI effects, so that UI frames
// drawn on it become pictures: for technique N of the twenty, "uiN_vs" (a
// triangle kernel) and "uiN_ps". Solid-colour, vertex-colour, textured
// (RGBA, alpha-only, YUV and YUVA planes, two textures, distance fields) and
// mask fills; edge anti-aliasing scales alpha by the vertex's first factor.
//
// What the kernels read is what the renderer backend writes: from register
// 0 of the vertex stage one block per entry (the 2 x 4 transform into clip
// space, the colour transform's multiply and add, then one 2 x 4 texture
// matrix per texture of the fill), and the solid colour in register 0 of
// the pixel stage. The effect layer hands its register file to the device
// split in two: the registers below the shaders' own range in constant
// buffer 1 at their own offsets, the rest in buffer 0 from byte 0; the
// kernels join the two again. The entry of a vertex is its instance number
// (the instance-index stream) plus its batch index (the top byte of its
// factors; a value of 10 or more, as a vertex without factors reads, counts
// as 0). Fill textures are read in slot order, one slot per plane.
//
// Threads: registration from any thread; the kernels run on the drawing
// context's thread and keep no state.
#pragma once

#include <cstdint>

// Registers the forty kernels for shaders whose own registers start at byte
// `ownStart` (the same for every UI shader); again replaces them.
void RegisterUIKernels(uint32_t ownStart);
void UnregisterUIKernels();
