/*
 * Runs a timed scan of the ship's target, one step per frame. FrameUpdate gathers the ship's state
 * into a Links value, Step handles a change of target, and ScanStep moves the scan between idle,
 * scanning and complete. Report and Progress pass the results to the scan tracker, and the audio
 * mix hears of them alongside. Activation binds the tuning and subscribes to the frame pass, and
 * deactivation ends the subscription.
 */
#include "game/weapons/target_scanner.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/player_character_check.h"
#include "game/interfaces/ship_scan_state.h"
#include "game/interfaces/space_ship.h"
#include "game/weapons/weapon_records.h"

using namespace WeaponLayout;

namespace {

const UpdatePass<Scanner, &Scanner::slot_, float, &Scanner::FrameUpdate> kScannerPass;

// A tuned range below this counts as no range limit, so a range of 0 reaches any distance.
constexpr float kNoRange = 1.0f / 8388608.0f;  // 2^-23
constexpr float kDegreesPerRadian = 57.29578f;

// Types other than 0, 1 and 2 suit no target, so such a scanner never starts a scan.
bool Suits(const GameObjectHandle& target, int32_t scanType) {
  if (!target.IsSet()) return false;
  if (scanType == 0 || scanType == 1) return target.GetInterfacePlain<ISpaceShip>() != nullptr;
  if (scanType == 2) {
    const auto* state = target.GetInterfacePlain<IShipScanState>();
    return state != nullptr && state->IsScannable();
  }
  return false;
}

}  // namespace

Scanner::Scanner(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->Resolve(module_.ref);
  owner->Resolve(activation_.ref);
  owner->ResolveInParents(targeting_.ref);
  owner->ResolveInParents(control_.ref);
  owner->ResolveInParents(location_.ref);
  owner->ResolveInParents(scans_.ref);
  owner->ResolveInParents(mix_.ref);
}

// The frame pass works through slot_, a member, so the subscription must end before the object
// does.
Scanner::~Scanner() { OnDeactivated(); }

void Scanner::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IScanner>(registry, this, clearing);
}

bool Scanner::ReadinessPhase1(ReadinessReporter& reporter) {
  if (scans_.Get() == nullptr) return AppendInterfaceWait(reporter, *this, scans_);
  return true;
}

void Scanner::BindItem(const ItemHandle& item) {
  // An item bound before activation is kept, because OnActivated takes the module's item only
  // while this is false. SetTuning leaves the flag alone, so the first activation with a module
  // replaces values set that way.
  bound_ = true;
  const WeaponItemRecord record(item);
  const uint8_t* scanner = record.DeviceRecord(kScannerRecordBytes);
  tuning_.scanType = WeaponItemRecord::DeviceField<int32_t>(scanner, kScannerType);
  tuning_.range = WeaponItemRecord::DeviceField<float>(scanner, kScannerRange);
  tuning_.coneHalfAngle = WeaponItemRecord::DeviceField<float>(scanner, kScannerConeHalfAngle);
  tuning_.scanTime = WeaponItemRecord::DeviceField<float>(scanner, kScannerScanTime);
  tuning_.fallBackTime = WeaponItemRecord::DeviceField<float>(scanner, kScannerFallBackTime);
}

void Scanner::OnActivated() {
  if (!bound_) {
    if (const IModule* module = module_.Get()) BindItem(module->GetItem());
  }
  // The flag prevents a second subscription on repeated activation; a null result leaves it false,
  // and the next activation tries again.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kScannerPass) != nullptr;
}

void Scanner::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kScannerPass);
  subscribed_ = false;
}

float Scanner::ConeQuality(float angleDegrees, float halfAngle) {
  // With a half-angle of 10, an angle of 12 is 2 degrees outside and gives 1 - 2 * 0.2 = 0.6; from
  // 15 degrees on the result is 0.
  return 1.0f - std::clamp(angleDegrees - halfAngle, 0.0f, 5.0f) * 0.2f;
}

float Scanner::AngleFromForward(const oVector4& local) {
  const float length = Length3f(local);
  if (!(length > 0.0f)) return 0.0f;
  // Rounding can push the ratio slightly past 1, where acos has no value, hence the clamp.
  return std::acos(std::clamp(local.z() / length, -1.0f, 1.0f)) * kDegreesPerRadian;
}

bool Scanner::FrameUpdate(float dt) {
  Links links;
  const IShipControl* control = control_.Get();
  links.localPlayer = control != nullptr && control->IsPilotedByLocalPlayer();
  if (const IShipTargeting* targeting = targeting_.Get()) targeting->GetTarget(&links.target);
  if (const ILocation* location = location_.Get()) location->GetTransform(&links.shipTransform);
  links.activation = activation_.Get();
  links.scans = scans_.Get();
  links.mix = mix_.Get();
  if (const auto* check = LookupInterface<IPlayerCharacterCheck>()) links.reportsAllowed = check->Allows();
  if (const GameObject* ship = OwningShipOf(GetOwner())) links.self = ship->Handle();
  Step(links, dt);
  return false;
}

