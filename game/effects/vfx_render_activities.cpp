/*
 * Runs the parts of a visual effect: particles, light, flare, trail and sounds. The drawn kinds
 * share VfxRenderActivity: the constructor checks the data and clears definition_ when it is
 * refused, Start finds the transform driver and link and joins the update pass, Update moves the
 * object, and the release pass gives it up. The trail is instead made in a release pass before
 * Start. Each pass is steered by state_, so it must be set before JoinRelease, which may run
 * Release at once. Sounds use neither pass and post events through a pairing.
 */
#include "game/effects/vfx_render_activities.h"

#include <cmath>
#include <cstdint>

#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/audio/audio_object.h"
#include "game/effects/effect_factory.h"
#include "game/effects/toggleable_activity_container.h"
#include "game/effects/trail_renderer.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/particles/location_particles.h"

namespace vfx_render {

constexpr uint32_t kRenderThread = 1;

bool Finite(const float* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Gives an empty string instead of null, because the result is printed with %s in the log.
const char* ContainerName(const ToggleableActivityContainer* container) {
  return container != nullptr && container->Name() != nullptr ? container->Name() : "";
}

}  // namespace vfx_render

// ---- shared

const UpdatePass<VfxRenderActivity, &VfxRenderActivity::updateSlot_, float, &VfxRenderActivity::Update>
    VfxRenderActivity::kUpdatePass;
const UpdatePass<VfxRenderActivity, &VfxRenderActivity::releaseSlot_, float, &VfxRenderActivity::Release>
    VfxRenderActivity::kReleasePass;

VfxRenderActivity::VfxRenderActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  // Null when the owner is not a ToggleableActivityContainer. The activity still runs, but
  // FindDriverAndLink then finds nothing and the defaults apply.
  container_ = dynamic_cast<const ToggleableActivityContainer*>(owner);
  if (owner == nullptr) return;
  effects_ = owner->LookupInterface<IEffectFactory>();
  updateSlot_.BindHub(owner->LookupInterface(InterfaceIdFor<ApplicationPhaseHub5>()));
  releaseSlot_.BindHub(owner->LookupInterface(InterfaceIdFor<RenderHandoverHub>()));
}

VfxRenderActivity::~VfxRenderActivity() {
  LeaveUpdate();
  LeaveRelease();
}

// Only records and logs the reason. The calling constructor must clear definition_ itself, which
// is what later keeps Start and Update away from the refused data.
void VfxRenderActivity::Refuse(const char* type, const char* reason) {
  refused_ = reason;
  ObjectLogFormat(1, "%s '%s': %s", type, vfx_render::ContainerName(container_), reason);
}

// Either pointer may end up null. DriverMatrix then answers null, which callers must test, while
// the link functions answer white and scale 1, which can be used untested.
void VfxRenderActivity::FindDriverAndLink() {
  driver_ = effects_ != nullptr && container_ != nullptr ? effects_->GetTransformDriver(container_) : nullptr;
  link_ = effects_ != nullptr && container_ != nullptr ? effects_->GetTargetLink(container_) : nullptr;
}

const oMatrix44* VfxRenderActivity::DriverMatrix() const {
  return driver_ != nullptr ? driver_->GetTransform() : nullptr;
}

uint32_t VfxRenderActivity::LinkColour() const { return link_ != nullptr ? link_->Colour() : 0xFFFFFFFFu; }
float VfxRenderActivity::LinkScaleA() const { return link_ != nullptr ? link_->ScaleA().Lane(0) : 1.0f; }
float VfxRenderActivity::LinkScaleB() const { return link_ != nullptr ? link_->ScaleB().Lane(0) : 1.0f; }

void VfxRenderActivity::JoinUpdate() { SubscriberSlot::SubscribeLocal(updateSlot_, kUpdatePass); }
void VfxRenderActivity::LeaveUpdate() { SubscriberSlot::UnsubscribeLocal(updateSlot_, kUpdatePass); }
// Release may run inside this call, so the caller must first set state_ and every member that
// Release reads, and must not write state_ afterwards.
void VfxRenderActivity::JoinRelease() {
  // Without a hand-over hub the render side is this thread: at once.
  if (releaseSlot_.Hub() == nullptr) {
    Release(0.0f);
    return;
  }
  SubscriberSlot::SubscribeLocal(releaseSlot_, kReleasePass);
}
void VfxRenderActivity::LeaveRelease() { SubscriberSlot::UnsubscribeLocal(releaseSlot_, kReleasePass); }

