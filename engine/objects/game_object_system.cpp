#include "engine/objects/game_object_system.h"

#include <algorithm>
#include <new>

#include "engine/objects/game_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"

SubscriberHub gObjectLogicPreKillHub;
SubscriberHub gGlobalFORShiftHub;

namespace {
class NoGlobalServices final : public ServiceFinder {
 public:
  void* FindNewest(InterfaceId) const override { return nullptr; }
};
const NoGlobalServices gNoGlobalServices;
}  // namespace

GameObjectSystem::GameObjectSystem(oNetObjectContext& context)
    : context_(context),
      pool_(DefaultAllocator(), static_cast<uint32_t>(sizeof(GameObject)),
            FixedPool::MemoryFor(static_cast<uint32_t>(sizeof(GameObject)), kObjectsPerBlock),
            FixedPool::kUnlimitedBlocks) {}

GameObjectSystem::~GameObjectSystem() {
  if (global_ != nullptr && context_.StreamServices() == global_) context_.SetStreamServices(nullptr);
  TearDownAll();
  pool_.Clear();
}

void GameObjectSystem::TearDownAll() {
  // Without waiting for their phases, children before their parents as a
  // kill takes them: a component may reach its ancestors' components while
  // it deactivates or goes. Every object deactivates before any is
  // dismantled: what a component lets go of when it stops (an ancestor's
  // activity holding a descendant's service, say) is what a shutdown phase
  // would have waited for, and there is no phase here.
  // A component that kills or makes objects as it stops or goes leaves
  // them listed or standing: they go in a further round, and no list keeps
  // an object that was freed (a later pass would walk it). The rounds are
  // bounded, so a component that makes a new object every time it goes
  // cannot hold the teardown for ever.
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds && !objects_.empty(); ++round) {
    std::vector<GameObject*> all;
    all.reserve(objects_.size());
    for (GameObject* root : TopLevelObjects()) AppendChildrenFirst(root, all);
    for (GameObject* object : all) object->Deactivate();
    for (GameObject* object : all) object->DismantleComponents();
    for (GameObject* object : all) FreeObject(object);
    awaiting_.clear();
    teardown_.clear();
  }
}

void GameObjectSystem::AppendChildrenFirst(GameObject* object, std::vector<GameObject*>& out) {
  for (GameObject* child : object->Children()) AppendChildrenFirst(child, out);
  out.push_back(object);
}

std::vector<GameObject*> GameObjectSystem::TopLevelObjects() const {
  std::vector<GameObject*> out;
  for (GameObject* object : objects_) {
    if (object->Parent() == nullptr) out.push_back(object);
  }
  std::sort(out.begin(), out.end(),
            [](const GameObject* a, const GameObject* b) { return a->Handle().GetId() < b->Handle().GetId(); });
  return out;
}

void GameObjectSystem::SetGlobalFinder(const ServiceFinder* finder) {
  if (context_.StreamServices() == global_) context_.SetStreamServices(finder);
  global_ = finder;
}

const ServiceFinder* GameObjectSystem::GlobalFinder() const {
  return global_ != nullptr ? global_ : &gNoGlobalServices;
}

GameObject* GameObjectSystem::NewObject(oNetObject::Factory* factory, const GameObjectHandle& record,
                                        const oStringA& name) {
  void* memory = pool_.Alloc();
  if (memory == nullptr) return nullptr;
  GameObject* object = new (memory) GameObject(this, factory, record, name);
  objects_.insert(object);
  return object;
}

void GameObjectSystem::FreeObject(GameObject* object) {
  NetObjectRecord* record = object->Record();
  if (record != nullptr && record->Object() == object) record->ResetForReuse();
  objects_.erase(object);
  object->~GameObject();
  pool_.FreeAndRelease(object);
}

void GameObjectSystem::EnlistAwaiting(GameObject* object) {
  if (std::find(awaiting_.begin(), awaiting_.end(), object) == awaiting_.end()) awaiting_.push_back(object);
}

