// Fakes for the hyperspace activities: a star-system layer that records
// what it is asked and answers one system, a game flow that keeps the
// disconnect it is told, the local player service, and an activity owner
// whose lookups answer whatever the test registers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/star_system.h"
#include "tests/galaxy/kilnstar_stub.h"

namespace travel_test {

class RecordingKilnstar final : public KilnstarStub {
 public:
  struct Ask {
    uint64_t address;
    uint32_t mode, low, high;
  };
  std::vector<Ask> asks;
  std::vector<BodyReference> placed;
  StarSystem* system = nullptr;

  StarSystemRef FindStarSystem(SystemAddress address) override { return GetStarSystem(address, 0, 0, 0); }
  StarSystemRef GetStarSystem(SystemAddress address, uint32_t mode, uint32_t low, uint32_t high) override {
    asks.push_back(Ask{address.Value(), mode, low, high});
    return StarSystemRef(system);
  }
  // The arrival: the body's frame moved out by the factor, the tilt kept in
  // the frame's last row so the test sees both.
  BodyReference PlaceOutsideBody(const BodyReference& reference, float scale, float pitch) override {
    placed.push_back(reference);
    BodyReference out = reference;
    out.frame.rows[3][0] = scale;
    out.frame.rows[3][1] = pitch;
    return out;
  }
  const void* GetSettingsList(uint32_t, uint32_t* count) const override {
    *count = 0;
    return nullptr;
  }
};

class RecordingFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  void ReportDisconnect(const oStringA& text, int32_t type) override {
    reason = text.Text() != nullptr ? text.Text() : "";
    disconnectType = static_cast<uint32_t>(type);
    ++reports;
  }
  bool HasDisconnect() const override { return !reason.empty(); }
  std::string reason;
  uint32_t disconnectType = 0;
  int reports = 0;
};

class Players final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  GameObjectHandle character;
};

// An owner outside any object (unless one is given) whose lookups answer
// the registered interfaces.
class Owner final : public IActivityOwner {
 public:
  template <class I>
  void Offer(I* implementation) {
    offered[InterfaceIdFor<I>()] = implementation;
  }
  GameObject* GetGameObject() const override { return object; }
  void* LookupInterface(InterfaceId id) const override {
    const auto found = offered.find(id);
    return found != offered.end() ? found->second : nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }

  std::map<InterfaceId, void*> offered;
  GameObject* object = nullptr;
  ActivityDataSpan span;  // the data its activities were loaded in
};

}  // namespace travel_test
