// o3dxEffectParam: one parameter of an effect, found by name and then
// addressed by its handle (bank and byte offset). Local parameters belong
// to their definition's table, global ones (bank 2, shared by every effect)
// to the effect system's. o3dxParamDesc is the description built from the
// flags for tools and reports.
//
// Plain records; they live as long as their table's owner. Any thread may
// read them.
#pragma once

#include <cstdint>

#include "src/core/o3dx/o3dx_records.h"

struct o3dxEffectParam {
  const char* name = nullptr;  // the interned symbol's text
  uint16_t symbol = 0;
  uint16_t handle = kO3dxNoHandle;
  uint8_t elementCount = 0;
  uint8_t elementSize = 0;
  uint16_t flags = 0;

  uint32_t Kind() const { return flags & kO3dxKindMask; }
  uint32_t Rows() const { return ((flags >> 4) & 3u) + 1; }
  uint32_t Columns() const { return ((flags >> 6) & 3u) + 1; }
  bool IsObject() const { return Kind() == kO3dxKindTexture || Kind() == kO3dxKindSampler; }
  uint32_t TotalBytes() const { return uint32_t{elementCount} * elementSize; }
};

// Description classes and types.
enum : uint32_t { kO3dxClassScalar = 0, kO3dxClassVector = 1, kO3dxClassMatrix = 2, kO3dxClassObject = 3 };
enum : uint32_t { kO3dxTypeBool = 1, kO3dxTypeInt = 2, kO3dxTypeFloat = 3, kO3dxTypeSampler = 4, kO3dxTypeTexture = 5 };

struct o3dxParamDesc {
  const char* name;
  uint32_t descClass;
  uint32_t type;
  uint32_t rows;
  uint32_t columns;
  uint32_t elements;
  uint32_t reserved;  // 0
  uint32_t bytes;     // element count x element size
};

// The description of a parameter by its kind (kinds outside 1-11 give
// class and type 0).
o3dxParamDesc DescribeEffectParam(const o3dxEffectParam& param);