void GameObjectSystem::EnlistTeardown(GameObject* object) {
  if (std::find(teardown_.begin(), teardown_.end(), object) == teardown_.end()) teardown_.push_back(object);
}

void GameObjectSystem::RunPreKill(const GameObjectHandle& handle) {
  scratch_.clear();
  ObjectPreKill argument = {&handle, &scratch_};
  gObjectLogicPreKillHub.Run(&argument);
}

void GameObjectSystem::Report(GameObject* object, int firstPhase) {
  ReadinessReporter reporter(true);
  object->PollPhasePair(firstPhase, reporter);
  if (reporter.Text().IsEmpty()) return;
  ObjectLogWrite(1, object->Name() + oStringA(" is not ready:\n") + reporter.Text());
  object->StoreReadinessText(reporter.Text());
}

bool GameObjectSystem::PollReadiness(GameObject* object, float seconds) {
  NetObjectRecord* record = object->Record();
  if (record == nullptr || record->LifeState() != NetObjectRecord::kAwaitingReadyToGoLive) return true;
  ReadinessReporter quiet(false);
  if (object->PollPhasePair(1, quiet)) {
    object->WaitSeconds() = 0.0f;
    record->ReportReady();
    return true;
  }
  object->WaitSeconds() += seconds;
  if (object->WaitSeconds() >= reportPeriod_) {
    object->WaitSeconds() = 0.0f;
    Report(object, 1);
  }
  return false;
}

bool GameObjectSystem::PollTeardown(GameObject* object, float seconds) {
  if (object->TeardownStep() == GameObject::Teardown::kRequested) {
    object->Deactivate();
    object->SetTeardown(GameObject::Teardown::kPolling);
    object->WaitSeconds() = 0.0f;
  }
  ReadinessReporter quiet(false);
  const bool phasesDone = object->PollPhasePair(3, quiet);
  if (phasesDone && object->Children().empty()) {
    object->DismantleComponents();
    return true;
  }
  object->WaitSeconds() += seconds;
  if (!phasesDone && object->WaitSeconds() >= reportPeriod_) {
    object->WaitSeconds() = 0.0f;
    Report(object, 3);
  }
  return false;
}

void GameObjectSystem::RunPass(float seconds) {
  if (inPass_) return;
  inPass_ = true;
  // Kills requested during this pass are taken up by the next one.
  const size_t teardownCount = teardown_.size();
  // Readiness: objects enlisted during the pass wait for the next one.
  const size_t awaitingCount = awaiting_.size();
  std::vector<GameObject*> stillWaiting;
  for (size_t i = 0; i < awaitingCount; ++i) {
    GameObject* object = awaiting_[i];
    if (object->TeardownStep() != GameObject::Teardown::kNone) continue;
    if (!PollReadiness(object, seconds)) stillWaiting.push_back(object);
  }
  stillWaiting.insert(stillWaiting.end(), awaiting_.begin() + static_cast<std::ptrdiff_t>(awaitingCount),
                      awaiting_.end());
  awaiting_.swap(stillWaiting);

  // Teardown, children (enlisted first) before their parents.
  std::vector<GameObject*> finished;
  std::vector<GameObject*> remaining;
  for (size_t i = 0; i < teardownCount; ++i) {
    GameObject* object = teardown_[i];
    if (PollTeardown(object, seconds)) {
      finished.push_back(object);
    } else {
      remaining.push_back(object);
    }
  }
  remaining.insert(remaining.end(), teardown_.begin() + static_cast<std::ptrdiff_t>(teardownCount), teardown_.end());
  teardown_.swap(remaining);
  for (GameObject* object : finished) {
    awaiting_.erase(std::remove(awaiting_.begin(), awaiting_.end(), object), awaiting_.end());
    FreeObject(object);
  }
  inPass_ = false;
}