// Any state other than kConstructed and kEnded reports a wait for the render side. After that, an
// object still held is reported with the given reason, so an end that left something behind shows
// up by name.
bool VfxRenderActivity::ReadyToDestroy(ReadinessReporter& reporter, bool held, const char* reason) {
  if (state_ != kConstructed && state_ != kEnded) return ReportText::Append(reporter, vfx_render::kRenderThread);
  if (held) return reporter.AddReasonText(reason);
  return true;
}

// ---- continuous particles

VFXContinuousParticleActivity::VFXContinuousParticleActivity(IActivityOwner* owner, const uint32_t* block,
                                                             uint32_t words)
    : VfxRenderActivity(owner, block, words) {
  definition_ = Accept<VfxParticleDefinition>(kClassName);
  if (definition_ != nullptr) {
    effectName_ = DataText(definition_->effect);
    if (effectName_ == nullptr) {
      Refuse(kClassName, "the particle effect name does not lie inside the data");
    } else if (!std::isfinite(definition_->lifetime)) {
      Refuse(kClassName, "the lifetime is not finite");
    }
    // From here on a null definition_ stands for refused data. The activity still starts, runs its
    // timer and ends, just without a particle.
    if (refused_ != nullptr) definition_ = nullptr;
  }
  if (owner != nullptr) particles_ = owner->LookupInterface<ILocationParticles>();
}

VFXContinuousParticleActivity::~VFXContinuousParticleActivity() = default;

void VFXContinuousParticleActivity::Start() {
  FindDriverAndLink();
  StartTimer(definition_ != nullptr ? definition_->lifetime : 0.0f);
  state_ = kStarted;
  JoinUpdate();
}

bool VFXContinuousParticleActivity::Update(float dt) {
  // The particle is made by the first Update, not by Start, so an activity stopped before that has
  // none to release.
  if (state_ == kStarted) {
    if (definition_ != nullptr && particles_ != nullptr) {
      particle_ = LocationParticleRef::Adopt(particles_->CreateHandle(effectName_, ""));
      if (LocationParticle* p = particle_.Get()) p->SetEmitting(true);
    }
    state_ = kRunning;
  }
  if (state_ != kRunning) return true;
  const oMatrix44* m = DriverMatrix();
  // Also reached in the Update that made the particle, so it is placed in the same pass in which
  // it begins to emit.
  if (LocationParticle* p = particle_.Get(); p != nullptr && m != nullptr) p->SetTransform(*m);
  if (CountDown(dt)) {
    // Set before JoinRelease: without a hand-over hub Release runs at once and moves state_ on to
    // kEnded, which a later assignment would undo.
    state_ = kEnding;
    JoinRelease();
    return true;
  }
  return false;
}

// Emission is switched off before the reference is dropped, since particle_ no longer leads to the
// particle afterwards. The state reaches kEnded even without a particle, so IsReadyToDestroy can
// pass.
bool VFXContinuousParticleActivity::Release(float) {
  if (LocationParticle* p = particle_.Get()) {
    p->SetEmitting(false);
    particle_ = LocationParticleRef();
  }
  state_ = kEnded;
  return true;
}

void VFXContinuousParticleActivity::Stop() {
  state_ = kEnding;
  LeaveUpdate();
  JoinRelease();
}

bool VFXContinuousParticleActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  return ReadyToDestroy(reporter, static_cast<bool>(particle_),
                        "Expected the render thread to have cleaned up the handle.");
}

// ---- point light

