// BeamLightActivity: line lights of the location between pairs of nodes of
// the object's kinematic rig, with short flashes at a fixed rate. Each
// frame a beam runs from its first node's world position to its second's
// with the colour (intensity x colour x scale, 1); on a flash frame (one
// per 1 / rate seconds; none at rate 0) the intensity gains a random offset
// in [-down, up] for that frame only. The scale is a float of the object's
// generic parameters named by the definition (1 without one). The entries
// are made on the first update and released at stop; pairs with a node the
// rig lacks are skipped.
//
// Definition (byte offsets): 4/8 node name pairs and their count, 16 colour
// (three floats), 32 intensity, 36 and 40 the entry's range and falloff, 52
// and 56 the flicker amounts down and up, 60 the flash rate, 96 the scale's
// name, 100 and 104 two words handed to the entry, 108 the light flag. A
// record shorter than that, with names outside the activity's data or
// flicker values that are not finite, is refused: logged as
// "BeamLightActivity '<name>': <reason>", and no light is made.
//
// Threads: the kernel thread (the class's update list).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "galaxy/bodyrender/light_entries.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/serialisation/random.h"

class GenericParamTable;
class ILocationLighting;
class IKinematicRig;
struct KinematicOutput;

struct BeamLightDefinition {
  uint32_t classKey;
  Ptr32<const Ptr32<const char>> pairs;
  uint32_t pairCount;
  uint32_t unread12;
  float colour[3];
  uint32_t unread28;
  float intensity;
  float shape[2];
  uint32_t unread44[2];
  float flickerDown;
  float flickerUp;
  float flickerRate;
  uint32_t unread64[8];
  Ptr32<const char> scale;
  uint32_t handedThrough[2];
  uint8_t lightFlag;
  uint8_t pad109[3];
};
static_assert(sizeof(BeamLightDefinition) == 112, "beam light definition layout");

class BeamLightActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "BeamLightActivity";
  static constexpr uint32_t kClassKey = 0x9CE57C3Fu;
  static constexpr uint32_t kPoolElements = 20;

  BeamLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~BeamLightActivity() override;

  const char* TypeName() const override { return kClassName; }
  // Waits for the own rig.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  // The per-frame pass (never leaves by itself).
  bool Update(float dt);

  bool Refused() const { return definition_ == nullptr; }
  uint32_t BeamCount() const { return static_cast<uint32_t>(beams_.size()); }
  BeamLightEntry* Beam(uint32_t index) const { return beams_[index].entry.Get(); }
  float Intensity(uint32_t index) const { return beams_[index].intensity; }

 private:
  struct BeamRecord {
    LightHandle<BeamLightEntry> entry;
    const KinematicOutput* first = nullptr;
    const KinematicOutput* second = nullptr;
    float intensity = 0.0f;
  };

  static const UpdatePassInvoker& UpdatePassKey();

  const BeamLightDefinition* definition_ = nullptr;
  ILocationLighting* lighting_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  GenericParamTable* params_ = nullptr;
  const float* scale_ = nullptr;
  std::vector<BeamRecord> beams_;
  float flickerLow_ = 0.0f;
  float flickerHigh_ = 0.0f;
  float period_ = 0.0f;  // 0: no flashes
  float timer_ = 0.0f;
  bool created_ = false;
  KissRandom random_;
  UpdateSlot updateSlot_;
};
