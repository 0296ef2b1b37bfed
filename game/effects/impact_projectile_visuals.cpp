/*
 * Keeps one map entry per running projectile, holding what is needed to build its ProjectileVisual
 * again: type, parameters and launch point. Start fills the entry and Redraw builds from it, also
 * when SetRenderer swaps the renderer; Update then writes frame and age straight into the drawn
 * visual. Entries without a renderer stay in the map with drawn null, which the other methods
 * check for. The public methods here that touch the map take the lock, while Redraw expects it
 * held.
 */
#include "game/effects/impact_projectile_visuals.h"

#include <xmmintrin.h>

#include <algorithm>
#include <iterator>

#include "engine/replication/object_log.h"

ImpactProjectileVisuals::ImpactProjectileVisuals(ProjectileRenderer* renderer, ILocationLighting* lighting)
    : renderer_(renderer), lighting_(lighting) {}

ImpactProjectileVisuals::~ImpactProjectileVisuals() {
  const std::lock_guard<std::mutex> hold(lock_);
  for (auto& [visual, live] : live_) {
    if (live.drawn != nullptr) live.drawn->Detach();
  }
}

void ImpactProjectileVisuals::Redraw(Live& live, const ImpactProjectileVisual& visual) const {
  if (live.drawn != nullptr) live.drawn->Detach();
  live.drawn.reset();
  if (renderer_ == nullptr) return;
  // The type is passed from the entry's own string, whose map node does not move until it is
  // erased.
  live.drawn = std::make_unique<ProjectileVisual>(renderer_, live.type.c_str(), kScalar, live.params);
  // Start point and transform differ on a rebuild: launched at x = 0 and now at x = 50, the new
  // visual gets start 0 and transform 50.
  std::copy(std::begin(live.start), std::end(live.start), live.drawn->start);
  live.drawn->transform = visual.frame;
  live.drawn->age = visual.elapsed;
  live.drawn->Attach(lighting_);
}

void ImpactProjectileVisuals::SetRenderer(ProjectileRenderer* renderer) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (renderer == renderer_) return;
  renderer_ = renderer;
  // Redraw reads each key's frame and elapsed time, so a projectile's visual must outlive its
  // entry.
  for (auto& [visual, live] : live_) Redraw(live, *visual);
}

void ImpactProjectileVisuals::Start(ImpactProjectileVisual& visual) {
  const char* reason = nullptr;
  const ProjectileVisualParams* params =
      CheckProjectileVisualParams(visual.record.Data(), size_t{visual.record.Count()} * 4u, &reason);
  const std::string type = visual.weaponItemName != nullptr ? visual.weaponItemName : "";
  const std::lock_guard<std::mutex> hold(lock_);
  if (params == nullptr) {
    if (refused_.insert(type).second) {
      ObjectLogFormat(1, "ProjectileVisualParams '%s': %s", type.c_str(), reason != nullptr ? reason : "");
    }
    return;
  }
  Live& live = live_[&visual];
  live.type = type;
  // Kept as a plain pointer and used again at each renderer change, so the parameters must stay
  // valid until Stop.
  live.params = params;
  // The unaligned store is needed because start is a plain float array; it writes all four floats,
  // so w is set to 1 afterwards.
  _mm_storeu_ps(live.start, visual.frame.translation);
  live.start[3] = 1.0f;
  Redraw(live, visual);
}

void ImpactProjectileVisuals::Update(ImpactProjectileVisual& visual) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = live_.find(&visual);
  if (it == live_.end() || it->second.drawn == nullptr) return;
  it->second.drawn->transform = visual.frame;
  it->second.drawn->age = visual.elapsed;
  it->second.drawn->UpdateLight();
}

void ImpactProjectileVisuals::Stop(ImpactProjectileVisual& visual) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = live_.find(&visual);
  if (it == live_.end()) return;
  if (it->second.drawn != nullptr) it->second.drawn->Detach();
  live_.erase(it);
}

void ImpactProjectileVisuals::Draw(const ImpactProjectileVisual&, const WeaponViewEntry&) {}

void ImpactProjectileVisuals::SubmitScene(ProjectileScene* scene) const {
  if (scene == nullptr) return;
  const std::lock_guard<std::mutex> hold(lock_);
  for (const auto& [visual, live] : live_) {
    if (live.drawn != nullptr) live.drawn->Submit(scene);
  }
}

size_t ImpactProjectileVisuals::LiveCount() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return live_.size();
}

// The pointer is valid only until Stop, a repeated Start or a renderer change drops the visual.
const ProjectileVisual* ImpactProjectileVisuals::VisualOf(const ImpactProjectileVisual& visual) const {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = live_.find(&visual);
  return it != live_.end() ? it->second.drawn.get() : nullptr;
}