VFXPointLightActivity::VFXPointLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : VfxRenderActivity(owner, block, words) {
  definition_ = Accept<VfxPointLightDefinition>(kClassName);
  if (definition_ != nullptr) {
    const VfxLightDescription& d = definition_->light;
    // A float left out of this list goes unchecked, so a new field of the light must be added here
    // too.
    const float values[] = {d.colour[0],
                            d.colour[1],
                            d.colour[2],
                            d.minimumIntensity,
                            d.intensity,
                            d.range,
                            d.falloff,
                            d.animator.flickerDown,
                            d.animator.flickerUp,
                            d.animator.flickerRate,
                            d.animator.flickerProbability,
                            d.animator.blinkRate,
                            d.animator.firstDelay,
                            d.animator.blinkJitter,
                            d.animator.holdTime,
                            d.animator.fadeIn,
                            d.animator.fadeOut,
                            d.animator.exponent,
                            definition_->lifetime,
                            definition_->offset};
    if (!vfx_render::Finite(values, sizeof(values) / sizeof(values[0]))) {
      Refuse(kClassName, "a value of the light is not finite");
      definition_ = nullptr;
    }
  }
  if (definition_ != nullptr) offset_ = oVector4(0.0f, 0.0f, definition_->offset, 0.0f);
  // The seed comes from the object's address, so lights alive together normally flicker out of
  // step.
  random_.Seed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4));
  if (owner != nullptr) lighting_ = owner->LookupInterface<ILocationLighting>();
}

VFXPointLightActivity::~VFXPointLightActivity() = default;

void VFXPointLightActivity::Start() {
  FindDriverAndLink();
  state_ = kStarted;
  StartTimer(definition_ != nullptr ? definition_->lifetime : 0.0f);
  JoinUpdate();
}

bool VFXPointLightActivity::Update(float dt) {
  if (state_ == kStarted) {
    if (definition_ != nullptr && lighting_ != nullptr) {
      const VfxLightDescription& d = definition_->light;
      entry_ = lighting_->AddPointLight(&d.Description());
      const VfxLightDescription copy = d;
      animator_.Configure(copy.animator, copy.minimumIntensity, copy.intensity, true, random_);
      if (PointLightEntry* e = entry_.Get()) {
        e->range = d.range;
        e->falloff = d.falloff;
      }
    }
    state_ = kRunning;
  }
  if (state_ != kRunning) return true;
  const float output = animator_.Step(dt, random_);
  if (PointLightEntry* e = entry_.Get(); e != nullptr && definition_ != nullptr) {
    if (const oMatrix44* m = DriverMatrix()) {
      // Moves the light along the driver's row 2: with row 2 at (0, 0, 1), translation (5, 0, 0)
      // and offset 2 the light stands at (5, 0, 2).
      const oVector4 at = m->rows[2] * offset_.Lane(2) + m->translation;
      for (int k = 0; k < 4; ++k) e->position[k] = at.Lane(k);
    }
    const float s = LinkScaleA();
    const uint32_t c = LinkColour();
    // Bits 16 to 23 come first and the top byte last: 0x80FF4000 gives about 1.0, 0.25, 0.0 and
    // 0.5. Without a link the colour is 0xFFFFFFFF, which gives 1 in all four channels and leaves
    // the light's own colour unchanged.
    const float channel[4] = {static_cast<float>((c >> 16) & 0xFFu) / 255.0f,
                              static_cast<float>((c >> 8) & 0xFFu) / 255.0f, static_cast<float>(c & 0xFFu) / 255.0f,
                              static_cast<float>((c >> 24) & 0xFFu) / 255.0f};
    const float* rgb = definition_->light.colour;
    const float base[4] = {channel[0] * rgb[0], channel[1] * rgb[1], channel[2] * rgb[2], channel[3] * 1.0f};
    for (int k = 0; k < 4; ++k) e->colour[k] = base[k] * s * output;
    e->enabled = output > 0.0f ? 1 : 0;
  }
  if (CountDown(dt)) {
    state_ = kEnding;
    JoinRelease();
    return true;
  }
  return false;
}

bool VFXPointLightActivity::Release(float) {
  // Only an ending light gives up its entry; a release pass that arrives in another state leaves
  // it alone.
  if (state_ == kEnding) {
    entry_ = LightHandle<PointLightEntry>();
    state_ = kEnded;
  }
  return true;
}

void VFXPointLightActivity::Stop() {
  // An ended light has nothing left to give up. Without this test state_ would go back to kEnding
  // and wait for another release pass.
  if (state_ == kEnded) return;
  state_ = kEnding;
  LeaveUpdate();
  JoinRelease();
}

bool VFXPointLightActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  return ReadyToDestroy(reporter, static_cast<bool>(entry_),
                        "The point light should have been destroyed by the render thread.");
}

// ---- lens flare

