// GalacticRegions: the component that reads the galaxy's regions file
// ("<galaxy>/GalaxyRegions/GalaxyRegions", "GalaxyRegions", tag "grx") and
// offers the region map, the region tree and the sorted name lists through
// IGalacticRegion. Readiness phase 1 waits for the file, for ISystemMetaData
// and IStationQuantTable, and for IGalaxy's star-systems file and
// IStationNames; it then fills the level letters and reports naming ready.
// The staged build runs from the frame-update hub, at most 1000 us a frame
// (the clock is read before every item) and resumes where it stopped:
// state 0 maps the regions, lists the authored systems of the star-systems
// file and hands the requests of the metadata and authored systems to the
// galaxy's worker queue (an item waits a frame for a request still being
// resolved, so no item generates a sector cell), state 1 names the
// metadata's systems and stations, state 2 inserts the region spheres into the tree, state 3 walks the
// authored body trees (the other-name list), state 4 sorts both lists. Once
// built the galaxy names systems with the regions and answers the region
// of a position through them.
//
// It also offers IAuthoredStarLookup to the star-system generators: an
// authored star's key is looked up by name (companions included), then
// through ISystemAccess.
//
// Hooks, phases and the build run on the game thread; the queries only read
// and may come from any thread once IsReady (IsNamingReady for naming);
// FindSystemByName and StarOfKey from any thread at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/sectors/name_search.h"
#include "galaxy/sectors/region_index.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/service/galaxy_resource_file.h"
#include "galaxy/service/request_prefetch.h"
#include "galaxy/stargen/authored_star_lookup.h"
#include "src/core/app/subscriber_hub.h"

class GalaxySystem;
class IGalaxy;
class ISystemMetaData;
class IStationNames;
class IStationQuantTable;

// A region sphere as the region list gives it: its centre (light years),
// its extent value (the squared radius) and its region's colour.
struct RegionListing {
  float centre[3];
  float extent;
  float colour[4];
};

class IGalacticRegion {
 public:
  static constexpr const char* kInterfaceName = "IGalacticRegion";
  virtual bool IsReady() const = 0;
  virtual bool IsNamingReady() const = 0;
  // The system of exactly that name (0 when none or null); with
  // includeCompanions the catalogue's companion stars are found by name
  // too.
  virtual SystemAddress FindSystemByName(const char* name, bool includeCompanions) = 0;
  SystemAddress FindSystemByName(const char* name) { return FindSystemByName(name, false); }
  virtual void BuildSystemName(oStringA* name, SystemAddress address, uint16_t x, uint16_t y, uint16_t z) const = 0;
  virtual void SearchNames(const char* query, oArray<oStringA>* results, uint32_t wanted, SystemAddress near,
                           bool skipOtherNames) = 0;
  virtual bool IsCellCentreInRegion(SystemAddress cell) const = 0;
  virtual const RegionTree* GetRegionTree() const = 0;
  // Releases the reference it is given.
  virtual bool IsOutsideUnflaggedRegions(SystemRequestRef request) const = 0;
  virtual uint16_t RegionOfPosition(const float point[3]) const = 0;
  virtual uint16_t RegionOfRequest(SystemRequestRef request) const = 0;
  // Replaces *out with the region list: one entry per sphere of every
  // mapped region, in the order the spheres were made (the regions in map
  // order, each region's spheres in file order); empty before the build.
  virtual void ListRegions(std::vector<RegionListing>* out) const { out->clear(); }
  // The 64-bit address that is the key of the region with that key; false
  // (nothing written) when the region is not known.
  virtual bool RegionKeyAddress(uint32_t regionKey, uint64_t* out) const {
    (void)regionKey, (void)out;
    return false;
  }

 protected:
  ~IGalacticRegion() = default;
};

// An entry of a name list.
struct NameEntry {
  oStringA name;
  SystemAddress address;
};

