// Mission progression elements: the client side of a mission that the
// server runs. Each element watches for one kind of condition (a kill, the
// player's death, a time limit, a hand-in) or shows one piece of mission
// information, and reports to the server each time its condition is met;
// the server decides what a report means.
//
// An element keeps one ElementProgressNote per report the server has not
// answered yet. A note queues its element with the mission registry when it
// is made and withdraws it when it goes; notes are moved, never copied, so
// each withdrawal happens once.
//
// Element types are built by name: each type's MissionElementCreator
// registers its class name in the element registry, the first registration
// of a name wins, and CreateElement finds the creator of a spec's type
// name. A name nobody registered makes no element; it is logged once.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/objects/interface_names.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/server_admin_records.h"
#include "game/interfaces/mission_records.h"
#include "game/interfaces/mission_services.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/service_registry.h"

// The common part of an element's spec, which every report carries back:
// specBlockA (first), specBlockB (second), specText (name), specWord (value).
using MissionSpecCommon = MissionItemRecord;
// What the server says about one element: the common part, the element id
// (kind), the type name (text) and the type's parameters (bits).
using MissionElementSpec = ListedItemRecord;

// The common part of a spec.
MissionSpecCommon CommonPartOf(const MissionElementSpec& spec);

class ElementProgressNote {
 public:
  // Queues the element under the mission (nothing without a registry).
  ElementProgressNote(IMissionRegistry* registry, uint64_t missionId, MissionProgressionElement* element);
  ElementProgressNote(ElementProgressNote&& other) noexcept;
  // Withdraws this note's own report first, then takes the other's.
  ElementProgressNote& operator=(ElementProgressNote&& other) noexcept;
  ElementProgressNote(const ElementProgressNote&) = delete;
  ElementProgressNote& operator=(const ElementProgressNote&) = delete;
  // A registered note withdraws its report.
  ~ElementProgressNote();

  bool IsRegistered() const { return registered_; }

 private:
  void Withdraw();
  IMissionRegistry* registry_ = nullptr;
  uint64_t missionId_ = 0;
  MissionProgressionElement* element_ = nullptr;
  bool registered_ = false;
};

class MissionProgressionElement {
 public:
  // The owner is the resolver of the game object that holds the mission's
  // record; the registry is found in its ancestors.
  MissionProgressionElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                            uint16_t elementId);
  // Withdraws the remaining reports.
  virtual ~MissionProgressionElement();
  MissionProgressionElement(const MissionProgressionElement&) = delete;
  MissionProgressionElement& operator=(const MissionProgressionElement&) = delete;

  virtual bool IsReadyToActivate(ReadinessReporter& reporter) {
    (void)reporter;
    return true;
  }
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  virtual bool IsReadyToDestroy(ReadinessReporter& reporter) {
    (void)reporter;
    return true;
  }
  // The server refused the oldest report; true when the element dealt with
  // it.
  virtual bool OnProgressRejected() { return false; }
  // The server accepted the oldest report (with a final answer's reply
  // entries, else null).
  virtual void OnProgressAccepted(const std::vector<MissionReplyEntry>* reply) { (void)reply; }
  virtual void OnSpecChanged() {}
  // Reads the type's parameters in the type's order; false (parameters kept)
  // when the bits do not hold them.
  virtual bool ReadParameters(oBitStream& reader) = 0;
  virtual const char* GetTypeName() const = 0;

  // Records one report (nothing while the element is not live).
  void NotifyProgress();
  // Takes a changed spec: the common part, then the parameters.
  void UpdateSpec(const MissionSpecCommon& common, oBitStream& reader);
  // The server answered the oldest report: its note goes.
  void EraseOldestNote();
  // Every unanswered report goes (the mission ended or dropped the element).
  void DropPendingNotes();

  uint64_t MissionId() const { return missionId_; }
  uint16_t ElementId() const { return elementId_; }
  const MissionSpecCommon& Common() const { return common_; }
  bool IsLive() const { return live_; }
  void SetLive(bool live) { live_ = live; }
  uint32_t PendingNoteCount() const { return static_cast<uint32_t>(pendingNotes_.size()); }
  IMissionRegistry* Registry() const { return registry_.Get(); }

 protected:
  // An interface of the owner's own registry, found now.
  template <class I>
  static I* LookupOnOwner(ServiceResolver& owner);

 private:
  uint64_t missionId_;
  uint16_t elementId_;
  MissionSpecCommon common_;
  bool live_ = true;
  // Resolved in the owner's ancestors (possibly once the owner's place
  // below its parent is complete).
  InterfaceRef<IMissionRegistry> registry_;
  std::vector<ElementProgressNote> pendingNotes_;
};