VFXLensFlareActivity::VFXLensFlareActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : VfxRenderActivity(owner, block, words) {
  definition_ = Accept<VfxLensFlareDefinition>(kClassName);
  if (definition_ != nullptr) {
    const LensFlareSettings& f = definition_->flare;
    const float values[] = {f.coneAngle,
                            f.valueAtLow,
                            f.valueAtHigh,
                            f.ratePerSecond,
                            f.offset,
                            f.minimumDistance,
                            f.nearDistance,
                            f.worldSize,
                            definition_->referenceIntensity,
                            definition_->scale,
                            definition_->lifetime};
    // An offset of 0 means that no name was given and is accepted; only a given name must lie
    // inside the data.
    if (f.effect.Offset() != 0 && DataText(f.effect.Offset()) == nullptr) {
      Refuse(kClassName, "the flare effect name does not lie inside the data");
    } else if (!vfx_render::Finite(values, sizeof(values) / sizeof(values[0]))) {
      Refuse(kClassName, "a value of the flare is not finite");
    }
    if (refused_ != nullptr) definition_ = nullptr;
  }
  if (definition_ != nullptr) {
    settings_ = definition_->flare;
    // The data holds degrees, so 90 becomes about 1.571 radians. Only the copy in settings_ is
    // converted; the definition stays as it was read.
    settings_.coneAngle = definition_->flare.coneAngle * kRadiansPerDegree;
  }
  if (owner != nullptr) renderer_ = owner->LookupInterface<ILensFlareRenderer>();
}

VFXLensFlareActivity::~VFXLensFlareActivity() = default;

void VFXLensFlareActivity::Start() {
  FindDriverAndLink();
  state_ = kStarted;
  StartTimer(definition_ != nullptr ? definition_->lifetime : 0.0f);
  JoinUpdate();
}

bool VFXLensFlareActivity::Update(float dt) {
  const oMatrix44* m = DriverMatrix();
  if (state_ == kStarted) {
    // Acquiring needs a position. Without a driver matrix in this first Update no flare is made,
    // and since state_ moves on, it is not tried again.
    if (definition_ != nullptr && m != nullptr) {
      const float at[3] = {m->translation.Lane(0), m->translation.Lane(1), m->translation.Lane(2)};
      if (m_helper.Acquire(settings_, at, renderer_)) {
        m_helper->referenceIntensity = definition_->referenceIntensity;
        m_helper->scale = definition_->scale;
      }
    }
    state_ = kRunning;
  }
  if (state_ == kRunning) {
    const float input = LinkScaleB();
    if (LensFlareRecord* r = m_helper.Get()) {
      if (m != nullptr) {
        for (int k = 0; k < 4; ++k) {
          r->position[k] = m->translation.Lane(k);
          r->direction[k] = m->rows[2].Lane(k);
        }
      }
      float result = 1.0f;
      StepFlareValue(dt, &input, 0.0f, 1.0f, &result, &running_, settings_);
      r->intensity = result;
    }
    // The flare's timer ends it in the update pass, not the release pass: returning false keeps
    // the pass going, and the next Update finds kEnding and releases the flare. Stop uses the
    // release pass instead.
    if (CountDown(dt)) state_ = kEnding;
    return false;
  }
  if (state_ == kEnding) {
    if (m_helper) m_helper.ReleaseMarked();
    state_ = kEnded;
  }
  return true;
}

bool VFXLensFlareActivity::Release(float) {
  if (m_helper) m_helper.ReleaseMarked();
  state_ = kEnded;
  return true;
}

void VFXLensFlareActivity::Stop() {
  if (state_ == kEnded) return;
  state_ = kEnding;
  LeaveUpdate();
  JoinRelease();
}

bool VFXLensFlareActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  return ReadyToDestroy(reporter, static_cast<bool>(m_helper), "Render thread should have shut m_helper down.");
}

// ---- cloud trail

