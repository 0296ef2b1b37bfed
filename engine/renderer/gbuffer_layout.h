// The G-buffer target layouts the render pipeline asks of its G-buffer node,
// the normals encoding that goes with a normals format setting, and the
// format of the directional shadow collect target.
//
// Threads: plain functions. Bad input: a normals format setting outside 0-2
// counts as 0.
#pragma once

#include <cstdint>

struct RenderTargetDescription;

// Four targets: normals, two sRGB colour targets, half-float.
void GBufferLayout4(RenderTargetDescription* description, int32_t normalsFormat);
// Five targets: 32-bit float depth, then the four of GBufferLayout4.
void GBufferLayout5(RenderTargetDescription* description, int32_t normalsFormat);
// The normals format of a setting: 1 16-bit unorm, 2 8-bit, else 10-bit.
uint32_t GBufferNormalsFormat(int32_t normalsFormat);
// 1 for setting 2 (8-bit normals), 0 otherwise.
int32_t NormalsEncodingForFormat(int32_t normalsFormat);
// The collect target's format for a device shader model and a maximum of
// collected shadows; 0 (no colour target) for a maximum of 0 on shader
// model 5 devices.
uint32_t ShadowCollectTargetFormat(uint32_t shaderModel, int32_t maximumCollected);
