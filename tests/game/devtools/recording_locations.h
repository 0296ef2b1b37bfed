// A location manager for the developer activities' tests: each call in one
// log; readiness and objects per slot.
#pragma once

#include <string>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/location_manager.h"

namespace devtools_test {

// Prepare, start and goto calls are each appended to one string in call order, so a test can check
// a whole sequence with a single comparison. The readiness and location queries read public arrays
// that the test fills beforehand, and the remaining overrides do nothing or return false.
class RecordingLocations final : public ILocationManager {
 public:
  void PrepareLocation(uint32_t slot, const char* name, bool startNow, ILocationPreparedListener* const*,
                       uint32_t listeners, uint32_t sceneValue) override {
    // Flags are written as 1 or 0 and each entry ends in "; ", so slot 1, "Dock", true, 2
    // listeners and scene value 7 give "prepare 1 Dock 1 2 7; ". The listener pointers are not
    // logged.
    log += "prepare " + std::to_string(slot) + " " + name + " " + (startNow ? "1" : "0") + " " +
           std::to_string(listeners) + " " + std::to_string(sceneValue) + "; ";
  }
  void ClearLocation(uint32_t) override {}
  void StartLocation(uint32_t slot) override { log += "start " + std::to_string(slot) + "; "; }
  bool IsLocationReady(uint32_t slot, const char*, oStringA* report) override {
    // The report is written only for a slot that is not ready; otherwise the caller's text stays
    // as it was.
    if (!ready[slot] && report != nullptr) *report = oStringA("Waiting for the test's location");
    return ready[slot];
  }
  void GotoLocation(uint32_t kind, bool clearPrevious, GameObjectHandle*) override {
    log += "goto " + std::to_string(kind) + " " + (clearPrevious ? "1" : "0") + "; ";
  }
  void CancelTransition() override {}
  void AddDelay(LocationDelay*, uint32_t, const char*) override {}
  void GetLocation(GameObjectHandle* out, uint32_t slot) const override { *out = objects[slot]; }
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }

  // Slots index these arrays directly, so tests must keep to 0, 1 and 2.
  bool ready[3] = {false, false, false};
  GameObjectHandle objects[3];
  std::string log;
};

}  // namespace devtools_test
