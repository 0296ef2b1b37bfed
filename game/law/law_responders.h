// The location's crime watchers and responders, which register with the
// law registry of their ancestors (ILawRegistry):
//
// CrimeWatchComponent (class key 0x128B9942, ICrimeWatcher): notices the
// kinds of its watched set (15 bits, one per kind 0-14, replicated as
// "oBitField") by offenders its sensors see fully (contact level 1.0 or
// more). It registers at every activation, whether its set is still empty
// or already filled, and leaves the registry at deactivation.
//
// CrimeResponseComponent (class key 0x2679A61A, ICrimeResponder): answers
// the kinds it has a response for, when it sees the offender fully: the
// response's message to the offender (comms kind 4) and, with the attack
// flag, the offender as a target of its AI group. It registers once it
// has a response.
//
// StationDefenceComponent (class key 0x4BB7FC89, ICrimeResponder): every
// offence but illegal cargo makes the offender an aggressor of the
// station's faction; an assault or a murder also gets
// "$StationAggressorResponseMessage;" (comms kind 6). Engage and Disengage
// set and clear the turrets' target.
//
// OnCrime, Engage and Disengage are remote methods on the responder's
// authority, open to any machine as routed (the transport authenticates
// nobody). A received "oBitField" of more than 15 bits is refused.
//
// Game thread.
#pragma once

#include <cstdint>
#include <map>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/replicated_variable.h"
#include "game/interfaces/handle_argument.h"
#include "game/interfaces/law_services.h"
#include "src/core/serialisation/bit_stream.h"

// The watched kinds' wire form: the bit count (compact 32-bit), then the
// bits in 32-bit words. False, out untouched, for more than maxBits bits or
// words that cannot fit in the bits left.
void WriteWatchedKinds(oBitStream& stream, uint32_t bits, uint32_t bitCount);
bool ReadWatchedKinds(oBitStream& stream, uint32_t maxBits, uint32_t* out);

class CrimeWatchComponent final : public ComponentBase, public ICrimeWatcher {
 public:
  static constexpr const char* kClassName = "CrimeWatchComponent";
  static constexpr uint32_t kClassKey = 0x128B9942u;
  static constexpr uint32_t kKinds = 15;

  CrimeWatchComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;

  bool WatchesCrime(int32_t type, const GameObjectHandle& offender) const override;
  void AddWatchedCrime(int32_t type) override;

  uint32_t WatchedBits() const { return watched_; }
  bool IsRegistered() const { return registered_; }

 private:
  uint32_t watched_ = 0;
  bool watchedDirty_ = false;
  bool registered_ = false;
};

class CrimeResponseComponent final : public ComponentBase, public ICrimeResponder {
 public:
  static constexpr const char* kClassName = "CrimeResponseComponent";
  static constexpr uint32_t kClassKey = 0x2679A61Au;

  CrimeResponseComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnActivated() override;
  void OnDeactivated() override;

  void OnCrime(int32_t type, const GameObjectHandle& offender) override;
  void AddResponse(const CrimeResponseEntry& entry) override;

  // The response's body, where the routing runs it.
  void Respond(int32_t type, const GameObjectHandle& offender);
  bool IsRegistered() const { return registered_; }

 private:
  struct Response {
    bool attack = false;
    oStringA message;
  };
  void Register();

  std::map<int32_t, Response> responses_;
  bool registered_ = false;
  TypedRemoteMethod<uint32_t, GameObjectHandle, uint32_t>* onCrime_ = nullptr;
};

class StationDefenceComponent final : public ComponentBase, public ICrimeResponder {
 public:
  static constexpr const char* kClassName = "StationDefenceComponent";
  static constexpr uint32_t kClassKey = 0x4BB7FC89u;

  StationDefenceComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnActivated() override;
  void OnDeactivated() override;

  void OnCrime(int32_t type, const GameObjectHandle& offender) override;
  void Engage(const GameObjectHandle& target) override;
  void Disengage(const GameObjectHandle& target) override;

  void RespondToAggressor(int32_t type, const GameObjectHandle& offender);
  void LocalEngage(const GameObjectHandle& target);
  void LocalDisengage(const GameObjectHandle& target);

 private:
  TypedRemoteMethod<uint32_t, GameObjectHandle, uint32_t>* onCrime_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* engage_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* disengage_ = nullptr;
};
