/*
 * Steps three scanners once a frame and turns what the ship or module sees into survey bits. The
 * shared base subscribes to the frame update and forwards it to each scanner's Step, which looks
 * up the survey client anew and gives up for that frame when something it needs is absent. The
 * body scanner keeps one current target and a count of seconds, the discovery scanner a charge and
 * a passive tracker, the point scanner a small state machine. Results leave through RecordBit,
 * RecordBits or OnPointScanned. Progress lives in the component, so losing the target loses it.
 */
#include "game/galaxyserver/survey_scanner_components.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/system_body.h"
#include "game/galaxyserver/survey_scan_targets.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/game_state_flags.h"
#include "game/interfaces/module_scan_events.h"
#include "game/interfaces/scan_display.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_scan_notify.h"
#include "game/interfaces/survey_data.h"
#include "game/interfaces/target_provider.h"

const UpdatePass<SurveyScannerBase, &SurveyScannerBase::slot_, float, &SurveyScannerBase::Frame>
    SurveyScannerBase::kPass;

namespace {

// The contact kinds of targets that stand for bodies.
bool IsBodyContact(int32_t kind) { return kind == 1 || kind == 2 || kind == 9; }

// On false the output is left untouched, so callers must test the result before using the matrix.
bool TransformOf(const GameObjectHandle& object, oMatrix44* out) {
  const ILocation* location = object.GetInterface<ILocation>();
  if (location == nullptr) return false;
  location->GetTransform(out);
  return true;
}

float DistanceBetween(const oVector4& a, const SurveyVector& b) {
  const float dx = a.x() - b.x, dy = a.y() - b.y, dz = a.z() - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// --- Shared ------------------------------------------------------------------------------

void SurveyScannerBase::OnActivated() {
  // A module object shares its ship's authority, and its ship may not be
  // known yet when it goes live.
  if (!GetOwnerHandle().HasLocalAuthority()) return;
  // The flag set below records that this subscription exists, so a component that went live
  // without local authority never unsubscribes a slot it did not fill.
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  subscribed_ = true;
}

void SurveyScannerBase::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

bool SurveyScannerBase::Frame(float dt) {
  Step(dt);
  return false;
}

// Nothing is cached, so a changed commander object is picked up on the next frame. Callers must
// handle null.
ISurveyData* SurveyScannerBase::Survey() const {
  const ICommanderDataService* commander = LookupInterface<ICommanderDataService>();
  return commander != nullptr ? commander->GetCommanderObject().GetInterface<ISurveyData>() : nullptr;
}

// A missing flags service counts as not suspended, so the scanners run without it.
bool SurveyScannerBase::Suspended() const {
  const IGameStateFlags* flags = LookupInterface<IGameStateFlags>();
  return flags != nullptr && flags->ScannersSuspended();
}

// --- Body scanner ----------------------------------------------------------------------------

void SurveyBodyScannerComponent::OnAttached() {
  // A record smaller than the struct is ignored whole and the settings stay zero; it is never
  // copied in part. The copy is bytewise, so the field order of the struct must match the data.
  if (Data() != nullptr && DataBytes() >= sizeof(SurveyBodyScannerSettings)) {
    std::memcpy(&settings_, Data(), sizeof(settings_));
  }
}

// Passes only when every condition holds: a targeted body contact, a body target object, a body
// that can hold bit 1, and the object within range and cone. The out values are written only on
// success, so the caller must preset them.
GameObjectHandle SurveyBodyScannerComponent::Candidate(ISurveyData& survey, uint64_t* body, uint32_t* kind,
                                                       float* radius) const {
  const GameObjectHandle ship = Ship();
  const ITargetProvider* targets = ship.GetInterface<ITargetProvider>();
  ShipTargetRecord target;
  if (targets == nullptr || !targets->GetCurrentTarget(&target) || !IsBodyContact(target.contactKind)) {
    return GameObjectHandle();
  }
  const SurveyScanTarget* scanTarget = survey.FindScanTarget(target.bodyAddress);
  if (scanTarget == nullptr || !scanTarget->BodyTargetObject().IsSet()) return GameObjectHandle();
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  const SystemBodyRef found =
      kilnstar != nullptr ? kilnstar->FindBody(BodyAddress(target.bodyAddress)) : SystemBodyRef();
  if (!found || !survey.CanHoldBit(found->Kind(), 1)) return GameObjectHandle();
  // The larger of the two wins, which keeps small bodies scannable from a usable distance. With a
  // factor of 3 and a minimum of 5000, a radius of 1000 gives 5000 and a radius of 4000 gives
  // 12000.
  const float range = std::max(settings_.rangeFactor * found->GetRadius(), settings_.minimumRange);
  oMatrix44 view;
  float score = 0.0f;
  if (!TransformOf(ship, &view) ||
      !survey.TestInView(scanTarget->BodyTargetObject(), range, settings_.coneDegrees, view, {}, &score)) {
    return GameObjectHandle();
  }
  *body = target.bodyAddress;
  *kind = found->Kind();
  *radius = found->GetRadius();
  return scanTarget->BodyTargetObject();
}

void SurveyBodyScannerComponent::Step(float dt) {
  if (Suspended()) return;
  ISurveyData* survey = Survey();
  if (survey == nullptr) return;
  const GameObjectHandle ship = Ship();
  IScanDisplay* display = ship.GetInterface<IScanDisplay>();

  uint64_t body = 0;
  uint32_t kind = 0;
  float radius = 0.0f;
  const GameObjectHandle candidate = Candidate(*survey, &body, &kind, &radius);
  // An empty candidate also counts as a change, so leaving the range or cone, or targeting
  // something else, ends the scan and drops its progress.
  if (candidate != current_) {
    if (current_.IsLive()) {
      if (ISurveyBodyTarget* old = current_.GetInterface<ISurveyBodyTarget>()) {
        survey->MarkTargetInactive(old->GetBodyAddress());
        old->StopScan();
      }
      if (display != nullptr) display->SetScanActive(false);
    }
    progress_ = 0.0f;
    current_ = candidate;
    currentBody_ = body;
    currentKind_ = kind;
    currentRadius_ = radius;
    ISurveyBodyTarget* fresh = current_.IsLive() ? current_.GetInterface<ISurveyBodyTarget>() : nullptr;
    if (fresh != nullptr && fresh->IsScannable()) {
      survey->MarkTargetActive(body);
      fresh->BeginScan();
      if (IShipScanNotify* notify = ship.GetInterface<IShipScanNotify>()) notify->ScanStarted(true);
    } else {
      // Forgetting a target that cannot be scanned yet makes the next frame see a change again, so
      // it is retried each frame until it becomes scannable.
      current_ = GameObjectHandle();
    }
  }

  // Checked again each frame, since an unchanged candidate skips the block above while its object
  // may have stopped being scannable.
  ISurveyBodyTarget* target = current_.IsLive() ? current_.GetInterface<ISurveyBodyTarget>() : nullptr;
  if (target == nullptr || !target->IsScannable()) return;
  oMatrix44 shipTransform;
  SurveyVector at;
  if (!TransformOf(ship, &shipTransform) || !SurveyScanTargets::ObjectPosition(current_, &at)) return;
  const BodyScanRange range =
      BodyScanRules::Range(currentRadius_, settings_.rangeFactor, settings_.innerFactor, settings_.minimumRange);
  // Progress is in seconds weighted by the rate: at a constant rate of 0.5, a scan of 10 seconds
  // takes a little over 20.
  progress_ += BodyScanRules::Rate(DistanceBetween(shipTransform.translation, at), range) * dt;
  if (progress_ > settings_.scanSeconds) {
    Complete(*survey);
    if (display != nullptr) display->SetScanActive(true);
  }
  if (display != nullptr) {
    // In a frame that finished the scan, Complete has already zeroed the progress, so the fraction
    // is 0 here. The test avoids a division by zero.
    const float fraction = settings_.scanSeconds > 0.0f ? progress_ / settings_.scanSeconds : 0.0f;
    display->SetScanProgress(fraction, settings_.scanSeconds, fraction);
  }
}

// Uses the kind and address stored when the target was taken, not the ship's present target. With
// a surface scanner both bits go out in one RecordBits call; otherwise bit 1 goes alone.
void SurveyBodyScannerComponent::Complete(ISurveyData& survey) {
  if (ISurveyBodyTarget* target = current_.GetInterface<ISurveyBodyTarget>()) target->CompleteScan();
  const GameObjectHandle ship = Ship();
  if (SurveyModuleData::ShipHasSurfaceScanner(ship)) {
    std::vector<int32_t> bits = {1};
    if (survey.CanHoldBit(currentKind_, 2)) bits.push_back(2);
    const ILocation* location = ship.GetInterface<ILocation>();
    const uint64_t system = location != nullptr ? location->GetSystemAddress() : 0;
    survey.RecordBits(system, {currentBody_}, bits);
  } else {
    survey.RecordBit(currentBody_, 1);
  }
  // Cleared here so that the next Step does not treat the finished target as an abandoned one and
  // call StopScan on it.
  current_ = GameObjectHandle();
  progress_ = 0.0f;
}

// --- Module scanners ----------------------------------------------------------------------------

GameObjectHandle SurveyModuleScanner::Ship() const {
  const IModule* module = GetOwnerHandle().GetInterfacePlain<IModule>();
  return module != nullptr ? module->GetShip() : GameObjectHandle();
}

// Read afresh by each Step, so ranges, bit and threshold follow the module's item.
bool SurveyModuleScanner::ModuleData(SurveyModuleData* out) const {
  const IModule* module = GetOwnerHandle().GetInterfacePlain<IModule>();
  return module != nullptr && SurveyModuleData::Read(module->GetItem(), out);
}

void SurveyDiscoveryScannerComponent::Step(float dt) {
  if (Suspended()) return;
  SurveyModuleData data;
  ISurveyData* survey = Survey();
  if (!ModuleData(&data) || survey == nullptr) return;
  // Built once, from the first data that can be read. Later changes of time or cooldown do not
  // reach these two, unlike the ranges and the bit.
  if (!charge_) charge_.emplace(data.time, data.cooldown);
  if (!passive_) passive_.emplace(data.time);

  // Stepped before the location and system lookups, so charge and cooldown advance even where no
  // system is found.
  const DiscoveryCharge::Frame frame = charge_->Step(dt, Trigger());
  const GameObjectHandle ship = Ship();
  if (!frame.coolingDown && ship.IsLive()) {
    if (IScanDisplay* display = ship.GetInterface<IScanDisplay>()) {
      display->SetCharging(frame.charging);
      display->SetChargeFraction(frame.fraction);
      if (frame.releasedEarly) display->ReleasedEarly();
      if (frame.fired) display->Fired();
    }
  }

  const ILocation* location = LookupInterface<ILocation>();
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  if (location == nullptr || kilnstar == nullptr) return;
  const uint64_t system = location->GetSystemAddress();
  const StarSystemRef star = kilnstar->FindStarSystem(SystemAddress(system));
  if (!star) return;
  oMatrix44 transform;
  location->GetTransform(&transform);
  // A fired pulse replaces the passive range for this one frame, so bodies far outside the passive
  // range enter the list just then.
  const float range = frame.fired ? data.range : data.passiveRange;
  std::vector<uint64_t> inRange;
  const StarSystem::BodyMap& bodies = star->Bodies();
  for (const auto* node = bodies.First(); node != nullptr; node = bodies.Next(node)) {
    const SystemBody* body = node->value;
    if (body == nullptr || !survey->CanHoldBit(body->Kind(), 0)) continue;
    const uint64_t address = body->Address().Value();
    const SurveyBodyRecord* record = nullptr;
    // Only a body whose record can be read and is still empty counts; one without a readable
    // record is skipped, not taken as undiscovered.
    if (!survey->GetBodyRecord(address, &record) || record == nullptr || !record->IsEmpty()) continue;
    const RenderTransform frameOfBody = SurveyScanTargets::BodyFrame(kilnstar, address);
    const SurveyVector centre{frameOfBody.position[0], frameOfBody.position[1], frameOfBody.position[2]};
    const float approach = static_cast<float>(kilnstar->ApproachRadius(*body));
    if (PassiveDiscovery::InRange(range, approach, DistanceBetween(transform.translation, centre))) {
      inRange.push_back(address);
    }
  }
  // Called with an empty list too, so the tracker also learns of frames in which no body is in
  // range.
  const std::vector<uint64_t> found = passive_->Step(inRange, dt, frame.fired);
  if (!found.empty()) survey->RecordBits(system, found, {data.bit});
}

// Independent of the scan state: the 3 here is not kDone, though the number is the same.
int32_t SurveyPointScannerComponent::StatusCode() const {
  return Survey() != nullptr && LookupInterface<ILocation>() != nullptr ? 3 : 0;
}

// Sends the current point and progress as they stand, so it must be called before either is
// cleared.
void SurveyPointScannerComponent::TellModule(int32_t code) {
  if (IModuleScanEvents* module = GetOwnerHandle().GetInterfacePlain<IModuleScanEvents>()) {
    module->OnScanEvent(code, current_, progress_);
  }
}

void SurveyPointScannerComponent::Step(float dt) {
  SurveyModuleData data;
  ISurveyData* survey = Survey();
  const ILocation* location = LookupInterface<ILocation>();
  if (!ModuleData(&data) || survey == nullptr || location == nullptr) return;
  oMatrix44 view;
  location->GetTransform(&view);
  GameObjectHandle picked;
  float score = 0.0f;
  survey->PickPointTarget(data.bit, view, data.range, data.cone, &picked, &score);
  // Progress is a fraction of the whole scan: a frame of 0.05 s with a scan time of 5 s adds 0.01.
  // A time of zero or less fills it in one step.
  const float step = data.time > 0.0f ? dt / data.time : 1.0f;

  if (state_ == kSearching) {
    // Follows the view even without the trigger, so CurrentPoint names the aimed point before a
    // scan starts. Once scanning, the new pick is ignored and the scan stays with its point.
    current_ = picked;
    if (Trigger() && current_.IsLive()) {
      TellModule(IModuleScanEvents::kStarted);
      state_ = kScanning;
      survey->OnPointScanStarted(current_);
      // The first step is counted here but completion is tested only in the scanning state, so
      // even an instant scan takes two frames.
      progress_ = step;
    }
    return;
  }
  if (state_ == kScanning) {
    float inView = 0.0f;
    if (current_.IsLive() && Trigger() && survey->TestInView(current_, data.range, data.cone, view, {}, &inView)) {
      progress_ = std::clamp(progress_ + step, 0.0f, 1.0f);
      if (ISurveyPoint* point = current_.GetInterface<ISurveyPoint>()) point->SetProgress(progress_);
      if (progress_ >= 1.0f) {
        Complete(*survey, data);
      } else if (IModuleScanEvents* module = GetOwnerHandle().GetInterfacePlain<IModuleScanEvents>()) {
        module->OnScanProgress(current_, progress_);
      }
      return;
    }
  }
  // Reached when a scan loses its trigger, its point or the view, and also in the frame after a
  // completed scan, where it only resets for the next search.
  Abort(*survey);
}

// The module is told first, because OnPointScanned may record the group's bit, and that kills the
// group's objects, this point's among them.
void SurveyPointScannerComponent::Complete(ISurveyData& survey, const SurveyModuleData& data) {
  TellModule(IModuleScanEvents::kCompleted);
  state_ = kDone;
  survey.OnPointScanned(current_, data.bit, data.threshold);
}

void SurveyPointScannerComponent::Abort(ISurveyData& survey) {
  // Only a running scan is reported as aborted; coming from kDone, the module has already had its
  // completed event.
  if (state_ == kScanning) {
    TellModule(IModuleScanEvents::kAborted);
    survey.OnPointScanStopped(current_);
  }
  state_ = kSearching;
  progress_ = 0.0f;
  current_ = GameObjectHandle();
}
