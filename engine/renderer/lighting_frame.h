// LightingFrame: what forward-drawn fragments take their lighting from: a
// transform (three rows), a shared LightingRecord (one reference held by the
// frame) and the lighting subsystem's parameter words (not owned). Embedded
// by value in environments and framed slots.
//
// Threads: the RunLoop thread.
#pragma once

#include <cstdint>

class LightingRecord;

class LightingFrame {
 public:
  // What the parameter words point at (object_lighting.h has the records).
  enum : uint32_t {
    kAmbientColour = 0,     // three floats
    kLightGroups = 1,       // ObjectLightGroups
    kShadowParameters = 2,  // ShadowBoxRecord
    kEnvironmentData = 3,   // ObjectFogRecords
    kLightIndexData = 4,    // the light-index texture (o3dTextureBindingObject)
    kObjectCallback = 5,    // ObjectLightingCallback
    kParameterWords = 7,
  };

  // Identity transform, zero words, index -1, a new record.
  LightingFrame();
  // Releases the record reference.
  ~LightingFrame();
  LightingFrame(const LightingFrame&) = delete;
  LightingFrame& operator=(const LightingFrame&) = delete;

  // Takes a reference to the record and releases the old one; null clears.
  void SetLightingRecord(LightingRecord* newRecord);

  float transform[3][4];
  LightingRecord* record;
  const void* parameters[kParameterWords];
  int32_t index = -1;
};
