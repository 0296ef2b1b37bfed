// IBlackHoleList: up to three black holes the in-flight sky draws, kept on
// the map's object and copied from the object the location flow links it
// to. The sky reads GetCount as the number of active black holes and, for
// each index below it, the direction-and-size vector of GetRecord(index).
// Indices past the end read and write the last record. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

// One black hole of the sky (80 bytes).
struct alignas(16) BlackHoleRecord {
  int32_t active = 0;
  // Direction x, y, z and angular size.
  oVector4 directionSize = oVector4(-1.0f, -1.0f, -1.0f, -1.0f);
  int32_t fromSystem = 0;
  int32_t kind = 49;
  float mass = -1.0f;
  float radius = -1.0f;
  float logDistance = -1.0f;
  uint64_t bodyAddress = 0;
  float density = 0.0f;
  double radiusMetres = 0.0;
};
static_assert(sizeof(BlackHoleRecord) == 80, "a black-hole record is 80 bytes");

class IBlackHoleList {
 public:
  static constexpr const char* kInterfaceName = "IBlackHoleList";
  virtual void SetRecord(uint32_t index, const BlackHoleRecord& record) = 0;
  virtual const BlackHoleRecord& GetRecord(uint32_t index) const = 0;
  virtual void SetCount(uint32_t count) = 0;
  virtual uint32_t GetCount() const = 0;

 protected:
  ~IBlackHoleList() = default;
};