class GalacticRegions final : public ComponentBase,
                              public IGalacticRegion,
                              public IRegionOfPosition,
                              public IAuthoredStarLookup {
 public:
  static constexpr const char* kClassName = "GalacticRegions";
  static constexpr uint32_t kClassKey = 0x3A950421u;
  static constexpr double kStepSeconds = 0.001;

  GalacticRegions(GameObject* owner, const void* data);
  ~GalacticRegions() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnDeactivated() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // One frame of the staged build within the step allowance (seconds; the
  // tests pass 0 to stop before every second item); true when built.
  bool BuildStep(double allowanceSeconds);
  bool Update(float dt);
  uint32_t BuildState() const { return state_; }
  const std::vector<NameEntry>& SystemNames() const { return systemNames_; }
  const std::vector<NameEntry>& OtherNames() const { return otherNames_; }
  const RegionIndex& Index() const { return index_; }
  // The level of a level letter ('a'-'h', 'A'-'H'), -1 for any other.
  int32_t LevelOfLetter(char letter) const;
  const char* LevelLetters() const { return levelLetters_; }

  // IGalacticRegion.
  bool IsReady() const override { return namingReady_ && built_; }
  bool IsNamingReady() const override { return namingReady_; }
  // Before the build the catalogue's star names and designations answer
  // alone, once the galaxy's access is ready (the lists and procedural
  // names come with the build).
  SystemAddress FindSystemByName(const char* name, bool includeCompanions) override;
  using IGalacticRegion::FindSystemByName;
  void BuildSystemName(oStringA* name, SystemAddress address, uint16_t x, uint16_t y, uint16_t z) const override;
  void SearchNames(const char* query, oArray<oStringA>* results, uint32_t wanted, SystemAddress near,
                   bool skipOtherNames) override;
  bool IsCellCentreInRegion(SystemAddress cell) const override;
  const RegionTree* GetRegionTree() const override { return &index_.Tree(); }
  bool IsOutsideUnflaggedRegions(SystemRequestRef request) const override;
  uint16_t RegionOfPosition(const float point[3]) const override;
  uint16_t RegionOfRequest(SystemRequestRef request) const override;
  // The region records hold no colour (no reader is given the bytes after
  // the name), so every region lists kRegionColour.
  void ListRegions(std::vector<RegionListing>* out) const override;
  static constexpr float kRegionColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

  // IAuthoredStarLookup: the key found by name, companions included, then
  // the star of its request (kNotFound before the galaxy's access is ready).
  Answer StarOfKey(const char* key, SectorStar* out) const override;

 private:
  struct AuthoredSystem {
    BoundResource resource;
    SystemRequestRef request;
    bool taken = false;
  };
  bool State0();
  void Finish();
  // FindSystemByName over the published state only (any thread).
  SystemAddress FindByName(const char* name, bool includeCompanions) const;
  void OpenFile();

  InterfaceRef<SystemAccess> access_;
  InterfaceRef<IGalaxy> galaxy_;
  InterfaceRef<ISystemMetaData> metaData_;
  InterfaceRef<IStationQuantTable> stationQuantities_;
  InterfaceRef<IStationNames> stationNames_;
  GalaxyResourceFile file_;
  const GalaxyRegions* root_ = nullptr;
  RegionIndex index_;
  int32_t letterLevels_[128];
  char levelLetters_[9] = {};
  std::vector<NameEntry> systemNames_;
  std::vector<NameEntry> otherNames_;
  std::vector<NamedSystem> systemList_;
  std::vector<NamedSystem> otherList_;
  std::vector<AuthoredSystem> authored_;
  std::vector<const void*> metaRecords_;
  RequestPrefetch prefetch_;
  ::SystemNames names_{nullptr, nullptr};
  // Published for other threads: the search once built, the galaxy
  // service once found.
  std::atomic<SystemNameSearch*> search_{nullptr};
  std::atomic<GalaxySystem*> service_{nullptr};
  SubscriberSlot updateSlot_;
  uint32_t state_ = 0;
  uint32_t resume_ = 0;
  bool regionsRead_ = false;
  bool authoredVisited_ = false;
  bool spheresMade_ = false;
  bool namingReady_ = false;
  bool built_ = false;
  bool subscribed_ = false;

 public:
  static const UpdatePass<GalacticRegions, &GalacticRegions::updateSlot_, float, &GalacticRegions::Update> kUpdatePass;
};
