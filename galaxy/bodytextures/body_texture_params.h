// BodyTextureParams: the block of generation parameters a body texture
// generator is created with, 52 vectors of four 32-bit floats (832 bytes),
// copied whole into the generator (and into an AstroTextureJob). The
// body-class generators read entry 1 (the sphere scale, handed to the
// render operations by the job), entries 2-8 (Jovian_Master's band colours)
// and entries 34-48 and 51 (their effect constants). Values are taken raw:
// -1 or NaN entries reach the constants unchanged.
//
// Plain data; any thread.
#pragma once

#include <cstdint>

struct BodyTextureParams {
  static constexpr uint32_t kEntries = 52;
  float entries[kEntries][4] = {};
};
static_assert(sizeof(BodyTextureParams) == 832, "52 vectors of four floats");
