// Named camera records: a camera frame with a name and a viewing distance,
// and the process-wide registry from names to the live records.
//
// A record interns its name in the global symbol table (one reference held
// for its lifetime) and registers itself under the name's 16-bit handle. The
// registry's map is created with the first record registered and freed with
// the last one unregistered; one recursive lock guards the map, its creation
// and its destruction, so records may come and go on any thread. A record's
// transform and distances belong to whoever owns the record and are not
// locked.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"
#include "src/core/text/symbol.h"

class oStringA;

// The name under which the editor's default camera activity creates its
// camera.
inline constexpr const char kEditorDefaultCameraActivityCameraName[] = "EditorDefaultCameraActivityCamera";

class alignas(16) NamedCamera {
 public:
  // Interns the name (the empty name for an empty string) as a
  // non-permanent symbol, copies the transform (four rows: X, Y and Z axes
  // and the position) and sets both distances, then registers the record
  // under the name. When another live record already holds the name, that
  // record stays the registered one.
  NamedCamera(const oStringA& name, const oMatrix44& transform, float distance);
  // Unregisters the record, then releases the name.
  ~NamedCamera();
  NamedCamera(const NamedCamera&) = delete;
  NamedCamera& operator=(const NamedCamera&) = delete;

  // Sets the viewing distance. With keepFocus the camera slides along its Z
  // axis so that the point at the old distance in front of it stays put:
  // F = T + old·Z, then T = F − distance·Z (the position's w is kept).
  // Without it the transform is unchanged. The initial distance never
  // changes.
  void SetDistance(float distance, bool keepFocus);

  NamedCamera* Self() const { return self_; }
  const oSymbol& Name() const { return name_; }
  // The owner moves the camera through this (oMatrix44::Assign copies a
  // new transform in).
  oMatrix44& Transform() { return transform_; }
  const oMatrix44& Transform() const { return transform_; }
  float InitialDistance() const { return initialDistance_; }
  float Distance() const { return distance_; }

 private:
  NamedCamera* self_;
  oSymbol name_;
  oMatrix44 transform_;
  float initialDistance_;
  float distance_;
};

// The global map from a name's 16-bit handle to the record registered under
// it. Every operation takes the registry's recursive lock.
class NamedCameraRegistry {
 public:
  // Adds the record under the handle, creating the map (17 buckets) when
  // there is none. The first record registered under a handle keeps it: a
  // later one is not added. True when the record was added; false when the
  // handle was taken or memory ran out (the record is then not registered).
  static bool Register(NamedCamera* record, uint16_t name);
  // Removes the first entry (in bucket order) whose record this is; the map
  // is freed when its last entry goes. False when the record was not
  // registered.
  static bool Unregister(NamedCamera* record);

  // The record registered under the name, or null. The record is live when
  // answered; keeping it alive afterwards is the caller's business.
  static NamedCamera* Find(const oStringA& name);
  static NamedCamera* FindByHandle(uint16_t name);

  // The state of the map: whether it exists, its entries and its buckets
  // (both 0 when there is no map).
  static bool HasMap();
  static uint32_t Count();
  static uint32_t BucketCount();
};
