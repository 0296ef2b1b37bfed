/*
 * Implements the components that back the generic parameter logic on a game object: suffixed text
 * entries, developer presets, reference-counted killing, level-of-detail groups, commander stats
 * and tag lists. The data-driven ones read their block through Record and do nothing when it is
 * missing or too short. Two components run on the frame update: resource notifications are queued
 * under a lock and filed into groups by a later pass, and a stats request is polled until its
 * reply can be merged. The functions at the end write and read a tag list as bits and exchange a
 * parameter table with a snapshot.
 */
#include "game/genericparams/generic_param_components.h"

#include <algorithm>
#include <cfloat>

#include "engine/activities/state_machine_host.h"
#include "engine/graphics/lod_group_desc.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "game/genericparams/stats_text.h"
#include "src/core/file/path.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/xml/xml_document.h"

namespace {

// Kept as a standard string: a counted string may not outlive the engine's
// heaps, and this one lives until the process ends.
std::string& PresetBase() {
  static std::string path;
  return path;
}

// Null when the component has no data or its stated size is smaller than T. A size of 0 counts as
// unknown and is let through, so such a block must really hold a whole T.
template <class T>
const T* Record(const ComponentBase& component) {
  if (component.Data() == nullptr) return nullptr;
  if (component.DataBytes() != 0 && component.DataBytes() < sizeof(T)) return nullptr;
  return static_cast<const T*>(component.Data());
}

}  // namespace

// --- SuffixedEntriesComponent ---------------------------------------------------

bool SuffixedEntriesComponent::Suffixed(const char* text, const char* suffix, std::string& out) {
  // False with out untouched for a null text; a null suffix adds nothing. The text "Title" with
  // the suffix "_B" gives "Title_B".
  if (text == nullptr) return false;
  out = std::string(text) + (suffix != nullptr ? suffix : "");
  return true;
}

// The suffix is looked up once, before the loop, and serves both texts of each entry. An entry
// without a key is skipped, while a missing text is still passed on as null, so the host can tell
// it from an empty one.
void SuffixedEntriesComponent::OnAttached() {
  const SuffixedEntriesData* data = Record<SuffixedEntriesData>(*this);
  if (data == nullptr) return;
  auto* host = LookupInterface<IStateMachineHost>();
  if (host == nullptr) return;
  const INameSuffix* suffixes = LookupInterface<INameSuffix>();
  const char* suffix = suffixes != nullptr ? suffixes->GetSuffix() : nullptr;
  const SuffixedEntryData* entries = data->entries.Get();
  if (entries == nullptr) return;
  for (uint32_t i = 0; i < data->count; ++i) {
    const char* key = entries[i].key.Get();
    if (key == nullptr) continue;
    std::string text1, text2;
    const bool has1 = Suffixed(entries[i].text1.Get(), suffix, text1);
    const bool has2 = Suffixed(entries[i].text2.Get(), suffix, text2);
    BoundInterface bound;
    host->RecordTexts(bound, key, has1 ? text1.c_str() : nullptr, has2 ? text2.c_str() : nullptr, nullptr, nullptr);
  }
}

// --- NameSuffixComponent ---------------------------------------------------------

void NameSuffixComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<INameSuffix>(registry, this, clearing);
}

const char* NameSuffixComponent::GetSuffix() const {
  const NameSuffixData* data = Record<NameSuffixData>(*this);
  return data != nullptr ? data->suffix.Get() : nullptr;
}

// --- DevelopmentPresetsComponent --------------------------------------------------

void SetPresetBasePath(const oStringA& path) { PresetBase() = path.Text(); }
oStringA GetPresetBasePath() { return oStringA(PresetBase().c_str()); }

// The base path is read once, here: SetPresetBasePath has to run before the component is built, as
// a later call does not reach this folder.
DevelopmentPresetsComponent::DevelopmentPresetsComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), folder_(GetPresetBasePath()) {
  folder_.owner = this;
  folder_.SetExtension(kExtension);
  folder_.SetFolder(kFolder);
}

void DevelopmentPresetsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDevelopmentPresets>(registry, this, clearing);
}

