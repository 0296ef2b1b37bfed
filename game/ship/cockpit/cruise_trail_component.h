// CruiseTrailComponent: the ribbon another ship leaves in supercruise: n
// cross-sections whose control points wander inside a box of the ship's
// model space and whose brightness drifts, animated here and handed to the
// trail's render item (CruiseTrailRenderer), which draws one static strip
// grid and places it through four shader values ("gCruiseTrailData",
// "gCruiseTrailData2", "gCruiseTrailColourBlendWidthRcp",
// "gCruiseTrailObjectToWorldTransform"; its vertex attribute "TexCoord").
//
// Only a ship in supercruise at attachment that the local player does not
// fly gets a trail; the others stay uninitialised and every phase passes.
// The settings are checked before the trail is built: at least 2 sections
// and 2 rings, at most the effect's section array length and 256 rings, a
// blend width above 0; a block failing a check keeps the component
// waiting in phase 1 with the reason, and no trail is drawn.
//
// Passes: sections (GamePhaseHubB), sync (GamePhaseHubE). Pool block 32.
// Game thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct CruiseTrailData {
  uint8_t header[8];
  uint32_t sectionCount;
  uint32_t ringCount;
  float itemRadius;
  float boxMin[3];
  float boxMax[3];
  float speedMin;
  float speedMax;
  float blendWidth;
  float retargetMin;
  float retargetMax;
  float stiffness;
  float driftSpeed;
  Ptr32<const char> trailItem;
  Ptr32<const char> parameterSet;
};
static_assert(sizeof(CruiseTrailData) == 80);

struct CruiseTrailSection {
  float a[3];
  float b[3];
  float phase;
  float phaseSpeed;
  float brightness;
  float brightnessSpeed;
  float brightnessAcceleration;
  float retargetTimer;
};
static_assert(sizeof(CruiseTrailSection) == 48);

// The render item's data: the per-section arrays, the placement, the blend
// width reciprocal and the static grid.
class CruiseTrailRenderer {
 public:
  static constexpr const char* kDataValue = "gCruiseTrailData";
  static constexpr const char* kData2Value = "gCruiseTrailData2";
  static constexpr const char* kBlendValue = "gCruiseTrailColourBlendWidthRcp";
  static constexpr const char* kTransformValue = "gCruiseTrailObjectToWorldTransform";

  // n sections of m rings (checked by the caller: n >= 2, m >= 2).
  CruiseTrailRenderer(uint32_t sections, uint32_t rings);

  // The strip grid: 2n(m + 1) - 2 vertices of (side, ring fraction,
  // section, section fraction).
  static std::vector<float> BuildGrid(uint32_t sections, uint32_t rings);
  static uint32_t VertexCount(uint32_t sections, uint32_t rings) { return 2 * sections * (rings + 1) - 2; }
  static uint32_t DrawCount(uint32_t sections, uint32_t rings) { return 2 * sections * (rings + 1) - 4; }

  // The shader values of a draw: (A, phase) and (B, brightness) per section.
  void Sync(const std::vector<CruiseTrailSection>& sections, const oMatrix44& objectToWorld, float blendWidth);

  uint32_t Sections() const { return sections_; }
  uint32_t Rings() const { return rings_; }
  const std::vector<float>& Grid() const { return grid_; }
  const std::vector<float>& Data() const { return data_; }
  const std::vector<float>& Data2() const { return data2_; }
  float BlendWidthReciprocal() const { return blendRcp_; }
  const oMatrix44& ObjectToWorld() const { return objectToWorld_; }

 private:
  uint32_t sections_;
  uint32_t rings_;
  std::vector<float> grid_;
  std::vector<float> data_;
  std::vector<float> data2_;
  float blendRcp_ = 1.0f;
  oMatrix44 objectToWorld_ = oMatrix44::Identity();
};

class CruiseTrailComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "CruiseTrailComponent";
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kMaxRings = 256;
  // The section array length of the trail effect's two data values
  // ("CruiseTrail": both arrays and the placement share its vertex stage's
  // 128 four-float registers with the global values).
  static constexpr uint32_t kEffectSections = 48;

  CruiseTrailComponent(GameObject* owner, const void* data);
  ~CruiseTrailComponent() override;

  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;

  // The settings' checks; false with the reason for data that cannot
  // draw a trail.
  static bool CheckSettings(const void* data, uint32_t bytes, uint32_t effectSections, oStringA* reason);
  static CruiseTrailSection MakeSection(const CruiseTrailData& settings);
  static void StepSection(CruiseTrailSection& section, const CruiseTrailData& settings, float dt);

  bool UpdateSections(float dt);
  bool SyncRenderer(float dt);

  bool IsInitialised() const { return initialised_; }
  const std::vector<CruiseTrailSection>& SectionStates() const { return sections_; }
  const CruiseTrailRenderer* Renderer() const { return renderer_.get(); }

 private:
  UpdateSlot sectionSlot_;
  UpdateSlot syncSlot_;
  CruiseTrailData settings_{};
  std::vector<CruiseTrailSection> sections_;
  std::unique_ptr<CruiseTrailRenderer> renderer_;
  oStringA notReady_;
  bool initialised_ = false;

  static const UpdatePass<CruiseTrailComponent, &CruiseTrailComponent::sectionSlot_, float,
                          &CruiseTrailComponent::UpdateSections>
      kSectionPass;
  static const UpdatePass<CruiseTrailComponent, &CruiseTrailComponent::syncSlot_, float,
                          &CruiseTrailComponent::SyncRenderer>
      kSyncPass;
};
