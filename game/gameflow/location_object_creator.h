// LocationObjectCreator: makes the stations of the current star system near
// a location as shared objects. While its object is active it scans the
// system's station bodies every frame and creates each one within its
// spawn distance (every one with the spawn-all flag) that it has not made
// yet, under the station's own object id. When its stations are still not
// live a while after the last one was made it reports them: the first frame
// past the wait threshold (30 s unless set) and every 3 s after, in the log
// and, past 15 s of waiting, as the telemetry event
// "EnterLocCreateLocObjectsDelay".
//
// Data: the spawn-all flag (byte 0) and the spawn distance in metres (a
// float at byte 4). Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/location_stations.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class SystemBody;

class LocationObjectCreator final : public ComponentBase, public ILocationStations {
 public:
  static constexpr const char* kClassName = "LocationObjectCreator";
  static constexpr uint32_t kClassKey = 0x66D1FE65u;
  static constexpr float kDefaultWaitThreshold = 30.0f;
  // The report repeats each time this many more seconds have passed.
  static constexpr float kReportInterval = 3.0f;
  // The telemetry event goes only once the wait is longer than this.
  static constexpr float kTelemetryAfter = 15.0f;
  static constexpr const char* kDelayEvent = "EnterLocCreateLocObjectsDelay";

  struct Station {
    uint32_t addressLow = 0;
    uint32_t addressHigh = 0;
    GameObjectHandle station;
    uint64_t Address() const { return static_cast<uint64_t>(addressHigh) << 32 | addressLow; }
  };

  LocationObjectCreator(GameObject* owner, const void* data);
  ~LocationObjectCreator() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // ILocationStations.
  void Rescan() override { ScanStations(); }
  bool AllLive() const override;
  void SetSessionMap(const GameObjectHandle& sessionMap) override;
  void SetWaitThreshold(float seconds) override { waitThreshold_ = seconds; }
  void CollectHandles(oArray<GameObjectHandle>* out) const override;

  // The scan update (never done) and the wait update (done when the wait
  // is over).
  bool ScanUpdate(float dt);
  bool WaitUpdate(float dt);

  const oArray<Station>& Stations() const { return stations_; }
  bool Waiting() const { return waitSubscribed_; }
  float WaitedTime() const { return waited_; }

  SubscriberSlot scanSlot_;
  SubscriberSlot waitSlot_;

 private:
  void ScanStations();
  // True when a station was made and listed.
  bool SpawnStation(const SystemBody& body);
  void StopScan();
  void StopWait();

  bool spawnAll_ = false;
  double spawnDistance_ = 0.0;
  float waitThreshold_ = kDefaultWaitThreshold;
  float waited_ = 0.0f;
  GameObjectHandle sessionMap_;
  oArray<Station> stations_;
  bool scanSubscribed_ = false;
  bool waitSubscribed_ = false;
};
