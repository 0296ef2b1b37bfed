// MissionProgressionRecord: one mission's elements on one mission object,
// with the spec each was made from. New elements wait in the pending list
// until they are ready to activate, then run in the active list; elements
// the mission no longer names (or all of them, once the record shuts down)
// are retired into the finished list, where they wait for the server's
// answers to their reports before they are destroyed.
//
// A started record runs once a frame (frame-update hub): it activates the
// pending elements that are ready and destroys the finished ones that are
// done.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/missions/mission_element.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/serialisation/service_registry.h"

class MissionProgressionRecord {
 public:
  // An element with the spec it was made from.
  struct ElementSlot {
    MissionElementSpec spec;
    std::unique_ptr<MissionProgressionElement> element;
  };

  // Makes the first elements (pending until the record starts).
  MissionProgressionRecord(ServiceResolver& owner, uint64_t missionId, const std::vector<MissionElementSpec>& specs);
  // Leaves the frame pass; the elements go with the record.
  ~MissionProgressionRecord();
  MissionProgressionRecord(const MissionProgressionRecord&) = delete;
  MissionProgressionRecord& operator=(const MissionProgressionRecord&) = delete;

  // Makes the element of every spec whose element id the record does not
  // hold yet (pending or active); a spec whose type makes no element gets
  // no slot. A started record then activates the ready ones.
  void AddElements(const std::vector<MissionElementSpec>& specs);
  // Activates every pending element that is ready, in order.
  void ActivateReady();
  // The mission's current specs: the elements they name take their new
  // spec, every other pending or active element retires; finished elements
  // that are ready to delete go.
  void ApplySpecs(const std::vector<MissionElementSpec>& specs);
  // Activates the ready elements and joins the frame pass.
  void Start();
  // Once only: leaves the frame pass and retires every element.
  void Shutdown();
  // Shutdown, and the retired elements stop waiting for the server.
  void End();
  // True when no element is left; otherwise false while any retired
  // element waits for an answer or is not ready to be destroyed (with the
  // reasons).
  bool IsReadyToDelete(ReadinessReporter& reporter);
  // The frame pass; stays subscribed (answers false).
  bool Update(float dt);

  uint64_t MissionId() const { return missionId_; }
  bool IsStarted() const { return started_; }
  bool IsShutDown() const { return shutDown_; }
  const std::vector<ElementSlot>& Pending() const { return pending_; }
  const std::vector<ElementSlot>& Active() const { return active_; }
  const std::vector<ElementSlot>& Finished() const { return finished_; }

  SubscriberSlot slot_;

 private:
  bool Holds(uint16_t elementId) const;
  // Stops a retiring element: not live (Deactivate when it was) and no
  // reports waiting.
  static void Retire(MissionProgressionElement& element);
  // Destroys the finished elements that have no reports waiting and are
  // ready to be destroyed, keeping the order of the others.
  void DestroyDoneFinished();

  bool started_ = false;
  bool shutDown_ = false;
  uint64_t missionId_;
  std::vector<ElementSlot> pending_;
  std::vector<ElementSlot> active_;
  std::vector<ElementSlot> finished_;
  ServiceResolver& owner_;
};