bool DevelopmentPresetsComponent::LoadPresets() { return folder_.LoadAll(true, nullptr, true); }

// The selected preset's value wins; with no entry selected the folder's own current value answers.
bool DevelopmentPresetsComponent::GetSkippableIndent() const {
  const PresetFolder<bool>::Entry* entry = folder_.Current();
  return entry != nullptr ? entry->settings : folder_.current;
}

bool DevelopmentPresetsComponent::SaveAsCustom() { return folder_.SaveAsCustom(folder_.currentIndex); }

// Uses the same tag name and "Value" attribute as ReadSkippableIndent, so the two must change
// together. Without a root, or when the child cannot be added, nothing is written and no error is
// reported.
void DevelopmentPresetsComponent::Write(XmlElement* root, const bool& record) {
  XmlElement* child = nullptr;
  if (root != nullptr && root->AddChildCString(kSettingName, &child)) child->AddAttributeBool("Value", record);
}

bool DevelopmentPresetsComponent::Read(const XmlElement* root, bool& record, oStringA& error) {
  return ReadSkippableIndent(root, record, error);
}

// On a missing tag the flag keeps its old value and the message is appended to error, after any
// text already there.
bool DevelopmentPresetsComponent::ReadSkippableIndent(const XmlElement* element, bool& flag, oStringA& error) {
  const XmlElement* child = element != nullptr ? element->FindChild(kSettingName, true) : nullptr;
  if (child == nullptr) {
    error.AppendCString("Failed to find tag \"");
    error.AppendCString(kSettingName);
    error.AppendCString("\"\r\n");
    return false;
  }
  flag = child->GetAttributeBool("Value", false, true);
  return true;
}

// --- KillWhenUnreferencedComponent ------------------------------------------------------

void KillWhenUnreferencedComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IKillWhenUnreferenced>(registry, this, clearing);
}

// Only the step from 1 to 0 kills the owner: with two references the first release leaves 1 and
// the second kills. A release at 0 is ignored, so the count never goes negative here and the kill
// is not repeated.
void KillWhenUnreferencedComponent::ReleaseReference() {
  if (references_ <= 0) return;
  if (--references_ == 0) KillOwner();
}

void KillWhenUnreferencedComponent::KillOwner() {
  GameObjectHandle handle = GetOwnerHandle();
  handle.KillObject(0);
  handle.Release();
}

// --- LODGroupSetComponent ------------------------------------------------------------

const UpdatePass<LODGroupSetComponent, &LODGroupSetComponent::slot_, float, &LODGroupSetComponent::Update>
    LODGroupSetComponent::kPass;

LODGroupSetComponent::~LODGroupSetComponent() {
  if (listening_ != nullptr) listening_->RemoveListener(this);
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

void LODGroupSetComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILODGroupSet>(registry, this, clearing);
}

// May be called repeatedly: listening_ is set only once AddListener has succeeded, so a failed
// attempt is retried by the next call and a successful one is not made twice.
bool LODGroupSetComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (listening_ != nullptr) return true;
  auto* manager = LookupInterface<IStellarResourceNotifications>();
  if (manager == nullptr || !manager->IsReady()) {
    return reporter.AddReason(Reason::InterfaceNotBound(IStellarResourceNotifications::kInterfaceName));
  }
  ResourceNotificationSet* set = manager->GetNotificationSet(LODGroupDescResourceType::kNotificationSet);
  if (set == nullptr || !set->AddListener(this)) {
    return reporter.AddReason(Reason::InterfaceNotBound(IStellarResourceNotifications::kInterfaceName));
  }
  listening_ = set;
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  // Files whatever was queued by now, so those groups can be found without waiting for the first
  // frame update.
  TakePending();
  return true;
}

// Touches only pending_, under its lock; groups_ is left to TakePending. The type pointer must
// match before the cast, since item arrives untyped.
void LODGroupSetComponent::OnResourceItem(const char* name, const void* item, const ResourceTypeInfo* type) {
  const LODGroupDescResourceType* lodType = GetLODGroupDescType();
  if (item == nullptr || type == nullptr || type != lodType) return;
  const auto* desc = static_cast<const LODGroupDesc*>(item);
  std::lock_guard<std::mutex> guard(pendingLock_);
  pending_.push_back({name != nullptr ? name : "", desc->Entries()});
}

