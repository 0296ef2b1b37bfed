/*
 * Keeps one map entry per running beam, keyed by the address of its ImpactBeamVisual, and turns
 * that beam's state into a BeamVisual on the current renderer. Start checks the record and adds
 * the entry, Update refreshes it, Stop erases it, and SubmitScene hands over whatever is drawn.
 * Redraw is the one place that builds a BeamVisual, for a start, a variant change or a new
 * renderer. The public methods take the lock; Current, Redraw and Place take none and rely on the
 * caller, as the mutex is not recursive.
 */
#include "game/effects/impact_beam_visuals.h"

#include "engine/replication/object_log.h"

ImpactBeamVisuals::ImpactBeamVisuals(BeamRenderer* renderer, ILocationLighting* lighting, ILocationParticles* particles)
    : renderer_(renderer),
      alive_(renderer != nullptr ? renderer->Liveness() : std::weak_ptr<const int>()),
      lighting_(lighting),
      particles_(particles) {}

BeamRenderer* ImpactBeamVisuals::Renderer() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return Current();
}

ImpactBeamVisuals::~ImpactBeamVisuals() {
  const std::lock_guard<std::mutex> hold(lock_);
  for (auto& [visual, live] : live_) {
    if (live.drawn != nullptr) live.drawn->Stop();
  }
}

// The time is negative during the start delay: 0.2 elapsed with a delay of 0.5 gives -0.3.
void ImpactBeamVisuals::Place(BeamVisual& drawn, const ImpactBeamVisual& visual) {
  drawn.origin = visual.beamFrame;
  drawn.target = visual.endFrame;
  const BeamVisualParams* params = drawn.Params();
  drawn.time = visual.elapsed - (params != nullptr ? params->startDelay : 0.0f);
}

// Without a live renderer the entry stays in the map with drawn null, so a later SetRenderer can
// build it.
void ImpactBeamVisuals::Redraw(Live& live, const ImpactBeamVisual& visual) const {
  if (live.drawn != nullptr) live.drawn->Stop();
  live.drawn.reset();
  BeamRenderer* renderer = Current();
  if (renderer == nullptr) return;
  live.drawn = std::make_unique<BeamVisual>(renderer, lighting_, particles_, visual.item, visual.record.Data(), 0,
                                            visual.duration, live.variant);
  // Both frames are written before the start.
  Place(*live.drawn, visual);
  live.drawn->Start();
}

void ImpactBeamVisuals::SetRenderer(BeamRenderer* renderer) {
  const std::lock_guard<std::mutex> hold(lock_);
  // Current() is null once the old renderer has gone, so a new one at the same address still
  // counts as new.
  if (renderer == Current() && renderer != nullptr) return;
  // The old renderer's entries go before it may (a renderer gone already
  // has let its visuals go).
  for (auto& [visual, live] : live_) {
    if (live.drawn != nullptr) live.drawn->Stop();
    live.drawn.reset();
  }
  renderer_ = renderer;
  alive_ = renderer != nullptr ? renderer->Liveness() : std::weak_ptr<const int>();
  // The map keys are dereferenced here, so an ImpactBeamVisual must stay alive and in place until
  // its Stop.
  for (auto& [visual, live] : live_) Redraw(live, *visual);
}

void ImpactBeamVisuals::Start(ImpactBeamVisual& visual) {
  const char* reason = nullptr;
  const size_t bytes = size_t{visual.record.Count()} * 4u;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(visual.record.Data());
  // The size test comes before the subtraction, which would wrap for a short record. A count of 2
  // gives 8 bytes and is refused; 3 gives 12 and leaves 4 to check.
  const BeamVisualParams* params = data != nullptr && bytes > kBlockOffset
                                       ? CheckBeamVisualParams(data + kBlockOffset, bytes - kBlockOffset, &reason)
                                       : nullptr;
  if (params == nullptr && reason == nullptr) reason = "the record is shorter than its block";
  const std::string name = visual.itemName != nullptr ? visual.itemName : "";
  const std::lock_guard<std::mutex> hold(lock_);
  if (params == nullptr) {
    if (refused_.insert(name).second) ObjectLogFormat(1, "BeamVisualParams '%s': %s", name.c_str(), reason);
    return;
  }
  // A second Start for the same beam reuses its entry, and Redraw stops the earlier visual.
  Live& live = live_[&visual];
  live.variant = visual.reduced;
  Redraw(live, visual);
}

void ImpactBeamVisuals::Update(ImpactBeamVisual& visual) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = live_.find(&visual);
  if (it == live_.end()) return;
  Live& live = it->second;
  if (live.variant != visual.reduced) {
    // The variant is the visual's from its making: a changed one is a new
    // visual at the beam's time.
    live.variant = visual.reduced;
    Redraw(live, visual);
    return;
  }
  if (live.drawn == nullptr) return;
  Place(*live.drawn, visual);
  live.drawn->Update();
}

void ImpactBeamVisuals::Stop(ImpactBeamVisual& visual) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = live_.find(&visual);
  // A refused beam has no entry, so its Stop ends here.
  if (it == live_.end()) return;
  if (it->second.drawn != nullptr) it->second.drawn->Stop();
  live_.erase(it);
}

void ImpactBeamVisuals::SubmitScene(BeamScene* scene) const {
  if (scene == nullptr) return;
  const std::lock_guard<std::mutex> hold(lock_);
  for (const auto& [visual, live] : live_) {
    if (live.drawn != nullptr) live.drawn->Submit(scene);
  }
}

size_t ImpactBeamVisuals::LiveCount() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return live_.size();
}

// The list owns the result: Stop, a variant change or a renderer change destroys it, and the lock
// no longer covers it after the return.
const BeamVisual* ImpactBeamVisuals::VisualOf(const ImpactBeamVisual& visual) const {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = live_.find(&visual);
  return it != live_.end() ? it->second.drawn.get() : nullptr;
}
