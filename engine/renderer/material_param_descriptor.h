// MaterialParamDescriptor: a material's parameter values as nine typed
// lists, one per value kind of MaterialParamBlock (0 matrix, 1-3 vectors,
// 4 texture, 5 int, 6 32-bit value, 7 texture array, 8 byte), each entry a
// name symbol and its value. Packed parameter sets are built from it
// (MaterialParameterSet::Pack).
//
// Threads: a descriptor is read only; its owner keeps the values alive
// while a set is packed from it.
#pragma once

#include <cstdint>

class o3dTexture;

struct MaterialParamDescriptor {
  struct Entry {
    uint16_t name;  // symbol of the parameter
    // The value: 64 bytes (kind 0), 16 (kinds 1-3), 4 (kinds 5 and 6), one
    // byte (kind 8); for kind 4 an o3dTexture* and for kind 7 an array of
    // `count` o3dTexture* (null entries allowed).
    const void* value;
    uint32_t count;
  };
  static constexpr uint32_t kLists = 9;
  const Entry* lists[kLists] = {};
  uint32_t counts[kLists] = {};
};
