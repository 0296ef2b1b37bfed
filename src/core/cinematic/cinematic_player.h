// CinematicPlayer: plays one cinematic description. It loads in steps (0
// unloaded, 1 wanted, 2 waiting for dependencies, 3 actors resolved, 4 actors
// started, 5 loaded, 6 detached from a manager that went), and frame by
// frame advances the playing variant: keys whose start passed are fired, and
// each key list (a CinematicTrack) keeps one action alive for its active
// key.
//
// The player keeps a ResourceRef on its description. When the reference is
// bound again (the overlay went or another came), the player stops its
// variant, unloads, takes the new description (or none) and, while it has
// users, loads again from state 1. That notice runs under the resource lock
// on the thread that changed the overlays: overlays that hold cinematics are
// changed on the thread that drives the manager.
//
// A player is used by one thread at a time. Detach (state 6) drops its
// pointers to the manager's factories and resolvers, so a player that
// outlives its manager may still be released safely.
#pragma once

#include <cstdint>

#include "src/core/cinematic/cinematic_context.h"
#include "src/core/cinematic/cinematic_desc.h"
#include "src/core/cinematic/cinematic_desc_ref.h"
#include "src/core/containers/array.h"
#include "src/core/resource/resource_listener.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/string_keys.h"

class CinematicAction;
class CinematicActionFactories;
class CinematicActor;
class CinematicResolverChain;

class CinematicTrack {
 public:
  CinematicTrack(const CinematicContext& context, const CinematicKeyList* keys, CinematicActor* actor,
                 const CinematicActionFactories* factories, const CinematicParameters* parameters)
      : context_(context), keys_(keys), actor_(actor), factories_(factories), parameters_(parameters) {}
  ~CinematicTrack();
  CinematicTrack(const CinematicTrack&) = delete;
  CinematicTrack& operator=(const CinematicTrack&) = delete;

  // Triggers a fresh action for every key with from <= start < to.
  void FireKeys(float from, float to);
  // Makes the first key active at t current (ending and beginning actions
  // as it changes) and updates its action with t - start.
  void Advance(float t, bool final);
  // Ends the current action and forgets the key.
  void EndCurrent();
  float End() const { return keys_->End(); }

  const CinematicContext& Context() const { return context_; }
  CinematicActor* Actor() const { return actor_; }
  const CinematicKey* CurrentKey() const { return currentKey_; }

 private:
  CinematicContext context_;
  const CinematicKeyList* keys_;
  CinematicActor* actor_;
  const CinematicActionFactories* factories_;
  const CinematicParameters* parameters_;
  const CinematicKey* currentKey_ = nullptr;
  CinematicAction* currentAction_ = nullptr;
};

class CinematicPlayer final : public ResourceListener {
 public:
  static constexpr int32_t kUnloaded = 0;
  static constexpr int32_t kWanted = 1;
  static constexpr int32_t kWaitingForDependencies = 2;
  static constexpr int32_t kActorsResolved = 3;
  static constexpr int32_t kActorsStarted = 4;
  static constexpr int32_t kLoaded = 5;
  static constexpr int32_t kDetached = 6;

  // Binds name + ":cinematic" in the context's scope and adds a reference
  // to the scope.
  CinematicPlayer(const char* name, const CinematicContext& context, CinematicActionFactories* factories,
                  CinematicResolverChain* resolvers);
  ~CinematicPlayer() override;
  CinematicPlayer(const CinematicPlayer&) = delete;
  CinematicPlayer& operator=(const CinematicPlayer&) = delete;

  // The validated description (null when the name names none that passed).
  const CinematicDesc* Description() const { return description_; }

  // Raises the use count; from 0 the player is wanted (unless detached).
  void AddUse();
  // Lowers it; at 0 the player unloads.
  void DropUse();
  void AdvanceLoad();
  void Update(float dt);
  bool Play(const CinematicParameters* parameters, const char* variantName);
  void StopVariant();
  void Unload();
  // Stops, unloads and forgets the manager's factories and resolvers.
  void Detach();
  void BindActor(const char* name, CinematicActor* actor);

  bool IsPlaying(const char* variantName) const;
  float Duration() const;
  bool Finished() const;

  int32_t LoadState() const { return loadState_; }
  int32_t UseCount() const { return useCount_; }
  int32_t PlayState() const { return playState_; }
  const char* VariantName() const { return variantName_; }
  float Time() const { return time_; }
  void SetTime(float seconds) { time_ = seconds; }
  bool Paused() const { return paused_; }
  void SetPaused(bool paused) { paused_ = paused; }
  void SetSkip() { skip_ = true; }
  const oStringA& Name() const { return name_; }
  uint32_t TrackCount() const { return tracks_.Count(); }
  const CinematicContext& Context() const { return context_; }

  void OnResourceChanged() override;

 private:
  void ResolveActors();
  void BuildTracks();
  void DestroyTracks();
  void JumpToEnd();
  const CinematicDesc* ValidatedDescription() const;

  CinematicDescRef ref_;
  const CinematicDesc* description_ = nullptr;
  CinematicContext context_;
  CinematicActionFactories* factories_;
  CinematicResolverChain* resolvers_;
  int32_t loadState_ = kUnloaded;
  int32_t useCount_ = 0;
  bool actorsStarted_ = false;
  CinematicParameters parameters_;
  int32_t playState_ = 0;
  const char* variantName_ = kCinematicDefault;
  float time_ = 0.0f;
  bool skip_ = false;
  bool paused_ = false;
  oStringAMap<CinematicActor*> actors_;
  oArray<CinematicTrack*> tracks_;
  oArray<int32_t> dependencyIds_;
  oStringA name_;
  bool warnedNoSource_ = false;
};