VFXPolyTrailActivity::VFXPolyTrailActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : VfxRenderActivity(owner, block, words) {
  definition_ = Accept<VfxPolyTrailDefinition>(kClassName);
  if (definition_ != nullptr) {
    // Must come first, because the finite test below reads kParamsBytes just past the definition.
    // The 64-bit product keeps a very large word count from wrapping to a small byte count.
    if (uint64_t{WordCount()} * 4 < sizeof(VfxPolyTrailDefinition) + VfxPolyTrailDefinition::kParamsBytes) {
      Refuse(kClassName, "the trail parameter block does not fill the definition");
    } else if (definition_->name != 0 && DataText(definition_->name) == nullptr) {
      Refuse(kClassName, "the trail parameter name does not lie inside the data");
    } else if (!vfx_render::Finite(definition_->offset, 3) ||
               !vfx_render::Finite(reinterpret_cast<const float*>(definition_ + 1),
                                   VfxPolyTrailDefinition::kParamsBytes / 4)) {
      Refuse(kClassName, "a value of the trail is not finite");
    } else if (definition_->row > 1) {
      Refuse(kClassName, "the row choice is neither 0 nor 1: no trail is made");
    }
    if (refused_ != nullptr) definition_ = nullptr;
  }
  // The parameter record follows the definition directly. TrailRenderer matches records by
  // address, so trails made with the same params_ share one effect.
  if (definition_ != nullptr) params_ = definition_ + 1;
  if (owner != nullptr) trails_ = owner->LookupInterface<ITrailRenderer>();
  if (definition_ == nullptr) {
    // Nothing to make: ready at once, without a trail.
    state_ = kStarted;
    return;
  }
  // Comes last because Release may run inside this call and reads definition_, params_ and
  // trails_. The trail is requested now, and IsReadyToStart holds Start back until that pass has
  // run.
  JoinRelease();
}

VFXPolyTrailActivity::~VFXPolyTrailActivity() = default;

bool VFXPolyTrailActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (state_ == kStarted) return true;
  return ReportText::Append(reporter, vfx_render::kRenderThread);
}

// Serves both ends of the trail's life: in kConstructed it makes the trail, in kEnding it hands it
// back. In other states it does nothing.
bool VFXPolyTrailActivity::Release(float) {
  if (state_ == kConstructed) {
    if (trails_ != nullptr && definition_ != nullptr) {
      // The data's choice 0 becomes row 1 (engine) and 1 becomes row 2 (weapon); the constructor
      // has refused anything larger.
      trail_ = trails_->CreateCloudTrail(definition_->row == 0 ? 1u : 2u, params_, false);
      if (trail_ != nullptr && trail_->trail != nullptr && trail_->trail->trail != nullptr) {
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        trail_->trail->trail->SetPointColour(white);
      }
    }
    // Reached even when no trail could be made, so a missing trail renderer does not hold up the
    // start.
    trailExists_ = true;
    state_ = kStarted;
    return true;
  }
  if (state_ == kEnding) {
    // With fade the renderer keeps the trail and destroys it once it has shrunk, so the handle
    // must be forgotten here at once.
    if (trail_ != nullptr && trails_ != nullptr) trails_->DetachTrail(trail_, true);
    trail_ = nullptr;
    trailExists_ = false;
    state_ = kEnded;
  }
  return true;
}

void VFXPolyTrailActivity::Start() {
  FindDriverAndLink();
  // Gives the first Update a starting point; otherwise its velocity would span the whole way from
  // the initial value of previous_.
  if (const oMatrix44* m = DriverMatrix()) previous_ = m->translation;
  state_ = kRunning;
  JoinUpdate();
}

bool VFXPolyTrailActivity::Update(float) {
  const oMatrix44* m = DriverMatrix();
  if (m == nullptr || definition_ == nullptr) return false;
  const oVector4 t = m->translation;
  // This is the displacement since the last Update, not divided by time: going from x 10 to x 12
  // gives 2 at any frame time. It follows the driver's origin, so mere turning adds nothing.
  const oVector4 velocity = t - previous_;
  previous_ = t;
  const float* o = definition_->offset;
  // The offset is taken along the driver's own axes: (0, 0, -3) puts the head three times row 2
  // behind the origin.
  const oVector4 head = m->rows[0] * o[0] + m->rows[1] * o[1] + m->rows[2] * o[2] + t;
  if (trail_ != nullptr && trail_->trail != nullptr && trail_->trail->trail != nullptr) {
    const float h[4] = {head.Lane(0), head.Lane(1), head.Lane(2), head.Lane(3)};
    const float v[4] = {velocity.Lane(0), velocity.Lane(1), velocity.Lane(2), velocity.Lane(3)};
    trail_->trail->trail->SetEmitter(h, v);
  }
  return false;
}

void VFXPolyTrailActivity::Stop() {
  LeaveUpdate();
  state_ = kEnding;
  JoinRelease();
}

