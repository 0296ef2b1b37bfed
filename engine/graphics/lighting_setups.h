// The graphics manager's lighting set-up: the lighting references it keeps
// for every lighting record the renderer announces, and the two lighting
// setups the views are lit with.
//
// LightingReferenceMap: a lighting observer that keeps, per live record,
// three counted references to the record's values: texture A while its
// mode byte is set, texture B while its mode byte is set, and the lighting
// subsystem's device object while the extra byte is set. A new record gets
// an entry with three empty references; a change sets each reference anew
// from the record; a destroyed record's entry goes with its references. A
// record the map did not see created gets its entry with its first change.
//
// LightingSetup: what one setup lights with: the shadow-lighting block
// (twelve values, an entry count, a mode and the light-pass value), the two
// environment-map flags, the lighting targets and size, the settings
// record and the four lighting scales. The lighting subsystem reads it.
//
// Threads: the RunLoop thread, as the lighting records. Bad input: a
// target count above kTargets keeps the first kTargets.
#pragma once

#include <cstdint>
#include <map>

#include "engine/renderer/lighting_record.h"

class o3dDeviceObject;
class o3dTexture;

class LightingReferenceMap final : public LightingObserver {
 public:
  struct Entry {
    o3dDeviceObject* textureA = nullptr;
    o3dDeviceObject* textureB = nullptr;
    o3dDeviceObject* deviceObject = nullptr;
  };

  LightingReferenceMap() = default;
  ~LightingReferenceMap() override;
  LightingReferenceMap(const LightingReferenceMap&) = delete;
  LightingReferenceMap& operator=(const LightingReferenceMap&) = delete;

  void OnRecordCreated(LightingRecord* record) override;
  void OnRecordDestroyed(LightingRecord* record) override;
  void OnRecordChanged(LightingRecord* record) override;

  size_t Count() const { return entries_.size(); }
  // The record's entry (null when the map has none).
  const Entry* Find(const LightingRecord* record) const;

 private:
  static void Release(Entry& entry);
  std::map<const LightingRecord*, Entry> entries_;
};

struct LightingSetup {
  static constexpr uint32_t kShadowValues = 12;
  static constexpr uint32_t kTargets = 2;
  // The shadow-lighting block both setups start with.
  static constexpr float kStartShadowValues[kShadowValues] = {0.0f,  0.25f, 0.1f,  27.0f, 1.0f, 128.0f,
                                                              0.25f, 1.0f,  -1.0f, -1.0f, 1.0f, 0.0f};
  static constexpr uint32_t kStartShadowEntries = 2;
  static constexpr uint32_t kStartShadowMode = 1;

  void SetShadowLighting(const float values[kShadowValues], uint32_t entries, uint32_t mode, uint32_t lightPass);
  void SetTargets(o3dTexture* const* textures, uint32_t count);

  float shadowValues[kShadowValues] = {};
  uint32_t shadowEntries = 0;
  uint32_t shadowMode = 0;
  uint32_t lightPassValue = 0;
  bool envmapFlagA = false;
  bool envmapFlagB = false;
  o3dTexture* targets[kTargets] = {};
  uint32_t targetCount = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  const void* settings = nullptr;
  // (1, self-illumination, 2.5 x IBL, IBL).
  float scales[4] = {1.0f, 1.0f, 2.5f, 1.0f};
};
