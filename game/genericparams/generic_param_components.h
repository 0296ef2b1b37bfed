// The generic parameter components besides GenericParamsComponent: small
// components that make names, presets, LOD tables, statistics and tags
// available to the other components and activities of an object and of the
// objects below it (found through the hierarchy: self, ancestors, the
// global registry).
//
//   SuffixedEntriesComponent      records its entries' texts, each followed
//                                 by the hierarchy's name suffix, on the
//                                 object's state-machine host (hook 11)
//   NameSuffixComponent           INameSuffix: its data's suffix text
//   DevelopmentPresetsComponent   IDevelopmentPresets: a preset folder
//                                 "Development" (".dev") of one bool,
//                                 "SkippableIndent"
//   KillWhenUnreferencedComponent IKillWhenUnreferenced: kills its object
//                                 when the last counted reference goes
//   LODGroupSetComponent          ILODGroupSet: LOD tables of the groups
//                                 the resource notifications bring
//   StatsParamsComponent          IStatsParams: the statistics table and the
//                                 commander record's statistics text
//   TagListComponent              ITagList: the object's tags ("citizen"
//                                 when it has none), replicated
//
// Data records (packed, 32-bit slots) are listed with each class. Game
// thread, except the LOD groups' resource notifications, which may arrive on
// the resource loader's thread and are queued for the component's update.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/graphics/preset_folder.h"
#include "engine/objects/component_base.h"
#include "engine/objects/generic_param_table.h"
#include "engine/startup_resources/resource_notification_set.h"
#include "game/interfaces/commander_record.h"
#include "game/interfaces/generic_param_services.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class oBitStream;

// --- SuffixedEntriesComponent ---------------------------------------------------

struct SuffixedEntryData {
  Ptr32<const char> key;
  Ptr32<const char> text1;
  Ptr32<const char> text2;
};
static_assert(sizeof(SuffixedEntryData) == 12);
struct SuffixedEntriesData {
  uint32_t count;
  Ptr32<const SuffixedEntryData> entries;
};
static_assert(sizeof(SuffixedEntriesData) == 8);

class SuffixedEntriesComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "SuffixedEntriesComponent";
  SuffixedEntriesComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void OnAttached() override;
  // "%s%s": the text, then the suffix (a null text stays null).
  static bool Suffixed(const char* text, const char* suffix, std::string& out);
};

// --- NameSuffixComponent -----------------------------------------------------------

struct NameSuffixData {
  Ptr32<const char> suffix;
};
static_assert(sizeof(NameSuffixData) == 4);

class NameSuffixComponent final : public ComponentBase, public INameSuffix {
 public:
  static constexpr const char* kClassName = "NameSuffixComponent";
  NameSuffixComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  const char* GetSuffix() const override;
};

// --- DevelopmentPresetsComponent -----------------------------------------------------

// The settings location of the client's presets ("<config>/Options/"); the
// client sets it at start-up.
void SetPresetBasePath(const oStringA& path);
oStringA GetPresetBasePath();

class DevelopmentPresetsComponent final : public ComponentBase,
                                          public IDevelopmentPresets,
                                          public PresetFolder<bool>::Owner {
 public:
  static constexpr const char* kClassName = "DevelopmentPresetsComponent";
  static constexpr const char* kFolder = "Development";
  static constexpr const char* kExtension = "dev";
  static constexpr const char* kSettingName = "SkippableIndent";

  DevelopmentPresetsComponent(GameObject* owner, const void* data);
  virtual ~DevelopmentPresetsComponent() = default;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Loads the presets once the component is attached.
  void OnAttached() override { LoadPresets(); }
  // Loads the folder's presets (the user folder, "Custom" ensured).
  bool LoadPresets();

  bool GetSkippableIndent() const override;
  bool SaveAsCustom() override;

  // The preset record reader and writer.
  void Write(XmlElement* root, const bool& record) override;
  bool Read(const XmlElement* root, bool& record, oStringA& error) override;
  // The first "SkippableIndent" child: its "Value" attribute (default
  // false) into flag and true; without one the message "Failed to find tag
  // \"SkippableIndent\"\r\n" is appended to error and the flag untouched.
  static bool ReadSkippableIndent(const XmlElement* element, bool& flag, oStringA& error);

  PresetFolder<bool>& Folder() { return folder_; }

 private:
  PresetFolder<bool> folder_;
};

// --- KillWhenUnreferencedComponent -----------------------------------------------------

class KillWhenUnreferencedComponent final : public ComponentBase, public IKillWhenUnreferenced {
 public:
  static constexpr const char* kClassName = "KillWhenUnreferencedComponent";
  KillWhenUnreferencedComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void AddReference() override { ++references_; }
  // The last release kills the object.
  void ReleaseReference() override;
  void KillOwner() override;
  int32_t References() const { return references_; }

 private:
  int32_t references_ = 0;
};

// --- LODGroupSetComponent ---------------------------------------------------------------

class LODGroupSetComponent final : public ComponentBase, public ILODGroupSet, public IResourceNotificationListener {
 public:
  static constexpr const char* kClassName = "LODGroupSetComponent";

  LODGroupSetComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~LODGroupSetComponent() override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Waits for the start-up resource manager, then listens to notification
  // set 1 and joins its update list.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;

  // 1. no group: null when strict, else the default table (everything
  // FLT_MAX, count 0); 2. an unknown group: null when strict, else the
  // first group; 3. the first table whose radius is not below the given
  // one, else the largest; a group without tables gives null.
  const LODTable* FindLODTable(const oSymbol& group, float radius, bool strict) const override;
  void VisitGroups(const std::function<void(const char*, float, const LODTable&)>& visit) const override;

  // A notification: a LODGroupDesc item is queued for the update (copied
  // now, while it is alive).
  void OnResourceItem(const char* name, const void* item, const ResourceTypeInfo* type) override;
  // Makes the groups of the queued items (a known name is left as it is).
  bool Update(float seconds);
  void TakePending();
  uint32_t GroupCount() const { return static_cast<uint32_t>(groups_.size()); }

  SubscriberSlot slot_;
  static const UpdatePass<LODGroupSetComponent, &LODGroupSetComponent::slot_, float, &LODGroupSetComponent::Update>
      kPass;

 private:
  struct Group {
    oSymbol name;
    std::map<float, LODTable> tables;
  };
  struct Pending {
    std::string name;
    std::vector<LODGroupDesc::Entry> entries;
  };

  std::vector<Group> groups_;
  LODTable default_;
  std::mutex pendingLock_;
  std::vector<Pending> pending_;
  ResourceNotificationSet* listening_ = nullptr;
};

// --- StatsParamsComponent ------------------------------------------------------------

// A request whose reply carries a "stats" element.
class IStatsRequest {
 public:
  // True once with the reply's XML text.
  virtual bool TakeReply(oStringA& xml) = 0;

 protected:
  ~IStatsRequest() = default;
};

class StatsParamsComponent final : public ComponentBase, public IStatsParams {
 public:
  static constexpr const char* kClassName = "StatsParamsComponent";

  StatsParamsComponent(GameObject* owner, const void* data);
  ~StatsParamsComponent() override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Subscribes the three commander-record listeners.
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  void SetFirstText(const oStringA& text) override { firstText_ = text; }
  void SetSecondText(const oStringA& text) override { secondText_ = text; }
  bool IsReady() const override { return ready_; }
  GenericParamTable& Table() override { return table_; }

  // The record's statistics text is made from the table; false.
  bool StoreStatsText(CommanderRecord& record);
  // A pending request whose reply is merged by the update (null: none).
  void SetPendingRequest(IStatsRequest* request);
  bool Update(float seconds);

  SubscriberSlot slot_;
  static const UpdatePass<StatsParamsComponent, &StatsParamsComponent::slot_, float, &StatsParamsComponent::Update>
      kPass;

 private:
  class Listener final : public ICommanderStatsListener {
   public:
    Listener(StatsParamsComponent* owner, bool store) : owner_(owner), store_(store) {}
    virtual ~Listener() = default;
    bool OnCommanderStats(CommanderRecord& record) override;

   private:
    StatsParamsComponent* owner_;
    bool store_;
  };

  GenericParamTable table_;
  oStringA firstText_;
  oStringA secondText_;
  bool ready_ = false;
  Listener loaded_{this, false};
  Listener updated_{this, false};
  Listener storing_{this, true};
  IStatsRequest* request_ = nullptr;
};

// --- TagListComponent -------------------------------------------------------------------

struct TagListData {
  uint32_t count;
  Ptr32<const Ptr32<const char>> tags;
};
static_assert(sizeof(TagListData) == 8);

class TagListComponent final : public ComponentBase, public ITagList {
 public:
  static constexpr const char* kClassName = "TagListComponent";
  static constexpr const char* kDefaultTag = "citizen";

  TagListComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Always registers the tag list as "T_StringContainer".
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  // Reads its data's tags.
  void OnAttached() override;
  // An empty list gets "citizen".
  void OnActivated() override;

  void AddTag(const oSymbol& tag) override;
  bool HasTag(const oSymbol& tag) const override;
  void GetTags(std::vector<oSymbol>& out) const override { out = tags_; }
  const std::vector<oSymbol>& Tags() const { return tags_; }
  bool Changed() const { return changed_; }

 private:
  std::vector<oSymbol> tags_;
  bool changed_ = false;
};

// --- Replication forms -------------------------------------------------------------------

// "T_StringContainer": a compact 32-bit count, then each symbol's text.
void WriteTagList(oBitStream& stream, const std::vector<oSymbol>& tags);
// False (list unchanged) when the stream runs short or claims more tags
// than its bits can hold.
bool ReadTagList(oBitStream& stream, std::vector<oSymbol>& tags);

// A received table state: Apply exchanges its contents with the live
// table, so a second Apply restores what the table held.
class ParamTableSnapshot {
 public:
  GenericParamTable& Table() { return table_; }
  void Apply(GenericParamTable& live);

 private:
  GenericParamTable table_;
};
