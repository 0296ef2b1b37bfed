#include "src/core/cinematic/cinematic_manager.h"

#include "src/core/cinematic/cinematic_actor.h"
#include "src/core/cinematic/cinematic_observer.h"
#include "src/core/cinematic/cinematic_player.h"
#include "src/core/memory/allocator.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"

InterfaceId CinematicManager::interfaceId = -1;

CinematicManager::CinematicManager(const CinematicContext& context)
    : context_(context), resolvers_(new CinematicResolverChain()), namedActors_(new CinematicNamedActors()) {
  observers_.next = &observers_;
  observers_.previous = &observers_;
  observers_.observer = nullptr;
  resolvers_->Append(namedActors_);
}

CinematicManager::~CinematicManager() {
  while (holders_ != nullptr) {
    CinematicHolder* holder = holders_;
    // Every player lets its actors and dependencies go while the resolvers
    // and the dependency source are still there.
    holder->Player()->Detach();
    holder->Unlink();
  }
  delete resolvers_;
  resolvers_ = nullptr;
  namedActors_ = nullptr;
  SetEnabled(false);
  while (observers_.next != &observers_) {
    ObserverNode* node = observers_.next;
    observers_.next = node->next;
    EngineHeapFree(node);
  }
}

void CinematicManager::AddResolver(CinematicActorResolver* resolver) { resolvers_->Append(resolver); }

void CinematicManager::SetEnabled(bool enabled) {
  if (!enabled && enabled_) {
    for (CinematicHolder* h = holders_; h != nullptr; h = h->Next()) {
      if (h->Player()->PlayState() != 0) h->Player()->StopVariant();
    }
  }
  enabled_ = enabled;
}

void CinematicManager::Update(float dt) {
  for (CinematicHolder* h = holders_; h != nullptr;) {
    CinematicHolderRef ref(CinematicHolderRef::Adopt(h));
    h->AddRef();
    if (!IsSuspended()) {
      h->Player()->AdvanceLoad();
      h->Player()->Update(dt);
    }
    if (observers_.next != &observers_) {
      const int32_t status = Status(ref);
      oStringA variant;
      VariantName(&variant, ref);
      const float time = Time(ref);
      for (ObserverNode* node = observers_.next; node != &observers_; node = node->next) {
        node->observer->OnCinematicUpdate(ref, status, variant, time);
      }
    }
    h = h->Next();
  }
}

void CinematicManager::CreateHolder(CinematicHolderRef* out, const char* name, const CinematicContext& context) {
  out->Reset();
  auto* player = new CinematicPlayer(name, context, &factories_, resolvers_);
  if (player->Description() == nullptr) {
    delete player;
    return;
  }
  auto* holder = new CinematicHolder(player);
  holder->LinkFront(&holders_);
  *out = CinematicHolderRef::Adopt(holder);
}

void CinematicManager::Create(CinematicHolderRef* out, const char* name) { CreateHolder(out, name, context_); }

void CinematicManager::ReleaseHolder(CinematicHolderRef* holder) { holder->Reset(); }

void CinematicManager::AcquireLoadHandle(CinematicLoadHandle** out, const CinematicHolderRef& holder) {
  *out = holder ? new CinematicLoadHandle(holder) : nullptr;
}

void CinematicManager::ReleaseLoadHandle(CinematicLoadHandle** handle) {
  CinematicLoadHandle* h = *handle;
  *handle = nullptr;
  if (h != nullptr) h->Release();
}

bool CinematicManager::IsLoaded(const CinematicHolderRef& holder) {
  return holder && holder.Player()->LoadState() == CinematicPlayer::kLoaded;
}

void CinematicManager::BindActor(const CinematicHolderRef& holder, const char* name, CinematicActor* actor) {
  if (holder) holder.Player()->BindActor(name, actor);
}

bool CinematicManager::Play(const CinematicHolderRef& holder, const CinematicParameters* parameters,
                            const char* variantName) {
  return holder && holder.Player()->Play(parameters, variantName);
}

bool CinematicManager::IsPlaying(const CinematicHolderRef& holder, const char* variantName) {
  return holder && holder.Player()->IsPlaying(variantName);
}

void CinematicManager::Pause(const CinematicHolderRef& holder) {
  if (holder) holder.Player()->SetPaused(true);
}