// The queue is swapped out under the lock and worked through after it is released, so notifying
// callers are not held up by symbol creation or table building. The first group filed under a name
// stays; later ones with that name are dropped.
void LODGroupSetComponent::TakePending() {
  std::vector<Pending> taken;
  {
    std::lock_guard<std::mutex> guard(pendingLock_);
    taken.swap(pending_);
  }
  for (Pending& p : taken) {
    oSymbol name{oStringA(p.name.c_str())};
    if (!name.IsValid()) continue;
    const bool known = std::any_of(groups_.begin(), groups_.end(), [&name](const Group& g) { return g.name == name; });
    if (known) continue;
    Group group{name, {}};
    for (const LODGroupDesc::Entry& entry : p.entries) group.tables.emplace(entry.radius, entry.table);
    groups_.push_back(std::move(group));
  }
}

bool LODGroupSetComponent::Update(float) {
  TakePending();
  return false;
}

// Picks the table with the smallest radius not below the one asked for, or the largest when all
// are smaller: with radii 10, 50 and 200, asking for 30 or 50 gives 50, and 500 gives 200. Without
// strict, an unknown group falls back to the first one filed, and default_ answers while there are
// no groups. A chosen group without tables gives null even then, so callers must check.
const LODTable* LODGroupSetComponent::FindLODTable(const oSymbol& group, float radius, bool strict) const {
  if (groups_.empty()) return strict ? nullptr : &default_;
  const Group* found = nullptr;
  for (const Group& g : groups_) {
    if (g.name == group) {
      found = &g;
      break;
    }
  }
  if (found == nullptr) {
    if (strict) return nullptr;
    found = &groups_.front();
  }
  if (found->tables.empty()) return nullptr;
  const auto it = found->tables.lower_bound(radius);
  // Stepping back from end() is valid only because the empty case has already returned.
  return it != found->tables.end() ? &it->second : &std::prev(found->tables.end())->second;
}

void LODGroupSetComponent::VisitGroups(const std::function<void(const char*, float, const LODTable&)>& visit) const {
  for (const Group& g : groups_) {
    for (const auto& [radius, table] : g.tables) visit(g.name.Text(), radius, table);
  }
}

// --- StatsParamsComponent -------------------------------------------------------------

const UpdatePass<StatsParamsComponent, &StatsParamsComponent::slot_, float, &StatsParamsComponent::Update>
    StatsParamsComponent::kPass;

StatsParamsComponent::StatsParamsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Both the event lists and the frame update hold addresses of members, so they are removed here
// even if the component was not deactivated first.
StatsParamsComponent::~StatsParamsComponent() {
  OnDeactivated();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

void StatsParamsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStatsParams>(registry, this, clearing);
}

void StatsParamsComponent::OnActivated() {
  CommanderStatsEvents::Subscribe(CommanderStatsEvents::kRecordLoaded, &loaded_);
  CommanderStatsEvents::Subscribe(CommanderStatsEvents::kRecordUpdated, &updated_);
  CommanderStatsEvents::Subscribe(CommanderStatsEvents::kRecordStoring, &storing_);
}

void StatsParamsComponent::OnDeactivated() {
  CommanderStatsEvents::Unsubscribe(CommanderStatsEvents::kRecordLoaded, &loaded_);
  CommanderStatsEvents::Unsubscribe(CommanderStatsEvents::kRecordUpdated, &updated_);
  CommanderStatsEvents::Unsubscribe(CommanderStatsEvents::kRecordStoring, &storing_);
}

bool StatsParamsComponent::ReadinessPhase2(ReadinessReporter&) {
  ready_ = true;
  return true;
}

// store_ picks the direction: the table is written into the record, or the record's text is merged
// into the table.
bool StatsParamsComponent::Listener::OnCommanderStats(CommanderRecord& record) {
  if (store_) return owner_->StoreStatsText(record);
  MergeStatsText(owner_->table_, record.statsText);
  return false;
}

