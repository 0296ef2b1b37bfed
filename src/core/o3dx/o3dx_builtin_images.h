// The effect images compiled into the program: each a "deflat" chunk in the
// effects' format, built from the stand-in effect descriptions at build
// time, found by effect name and loaded with o3dxEffectSystem::GetEffect.
//
// Read-only data; any thread. An unknown name gives null.
#pragma once

#include <cstdint>

struct o3dxBuiltinImage {
  const char* name;
  const uint8_t* bytes;
  uint64_t size;
};

const o3dxBuiltinImage* o3dxFindBuiltinImage(const char* name);
// Every image, in build order; `count` receives their number.
const o3dxBuiltinImage* o3dxBuiltinImages(uint32_t* count);
