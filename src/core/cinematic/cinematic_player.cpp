#include "src/core/cinematic/cinematic_player.h"

#include <strings.h>

#include <cstdio>

#include "src/core/cinematic/cinematic_action.h"
#include "src/core/cinematic/cinematic_actor.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_object.h"

// --- CinematicTrack ---------------------------------------------------------

CinematicTrack::~CinematicTrack() { EndCurrent(); }

void CinematicTrack::EndCurrent() {
  if (currentAction_ != nullptr) {
    currentAction_->End();
    delete currentAction_;
    currentAction_ = nullptr;
  }
  currentKey_ = nullptr;
}

void CinematicTrack::FireKeys(float from, float to) {
  const CinematicKey* keys = keys_->keys.Get();
  for (uint32_t i = 0; i < keys_->keyCount; ++i) {
    const CinematicKey& key = keys[i];
    if (!(from <= key.start && key.start < to)) continue;
    CinematicAction* action = factories_ != nullptr ? factories_->Create(key.actionName.Get()) : nullptr;
    if (action == nullptr) continue;
    action->Trigger(actor_, this);
    delete action;
  }
}

void CinematicTrack::Advance(float t, bool final) {
  const CinematicKey* keys = keys_->keys.Get();
  const CinematicKey* active = nullptr;
  for (uint32_t i = 0; i < keys_->keyCount; ++i) {
    if (keys[i].start <= t && t <= keys[i].start + keys[i].duration) {
      active = &keys[i];
      break;
    }
  }
  if (active != currentKey_) {
    EndCurrent();
    currentKey_ = active;
    if (active != nullptr && factories_ != nullptr) {
      currentAction_ = factories_->Create(active->actionName.Get());
      if (currentAction_ != nullptr) currentAction_->Begin(actor_, this, parameters_);
    }
  }
  if (currentAction_ != nullptr) currentAction_->Update(t - currentKey_->start, final);
}

// --- CinematicPlayer --------------------------------------------------------

CinematicPlayer::CinematicPlayer(const char* name, const CinematicContext& context, CinematicActionFactories* factories,
                                 CinematicResolverChain* resolvers)
    : ref_(name, context.scope, true),
      context_(context),
      factories_(factories),
      resolvers_(resolvers),
      name_(name != nullptr ? name : "") {
  if (context_.scope != nullptr) context_.scope->AddRef();
  description_ = ValidatedDescription();
  ref_.AddListener(this);
}

CinematicPlayer::~CinematicPlayer() {
  ref_.RemoveListener(this);
  Unload();
  if (context_.scope != nullptr) context_.scope->Release();
}

const CinematicDesc* CinematicPlayer::ValidatedDescription() const {
  ResourceLock lock;
  const uintptr_t address = ref_.DataAddress();
  ResourceArena* arena = ResourceArena::Get();
  if (address < 4 || arena == nullptr) return nullptr;
  const void* data = reinterpret_cast<const void*>(address);
  const ResourceEntry* entry = ref_.Entry();
  oStringA error;
  if (!arena->Contains(data, sizeof(CinematicDesc))) {
    error = "the data does not lie in the resource arena";
  } else if (entry == nullptr || entry->loadInfo == nullptr) {
    error = "the data belongs to no loaded file";
  } else {
    const uint32_t offset = arena->OffsetOf(data);
    const ResourceLoadInfo::BlockSpan span = entry->loadInfo->FindBlock(offset);
    if (span.size == 0 || offset < span.start) {
      error = "the data lies in no loaded block";
    } else if (ValidateCinematicDesc(reinterpret_cast<const uint8_t*>(arena->Base()), span.start, span.size, offset,
                                     &error)) {
      return static_cast<const CinematicDesc*>(data);
    }
  }
  std::fprintf(stderr, "CinematicDesc '%s' refused: %s\n", name_.Text(), error.Text());
  return nullptr;
}

void CinematicPlayer::OnResourceChanged() {
  // Every re-resolution of the scope tells the listeners; only a new
  // address is a new description.
  if (reinterpret_cast<uintptr_t>(description_) == ref_.DataAddress() && description_ != nullptr) return;
  if (playState_ != 0) StopVariant();
  Unload();
  description_ = ValidatedDescription();
  variantName_ = kCinematicDefault;
  time_ = 0.0f;
  if (useCount_ > 0 && loadState_ != kDetached) loadState_ = kWanted;
}

