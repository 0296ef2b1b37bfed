/*
 * Drives three maps through interface pointers that each constructor looks up once from its owner.
 * The readiness checks poll the map and otherwise hand a wait reason to the reporter, and the
 * start and stop calls then work on that same pointer. The two root map classes use
 * closeRequested_ to tell Stop that OnStopping has already begun the close. The planet map class
 * subscribes a frame update at Start instead, which polls input controls until Stop or the
 * destructor drops it.
 */
#include "game/devtools/map_activities.h"

#include "engine/graphics/graphics_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/root_maps.h"

namespace map_activities_detail {

// The wait for a map: on the object that offers it (found upwards from the
// owner's object; its root when none says so) when bound, else unbound.
template <class I>
bool WaitForMap(const Activity& activity, ReadinessReporter& reporter, const I* map) {
  // A reporter that is not collecting gets a plain false, which spares the upward search and the
  // building of a reason.
  if (!reporter.IsCollecting()) return false;
  GameObject* object = activity.Owner() != nullptr ? activity.Owner()->GetGameObject() : nullptr;
  if (map != nullptr) {
    GameObject* offering =
        object != nullptr ? GameObject::FindUpwardsWithInterface(object, InterfaceIdFor<I>(), map) : nullptr;
    if (offering == nullptr && object != nullptr) offering = object->GetRoot();
    return reporter.AddReason(
        Reason::InterfaceOnObject(I::kInterfaceName, offering != nullptr ? offering->Name().Text() : ""));
  }
  return reporter.AddReason(Reason::InterfaceNotBound(I::kInterfaceName));
}

// A null owner gives a null interface, so the constructors can pass their owner on untested.
template <class I>
I* Lookup(IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

}  // namespace map_activities_detail

namespace {
namespace maps = map_activities_detail;
}  // namespace

// --- ActivateGalaxyMap ----------------------------------------------------------

ActivateGalaxyMap::ActivateGalaxyMap(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      map_(maps::Lookup<IRootGalaxyMap>(owner)),
      graphics_(maps::Lookup<IGraphicsManager>(owner)) {
  // Preparation is asked for at construction because IsReadyToStart only polls IsReady and sets no
  // work going itself.
  if (map_ != nullptr) map_->Prepare();
}

bool ActivateGalaxyMap::IsReadyToStart(ReadinessReporter& reporter) {
  if (map_ != nullptr && map_->IsReady()) return true;
  return maps::WaitForMap(*this, reporter, map_);
}

// Uses map_ untested, so it must run only after IsReadyToStart has found the map bound and ready.
void ActivateGalaxyMap::Start() {
  map_->Open();
  active_ = true;
}

void ActivateGalaxyMap::OnStopping() {
  if (map_ != nullptr) map_->BeginClose();
  closeRequested_ = true;
}

void ActivateGalaxyMap::Stop() {
  if (map_ != nullptr) {
    // Sent here only if Start opened the map and OnStopping has not begun the close; Close follows
    // for a bound map either way.
    if (active_ && !closeRequested_) map_->BeginClose();
    map_->Close();
  }
  active_ = false;
}

// --- ActivateSystemMap ----------------------------------------------------------

ActivateSystemMap::ActivateSystemMap(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      map_(maps::Lookup<IRootSystemMap>(owner)),
      graphics_(maps::Lookup<IGraphicsManager>(owner)) {
  if (map_ != nullptr) map_->Prepare();
}

bool ActivateSystemMap::IsReadyToStart(ReadinessReporter& reporter) {
  if (map_ != nullptr && map_->IsReady()) return true;
  return maps::WaitForMap(*this, reporter, map_);
}

void ActivateSystemMap::OnStarted() {
  if (map_ != nullptr) map_->Started();
}

void ActivateSystemMap::OnStopping() {
  if (map_ != nullptr) map_->BeginClose();
  closeRequested_ = true;
}

void ActivateSystemMap::Stop() {
  if (map_ == nullptr) return;
  if (!closeRequested_) map_->BeginClose();
  // Cleared so that a later run which skips OnStopping still gets its begin-close from Stop.
  closeRequested_ = false;
  map_->Close();
}

// --- TestPlanetMapConstruct -----------------------------------------------------

const UpdatePass<TestPlanetMapConstruct, &TestPlanetMapConstruct::updateSlot_, float, &TestPlanetMapConstruct::Update>
    TestPlanetMapConstruct::kUpdatePass;

TestPlanetMapConstruct::TestPlanetMapConstruct(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      map_(maps::Lookup<IPlanetMap>(owner)),
      input_(maps::Lookup<IInputManager>(owner)),
      graphics_(maps::Lookup<IGraphicsManager>(owner)) {}

// Covers destruction without a Stop, after which a frame update would reach a dead object.
TestPlanetMapConstruct::~TestPlanetMapConstruct() { SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass); }

bool TestPlanetMapConstruct::IsReadyToStart(ReadinessReporter& reporter) {
  if (map_ != nullptr && map_->IsReady()) return true;
  return maps::WaitForMap(*this, reporter, map_);
}

void TestPlanetMapConstruct::Start() {
  if (input_ != nullptr) {
    // Filled before the subscription so that the first Update finds its controls. Without an input
    // manager the references stay empty, and Update reads those as not pressed and 0.
    for (uint32_t i = 0; i < kControlCount; ++i) controls_[i] = input_->GetControl(kControlNames[i]);
  }
  map_->Start();
  SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kUpdatePass);
}

void TestPlanetMapConstruct::Stop() {
  if (map_ != nullptr) map_->Stop();
  for (InputControlRef& control : controls_) control.Reset();
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kUpdatePass);
}

bool TestPlanetMapConstruct::Update(float) {
  auto pressed = [this](uint32_t i) { return controls_[i] && controls_[i]->presses > 0; };
  auto value = [this](uint32_t i) { return controls_[i] ? controls_[i]->value : 0.0f; };
  if (map_ != nullptr) {
    // Indices follow kControlNames. If both are pressed in one frame, right wins and left is
    // ignored.
    if (pressed(1)) {
      map_->StepRight();
    } else if (pressed(2)) {
      map_->StepLeft();
    }
  }
  if (value(15) > 0.0f) return false;  // the box is being clicked
  // For SelectShift, latch 1 reads control 25: a press sets it, a later value of 0.4 without a
  // press keeps it, and a value of exactly 0 clears it.
  for (uint32_t latch = 0; latch < 3; ++latch) {
    const uint32_t control = 24 + latch;  // SelectNormal, SelectShift, SelectControl
    if (pressed(control)) {
      latches_[latch] = true;
    } else if (latches_[latch] && value(control) == 0.0f) {
      latches_[latch] = false;
    }
  }
  return false;
}
