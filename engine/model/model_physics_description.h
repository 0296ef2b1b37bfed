// omModelPhysicsDescription: the physics description inside a model's
// skeleton block: bodies made of shapes, mass records, ignored body pairs,
// three kinds of constraints and some lists placed for the model code. An
// 84-byte header of counts and 32-bit array slots (read through Ptr32), then
// the arrays, each body's shape-pointer array, every shape (16-byte aligned)
// and the shapes' variable parts (hull points, mesh data).
//
// FixUp runs once on the loading thread before the block is shared; the
// description must lie in the resource arena at a 16-byte boundary. Bad
// data (counts or sizes beyond the bytes given, body indices beyond the body
// count, shape types 9, 11, 12 or unknown, hull or mesh data that cannot be
// made) fails the fix-up with a note; the skeleton then loads without
// physics. Convex hulls need an installed ModelPhysicsBuilder.
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

class oStringA;

// One body's shapes: the count at offset 24, the slot of its shape-pointer
// array at offset 28.
struct omModelShapeList {
  uint8_t data[24];
  uint32_t shapeCount;
  Ptr32<Ptr32<uint8_t>> shapes;
};
static_assert(sizeof(omModelShapeList) == 32);

class omModelPhysicsDescription {
 public:
  static constexpr uint32_t kHeaderBytes = 84;
  static constexpr uint32_t kBodyBytes = 48;
  static constexpr uint32_t kShapeListBytes = 32;
  static constexpr uint32_t kMassBytes = 40;
  static constexpr uint32_t kPairBytes = 4;
  static constexpr uint32_t kConstraint1Bytes = 24;
  static constexpr uint32_t kConstraint2Bytes = 52;
  static constexpr uint32_t kConstraint3Bytes = 80;
  // Shape types.
  static constexpr uint32_t kSphere = 0;
  static constexpr uint32_t kConvexHull = 8;
  static constexpr uint32_t kTriangleMesh = 10;
  // Inside a convex-hull shape: the point count and the hull object's cell.
  static constexpr uint32_t kHullPointCountOffset = 24;
  static constexpr uint32_t kHullObjectOffset = 76;

  // Bytes of a shape record by type; 0 for the types a description may not
  // hold (9, 11, 12 and above).
  static uint32_t ShapeBytes(uint32_t type);

  // Sets every slot, builds each convex hull's runtime object from its
  // points (kept in an outside-object cell at shape offset 76) and stores
  // the size at offset 80. available: bytes of the block from here on.
  // Answers the size rounded up to 16 bytes, or 0 with a note (hulls made
  // so far are released and every slot is cleared).
  uint32_t FixUp(uint32_t available, oStringA* note);
  // Drops the runtime hull object of every convex-hull shape.
  void ReleaseHulls();

  uint32_t BodyCount() const { return bodyCount_; }
  uint32_t IgnoredPairCount() const { return ignoredPairCount_; }
  uint32_t Constraint1Count() const { return constraint1Count_; }
  uint32_t Constraint2Count() const { return constraint2Count_; }
  uint32_t Constraint3Count() const { return constraint3Count_; }
  uint32_t TotalBytes() const { return totalBytes_; }
  const float* Body(uint32_t b) const;
  const omModelShapeList* ShapeList(uint32_t b) const;
  // The body's mass record, null when the description has none.
  const uint8_t* MassRecord(uint32_t b) const;
  // The s-th shape record of body b (null when out of range).
  uint8_t* Shape(uint32_t b, uint32_t s) const;
  // The runtime hull of a convex-hull shape (null when none).
  static void* HullOf(const uint8_t* shape);
  const uint16_t* IgnoredPairs() const { return ignoredPairs_.Get(); }
  const uint8_t* Constraints1() const { return constraints1_.Get(); }
  const uint8_t* Constraints2() const { return constraints2_.Get(); }
  const uint8_t* Constraints3() const { return constraints3_.Get(); }
  const uint32_t* ListB() const { return listB_.Get(); }
  const uint32_t* BodyEntries() const { return bodyEntries_.Get(); }
  const uint32_t* CountedList() const { return countedList_.Get(); }
  const uint8_t* ByteList() const { return byteList_.Get(); }
  // The parameter array (4-byte entries) and its count.
  const uint32_t* Parameters() const { return countedList_.Get(); }
  uint32_t ParameterCount() const { return countedListCount_; }
  // The body that stands for the whole model.
  uint32_t RootBody() const { return untouched_; }

 private:
  uint32_t PlaceArrays(uint32_t available, oStringA* note);

  uint32_t bodyCount_;                  // 0
  uint32_t ignoredPairCount_;           // 4
  uint32_t listBCount_;                 // 8
  uint32_t constraint1Count_;           // 12
  uint32_t constraint2Count_;           // 16
  uint32_t constraint3Count_;           // 20
  uint32_t byteListCount_;              // 24
  Ptr32<float> bodies_;                 // 28
  Ptr32<omModelShapeList> shapeLists_;  // 32
  Ptr32<uint8_t> massRecords_;          // 36
  Ptr32<uint16_t> ignoredPairs_;        // 40
  Ptr32<uint32_t> listB_;               // 44
  Ptr32<uint8_t> constraints1_;         // 48
  Ptr32<uint8_t> constraints2_;         // 52
  Ptr32<uint8_t> constraints3_;         // 56
  Ptr32<uint32_t> bodyEntries_;         // 60
  Ptr32<uint32_t> countedList_;         // 64
  uint32_t countedListCount_;           // 68
  uint32_t untouched_;                  // 72: the root body
  Ptr32<uint8_t> byteList_;             // 76
  uint32_t totalBytes_;                 // 80
};
static_assert(sizeof(omModelPhysicsDescription) == omModelPhysicsDescription::kHeaderBytes);