void CinematicManager::Resume(const CinematicHolderRef& holder) {
  if (holder) holder.Player()->SetPaused(false);
}

float CinematicManager::RemainingTime(const CinematicHolderRef& holder) {
  if (!holder) return 0.0f;
  const float remaining = holder.Player()->Duration() - holder.Player()->Time();
  return remaining < 0.0f ? 0.0f : remaining;
}

float CinematicManager::Progress(const CinematicHolderRef& holder) {
  if (!holder) return 0.0f;
  const CinematicPlayer* player = holder.Player();
  const float duration = player->Duration();
  if (duration <= 0.0f) {
    // Nothing to measure: a playing variant of no length is complete.
    const CinematicDesc* desc = player->Description();
    return player->PlayState() != 0 && desc != nullptr && desc->variantCount != 0 ? 1.0f : 0.0f;
  }
  const float progress = player->Time() / duration;
  return progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
}

void CinematicManager::SkipToEnd(const CinematicHolderRef& holder) {
  if (holder) holder.Player()->SetSkip();
}

void CinematicManager::RegisterActor(const char* name, CinematicActor* actor) { namedActors_->Register(name, actor); }

void CinematicManager::UnregisterActor(const char* name) { namedActors_->Unregister(name); }

void CinematicManager::RegisterNullActor(const char* name) { namedActors_->Register(name, namedActors_->NullActor()); }

void CinematicManager::CreateAndPlay(CinematicHolderRef* out, const char* name, const CinematicParameters* parameters,
                                     const char* variantName) {
  Create(out, name);
  if (*out) Play(*out, parameters, variantName);
}

void CinematicManager::CreateInScope(CinematicHolderRef* out, const char* name, ResourceObject* scope) {
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(2);
  if (node == nullptr) {
    out->Reset();
    return;
  }
  node->SetSlot(0, scope);
  node->SetSlot(1, context_.scope);
  CreateHolder(out, name, CinematicContext(node, context_.dependencySource, context_.forwardTarget));
  node->Release();
}

void CinematicManager::AddObserver(CinematicObserver* observer) {
  void* memory = EngineHeapAlloc(16, sizeof(ObserverNode), 0);
  if (memory == nullptr) return;
  auto* node = static_cast<ObserverNode*>(memory);
  node->observer = observer;
  node->next = &observers_;
  node->previous = observers_.previous;
  observers_.previous->next = node;
  observers_.previous = node;
}

int32_t CinematicManager::RemoveObserver(CinematicObserver* observer) {
  int32_t removed = 0;
  for (ObserverNode* node = observers_.next; node != &observers_;) {
    ObserverNode* next = node->next;
    if (node->observer == observer) {
      node->previous->next = next;
      next->previous = node->previous;
      EngineHeapFree(node);
      ++removed;
    }
    node = next;
  }
  return removed;
}

int32_t CinematicManager::Status(const CinematicHolderRef& holder) {
  if (!holder) return 0;
  const CinematicPlayer* player = holder.Player();
  if (!player->IsPlaying(kCinematicAny)) return 1;
  return player->Paused() ? 3 : 2;
}

float CinematicManager::Time(const CinematicHolderRef& holder) {
  return holder && holder.Player()->PlayState() != 0 ? holder.Player()->Time() : 0.0f;
}

void CinematicManager::VariantName(oStringA* out, const CinematicHolderRef& holder) {
  if (holder && holder.Player()->PlayState() != 0) {
    *out = oStringA(holder.Player()->VariantName());
  } else {
    *out = oStringA();
  }
}

void CinematicManager::SetPaused(const CinematicHolderRef& holder, bool paused) {
  if (holder && holder.Player()->PlayState() != 0) holder.Player()->SetPaused(paused);
}

void CinematicManager::SetTime(const CinematicHolderRef& holder, float seconds) {
  if (holder && holder.Player()->PlayState() != 0) holder.Player()->SetTime(seconds);
}

void CinematicManager::Suspend() {
  for (CinematicHolder* h = holders_; h != nullptr; h = h->Next()) {
    CinematicPlayer* player = h->Player();
    if (player->PlayState() != 0) player->StopVariant();
    if (player->LoadState() == CinematicPlayer::kLoaded) player->Unload();
  }
  ++suspendCount_;
}
