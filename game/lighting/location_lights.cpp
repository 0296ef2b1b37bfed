/*
 * Owns one location's directional, spot, point, beam and star light entries and turns them into
 * per-view records and registrar tables for rendering. The Add methods append a new entry to its
 * list and return a handle to it; the purge methods then work through those lists. Ranking decides
 * which star lights are registered, while culling reads the point, spot and beam lists and fills
 * the records in views_. Shutdown is polled through ShutdownReady until the lists are empty, and
 * the destructor deletes whatever they still hold.
 */
#include "game/lighting/location_lights.h"

#include "engine/objects/readiness_reporter.h"

namespace {

template <typename T>
void FreeLocationList(oArray<T*>& list) {
  for (T* entry : list) {
    // Entries go whatever count they still carry, so the count is zeroed before the delete.
    entry->refCount = 0;
    delete entry;
  }
  list.EraseRange(list.begin(), list.end());
}

}  // namespace

LocationLights::~LocationLights() {
  FreeLocationList(spots_);
  FreeLocationList(points_);
  FreeLocationList(beams_);
  for (StarLightEntry* star : stars_) {
    // A star's sub-lights are not in directional_, so they are deleted here, before the star whose
    // list names them.
    for (DirectionalLightEntry* light : star->subLights) {
      light->refCount = 0;
      delete light;
    }
    delete star;
  }
  stars_.EraseRange(stars_.begin(), stars_.end());
  // Directional entries unregister from the registrar as they go.
  FreeLocationList(directional_);
}

LightHandle<DirectionalLightEntry> LocationLights::AddDirectionalLight(bool castsShadow) {
  auto* entry = new DirectionalLightEntry(&registrar_, castsShadow);
  directional_.Append(entry);
  // Registered for objects at once, but not for bodies.
  entry->SetRegistration(true, false);
  return LightHandle<DirectionalLightEntry>(entry);
}

LightHandle<SpotLightEntry> LocationLights::AddSpotLight() {
  auto* entry = new SpotLightEntry();
  spots_.Append(entry);
  return LightHandle<SpotLightEntry>(entry);
}

LightHandle<PointLightEntry> LocationLights::AddPointLight(const PointLightDescription* description) {
  auto* entry = new PointLightEntry();
  // Without a description the entry stays as constructed and no random number is drawn.
  if (description != nullptr) entry->Fill(*description, random_.NextFloat());
  points_.Append(entry);
  return LightHandle<PointLightEntry>(entry);
}

LightHandle<BeamLightEntry> LocationLights::AddBeamLight() {
  auto* entry = new BeamLightEntry();
  beams_.Append(entry);
  return LightHandle<BeamLightEntry>(entry);
}

StarLightHandle LocationLights::AddStarLight() {
  auto* entry = new StarLightEntry(&registrar_);
  stars_.Append(entry);
  return StarLightHandle(entry);
}

// The leading :: selects the free function; the bare name would find this member instead.
void LocationLights::PurgeStarLights(float dt) { ::PurgeStarLights(stars_, dt); }

StarLightEntry* LocationLights::RankStarLights(uint32_t maximum) {
  if (stars_.IsEmpty()) return nullptr;
  SortStarLights(stars_.begin(), stars_.end());
  for (uint32_t i = 0; i < stars_.Count(); ++i) {
    // With a maximum of 1 and three stars, only index 0 is enabled. A maximum of 0 disables them
    // all, yet the first star is still returned.
    const bool enabled = i < maximum;
    DirectionalLightEntry* object = stars_[i]->ObjectLight();
    DirectionalLightEntry* body = stars_[i]->BodyLight();
    // Registration is touched only when it changes; the object light joins only the objects' table
    // and the body light only the bodies'.
    if (object->RegisteredForObjects() != enabled) object->SetRegistration(enabled, false);
    if (body->RegisteredForBodies() != enabled) body->SetRegistration(false, enabled);
  }
  return stars_[0];
}

void LocationLights::PurgeDirectionalLights(float dt) { ::PurgeDirectionalLights(directional_, dt); }

void LocationLights::PurgeSpotPointAndBeamLights() {
  PurgeLightList(spots_);
  PurgeLightList(points_);
  PurgeLightList(beams_);
}

void LocationLights::CullView(uint32_t viewIndex, const LightCullView& view, float distanceLimit) {
  if (viewIndex >= views_.size()) views_.resize(viewIndex + 1);
  ViewLights& lights = views_[viewIndex];
  CullPointLights(distanceLimit, points_, &lights.points, 0, view);
  CullSpotLights(distanceLimit, spots_, &lights.spots, 0, view);
  CullBeamLights(distanceLimit, beams_, &lights.beams, 0, view);
}

void LocationLights::CullViews(const LightCullView* views, const float* distanceLimits, uint32_t count) {
  if (count == 0) return;
  // Growing may move the elements, so this comes before their addresses are collected below.
  if (count > views_.size()) views_.resize(count);
  std::vector<oArray<PackedPointLight>*> points(count);
  std::vector<oArray<PackedSpotLight>*> spots(count);
  for (uint32_t v = 0; v < count; ++v) {
    points[v] = &views_[v].points;
    spots[v] = &views_[v].spots;
    CullBeamLights(distanceLimits[v], beams_, &views_[v].beams, 0, views[v]);
  }
  CullPointLightsForViews(distanceLimits, points_, points.data(), 0, views, count);
  CullSpotLightsForViews(distanceLimits, spots_, spots.data(), 0, views, count);
}

uint32_t LocationLights::ObjectDirectionalLights(uint32_t viewMaskBits, LightParamObject* const** lights) const {
  *lights = registrar_.Table(LightRegistrar::kObjects);
  // One shared bit hides the lights: view bits 0x6 against a mask of 0x4 give 0, though the table
  // pointer is still set.
  if ((viewMaskBits & viewMask_) != 0) return 0;
  return registrar_.TableCount(LightRegistrar::kObjects);
}

bool LocationLights::ShutdownReady(ReadinessReporter& reporter) {
  ::PurgeDirectionalLights(directional_, 0.0f);
  PurgeSpotPointAndBeamLights();
  ::PurgeStarLightsWithoutUpdate(stars_);
  // Only the first list still holding entries is reported: with two spots and one beam left, the
  // wait names the spots with count 2.
  if (!spots_.IsEmpty()) return reporter.AppendContainerWait("m_locationSpotLights", spots_.Count());
  if (!directional_.IsEmpty()) return reporter.AppendContainerWait("m_directionalLights", directional_.Count());
  if (!beams_.IsEmpty()) return reporter.AppendContainerWait("m_locationBeamLights", beams_.Count());
  if (!stars_.IsEmpty()) return reporter.AppendContainerWait("m_starLights", stars_.Count());
  // Point lights are waited for last: a handle held past the shutdown
  // would otherwise point at a freed entry.
  if (!points_.IsEmpty()) return reporter.AppendContainerWait("m_locationPointLights", points_.Count());
  return true;
}
