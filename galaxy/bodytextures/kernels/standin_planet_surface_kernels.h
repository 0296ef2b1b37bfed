// The stand-in kernels of a planet's surface sphere on the recording
// device, "planet_surface_vs" (a triangle kernel) and "planet_surface_ps",
// so that a planet drawn with the stand-in "StandInPlanetSurface" effect
// becomes pixels. They stand in for the planet shading, which the device
// does not run: the surface shows its generated diffuse texture, unlit.
//
// What they read:
//  - vertex: position 0 (the sphere mesh in the planet's frame), placed by
//    the renderer's per-draw registers 4-7 (world x view-projection,
//    transposed), which the effect layer hands the device in constant
//    buffer 1 at their own offsets (bytes 64-127). Outputs: the clip
//    position, then the vertex's position in the planet's frame.
//  - pixel: "pCam" (the view vector the textures were generated from:
//    direction and altitude in radii) from byte 0 of constant buffer 0 and
//    the diffuse texture through slot 0. The surface point's texel is where
//    the generation put it (noise::SphereTexel, the inverse of the
//    generator's texel-to-sphere mapping), read at (u, 1 - v) as the noise
//    passes write their rows; the colour is the texel's, alpha 1. Without a
//    view to invert (altitude 0) the image's centre is read.
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

namespace noise_kernels {

void RegisterStandInPlanetSurfaceKernels();
void UnregisterStandInPlanetSurfaceKernels();

}  // namespace noise_kernels
