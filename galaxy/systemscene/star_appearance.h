// Star appearance records: the 162-word parameter record with which a
// star's surface, corona, glow and lens flare are drawn, built from a copy
// of the authored star resource "Default" and adjusted by fixed curves of
// the star's type, surface temperature, radius and luminosity; and the
// names of the star's surface effect and lens flare by type.
//
// StarAppearanceComponent offers BuildStarAppearance through
// IStarAppearance (all its readiness phases are ready at once). Without the
// "Default" resource nothing is built: the caller's record stays, the build
// answers false, and AppendDefaultWait gives the star's waiting text.
//
// Readings: the body group code is the star's luminosity class (0-24); the
// "second physical value" whose square root sizes the flare is the star's
// luminosity. Game thread; the pure functions any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/bodyrender/star_appearance_record.h"
#include "src/core/text/string.h"

class IStarResources;
class ReadinessReporter;
class StarBody;

// The type code the appearance uses: the star's own code when it is one of
// 0-8, 11, 25-39, 41, 42; else the code of its temperature in the class
// table of its group (25 for groups 23 and 24, 48 above 24).
int32_t StarTypeIndex(const StarBody& star);
const char* StarEffectName(int32_t typeCode);
const char* LensFlareName(int32_t typeCode);

// Fills the record from the "Default" words; false (record untouched) when
// defaults is null.
bool FillStarAppearance(const StarBody& star, const uint32_t* defaults, float flareScale, StarAppearanceRecord* out);

struct StarAppearanceData {
  uint32_t unused0 = 0;
  uint32_t unused1 = 0;
  float flareScale = 1.0f;
};
static_assert(sizeof(StarAppearanceData) == 12);

class StarAppearanceComponent final : public ComponentBase, public IStarAppearance {
 public:
  static constexpr const char* kClassName = "StarAppearanceComponent";
  static constexpr uint32_t kClassKey = 0x3BAB6093u;
  static constexpr const char* kDefaultName = "Default";

  StarAppearanceComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool BuildStarAppearance(const StarBody& star, std::unique_ptr<StarAppearanceRecord>* record) override;
  // "Waiting for star resource 'Default'" (false always).
  static bool AppendDefaultWait(ReadinessReporter& reporter);
  float FlareScale() const { return flareScale_; }

 private:
  InterfaceRef<IStarResources> resources_;
  float flareScale_ = 1.0f;
};