// Refused data never made a trail, so there is nothing to wait for unless Stop has left a release
// pass outstanding.
bool VFXPolyTrailActivity::IsReadyToDestroy(ReadinessReporter&) {
  return state_ == kEnded || (definition_ == nullptr && state_ != kEnding);
}

// ---- sounds

VfxAudioActivity::VfxAudioActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, const char* type)
    : Activity(owner, block, words) {
  container_ = dynamic_cast<const ToggleableActivityContainer*>(owner);
  if (block == nullptr || uint64_t{ParamCount() + 1} * 4 < sizeof(VfxAudioDefinition)) {
    refused_ = "the definition is shorter than its record";
  } else {
    definition_ = reinterpret_cast<const VfxAudioDefinition*>(block);
    const char* event = definition_->event != 0 ? DataText(definition_->event) : "";
    if (event == nullptr) {
      refused_ = "the event name does not lie inside the data";
    } else if (!std::isfinite(definition_->seconds)) {
      refused_ = "the seconds are not finite";
    }
    if (event != nullptr) event_ = event;
  }
  if (refused_ != nullptr) {
    // Cleared so that MakePairing fails and a refused sound stays silent.
    definition_ = nullptr;
    ObjectLogFormat(1, "%s '%s': %s", type, vfx_render::ContainerName(container_), refused_);
  }
  if (owner == nullptr) return;
  audio_ = owner->LookupInterface<IVFXAudioFactory>();
  effects_ = owner->LookupInterface<IEffectFactory>();
}

VfxAudioActivity::~VfxAudioActivity() { ReleasePairing(); }

bool VfxAudioActivity::IsBlocking() const {
  return pairing_ != nullptr && pairing_->IsTimed() && pairing_->Timer() > 0;
}

float VfxAudioActivity::GetFloat() const { return pairing_ != nullptr ? pairing_->Timer() : 0.0f; }

// True means there is an object to post to. On false pairing_ may still be set, when the pairing
// came without an object, so it must still go through ReleasePairing.
bool VfxAudioActivity::MakePairing() {
  if (definition_ == nullptr || audio_ == nullptr || container_ == nullptr) return false;
  VfxAudioPairing* made = audio_->CreateTimedPairing(container_, definition_->seconds);
  ReleasePairing();
  pairing_ = made;
  if (pairing_ == nullptr || pairing_->Object() == nullptr) return false;
  const EffectTransformDriver* driver = effects_ != nullptr ? effects_->GetTransformDriver(container_) : nullptr;
  // Done before the caller posts its event, so that the sound starts at the effect's position.
  if (driver != nullptr && driver->GetTransform() != nullptr) pairing_->Object()->SetPosition(*driver->GetTransform());
  return true;
}

void VfxAudioActivity::ReleasePairing() {
  if (pairing_ == nullptr) return;
  VfxAudioPairing* p = pairing_;
  // Cleared before the call, so that a return into this method during Release finds nothing to
  // release twice.
  pairing_ = nullptr;
  p->Release();
}

void VfxAudioActivity::Post(const oStringA& event) {
  if (pairing_ != nullptr && pairing_->Object() != nullptr) pairing_->Object()->PostEvent(event.Text());
}

void VFXAudioPairActivity::Start() {
  // For the event "engine" this posts "engine_begin". Stop later posts "engine_end", or silences
  // the object with StopAll when the definition's flag is set.
  if (MakePairing()) Post(oStringA(event_) + "_begin");
}

void VFXAudioPairActivity::Stop() {
  if (pairing_ == nullptr) return;
  if (definition_ != nullptr && definition_->flag != 0) {
    if (pairing_->Object() != nullptr) pairing_->Object()->StopAll();
  } else {
    Post(oStringA(event_) + "_end");
  }
  ReleasePairing();
}

void VFXOneShotAudioActivity::Start() {
  if (!MakePairing()) return;
  oStringA event(event_);
  // No null test is needed, since MakePairing succeeds only with a definition. With the flag set,
  // "shot" becomes "shot_s" or "shot_o" after the pairing's OwnerFlag; without it the plain name
  // is posted.
  if (definition_->flag != 0) event += pairing_->OwnerFlag() ? "_s" : "_o";
  Post(event);
}

// Drops the pairing without posting an event, unlike the begin and end pair above.
void VFXOneShotAudioActivity::Stop() { ReleasePairing(); }