void Scanner::Step(const Links& links, float dt) {
  if (!links.localPlayer) return;
  if (!(links.target == target_)) {
    // Reset must run before scannable_ changes, since a cancelled report names the contact held
    // there. Suitability is then judged once for the new target, not every frame.
    Reset(links);
    target_ = links.target;
    scannable_ = Suits(target_, tuning_.scanType) ? target_ : GameObjectHandle();
  }
  ScanStep(links, dt);
  // This report goes out whether or not the module is activated; a suitable target is enough.
  if (scannable_.IsSet() && links.scans != nullptr) links.scans->FrameReport(tuning_.scanType, scannable_);
}

void Scanner::ScanStep(const Links& links, float dt) {
  coneQuality_ = 0.0f;
  if (!scannable_.IsSet()) return;
  oMatrix44 there = oMatrix44::Identity();
  if (const auto* location = scannable_.GetInterfacePlain<ILocation>()) location->GetTransform(&there);
  const oVector4 offset = there.translation - links.shipTransform.translation;
  // The rows of the transform are the ship's axes, so three dot products bring the offset into its
  // frame, with z forward.
  const oVector4 local(Dot3f(offset, links.shipTransform.rows[0]), Dot3f(offset, links.shipTransform.rows[1]),
                       Dot3f(offset, links.shipTransform.rows[2]), 0.0f);
  const bool inRange = tuning_.range < kNoRange || tuning_.range > Length3f(local);
  const float angle = AngleFromForward(local);
  const bool inCone = angle < tuning_.coneHalfAngle;
  // The quality fades over 5 degrees beyond the cone, but scanning stops at its edge: at 12
  // degrees with a half-angle of 10 it still reads 0.6 while inCone is false.
  coneQuality_ = ConeQuality(angle, tuning_.coneHalfAngle);
  const auto* blocker = scannable_.GetInterfacePlain<IScanBlocker>();
  const bool good = inRange && inCone && !(blocker != nullptr && blocker->IsBlocking());
  const float step = dt / (good ? tuning_.scanTime : tuning_.fallBackTime);
  const bool activated = links.activation != nullptr && links.activation->GetTrigger();
  if (!activated) {
    // A completed scan has no branch below, so it stays complete until the trigger is released or
    // the target changes; only then can another scan start.
    if (scanState_ == kScanning || scanState_ == kScanComplete) Reset(links);
    return;
  }
  if (scanState_ == kIdle) {
    if (!good) return;
    Report(links, kStarted);
    scanState_ = kScanning;
    // The first step counts at once, but completion is tested only from the next update on. With a
    // scan time of 4 and dt of 0.5 each step is 0.125, so the scan completes on the eighth update.
    progress_ = std::clamp(step, 0.0f, 1.0f);
    if (links.mix != nullptr) links.mix->ScanStarted(progress_);
  } else if (scanState_ == kScanning) {
    if (good) {
      progress_ = std::clamp(progress_ + step, 0.0f, 1.0f);
      if (progress_ >= 1.0f) {
        Report(links, kCompleted);
        scanState_ = kScanComplete;
        if (links.mix != nullptr) links.mix->ScanCompleted();
        if (links.reportsAllowed) {
          if (auto* law = scannable_.GetInterfacePlain<ICrimeAndLaw>()) law->OnScannedBy(links.self, tuning_.scanType);
        }
      } else {
        Progress(links);
      }
    } else {
      // Progress drains at the fall-back rate: from 0.5, with a fall-back time of 2 and dt of 0.5,
      // two updates cancel the scan.
      progress_ = std::clamp(progress_ - step, 0.0f, 1.0f);
      if (progress_ <= 0.0f) {
        Report(links, kCancelled);
        // Going idle while the trigger is still held lets the scan restart by itself once the
        // target is good again.
        scanState_ = kIdle;
        if (links.mix != nullptr) links.mix->ScanCancelled();
      } else {
        Progress(links);
      }
    }
  }
}

void Scanner::Report(const Links& links, uint8_t event) {
  if (links.scans != nullptr) links.scans->Change(event, scannable_, tuning_.scanType);
}

void Scanner::Progress(const Links& links) {
  if (links.scans != nullptr) links.scans->SetValue(scannable_, tuning_.scanType, progress_);
  if (links.mix != nullptr) links.mix->ScanProgress(progress_);
}

void Scanner::Reset(const Links& links) {
  // Only a running scan is reported as cancelled; one already completed resets without that event.
  // ScanStopped, in contrast, goes to the mix on every reset, even from idle.
  if (scanState_ == kScanning) {
    Report(links, kCancelled);
    if (links.mix != nullptr) links.mix->ScanCancelled();
  }
  if (links.mix != nullptr) links.mix->ScanStopped();
  scanState_ = kIdle;
  progress_ = 0.0f;
}