bool StatsParamsComponent::StoreStatsText(CommanderRecord& record) {
  record.SetStatsText(WriteStatsText(table_));
  return false;
}

// Replaces any request still waiting, whose reply is then no longer asked for. The pointer is kept
// as it is, so the request must outlive the wait or be cleared by passing null.
void StatsParamsComponent::SetPendingRequest(IStatsRequest* request) {
  request_ = request;
  if (request_ != nullptr) SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

// Answers false while the reply is outstanding and true once nothing is left to wait for;
// SetPendingRequest subscribes anew for each request.
bool StatsParamsComponent::Update(float) {
  if (request_ == nullptr) return true;
  oStringA reply;
  if (!request_->TakeReply(reply)) return false;
  request_ = nullptr;
  MergeStatsXml(table_, reply);
  return true;
}

// --- TagListComponent -------------------------------------------------------------------

void TagListComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITagList>(registry, this, clearing);
}

void TagListComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // Registers the vector object itself: the size is that of the container, not of its tags.
  dispatcher.AddVariable(oStringA("T_StringContainer"), &tags_, sizeof(tags_));
}

void TagListComponent::OnAttached() {
  const TagListData* data = Record<TagListData>(*this);
  if (data == nullptr) return;
  const Ptr32<const char>* texts = data->tags.Get();
  if (texts == nullptr) return;
  for (uint32_t i = 0; i < data->count; ++i) {
    const char* text = texts[i].Get();
    if (text != nullptr && text[0] != '\0') AddTag(oSymbol(oStringA(text)));
  }
}

// The default tag is added only if the list is still empty at activation, so tags from the data or
// added earlier keep it out.
void TagListComponent::OnActivated() {
  if (tags_.empty()) AddTag(oSymbol(oStringA(kDefaultTag)));
}

// Invalid and empty symbols are dropped without setting changed_. Duplicates are kept.
void TagListComponent::AddTag(const oSymbol& tag) {
  if (!tag.IsValid() || tag.IsEmpty()) return;
  tags_.push_back(tag);
  changed_ = true;
}

bool TagListComponent::HasTag(const oSymbol& tag) const {
  return std::any_of(tags_.begin(), tags_.end(), [&tag](const oSymbol& t) { return t == tag; });
}

// --- Replication forms ----------------------------------------------------------------------

void WriteTagList(oBitStream& stream, const std::vector<oSymbol>& tags) {
  // Set before the count is written; ReadTagList sets the same flag before reading it, and both
  // sides must agree on the form.
  stream.ApplyFlag(oBitStream::kCompact);
  stream.WriteUInt32(static_cast<uint32_t>(tags.size()));
  for (const oSymbol& tag : tags) stream.WriteSymbol(tag);
}

// The caller's tags are replaced only after the whole list has been read, so a failure leaves them
// as they were, though the stream has moved on. A count of 0 succeeds and empties the list.
bool ReadTagList(oBitStream& stream, std::vector<oSymbol>& tags) {
  if (stream.BitsLeft() == 0) return false;
  stream.ApplyFlag(oBitStream::kCompact);
  const uint32_t count = stream.ReadUInt32();
  // A tag needs at least one bit, so a count of 1000 with 64 bits left cannot be true. Refusing it
  // here keeps reserve from asking for memory on the strength of a bad count.
  if (count > stream.BitsLeft()) return false;
  std::vector<oSymbol> read;
  read.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (stream.BitsLeft() == 0) return false;
    oSymbol tag;
    stream.ReadSymbol(tag);
    if (!tag.IsValid()) return false;
    read.push_back(tag);
  }
  tags.swap(read);
  return true;
}

// Exchanges the two tables through a temporary: afterwards the snapshot holds what was live, so a
// second Apply to the same table puts the earlier values back.
void ParamTableSnapshot::Apply(GenericParamTable& live) {
  GenericParamTable previous;
  previous.Assign(live);
  live.Assign(table_);
  table_.Assign(previous);
}
