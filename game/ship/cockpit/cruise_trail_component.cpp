/*
 * Animates the ribbon behind a ship in supercruise and turns it into shader values. Attachment
 * decides whether the ship gets a trail, checks and copies the settings block and fills the list
 * of sections; readiness phase 1 then builds the renderer with its fixed grid. From there two
 * passes run: one steps the phase and brightness of the sections by the frame time, the other
 * copies the sections, the ship's transform and the blend width into the renderer's arrays. Both
 * are subscribed only after the settings passed their checks, so they rely on the copied block.
 */
#include "game/ship/cockpit/cruise_trail_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/supercruise.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/serialisation/random.h"

const UpdatePass<CruiseTrailComponent, &CruiseTrailComponent::sectionSlot_, float,
                 &CruiseTrailComponent::UpdateSections>
    CruiseTrailComponent::kSectionPass;
const UpdatePass<CruiseTrailComponent, &CruiseTrailComponent::syncSlot_, float, &CruiseTrailComponent::SyncRenderer>
    CruiseTrailComponent::kSyncPass;

namespace cruise_trail {

oVector4 BoxPoint(const CruiseTrailData& s) {
  return RandomVector3Range(oVector4(s.boxMin[0], s.boxMin[1], s.boxMin[2], 0.0f),
                            oVector4(s.boxMax[0], s.boxMax[1], s.boxMax[2], 0.0f));
}

void Store(float (&to)[3], const oVector4& v) {
  to[0] = v.x();
  to[1] = v.y();
  to[2] = v.z();
}

void Vertex(std::vector<float>& grid, float side, float ring, float section, float fraction) {
  grid.insert(grid.end(), {side, ring, section, fraction});
}

}  // namespace cruise_trail

CruiseTrailRenderer::CruiseTrailRenderer(uint32_t sections, uint32_t rings)
    : sections_(sections),
      rings_(rings),
      grid_(BuildGrid(sections, rings)),
      data_(size_t{sections} * 4, 0.0f),
      data2_(size_t{sections} * 4, 0.0f) {}

// Each section gives a pair of vertices per ring, and a joining pair precedes each section but the
// first. Two sections of two rings give 4 + 2 + 4 = 10 vertices, the number VertexCount returns. A
// single ring would make the ring fraction 0 / 0, so the grid stays empty below two.
std::vector<float> CruiseTrailRenderer::BuildGrid(uint32_t sections, uint32_t rings) {
  std::vector<float> grid;
  if (sections < 2 || rings < 2) return grid;
  grid.reserve(size_t{VertexCount(sections, rings)} * 4);
  const auto n = static_cast<float>(sections);
  for (uint32_t i = 0; i < sections; ++i) {
    const auto fi = static_cast<float>(i);
    if (i > 0) {
      // The joining pair: degenerate triangles from the previous section.
      cruise_trail::Vertex(grid, 1.0f, 1.0f, fi - 1.0f, (fi - 1.0f) / n);
      cruise_trail::Vertex(grid, -1.0f, 0.0f, fi, fi / n);
    }
    for (uint32_t r = 0; r < rings; ++r) {
      const float g = static_cast<float>(r) / static_cast<float>(rings - 1);
      cruise_trail::Vertex(grid, -1.0f, g, fi, fi / n);
      cruise_trail::Vertex(grid, 1.0f, g, fi, fi / n);
    }
  }
  return grid;
}

// Copies no more sections than the arrays were sized for; if the list is shorter, the slots past
// it keep their former values. The blend width must be above 0 for the reciprocal, which
// CheckSettings has made sure of.
void CruiseTrailRenderer::Sync(const std::vector<CruiseTrailSection>& sections, const oMatrix44& objectToWorld,
                               float blendWidth) {
  blendRcp_ = 1.0f / blendWidth;
  objectToWorld_ = objectToWorld;
  const size_t count = std::min<size_t>(sections.size(), sections_);
  for (size_t i = 0; i < count; ++i) {
    const CruiseTrailSection& s = sections[i];
    float* d = &data_[i * 4];
    float* d2 = &data2_[i * 4];
    d[0] = s.a[0], d[1] = s.a[1], d[2] = s.a[2], d[3] = s.phase;
    d2[0] = s.b[0], d2[1] = s.b[1], d2[2] = s.b[2], d2[3] = s.brightness;
  }
}

CruiseTrailComponent::CruiseTrailComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  sectionSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubB>());
  syncSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubE>());
  if (owner != nullptr) {
    owner->ResolveInParents(sectionSlot_.hub);
    owner->ResolveInParents(syncSlot_.hub);
  }
}

CruiseTrailComponent::~CruiseTrailComponent() {
  SubscriberSlot::UnsubscribeLocal(sectionSlot_, kSectionPass);
  SubscriberSlot::UnsubscribeLocal(syncSlot_, kSyncPass);
}

bool CruiseTrailComponent::CheckSettings(const void* data, uint32_t bytes, uint32_t effectSections, oStringA* reason) {
  if (data == nullptr || bytes < sizeof(CruiseTrailData)) {
    *reason = oStringA::FromFormat("%s: settings block of %u bytes is shorter than its %u", kClassName, bytes,
                                   static_cast<uint32_t>(sizeof(CruiseTrailData)));
    return false;
  }
  CruiseTrailData s;
  std::memcpy(&s, data, sizeof s);
  if (s.sectionCount < 2 || s.sectionCount > effectSections) {
    *reason =
        oStringA::FromFormat("%s: %u sections (2 to %u draw a trail)", kClassName, s.sectionCount, effectSections);
    return false;
  }
  if (s.ringCount < 2 || s.ringCount > kMaxRings) {
    *reason = oStringA::FromFormat("%s: %u rings (2 to %u draw a trail)", kClassName, s.ringCount, kMaxRings);
    return false;
  }
  // The negated comparison also refuses a NaN width, for which a plain "not above 0" test would be
  // false.
  if (!(s.blendWidth > 0.0f) || !std::isfinite(s.blendWidth)) {
    *reason = oStringA::FromFormat("%s: blend width %g (above 0 draws a trail)", kClassName,
                                   static_cast<double>(s.blendWidth));
    return false;
  }
  return true;
}

