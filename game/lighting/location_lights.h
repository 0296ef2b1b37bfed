// LocationLights: the light lists of one location as its location lighting
// component keeps them: m_directionalLights, the point light list,
// m_locationSpotLights, m_locationBeamLights and m_starLights, the registrar of the two lighting environments,
// and the per-view culled light arrays. Light activities and bodies ask for
// entries and keep them alive by their handles; the lists own the entries
// and free them in their purges once nobody holds them.
//
// The shutdown readiness phase purges every list and waits while
// m_locationSpotLights, m_directionalLights, m_locationBeamLights,
// m_starLights or the point light list, m_locationPointLights (in that
// order of checking), still holds entries.
//
// Star lights: each frame the kept entries are updated, then ranked by sort
// key (highest first); the first `maximum` have their object light
// registered for objects and their body light for bodies, the others are
// unregistered. Destroying the lists frees whatever is left.
//
// Threads: the kernel thread.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/bodyrender/directional_light_entry.h"
#include "galaxy/bodyrender/light_entries.h"
#include "galaxy/bodyrender/light_registrar.h"
#include "galaxy/bodyrender/star_light_entry.h"
#include "game/lighting/light_selection.h"
#include "src/core/containers/array.h"
#include "src/core/serialisation/random.h"

class ReadinessReporter;

class LocationLights {
 public:
  // One view's culled records.
  struct ViewLights {
    oArray<PackedPointLight> points;
    oArray<PackedSpotLight> spots;
    oArray<PackedBeamLight> beams;
  };

  LocationLights() = default;
  ~LocationLights();
  LocationLights(const LocationLights&) = delete;
  LocationLights& operator=(const LocationLights&) = delete;

  // A directional light registered for objects at once.
  LightHandle<DirectionalLightEntry> AddDirectionalLight(bool castsShadow);
  LightHandle<SpotLightEntry> AddSpotLight();
  // Filled from the description when one is given (its intensity drawn in
  // the description's variation).
  LightHandle<PointLightEntry> AddPointLight(const PointLightDescription* description);
  LightHandle<BeamLightEntry> AddBeamLight();
  // Neither of its lights registered until ranked among the brightest.
  StarLightHandle AddStarLight();

  const oArray<DirectionalLightEntry*>& DirectionalLights() const { return directional_; }
  const oArray<PointLightEntry*>& PointLights() const { return points_; }
  const oArray<SpotLightEntry*>& SpotLights() const { return spots_; }
  const oArray<BeamLightEntry*>& BeamLights() const { return beams_; }
  const oArray<StarLightEntry*>& StarLights() const { return stars_; }
  LightRegistrar& Registrar() { return registrar_; }

  // The per-frame purges: the directional lights (each kept one updated
  // with the frame time), then the spot, point and beam lists.
  void PurgeDirectionalLights(float dt);
  void PurgeSpotPointAndBeamLights();
  // The star light purge (each kept entry and its lights updated).
  void PurgeStarLights(float dt);
  // Sorts the star lights and enables the first `maximum`; the brightest
  // entry, or null without star lights.
  StarLightEntry* RankStarLights(uint32_t maximum);

  // The culling pass for one view: its point, spot and beam arrays.
  void CullView(uint32_t viewIndex, const LightCullView& view, float distanceLimit);
  // The culling pass for views 0 to count - 1 at once (the same arrays as
  // CullView of each; the limits are squared distances).
  void CullViews(const LightCullView* views, const float* distanceLimits, uint32_t count);
  // Null for a view never culled.
  const ViewLights* View(uint32_t viewIndex) const { return viewIndex < views_.size() ? &views_[viewIndex] : nullptr; }

  // SetViewMask(bits, clear): clears the bits when clear is set, else sets
  // them. The object-registered directional lights a view sees: the object
  // table, or none when the view's mask bits meet the location's mask (a
  // capture of the location leaves its own object lights out).
  void SetViewMask(uint32_t bits, bool clear) { viewMask_ = clear ? viewMask_ & ~bits : viewMask_ | bits; }
  uint32_t ViewMask() const { return viewMask_; }
  uint32_t ObjectDirectionalLights(uint32_t viewMaskBits, LightParamObject* const** lights) const;

  // The shutdown readiness phase; false with the wait text while a waited
  // list still holds entries.
  bool ShutdownReady(ReadinessReporter& reporter);

 private:
  LightRegistrar registrar_;
  oArray<DirectionalLightEntry*> directional_;
  oArray<PointLightEntry*> points_;
  oArray<SpotLightEntry*> spots_;
  oArray<BeamLightEntry*> beams_;
  oArray<StarLightEntry*> stars_;
  std::vector<ViewLights> views_;
  KissRandom random_;
  uint32_t viewMask_ = 0;
};
