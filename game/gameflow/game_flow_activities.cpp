#include "game/gameflow/game_flow_activities.h"

#include "engine/objects/root_object_provider.h"
#include "engine/replication/object_log.h"

// --- WaitForRootGameObjectToGoLive ---------------------------------------------

WaitForRootGameObjectToGoLive::WaitForRootGameObjectToGoLive(IActivityOwner* owner, const uint32_t* block,
                                                             uint32_t words)
    : Activity(owner, block, words),
      application_(owner != nullptr ? owner->LookupInterface<IRootObjectProvider>() : nullptr) {}

void WaitForRootGameObjectToGoLive::Start() {
  if (application_ == nullptr) {
    static bool logged = false;
    if (!logged) {
      logged = true;
      ObjectLogWrite(0, oStringA("WaitForRootGameObjectToGoLive: no application interface; not waiting"));
    }
    return;
  }
  root_ = application_->GetRootObject();
}

bool WaitForRootGameObjectToGoLive::IsBlocking() const { return root_.IsSet() && !root_.IsLive(); }

void WaitForRootGameObjectToGoLive::Stop() { root_.Reset(); }

// --- WaitSomeRealTime --------------------------------------------------------------

const UpdatePass<WaitSomeRealTime, &WaitSomeRealTime::slot_, float, &WaitSomeRealTime::Update> WaitSomeRealTime::kPass;

WaitSomeRealTime::WaitSomeRealTime(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {}

WaitSomeRealTime::~WaitSomeRealTime() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void WaitSomeRealTime::Start() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPass); }

bool WaitSomeRealTime::IsBlocking() const { return ParamFloat(0) > elapsed_; }

float WaitSomeRealTime::GetFloat() const {
  const float left = ParamFloat(0) - elapsed_;
  return left > 0.0f ? left : 0.0f;
}

void WaitSomeRealTime::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool WaitSomeRealTime::Update(float seconds) {
  elapsed_ += seconds;
  return elapsed_ >= ParamFloat(0);
}

// --- Registrations -------------------------------------------------------------------

GameFlowActivityTypes::GameFlowActivityTypes()
    : waitForRoot_("WaitForRootGameObjectToGoLive", WaitForRootGameObjectToGoLive::kPoolBlock,
                   FixedPool::kUnlimitedBlocks, WaitForRootGameObjectToGoLive::kFactoryKey),
      waitSomeRealTime_("WaitSomeRealTime", WaitSomeRealTime::kPoolBlock, FixedPool::kUnlimitedBlocks,
                        WaitSomeRealTime::kFactoryKey),
      connectToServer_("ConnectToServerActivity", ConnectToServerActivity::kPoolBlock, FixedPool::kUnlimitedBlocks,
                       ConnectToServerActivity::kFactoryKey) {}

bool GameFlowActivityTypes::AllRegistered() const {
  return waitForRoot_.IsRegistered() && waitSomeRealTime_.IsRegistered() && connectToServer_.IsRegistered();
}
