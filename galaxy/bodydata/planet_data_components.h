// The planet and star look-data components: each opens one overlay, hands
// every resource of its type in it to its listener (once the overlay has
// loaded, in readiness phase 1), keeps the resources in a lookup structure
// and offers them through an interface on its owner:
//   PlanetOverridesComponent  "Win32/Planet/PlanetOverrides"  IPlanetOverrides
//   PlanetMappingComponent    "Win32/Planet/Planet"           IPlanetMapping
//   StarResourcesComponent    "Win32/Astro/Star/Star"         IStarResources
// Phase 3 releases the overlay (the overrides drop their maps; the star
// map stays until destruction). Resource data stays the resource system's:
// the components keep pointers into it, except the copied profiles.
//
// Every delivered resource is checked first (planet_data_checks.h); a
// refused one is logged ("<type> '<name>': <reason>") and left out, the
// others stay usable. Lookups take no lock once the component is ready.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "galaxy/bodydata/planet_data_services.h"
#include "galaxy/service/generator_data_components.h"
#include "galaxy/systems/star_system_services.h"
#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"

class GenericResourceType;

// The three resource types in the group "Project", version 1; the mirror
// destroys them in the order PlanetVisOverrideList, Star, PlanetMapping.
bool RegisterPlanetResourceTypes();
void UnregisterPlanetResourceTypes();
const GenericResourceType* PlanetOverridesType();
const GenericResourceType* StarResourceType();
const GenericResourceType* PlanetMappingType();

class PlanetOverridesComponent final : public GeneratorDataComponent, public IPlanetOverrides {
 public:
  static constexpr const char* kClassName = "PlanetOverridesComponent";
  static constexpr uint32_t kClassKey = 0x96FD9D74u;
  static constexpr const char* kPath = "Win32/Planet/PlanetOverrides";
  static constexpr const char* kTag = "poverrides";

  PlanetOverridesComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  bool HasOverridesInSystem(SystemAddress system) const override;
  bool HasOverride(BodyAddress body) const override;
  void ApplyOverride(BodyAddress body, PlanetVisualParams& params) override;

  // A delivered list (for tests and tools that hold bytes of their own).
  bool AddList(const char* name, const RecordView& view, uint32_t offset);
  uint32_t EntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  // The entry of a body (null when none).
  const PlanetVisOverrideEntry* EntryOf(uint64_t body) const;

 protected:
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;
  void Teardown() override;

 private:
  struct Entry {
    const PlanetVisOverrideEntry* entry;
    RecordView view;
  };
  std::set<uint64_t> systems_;
  std::map<uint64_t, Entry> entries_;
};

class PlanetMappingComponent final : public GeneratorDataComponent, public IPlanetMapping {
 public:
  static constexpr const char* kClassName = "PlanetMappingComponent";
  static constexpr uint32_t kClassKey = 0x56D26EC5u;
  static constexpr const char* kPath = "Win32/Planet/Planet";
  static constexpr const char* kTag = "PlanetMapping";

  PlanetMappingComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  const SurfaceGeneratorChoice* SelectSurfaceGenerator(const PlanetPhysicalRecord& planet,
                                                       uint64_t bodyAddress) const override;
  const ThicknessProfile* SelectThicknessProfile(const PlanetPhysicalRecord& planet,
                                                 uint64_t bodyAddress) const override;
  const CloudProfile* SelectCloudProfile(const PlanetPhysicalRecord& planet, uint64_t bodyAddress) const override;
  const ThicknessProfile* GetThicknessProfile(int32_t index) const override;
  const CloudProfile* GetCloudProfile(int32_t index) const override;
  const char* TextOf(Ptr32<const char> slot) const override { return SlotText(view_, slot); }

  bool AddMapping(const char* name, const RecordView& view, uint32_t offset);
  bool HasMapping() const { return mapping_ != nullptr; }
  const RecordView& View() const { return view_; }

 protected:
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;

 private:
  const PlanetMappingData* mapping_ = nullptr;
  RecordView view_;
  ThicknessProfile thickness_[ThicknessProfile::kCount] = {};
  bool hasThickness_[ThicknessProfile::kCount] = {};
  CloudProfile clouds_[CloudProfile::kCount] = {};
  bool hasCloud_[CloudProfile::kCount] = {};
};

// Counted-string keys without regard to case.
struct StarNameTraits {
  static uint32_t Hash(const oStringA& key);
  static bool Equal(const oStringA& stored, const oStringA& probe);
};

class StarResourcesComponent final : public GeneratorDataComponent, public IStarResources {
 public:
  static constexpr const char* kClassName = "StarResourcesComponent";
  static constexpr uint32_t kClassKey = 0xB5947054u;
  static constexpr const char* kPath = "Win32/Astro/Star/Star";
  static constexpr const char* kTag = "star";

  StarResourcesComponent(GameObject* owner, const void* data);
  ~StarResourcesComponent() override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  const StarResourceData* FindByName(const char* name) const override;
  const StarResourceData* FindByClass(uint32_t k1, uint8_t k2, uint32_t k3) const override;
  const char* FindWordText(const char* name, uint32_t word) const override;

  bool AddStar(const char* name, const RecordView& view, uint32_t offset);
  uint32_t StarCount() const { return stars_.Count(); }

 protected:
  void Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset, uint32_t size) override;

 private:
  struct Star {
    const StarResourceData* data;
    RecordView view;
  };
  oHashMap<oStringA, Star, StarNameTraits> stars_;
};