// Fields not set here start at zero, so with retargetTimer at 0 the first step of positive length
// picks a brightness drift. The random phase over the whole cycle of 1 + blendWidth keeps the
// sections out of step.
CruiseTrailSection CruiseTrailComponent::MakeSection(const CruiseTrailData& settings) {
  CruiseTrailSection section{};
  section.phaseSpeed = RandomFloatRange(settings.speedMin, settings.speedMax);
  section.phase = RandomFloat(settings.blendWidth + 1.0f);
  cruise_trail::Store(section.a, cruise_trail::BoxPoint(settings));
  cruise_trail::Store(section.b, cruise_trail::BoxPoint(settings));
  section.brightness = 0.5f;
  return section;
}

void CruiseTrailComponent::StepSection(CruiseTrailSection& section, const CruiseTrailData& settings, float dt) {
  float t = section.phase + section.phaseSpeed * dt;
  // A cycle ends at 1 + blendWidth. The old end point becomes the new start, so the ribbon does
  // not jump, and the overshoot is carried over: with a blend width of 0.5, a phase of 1.52 goes
  // on at 0.02.
  if (t > 1.0f + settings.blendWidth) {
    section.phaseSpeed = RandomFloatRange(settings.speedMin, settings.speedMax);
    std::memcpy(section.a, section.b, sizeof section.a);
    cruise_trail::Store(section.b, cruise_trail::BoxPoint(settings));
    t -= 1.0f + settings.blendWidth;
  }
  section.phase = t;
  section.brightnessSpeed += dt * section.brightnessAcceleration;
  const float v = section.brightness;
  // Slows the drift near the ends of the range: the base is 1.0001 at brightness 0.5 and 0.0001 at
  // 0 or 1. The small extra keeps the base above zero; with a stiffness of 0.5 the factor at the
  // ends is 0.01.
  const float damping = std::pow(1.0001f - std::fabs(2.0f * v - 1.0f), settings.stiffness);
  section.brightness = std::clamp(v + dt * section.brightnessSpeed * damping, 0.0f, 1.0f);
  section.retargetTimer -= dt;
  if (section.retargetTimer < 0.0f) {
    section.retargetTimer = RandomFloatRange(settings.retargetMin, settings.retargetMax);
    const float s = RandomFloat(settings.driftSpeed);
    // The brighter the section, the less likely it is to rise, which draws it back to the middle:
    // at 0.8 about one choice in five goes up. The acceleration reaches the target speed as the
    // timer ends: from 0.1 to -0.3 in 2 s is -0.2.
    const float target = RandomUnit() > section.brightness ? s : -s;
    section.brightnessAcceleration =
        section.retargetTimer != 0.0f ? (target - section.brightnessSpeed) / section.retargetTimer : 0.0f;
  }
}

void CruiseTrailComponent::OnAttached() {
  if (initialised_) return;
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  if (cruise == nullptr || !cruise->IsSupercruising()) return;
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->IsFlownByLocalPlayer()) return;
  if (!CheckSettings(Data(), DataBytes(), kEffectSections, &notReady_)) {
    // Data that cannot draw a trail: phase 1 reports it and waits.
    initialised_ = true;
    return;
  }
  std::memcpy(&settings_, Data(), sizeof settings_);
  sections_.reserve(settings_.sectionCount);
  for (uint32_t i = 0; i < settings_.sectionCount; ++i) sections_.push_back(MakeSection(settings_));
  initialised_ = true;
}

bool CruiseTrailComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!initialised_) return true;
  if (!notReady_.IsEmpty()) return reporter.AddReason(notReady_);
  if (renderer_ == nullptr)
    renderer_ = std::make_unique<CruiseTrailRenderer>(settings_.sectionCount, settings_.ringCount);
  return true;
}

// SyncRenderer tests for a null renderer, so its pass can still be subscribed when the renderer
// goes.
bool CruiseTrailComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  (void)reporter;
  renderer_.reset();
  return true;
}

// Refused settings also set initialised_, so notReady_ has to be empty too before a pass may use
// settings_.
void CruiseTrailComponent::OnActivated() {
  if (initialised_ && notReady_.IsEmpty()) SubscriberSlot::SubscribeLocal(sectionSlot_, kSectionPass);
}

void CruiseTrailComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(sectionSlot_, kSectionPass); }

void CruiseTrailComponent::OnSecondaryOn() {
  if (initialised_ && notReady_.IsEmpty()) SubscriberSlot::SubscribeLocal(syncSlot_, kSyncPass);
}

void CruiseTrailComponent::OnSecondaryOff() { SubscriberSlot::UnsubscribeLocal(syncSlot_, kSyncPass); }

bool CruiseTrailComponent::UpdateSections(float dt) {
  for (CruiseTrailSection& section : sections_) StepSection(section, settings_, dt);
  return false;
}

bool CruiseTrailComponent::SyncRenderer(float dt) {
  (void)dt;
  if (renderer_ == nullptr) return false;
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  renderer_->Sync(sections_, rig != nullptr ? rig->GetWorldTransform() : oMatrix44::Identity(), settings_.blendWidth);
  return false;
}