template <class I>
I* MissionProgressionElement::LookupOnOwner(ServiceResolver& owner) {
  const ServiceFinder* own = owner.OwnRegistry();
  return own != nullptr ? static_cast<I*>(own->FindNewest(InterfaceIdFor<I>())) : nullptr;
}

// Reads a type's parameter record into a scratch copy and takes it only
// when it read whole.
template <class Parameters>
bool ReadParametersInto(oBitStream& reader, Parameters& target) {
  Parameters read;
  if (!Parameters::Read(reader, read)) return false;
  target = std::move(read);
  return true;
}

// One per element type.
class MissionElementCreator {
 public:
  // Registers the type name (the first registration of a name wins).
  explicit MissionElementCreator(const char* typeName);
  // Unregisters the name when it is this creator's.
  virtual ~MissionElementCreator();
  MissionElementCreator(const MissionElementCreator&) = delete;
  MissionElementCreator& operator=(const MissionElementCreator&) = delete;

  // Reads the type's parameters and makes the element; null when the
  // parameters do not read or the element cannot be had.
  virtual std::unique_ptr<MissionProgressionElement> Create(ServiceResolver& owner, oBitStream& reader,
                                                            uint64_t missionId, const MissionSpecCommon& common,
                                                            uint16_t elementId) = 0;
  const char* TypeName() const { return typeName_; }

 private:
  const char* typeName_;
};

// The creator of a type Element with a nested Parameters record that reads
// itself (static bool Read(oBitStream&, Parameters&)).
template <class Element>
class MissionElementCreatorFor final : public MissionElementCreator {
 public:
  MissionElementCreatorFor() : MissionElementCreator(Element::kTypeName) {}
  std::unique_ptr<MissionProgressionElement> Create(ServiceResolver& owner, oBitStream& reader, uint64_t missionId,
                                                    const MissionSpecCommon& common, uint16_t elementId) override {
    typename Element::Parameters parameters;
    if (!Element::Parameters::Read(reader, parameters)) return nullptr;
    return std::unique_ptr<MissionProgressionElement>(
        new (std::nothrow) Element(owner, missionId, common, elementId, std::move(parameters)));
  }
};

void RegisterElementType(MissionElementCreator* creator);
void UnregisterElementType(MissionElementCreator* creator);
MissionElementCreator* FindElementCreator(const char* typeName);
// True while any type is registered (the registry exists).
bool ElementRegistryExists();

// The element the spec names, made over a reader of the spec's parameter
// bits; null when the type is not registered (logged once per name:
// "unknown mission element type '<name>'") or its parameters do not read.
std::unique_ptr<MissionProgressionElement> CreateElement(ServiceResolver& owner, const MissionElementSpec& spec,
                                                         uint64_t missionId, uint16_t elementId);

// A reader over a bit field from its start, bounded to its bits.
class ParameterReader final : public oBitStream {
 public:
  explicit ParameterReader(const oBitField& bits)
      : oBitStream(const_cast<uint32_t*>(bits.Words()), bits.Words() != nullptr ? bits.Count() : 0) {}
};