void CinematicPlayer::AddUse() {
  if (useCount_ == 0 && loadState_ != kDetached) loadState_ = kWanted;
  ++useCount_;
}

void CinematicPlayer::DropUse() {
  if (useCount_ == 0) return;
  if (--useCount_ == 0) Unload();
}

void CinematicPlayer::AdvanceLoad() {
  if (loadState_ == kUnloaded) {
    if (useCount_ == 0) return;
    loadState_ = kWanted;
  }
  if (description_ == nullptr) return;
  if (loadState_ == kWanted) {
    const uint32_t* entries = description_->dependencies.Get();
    CinematicDependencySource* source = context_.dependencySource;
    if (description_->dependencyCount != 0 && source == nullptr && !warnedNoSource_) {
      std::fprintf(stderr, "Cinematic '%s': %u dependencies and no source to load them; not waited for\n", name_.Text(),
                   description_->dependencyCount);
      warnedNoSource_ = true;
    }
    for (uint32_t i = 0; source != nullptr && i < description_->dependencyCount; ++i) {
      int32_t id = -1;
      source->Request(&id, &entries[i]);
      if (id != -1) dependencyIds_.Append(id);
    }
    loadState_ = kWaitingForDependencies;
  }
  if (loadState_ == kWaitingForDependencies) {
    bool all = true;
    for (int32_t id : dependencyIds_) {
      if (!context_.dependencySource->IsLoaded(id)) all = false;
    }
    if (!all) return;
    ResolveActors();
    loadState_ = kActorsResolved;
  }
  if (loadState_ == kActorsResolved) {
    for (oTreeLink* l = actors_.Begin(); l != actors_.End(); l = actors_.Next(l)) {
      if (decltype(actors_)::AsNode(l)->value->IsPending()) return;
    }
    for (oTreeLink* l = actors_.Begin(); l != actors_.End(); l = actors_.Next(l)) {
      decltype(actors_)::AsNode(l)->value->Activate();
    }
    actorsStarted_ = true;
    loadState_ = kActorsStarted;
  }
  if (loadState_ == kActorsStarted) {
    for (oTreeLink* l = actors_.Begin(); l != actors_.End(); l = actors_.Next(l)) {
      if (!decltype(actors_)::AsNode(l)->value->IsReady()) return;
    }
    loadState_ = kLoaded;
  }
}

void CinematicPlayer::ResolveActors() {
  if (resolvers_ == nullptr) return;
  oCStringNoCaseSet seen;
  const CinematicVariant* variants = description_->variants.Get();
  for (uint32_t v = 0; v < description_->variantCount; ++v) {
    const CinematicItem* items = variants[v].items.Get();
    for (uint32_t i = 0; i < variants[v].itemCount; ++i) {
      const CinematicItem* item = &items[i];
      if (!seen.FindOrInsert(item->ActorName()).inserted) continue;
      const oStringA name(item->ActorName());
      auto* node = actors_.Find(name);
      if (node != nullptr && node->value != nullptr) continue;
      CinematicActor* actor = nullptr;
      bool flag = false;
      if (!resolvers_->Resolve(item, &actor, &flag) || actor == nullptr) continue;
      if (node != nullptr) {
        node->value = actor;
      } else {
        actors_.Insert(name, actor);
      }
    }
  }
}

void CinematicPlayer::BindActor(const char* name, CinematicActor* actor) {
  if (name == nullptr || actor == nullptr) return;
  auto result = actors_.Insert(oStringA(name), actor);
  if (result.node != nullptr) result.node->value = actor;
}

void CinematicPlayer::BuildTracks() {
  const CinematicVariant* variant = description_ != nullptr ? description_->FindVariant(variantName_) : nullptr;
  if (variant == nullptr) return;
  const CinematicItem* items = variant->items.Get();
  for (uint32_t i = 0; i < variant->itemCount; ++i) {
    auto* node = actors_.Find(oStringA(items[i].ActorName()));
    if (node == nullptr || node->value == nullptr) continue;
    const CinematicKeyList* lists = items[i].keyLists.Get();
    for (uint32_t l = 0; l < items[i].keyListCount; ++l) {
      auto* track = new CinematicTrack(context_, &lists[l], node->value, factories_, &parameters_);
      node->value->AttachTrack(track);
      tracks_.Append(track);
    }
  }
}

