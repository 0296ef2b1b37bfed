/*
 * Holds the handle of one spawned map object and drives it from creation through going live to its
 * end. Calls about the map look up an interface on that handle each time and fall back to a plain
 * value when it is missing, so no map pointer is stored.
 */
#include "game/galaxymap/galaxy_map_launcher.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"

GalaxyMapLauncher::~GalaxyMapLauncher() { map_.Reset(); }

float GalaxyMapLauncher::ZoomDistanceAt(float density) {
  // A negative density would take the root of a negative number and give
  // the map a view distance that is not a number.
  if (!(density >= 0.0f)) density = 0.0f;
  // A density of 0.25 has root 0.5, so d is 0.5 and the distance 60. At 0.9025, d is about 0.05
  // and the lower limit gives 12.
  const float d = 1.0f - std::sqrt(density);
  if (d < kSmallestZoomShare) return kSmallestZoomShare * kZoomDistance;
  if (d > 1.0f) return kZoomDistance;
  return d * kZoomDistance;
}

float GalaxyMapLauncher::GetZoomDistance(SystemAddress cell) const {
  const auto* sectors = LookupInterface<IGalaxySectors>();
  // Without the sector service the density counts as 0, which gives the full 120.
  return ZoomDistanceAt(sectors != nullptr ? sectors->VolumeDensity(cell) : 0.0f);
}

void GalaxyMapLauncher::CreateMap() {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return;
  map_ = spawner->CreateObject(kPrototypeName, true, GetOwnerHandle());
  // The flag is lowered before GoLive, so the object waits for ShowMap to raise it.
  map_.SetGoLiveFlag(false);
  if (GameObject* object = GameObject::FromHandle(map_)) object->GoLive();
}

bool GalaxyMapLauncher::IsMapLive() const { return map_.IsSet() && map_.IsLive(); }

void GalaxyMapLauncher::ShowMap() {
  if (map_.IsSet()) map_.SetGoLiveFlag(true);
}

void GalaxyMapLauncher::DestroyMap() {
  if (map_.IsSet()) map_.KillObject(0);
  map_.Reset();
}

GalaxyMapView* GalaxyMapLauncher::View() const { return map_.GetInterface<GalaxyMapView>(); }

// The system view is set up between creating and showing the map, while the object is still held
// back. A missing view skips that setup, and the map is shown all the same.
void GalaxyMapLauncher::OpenMap(const SystemRequestRef& system, bool onSystem) {
  CreateMap();
  GalaxyMapView* view = View();
  if (view != nullptr && onSystem) {
    view->SetSystemViewHidden(true);
    view->EnterDirectSystemMode();
    view->SetDirectSystemMode();
    view->OpenSystemView(system, 0);
    view->NotifyAudio();
  }
  ShowMap();
}

bool GalaxyMapLauncher::WasSystemViewClosed() const {
  const GalaxyMapView* view = View();
  return view != nullptr && view->WasSystemViewClosed();
}

void GalaxyMapLauncher::ClearSystemViewClosed() {
  if (GalaxyMapView* view = View()) view->ClearSystemViewClosed();
}

uint32_t GalaxyMapLauncher::GetRendererValue() const {
  const GalaxyMapView* view = View();
  return view != nullptr ? view->GetRendererValue() : 0u;
}

int32_t GalaxyMapLauncher::GetViewSettingsMode() const {
  const GalaxyMapView* view = View();
  return view != nullptr ? view->GetViewSettingsMode() : 0;
}

bool GalaxyMapLauncher::GetMapUiFlag() const {
  const auto* ui = map_.GetInterface<IGalaxyMapUI>();
  return ui != nullptr && ui->IsInfoPopupShown();
}

void GalaxyMapLauncher::GetMapCamera(oMatrix44* out) const {
  const auto* camera = map_.IsFullyLive() ? map_.GetInterface<IGalaxyMapCamera>() : nullptr;
  // The identity is written whenever the camera is missing or fails, so out is filled on every
  // path.
  if (camera == nullptr || !camera->GetTransform(out)) *out = oMatrix44::Identity();
}
