// The small components of the location objects:
//   ActiveLocationProvider  the location in use: slot 0's location while it
//                           is Live, else slot 1's;
//   LocationHubs            the four per-frame hubs of the scene's object
//                           phases, registered on the location so that its
//                           components subscribe to the location's own;
//   MissionLocationData     a mission location's named entries and symbol;
//   LocationInfoSource      a location's display name, id and entries, which
//                           switch the audio conditions' location flag;
//   LocationInfoMirror      the same copied from the current location when
//                           it starts.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/location_info.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"

class ActiveLocationProvider final : public ComponentBase, public IActiveLocation {
 public:
  static constexpr const char* kClassName = "ActiveLocationProvider";
  static constexpr uint32_t kClassKey = 0xDD74A1F2u;
  ActiveLocationProvider(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void GetActiveLocation(GameObjectHandle* out) const override;
};

class LocationHubs final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LocationHubs";
  static constexpr uint32_t kClassKey = 0x370F0046u;
  static constexpr uint32_t kHubCount = 4;
  LocationHubs(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  SubscriberHub& Hub(uint32_t index) { return hubs_[index]; }

 private:
  SubscriberHub hubs_[kHubCount];
};

class MissionLocationData final : public ComponentBase, public IMissionLocationData {
 public:
  static constexpr const char* kClassName = "MissionLocationData";
  static constexpr uint32_t kClassKey = 0xD1B7765Du;
  MissionLocationData(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void SetEntries(const MissionLocationEntry* entries, uint32_t count, uint64_t missionId) override;
  bool FindEntry(MissionLocationEntry* out, const oSymbol& symbol) const override;
  oSymbol GetSymbol() const override { return symbol_; }
  const oArray<MissionLocationEntry>& Entries() const { return entries_; }

 private:
  oArray<MissionLocationEntry> entries_;
  oSymbol symbol_;
};

// The information both keep; the source also drives the audio condition.
class LocationInfoHolder : public ComponentBase, public ILocationInfo {
 public:
  LocationInfoHolder(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool HasName() const override { return !name_.IsEmpty(); }
  const oStringA& GetName() const override { return name_; }
  const LocationInfoRecord& GetInfo() const override { return info_; }
  bool IsSet() const { return set_; }

 protected:
  oStringA name_;
  LocationInfoRecord info_;
  bool set_ = false;
};

class LocationInfoSource final : public LocationInfoHolder {
 public:
  static constexpr const char* kClassName = "LocationInfoSource";
  static constexpr uint32_t kClassKey = 0x76C4686Fu;
  LocationInfoSource(GameObject* owner, const void* data) : LocationInfoHolder(owner, data) {}
  void SetInfo(const oStringA& name, bool notify, const LocationInfoRecord& info) override;
  void OnActivated() override;
  void OnDeactivated() override;

 private:
  IAudioConditions* Audio();

  // Held from the first use on.
  IAudioConditions* audio_ = nullptr;
};

class LocationInfoMirror final : public LocationInfoHolder {
 public:
  static constexpr const char* kClassName = "LocationInfoMirror";
  static constexpr uint32_t kClassKey = 0xBF104E9Au;
  LocationInfoMirror(GameObject* owner, const void* data) : LocationInfoHolder(owner, data) {}
  // Only the name is taken.
  void SetInfo(const oStringA& name, bool notify, const LocationInfoRecord& info) override;
  void OnAttached() override;
};