void CinematicPlayer::DestroyTracks() {
  while (!tracks_.IsEmpty()) {
    CinematicTrack* track = tracks_.Back();
    tracks_.EraseAt(tracks_.Count() - 1);
    track->EndCurrent();
    track->Actor()->DetachTrack(track);
    delete track;
  }
}

bool CinematicPlayer::Finished() const {
  for (const CinematicTrack* track : tracks_) {
    if (time_ < track->End()) return false;
  }
  return true;
}

void CinematicPlayer::JumpToEnd() {
  for (CinematicTrack* track : tracks_) {
    const float end = track->End();
    track->Advance(end, true);
    if (end > time_) time_ = end;
  }
}

void CinematicPlayer::Update(float dt) {
  if (playState_ == 1) {
    if (loadState_ != kLoaded) return;
    time_ = 0.0f;
    BuildTracks();
    playState_ = 2;
  }
  if (playState_ != 2) return;
  if (skip_ && !Finished()) {
    JumpToEnd();
    skip_ = false;
    return;
  }
  const float previous = time_;
  if (!paused_) time_ += dt;
  for (CinematicTrack* track : tracks_) {
    track->FireKeys(previous, time_);
    track->Advance(time_, false);
  }
  if (Finished()) StopVariant();
}

void CinematicPlayer::StopVariant() {
  DestroyTracks();
  playState_ = 0;
  DropUse();
}

void CinematicPlayer::Unload() {
  DestroyTracks();
  for (oTreeLink* l = actors_.Begin(); l != actors_.End(); l = actors_.Next(l)) {
    CinematicActor* actor = decltype(actors_)::AsNode(l)->value;
    if (actorsStarted_) actor->Deactivate();
    if (resolvers_ != nullptr) resolvers_->Release(actor);
  }
  actorsStarted_ = false;
  actors_.DeleteAll();
  while (!dependencyIds_.IsEmpty()) {
    const int32_t id = dependencyIds_.Back();
    dependencyIds_.EraseAt(dependencyIds_.Count() - 1);
    if (context_.dependencySource != nullptr) context_.dependencySource->Release(id);
  }
  if (loadState_ != kDetached) loadState_ = kUnloaded;
}

void CinematicPlayer::Detach() {
  if (playState_ != 0) StopVariant();
  if (loadState_ != kUnloaded) Unload();
  loadState_ = kDetached;
  factories_ = nullptr;
  resolvers_ = nullptr;
}

bool CinematicPlayer::Play(const CinematicParameters* parameters, const char* variantName) {
  if (playState_ != 0) StopVariant();
  const CinematicVariant* variant = description_ != nullptr ? description_->FindVariant(variantName) : nullptr;
  if (variant == nullptr) return false;
  playState_ = 1;
  variantName_ = variant->name.Get() != nullptr ? variant->name.Get() : "";
  if (parameters != nullptr) {
    parameters_.Assign(*parameters);
  } else {
    parameters_.ClearReleasingKeys();
  }
  time_ = 0.0f;
  skip_ = false;
  paused_ = false;
  AddUse();
  return true;
}

bool CinematicPlayer::IsPlaying(const char* variantName) const {
  if (playState_ == 0) return false;
  if (variantName == kCinematicAny) return true;
  return strcasecmp(variantName != nullptr ? variantName : "", variantName_ != nullptr ? variantName_ : "") == 0;
}

float CinematicPlayer::Duration() const {
  float duration = 0.0f;
  if (playState_ == 2) {
    for (const CinematicTrack* track : tracks_) {
      if (track->End() > duration) duration = track->End();
    }
    return duration;
  }
  const CinematicVariant* variant = description_ != nullptr ? description_->FindVariant(variantName_) : nullptr;
  if (variant == nullptr) return 0.0f;
  const CinematicItem* items = variant->items.Get();
  for (uint32_t i = 0; i < variant->itemCount; ++i) {
    const CinematicKeyList* lists = items[i].keyLists.Get();
    for (uint32_t l = 0; l < items[i].keyListCount; ++l) {
      if (lists[l].End() > duration) duration = lists[l].End();
    }
  }
  return duration;
}
