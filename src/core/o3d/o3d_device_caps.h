// The capability record of an adapter (o3dDeviceCaps): forty 32-bit words in
// a fixed order, filled by o3dSystem::GetCaps from the adapter's feature
// level and kept inside the device. Words without a reader keep their listed
// values. Plain data.
#pragma once

#include <cstddef>
#include <cstdint>

struct o3dDeviceCaps {
  uint32_t adapterIndex;
  int32_t fixedA[5];  // 0, -2, 127, -66, 127
  uint32_t queryKindCount;
  uint32_t queryKinds;
  uint32_t fixedB;  // 0
  uint32_t maxAnisotropy;
  uint32_t maxTextureWidth;
  uint32_t maxTextureHeight;
  uint32_t maxVolumeExtent;
  uint32_t fixedC[2];  // 0, 1
  uint32_t maxRenderTargets;
  uint32_t maxVertexStreams;
  int32_t fixedD[2];  // -1, 0
  uint32_t shaderModel;
  uint32_t levelSizes[2];  // 256, 256 (9.x); 2048, 2048 (10.0 and above)
  uint32_t shaderModelCopy;
  uint32_t fixedE[3];  // 2048, 2048, 2048
  uint32_t levelSize;  // 512 (9.x), 2048 (10.0 and above)
  uint32_t vertexTextureSlots;
  uint32_t pixelTextureSlots;
  uint32_t fixedF;            // 0
  uint32_t maxPrimitives[2];  // low, high word
  uint32_t fixedG[3];         // 0
  uint8_t fixedBytes[8];      // 1, 1, 1, 1, 0, 1, 1, 1
  uint32_t fixedH;            // 6
  uint32_t computeLevel;
  uint32_t featureLevel;
};

static_assert(sizeof(o3dDeviceCaps) == 160);
static_assert(offsetof(o3dDeviceCaps, queryKinds) == 28);
static_assert(offsetof(o3dDeviceCaps, maxAnisotropy) == 36);
static_assert(offsetof(o3dDeviceCaps, maxRenderTargets) == 60);
static_assert(offsetof(o3dDeviceCaps, shaderModel) == 76);
static_assert(offsetof(o3dDeviceCaps, vertexTextureSlots) == 108);
static_assert(offsetof(o3dDeviceCaps, maxPrimitives) == 120);
static_assert(offsetof(o3dDeviceCaps, fixedBytes) == 140);
static_assert(offsetof(o3dDeviceCaps, computeLevel) == 152);
static_assert(offsetof(o3dDeviceCaps, featureLevel) == 156);

// Fills the record for an adapter of the given level (levels other than 9.1,
// 9.2, 9.3, 10.0, 10.1 and 11.0 keep only the fixed values).
void o3dFillDeviceCaps(uint32_t adapterIndex, uint32_t featureLevel, bool computeOn10, o3dDeviceCaps* caps);
