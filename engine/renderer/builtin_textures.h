// Built-in textures of fixed contents used by lighting, shadow filtering and
// the G-buffer: the normal-encoding lookup, the angle-jitter rotations, the
// high-energy noise tile, the noise-coefficient texture and ranged polar
// jitter textures. Each function creates the texture through the device,
// fills every level through a CPU lock and returns it with one reference
// owned by the caller.
//
// Threads: the device thread; CreateRangedJitterTexture draws from the
// process-wide random generator (RunLoop thread). Bad input: none; null when
// the device cannot create the texture, and a level that cannot be locked
// keeps what the device created.
#pragma once

class o3dDevice;
class o3dTexture;

// 512 × 512, 7 levels (512 down to 8), R8un_In8, symmetric in (j, k).
o3dTexture* CreateNormalEncodingTexture(o3dDevice* device);
// 16 × 16, R8G8B8A8sn_In8: texel i holds (cos θi, sin θi, −sin θi, cos θi).
o3dTexture* CreateAngleJitterTexture(o3dDevice* device);
// 16 × 16, L8un_In8.
o3dTexture* CreateHighEnergyNoiseTexture(o3dDevice* device);
// 256 × 256, R8G8B8A8sn_In8: the four coefficients of a bilinear lookup into
// the 512-byte coefficient table.
o3dTexture* CreateNoiseCoefficientTexture(o3dDevice* device);
// 64 × 64, full chain, R8G8B8A8sn_In8: per texel two polar offsets, angles
// over [a, b) and [e, f) along a row, radii over [c, d) and [g, h) down the
// columns, stratified and shuffled per level (levels above 1 × 1).
o3dTexture* CreateRangedJitterTexture(o3dDevice* device, float a, float b, float c, float d, float e, float f, float g,
                                      float h);
