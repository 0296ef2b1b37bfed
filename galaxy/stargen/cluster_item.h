// ClusterItem: a cluster of a belt (BeltCluster) or a station placed in a
// belt (ClusterStation), owned by its DiscNode. Items come from the shared
// cluster-item pool (generator_pools.h) and go back to it when deleted.
// Used by the one job that drives their generation state.
#pragma once

#include <cstdint>

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/stargen/generator_pools.h"
#include "src/core/text/string.h"

class StarSystem;
class StationData;
class SystemBody;
class SystemGenerator;
struct AuthoredCluster;
struct AuthoredStationRecord;

class ClusterItem {
 public:
  static constexpr GeneratorPool kPool = GeneratorPool::kClusterItem;
  static void* operator new(size_t) = delete;
  static void operator delete(void* element) { generator_pools::GiveBack(kPool, element); }

  virtual ~ClusterItem() = default;
  // Emits the item under the emitted disc; `counter` numbers the disc's
  // clusters. False when the star system gives no body.
  virtual bool Emit(SystemGenerator& state, SystemBody* disc, StarSystem* system, const oStringA& discName,
                    uint32_t* counter) = 0;

  uint32_t kind;
  // Added to the belt's emitted inner radius (m).
  WideFloat distance;
  // The turn about the belt's axis (rad) and the vertical offset.
  WideFloat angle;
  WideFloat offset;

 protected:
  explicit ClusterItem(uint32_t itemKind) : kind(itemKind) {}
};

class BeltCluster : public ClusterItem {
 public:
  BeltCluster() : ClusterItem(0) {}
  bool Emit(SystemGenerator& state, SystemBody* disc, StarSystem* system, const oStringA& discName,
            uint32_t* counter) override;

  MassTypeComposition composition{};
  WideFloat radius;
  const AuthoredCluster* authored = nullptr;
  // An authored station at the cluster's centre, or null.
  const AuthoredStationRecord* station = nullptr;
};

class ClusterStation : public ClusterItem {
 public:
  explicit ClusterStation(StationData* data) : ClusterItem(1), station(data) {}
  ~ClusterStation() override;
  bool Emit(SystemGenerator& state, SystemBody* disc, StarSystem* system, const oStringA& discName,
            uint32_t* counter) override;

  StationData* station;
};
