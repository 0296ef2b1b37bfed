// The world of the element tests: an owner object's resolver over its own
// registry and its ancestors' registry, a recording mission registry in the
// ancestors, the element types registered, and specs built from parameter
// records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/interface_names.h"
#include "engine/replication/object_log.h"
#include "game/missions/mission_element.h"
#include "game/missions/mission_element_types.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/text/symbol.h"

namespace mission_test {

// An owner with its own registry and one parent registry.
class TestOwner final : public ServiceResolver {
 public:
  // An owner whose registries are complete, or one still binding (its
  // references wait until CompleteOwn and CompleteParents).
  explicit TestOwner(bool complete = true) {
    if (!complete) return;
    CompleteOwn();
    CompleteParents();
  }
  template <class I>
  void Provide(I* implementation) {
    own_.Register(InterfaceIdFor<I>(), implementation);
  }
  template <class I>
  void ProvideAbove(I* implementation) {
    parents_.Register(InterfaceIdFor<I>(), implementation);
  }
  const ServiceFinder* OwnRegistry() override { return &own_; }
  const ServiceEnumerator* OwnEnumerator() override { return &own_; }
  const ServiceFinder* ParentsFinder() override { return &parents_; }
  const ServiceFinder* GlobalFinder() override { return &global_; }

 private:
  ServiceRegistry own_;
  ServiceRegistry parents_;
  ServiceRegistry global_;
};

// Records the reports queued and withdrawn ("queue <mission> <element id>",
// "withdraw ..."), the mission objects registered and the listeners added
// and removed ("register <name>", "listen <name> <mission>", ...), and keeps
// the panel list.
class RecordingMissionRegistry final : public IMissionRegistry {
 public:
  void QueueMissionUpdate(uint64_t missionId, MissionProgressionElement* element) override {
    calls.push_back("queue " + std::to_string(missionId) + " " + std::to_string(element->ElementId()));
  }
  void WithdrawMissionUpdate(uint64_t missionId, MissionProgressionElement* element) override {
    calls.push_back("withdraw " + std::to_string(missionId) + " " + std::to_string(element->ElementId()));
  }
  MissionPanelListing AddPanelEntry(MissionPanelEntry* entry) override {
    MissionPanelListing listing;
    listing.alreadyListed = std::any_of(entries.begin(), entries.end(), [entry](MissionPanelEntry* listed) {
      return listed->GetMissionId() == entry->GetMissionId();
    });
    listing.serial = nextSerial++;
    entries.push_back(entry);
    return listing;
  }
  void RemovePanelEntry(MissionPanelEntry* entry) override {
    const auto found = std::find(entries.begin(), entries.end(), entry);
    if (found != entries.end()) entries.erase(found);
    ++removals;
  }
  uint32_t GetPanelEntryCount() const override { return static_cast<uint32_t>(entries.size()); }
  void AbandonMission(uint64_t) override {}
  void AbandonMissionByCargo(uint64_t) override {}
  oStringA GetPanelEntryTitle(uint64_t) const override { return oStringA(); }
  std::vector<uint64_t> GetMissionIdsNaming(const oStringA&) const override { return {}; }
  std::vector<oStringA> GetMissionObjectNames() const override { return {}; }
  std::vector<oStringA> GetMissionObjectNamesFor(uint64_t) const override { return {}; }
  void RequestMissionList(MissionListListener*, uint32_t, uint32_t, uint64_t) override {}
  void FinishListRequest(uint8_t) override {}
  void AddPendingAccept(MissionAcceptListener*, const MissionItemRecord&) override {}
  void RemovePendingAccept(MissionAcceptListener*) override {}
  void RegisterMissionObject(IMissionObject* object) override {
    calls.push_back("register " + std::string(object->GetName().Text()));
  }
  void UnregisterMissionObject(IMissionObject* object) override {
    calls.push_back("unregister " + std::string(object->GetName().Text()));
  }
  void AddMissionListener(IMissionObject* object, uint64_t missionId) override {
    calls.push_back("listen " + std::string(object->GetName().Text()) + " " + std::to_string(missionId));
  }
  void RemoveMissionListener(IMissionObject* object, uint64_t missionId) override {
    calls.push_back("unlisten " + std::string(object->GetName().Text()) + " " + std::to_string(missionId));
  }
  size_t Count(const std::string& prefix) const {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
  }

  std::vector<std::string> calls;
  std::vector<MissionPanelEntry*> entries;
  uint64_t nextSerial = 0;
  int removals = 0;
};

// The log lines written while it lives.
class MissionLogLines {
 public:
  MissionLogLines() { SetObjectLogObserver(&MissionLogLines::Observe, this); }
  ~MissionLogLines() { SetObjectLogObserver(nullptr, nullptr); }
  size_t CountEqual(const std::string& text) const { return std::count(lines.begin(), lines.end(), text); }
  std::vector<std::string> lines;

 private:
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<MissionLogLines*>(user)->lines.push_back(line.Text());
  }
};

// A spec of the type with the parameters written by the type's record.
template <class Parameters>
MissionElementSpec SpecOf(const char* typeName, const Parameters& parameters, uint16_t elementId = 1) {
  MissionElementSpec spec;
  spec.text = typeName;
  spec.kind = elementId;
  spec.name = "spec text";
  spec.value = 77;
  spec.first = {1, 2, 3};
  oBitStream writer(spec.bits, 0);
  Parameters::Write(writer, parameters);
  spec.bits.Resize(writer.Position());
  return spec;
}

class MissionWorld : public testing::Test {
 protected:
  static constexpr uint64_t kMission = 4242;

  MissionWorld() {
    EXPECT_NE(oSymbolTable::Acquire(), nullptr);
    owner.ProvideAbove<IMissionRegistry>(&registry);
    CreateMissionElementCreators();
  }
  ~MissionWorld() override {
    DestroyMissionElementCreators();
    oSymbolTable::ReleaseGlobal();
  }

  // The element of the type made from the parameters; fails the test when
  // none is made.
  template <class Element>
  std::unique_ptr<Element> Make(const typename Element::Parameters& parameters, uint16_t elementId = 1) {
    std::unique_ptr<MissionProgressionElement> made =
        CreateElement(owner, SpecOf(Element::kTypeName, parameters, elementId), kMission, elementId);
    EXPECT_NE(made, nullptr);
    return std::unique_ptr<Element>(dynamic_cast<Element*>(made.release()));
  }
  // The server answered the element's oldest report.
  static void Accept(MissionProgressionElement& element, const std::vector<MissionReplyEntry>* reply = nullptr) {
    element.EraseOldestNote();
    element.OnProgressAccepted(reply);
  }

  TestOwner owner;
  RecordingMissionRegistry registry;
};

}  // namespace mission_test
