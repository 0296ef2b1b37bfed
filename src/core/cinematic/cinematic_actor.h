// CinematicActor: the objects that a cinematic's actor names resolve to, and
// the resolvers that find them: CinematicNamedActors (a table by exact name,
// owning one NullCinematicActor) and CinematicResolverChain (asks its
// resolvers in order and remembers which one gave each actor, so the
// release goes back to it).
//
// Used on the thread that drives the owning manager; nothing locks. Null
// names and null actors are ignored where the header says so.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/containers/tree_map.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/text/string_keys.h"

class CinematicTrack;
struct CinematicItem;

class CinematicActor {
 public:
  virtual void GetInterfaceId(InterfaceId* out) const { *out = -1; }
  virtual bool IsValid() const { return true; }
  virtual ~CinematicActor() = default;
  // True holds the start of the cinematic back.
  virtual bool IsPending() = 0;
  virtual bool IsReady() = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  // Once for each track made on the actor, and once when it goes.
  virtual void AttachTrack(CinematicTrack* track) = 0;
  virtual void DetachTrack(CinematicTrack* track) = 0;
  virtual bool Last() { return true; }
};

// Never pending, always ready; counts activations.
class NullCinematicActor final : public CinematicActor {
 public:
  bool IsPending() override { return false; }
  bool IsReady() override { return true; }
  void Activate() override { ++activeCount_; }
  void Deactivate() override { --activeCount_; }
  void AttachTrack(CinematicTrack*) override {}
  void DetachTrack(CinematicTrack*) override {}
  bool Last() override { return true; }
  int32_t ActiveCount() const { return activeCount_; }

 private:
  int32_t activeCount_ = 0;
};

class CinematicActorResolver {
 public:
  virtual ~CinematicActorResolver() = default;
  // True when this resolver answered; *actor may still be null.
  virtual bool Resolve(const CinematicItem* item, CinematicActor** actor, bool* flag) = 0;
  virtual void Release(CinematicActor* actor) = 0;
};

class CinematicNamedActors final : public CinematicActorResolver {
 public:
  ~CinematicNamedActors() override { actors_.DeleteAll(); }
  bool Resolve(const CinematicItem* item, CinematicActor** actor, bool* flag) override;
  void Release(CinematicActor*) override {}

  // Replaces an existing entry; a null name or actor does nothing.
  void Register(const char* name, CinematicActor* actor);
  void Unregister(const char* name);
  NullCinematicActor* NullActor() { return &nullActor_; }

 private:
  oStringAMap<CinematicActor*> actors_;
  NullCinematicActor nullActor_;
};

class CinematicResolverChain final : public CinematicActorResolver {
 public:
  ~CinematicResolverChain() override;
  bool Resolve(const CinematicItem* item, CinematicActor** actor, bool* flag) override;
  // Hands the actor back to the resolver that gave it; unknown actors are
  // ignored.
  void Release(CinematicActor* actor) override;
  // The chain owns resolver from now on (null: nothing).
  void Append(CinematicActorResolver* resolver);

 private:
  oArray<CinematicActorResolver*> resolvers_;
  oTreeMap<CinematicActor*, CinematicActorResolver*> given_;
};
