// CinematicManager: creates the players of cinematic descriptions, resolves
// their actors through a chain of resolvers (its named-actor table first),
// loads and plays them frame by frame and tells observers their state once
// a frame. Callers reach it through ICinematicFactory, ICinematicService and
// ICinematicControl or call its own operations directly.
//
// One thread at a time drives a manager, its holders and its players; there
// are no locks. Holder arguments may be null references: operations on them
// do nothing and answer false, 0 or empty. A name that resolves to no
// description that passes its checks gives a null holder. Holders may outlive
// the manager; they can then only be released.
#pragma once

#include <cstdint>

#include "src/core/cinematic/cinematic_action.h"
#include "src/core/cinematic/cinematic_context.h"
#include "src/core/cinematic/cinematic_holder.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/text/string.h"

class CinematicActor;
class CinematicActorResolver;
class CinematicNamedActors;
class CinematicObserver;
class CinematicResolverChain;
class ResourceObject;

class ICinematicFactory {
 public:
  virtual void GetInterfaceId(InterfaceId* out) const = 0;
  virtual bool IsValid() const { return true; }
  virtual ~ICinematicFactory() = default;
  virtual void CreateHolder(CinematicHolderRef* out, const char* name, const CinematicContext& context) = 0;
};

class ICinematicService {
 public:
  virtual ~ICinematicService() = default;
  virtual void Create(CinematicHolderRef* out, const char* name) = 0;
  virtual void ReleaseHolder(CinematicHolderRef* holder) = 0;
  virtual void AcquireLoadHandle(CinematicLoadHandle** out, const CinematicHolderRef& holder) = 0;
  virtual void ReleaseLoadHandle(CinematicLoadHandle** handle) = 0;
  virtual bool IsLoaded(const CinematicHolderRef& holder) = 0;
  virtual void BindActor(const CinematicHolderRef& holder, const char* name, CinematicActor* actor) = 0;
  virtual bool Play(const CinematicHolderRef& holder, const CinematicParameters* parameters,
                    const char* variantName) = 0;
  virtual bool IsPlaying(const CinematicHolderRef& holder, const char* variantName) = 0;
  virtual void Pause(const CinematicHolderRef& holder) = 0;
  virtual void Resume(const CinematicHolderRef& holder) = 0;
  virtual float RemainingTime(const CinematicHolderRef& holder) = 0;
  virtual float Progress(const CinematicHolderRef& holder) = 0;
  virtual void SkipToEnd(const CinematicHolderRef& holder) = 0;
  virtual void RegisterActor(const char* name, CinematicActor* actor) = 0;
  virtual void UnregisterActor(const char* name) = 0;
  virtual void RegisterNullActor(const char* name) = 0;
  virtual void CreateAndPlay(CinematicHolderRef* out, const char* name, const CinematicParameters* parameters,
                             const char* variantName) = 0;
  virtual CinematicActionFactories* Factories() = 0;
};

class ICinematicControl {
 public:
  virtual void GetInterfaceId(InterfaceId* out) const = 0;
  virtual bool IsValid() const { return true; }
  virtual ~ICinematicControl() = default;
  virtual void CreateInScope(CinematicHolderRef* out, const char* name, ResourceObject* scope) = 0;
  virtual void AddObserver(CinematicObserver* observer) = 0;
  virtual int32_t RemoveObserver(CinematicObserver* observer) = 0;
  // 0 null reference, 1 not playing, 2 playing, 3 playing and paused.
  virtual int32_t Status(const CinematicHolderRef& holder) = 0;
  virtual float Time(const CinematicHolderRef& holder) = 0;
  virtual void VariantName(oStringA* out, const CinematicHolderRef& holder) = 0;
  virtual void SetPaused(const CinematicHolderRef& holder, bool paused) = 0;
  virtual void SetTime(const CinematicHolderRef& holder, float seconds) = 0;
  virtual void Suspend() = 0;
  virtual void Unsuspend() = 0;
  virtual bool IsSuspended() = 0;
};

class CinematicManager final : public ICinematicFactory, public ICinematicService, public ICinematicControl {
 public:
  // The interface id the manager answers with (set by whoever registers
  // it as a service; -1 until then).
  static InterfaceId interfaceId;

  explicit CinematicManager(const CinematicContext& context);
  ~CinematicManager() override;
  CinematicManager(const CinematicManager&) = delete;
  CinematicManager& operator=(const CinematicManager&) = delete;

  // The chain owns resolver from now on.
  void AddResolver(CinematicActorResolver* resolver);
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  // The per-frame step (seconds).
  void Update(float dt);

  // ICinematicFactory / ICinematicControl
  void GetInterfaceId(InterfaceId* out) const override { *out = interfaceId; }
  void CreateHolder(CinematicHolderRef* out, const char* name, const CinematicContext& context) override;

  // ICinematicService
  void Create(CinematicHolderRef* out, const char* name) override;
  void ReleaseHolder(CinematicHolderRef* holder) override;
  void AcquireLoadHandle(CinematicLoadHandle** out, const CinematicHolderRef& holder) override;
  void ReleaseLoadHandle(CinematicLoadHandle** handle) override;
  bool IsLoaded(const CinematicHolderRef& holder) override;
  void BindActor(const CinematicHolderRef& holder, const char* name, CinematicActor* actor) override;
  bool Play(const CinematicHolderRef& holder, const CinematicParameters* parameters, const char* variantName) override;
  bool IsPlaying(const CinematicHolderRef& holder, const char* variantName) override;
  void Pause(const CinematicHolderRef& holder) override;
  void Resume(const CinematicHolderRef& holder) override;
  float RemainingTime(const CinematicHolderRef& holder) override;
  float Progress(const CinematicHolderRef& holder) override;
  void SkipToEnd(const CinematicHolderRef& holder) override;
  void RegisterActor(const char* name, CinematicActor* actor) override;
  void UnregisterActor(const char* name) override;
  void RegisterNullActor(const char* name) override;
  void CreateAndPlay(CinematicHolderRef* out, const char* name, const CinematicParameters* parameters,
                     const char* variantName) override;
  CinematicActionFactories* Factories() override { return &factories_; }

  // ICinematicControl
  void CreateInScope(CinematicHolderRef* out, const char* name, ResourceObject* scope) override;
  void AddObserver(CinematicObserver* observer) override;
  int32_t RemoveObserver(CinematicObserver* observer) override;
  int32_t Status(const CinematicHolderRef& holder) override;
  float Time(const CinematicHolderRef& holder) override;
  void VariantName(oStringA* out, const CinematicHolderRef& holder) override;
  void SetPaused(const CinematicHolderRef& holder, bool paused) override;
  void SetTime(const CinematicHolderRef& holder, float seconds) override;
  void Suspend() override;
  void Unsuspend() override { --suspendCount_; }
  bool IsSuspended() override { return suspendCount_ != 0; }

  CinematicNamedActors* NamedActors() const { return namedActors_; }

 private:
  struct ObserverNode {
    ObserverNode* next;
    ObserverNode* previous;
    CinematicObserver* observer;
  };

  CinematicContext context_;
  CinematicActionFactories factories_;
  CinematicHolder* holders_ = nullptr;
  ObserverNode observers_;  // sentinel of the circular list
  int32_t suspendCount_ = 0;
  bool enabled_ = false;
  CinematicResolverChain* resolvers_;
  CinematicNamedActors* namedActors_;
};
