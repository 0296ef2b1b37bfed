/*
 * Turns steps of a state machine into calls on the location manager, with slots, names and flags
 * read from each activity's numbered parameters. Some activities act once in Start, while others
 * hold the machine through IsBlocking or supply a count through GetInt. The shared base looks the
 * manager up once and holds back the start while it is missing. The start delay also keeps a token
 * and watches its owner each frame, so that the token is released when the owner dies.
 */
#include "game/travel/hyperspace/location_transition_activities.h"

#include "engine/objects/game_object.h"
#include "engine/replication/net_object_record.h"
#include "game/interfaces/location_transition.h"
#include "game/interfaces/space_location_admin.h"

const UpdatePass<DelayLocationStartActivity, &DelayLocationStartActivity::slot_, float,
                 &DelayLocationStartActivity::Update>
    DelayLocationStartActivity::kPass;

LocationManagerActivity::LocationManagerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      manager_(owner != nullptr ? owner->LookupInterface<ILocationManager>() : nullptr) {}

bool LocationManagerActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // manager_ is set only in the constructor here, so a manager that appears later does not make an
  // existing activity ready.
  if (manager_ != nullptr) return true;
  reporter.AddReason(oStringA("ILocationManager"));
  return false;
}

const char* LocationManagerActivity::TextParam(uint32_t n) const { return DataText(Param(n)); }

void CancelTransitionActivity::Start() {
  if (Manager() != nullptr) Manager()->CancelTransition();
}

void ClearLocationActivity::Start() {
  if (Manager() != nullptr) Manager()->ClearLocation(Param(0));
}

void StartLocationStartupActivity::Start() {
  if (Manager() != nullptr) Manager()->StartLocation(Param(0));
}

void PrepareLocationActivity::Start() {
  if (Manager() == nullptr) return;
  const uint32_t slot = Param(0);
  const uint32_t flags = Param(2);
  // One parameter packs two settings: the low 16 bits ask for an immediate start, the high 16 for
  // clearing first. 0x00010000 clears the slot but does not start at once; 0x00010001 does both.
  const bool startNow = (flags & 0xFFFFu) != 0;
  const uint32_t clearFirst = flags >> 16;
  const bool final = (Param(5) & 0xFFFFu) != 0;
  // Must precede PrepareLocation, since both work on the same slot and clearing afterwards would
  // hit the new location.
  if (clearFirst > 0) Manager()->ClearLocation(slot);
  Manager()->PrepareLocation(slot, TextParam(1), startNow, nullptr, 0, final ? 1u : 0u);
}

void GotoLocationActivity::Start() {
  if (Manager() != nullptr) Manager()->GotoLocation(Param(0), Param(1) != 0, &location_);
}

bool GotoLocationActivity::IsBlocking() const {
  if (Param(2) == 0) return false;
  // location_ is the handle passed to GotoLocation. With waiting switched on, the activity blocks
  // until that handle no longer has an object.
  return location_.GetState() != NetObjectRecord::kNoObject;
}

bool WaitForLocationReadyActivity::IsBlocking() const {
  // Without a manager this does not block, as there would be nothing to wait for.
  return Manager() != nullptr && !Manager()->IsLocationReady(Param(0), TextParam(1), nullptr);
}

WaitForLocationState::WaitForLocationState(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {}

ISpaceLocationAdmin* WaitForLocationState::Container() const {
  // Only a successful lookup is kept; while the container is missing, each call searches again.
  if (container_ == nullptr && Owner() != nullptr) container_ = Owner()->LookupInterface<ISpaceLocationAdmin>();
  return container_;
}

// Counts as it answers: each call made while the state is in the mask adds one, so the result
// depends on how often it is polled. Without a container the count stays as it is.
int32_t WaitForLocationState::GetInt() const {
  const ISpaceLocationAdmin* container = Container();
  if (container == nullptr) return matches_;
  const uint32_t state = static_cast<uint32_t>(container->GetState());
  // Param(0) holds one bit per state: a mask of 6 matches states 1 and 2. The remainder keeps the
  // shift below 32, where it is defined.
  if ((Param(0) >> (state % 32u)) & 1u) ++matches_;
  return matches_;
}

DelayLocationStartActivity::DelayLocationStartActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : LocationManagerActivity(owner, block, words) {}

DelayLocationStartActivity::~DelayLocationStartActivity() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void DelayLocationStartActivity::Start() {
  if (Manager() != nullptr) {
    LocationDelay token = MakeStartDelayNamed(*Manager(), Param(0), TextParam(1));
    token_ = std::move(token);
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void DelayLocationStartActivity::Stop() {
  // Gives up the delay when the machine leaves this step, even though the owner is still alive.
  token_.reset();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

bool DelayLocationStartActivity::Update(float) {
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  // Covers an owner that dies while the step is still running: the token is released at once, and
  // returning true ends the frame updates.
  if (object == nullptr || object->Handle().GetState() != NetObjectRecord::kDying) return false;
  token_.reset();
  return true;
}
