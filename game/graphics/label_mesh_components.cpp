/*
 * Builds text labels and station icons from item lists, one numbered pass at a time. Attaching
 * reads the default list from the component's data, and a list given through SetItems takes its
 * place while set. The first pass builds and the later ones work on what it built. Text is rebuilt
 * on every run of that pass into a set the host owns, while the icon component owns its batches
 * and builds them only when none are built. It keeps the icon it built with, so that a later pass
 * can notice a change.
 */
#include "game/graphics/label_mesh_components.h"

#include <memory>

#include "engine/graphics/text_mesh_builder_service.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/graphics/station_label_names.h"
#include "game/interfaces/station_types.h"
#include "src/core/memory/resource_arena.h"

namespace label_mesh_components_detail {

// The record of a component's data when it holds one whole.
template <class T>
const T* RecordOf(const ComponentBase& component) {
  // Data longer than the record is accepted, shorter data reads as no record.
  return component.Data() != nullptr && component.DataBytes() >= sizeof(T) ? static_cast<const T*>(component.Data())
                                                                           : nullptr;
}

// Gives null for a zero count as well, so callers need only one test before they read the records.
template <class T>
const T* RecordsInArena(Ptr32<const T> slot, uint32_t count) {
  const ResourceArena* arena = ResourceArena::Get();
  const T* first = slot.Get();
  if (arena == nullptr || first == nullptr || count == 0) return nullptr;
  // The size is worked out in 64 bits so that a huge count cannot pass as a small one: 107374183
  // records of 40 bytes are 4294967320 bytes, which would wrap to 24 in 32 bits.
  return arena->Contains(first, uint64_t{count} * sizeof(T)) ? first : nullptr;
}

}  // namespace label_mesh_components_detail

const TextLabelSourceRecord* TextItemRecords(const TextLabelItemsRecord& list) {
  return label_mesh_components_detail::RecordsInArena(list.items, list.count);
}

const IconSourceItem* IconItemRecords(const IconItemsRecord& list) {
  return label_mesh_components_detail::RecordsInArena(list.items, list.count);
}

TextLabelMeshComponent::TextLabelMeshComponent(GameObject* owner, const void* data, StationLabelItems::MeshKind mesh)
    : ComponentBase(owner, data), mesh_(mesh) {}

// Starts from an empty list, so attaching again does not append to the old items, and data that
// does not check leaves no defaults behind.
void TextLabelMeshComponent::OnAttached() {
  defaultItems_.clear();
  default_ = TextLabelItemList();
  const auto* list = label_mesh_components_detail::RecordOf<TextLabelItemsRecord>(*this);
  const TextLabelSourceRecord* records = list != nullptr ? TextItemRecords(*list) : nullptr;
  if (records == nullptr) return;
  // The count can be trusted for the reservation only because TextItemRecords has found all the
  // records inside the arena.
  defaultItems_.reserve(list->count);
  for (uint32_t i = 0; i < list->count; ++i) {
    TextLabelSourceItem item;
    item.description = DecodeTextLabelRecord(records[i].label);
    item.kind = records[i].kind;
    defaultItems_.push_back(item);
  }
  // default_ borrows the vector's storage, so it is set after the last push_back and has to be
  // reset whenever the vector changes.
  default_ = TextLabelItemList{defaultItems_.data(), static_cast<uint32_t>(defaultItems_.size())};
}

void TextLabelMeshComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILabelMesh>(registry, this, clearing);
}

// Asks the host each time instead of keeping the pointer, so a host that is gone or has no set
// gives null and the pass is skipped.
TextMeshSet* TextLabelMeshComponent::Set() const {
  ILabelMeshHost* host = LookupInterface<ILabelMeshHost>();
  return host != nullptr ? host->GetTextMeshSet(1) : nullptr;
}

// Gathers the texts the mesh kind can show, keeps the items that have one and rebuilds the host's
// set from them. A switched-off component returns at once and leaves the set as it is; it does not
// empty it.
void TextLabelMeshComponent::UpdateItems() {
  using StationLabelItems::MeshKind;
  if (switchedOff_) return;
  ILabelMeshHost* host = LookupInterface<ILabelMeshHost>();
  TextMeshSet* set = host != nullptr ? host->GetTextMeshSet(1) : nullptr;
  if (set == nullptr) return;
  const TextMeshAnchor* anchor = host->GetTextTransformSource();

  StationLabelItems::LabelTexts texts;
  if (mesh_ == MeshKind::kShip) {
    const IShipControl* control = LookupInterface<IShipControl>();
    // Borrows the control's string without copying it, so texts must not be kept beyond this call.
    if (control != nullptr) texts.shipLabel = &control->shipName;
  } else if (mesh_ == MeshKind::kStation && GetOwner() != nullptr) {
    texts.stationFlags =
        StationLabelNames::Get(GetOwner(), GetOwner()->Handle().GetId(), &texts.stationFirst, &texts.stationSecond);
  }

  // Items of kind 0 (and every item of a plain mesh) keep their own text;
  // the others show the text their kind names.
  const TextLabelItemList& source = Source();
  const uint32_t count = source.items != nullptr ? source.count : 0;
  // The stack arrays hold 14 entries: 14 items stay here, 15 go to the heap. Both are sized for
  // the case that every item is kept.
  TextLabelDescription stackItems[kStackItems - 1];
  oStringA stackShown[kStackItems - 1];
  std::unique_ptr<TextLabelDescription[]> heapItems;
  std::unique_ptr<oStringA[]> heapShown;
  TextLabelDescription* items = stackItems;
  oStringA* shown = stackShown;
  if (count >= kStackItems) {
    heapItems.reset(new TextLabelDescription[count]);
    heapShown.reset(new oStringA[count]);
    items = heapItems.get();
    shown = heapShown.get();
  }
  uint32_t used = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const TextLabelSourceItem& item = source.items[i];
    // A left-out item does not advance used, so the kept ones stay packed and its text slot is
    // written again by the next item. Station items of kinds 0, 3 and 2, with the second label
    // available, end up in places 0 and 1.
    if (!StationLabelItems::TextOfItem(mesh_, item.kind, oStringA(item.description.text), texts, &shown[used]))
      continue;
    items[used] = item.description;
    // The description points into shown, so these strings must neither move nor be destroyed
    // before Rebuild returns. Arrays sized up front ensure that; a growing vector would not.
    if (item.kind != 0 && mesh_ != MeshKind::kPlain) items[used].text = shown[used].Text();
    ++used;
  }
  TextMeshSet::Rebuild(set, LookupInterface<ITextMeshBuilder>(), items, used, host->GetResourceContext(1), anchor);
}

// Only the views pass reads the argument, so the others may be run with null. Unknown pass numbers
// are ignored.
void TextLabelMeshComponent::RunLabelPass(uint32_t pass, const void* argument) {
  switch (pass) {
    case kItemsPass:
      UpdateItems();
      break;
    case kBoundsPass:
      if (TextMeshSet* set = Set()) set->UpdateBounds();
      break;
    case kViewsPass: {
      const auto* views = static_cast<const LabelViewList*>(argument);
      TextMeshSet* set = Set();
      if (views != nullptr && set != nullptr) set->SubmitToViews(views->node, views->textViews, views->textViewCount);
      break;
    }
    default:
      break;
  }
}

// A later items pass would fill the set again, so the passes must have ended first;
// LabelMeshActivity::Stop sees to that order.
void TextLabelMeshComponent::ReleaseLabelMesh() {
  if (TextMeshSet* set = Set()) set->Clear();
}

// The bones go to the batches at once and are also kept in bones_, as FollowHost's fallback when
// the host has no model.
StationIconMeshComponent::StationIconMeshComponent(GameObject* owner, const void* data, const IModelBones* bones)
    : ComponentBase(owner, data), batches_(bones), bones_(bones) {}

void StationIconMeshComponent::OnAttached() {
  const auto* list = label_mesh_components_detail::RecordOf<IconItemsRecord>(*this);
  const IconSourceItem* records = list != nullptr ? IconItemRecords(*list) : nullptr;
  // Unlike the text items these are not copied: default_ points straight at the arena's records,
  // which must stay in place while it is used.
  default_ = records != nullptr ? IconItemList{records, list->count} : IconItemList();
}

// A non-null pipeline_ means this is already registered, so a second activation does not add it
// twice.
void StationIconMeshComponent::OnActivated() {
  if (pipeline_ != nullptr) return;
  pipeline_ = LookupInterface<IRenderPipelineService>();
  if (pipeline_ != nullptr) pipeline_->AddDeviceObjectHolder(this);
}

void StationIconMeshComponent::OnDeactivated() {
  // After ReleaseDeviceObjects pipeline_ is null, so a holder the pipeline has already forgotten
  // is not removed again.
  if (pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  pipeline_ = nullptr;
}

void StationIconMeshComponent::ReleaseDeviceObjects() {
  pipeline_ = nullptr;  // the pipeline forgets its holders as it tells them
  batches_.Clear();
}

void StationIconMeshComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILabelMesh>(registry, this, clearing);
}

// Follows the owner's location to a body, then to its station type. Any link that is missing, or a
// body that is not a station, gives the output with an empty material, which UpdateBatches takes
// as no icon.
StationLabelItems::IconOutput StationIconMeshComponent::GetIconMaterial() const {
  const StationLabelItems::IconOutput none;
  const ILocation* location = LookupInterface<ILocation>();
  if (location == nullptr) return none;
  const uint64_t reference = location->GetBodyAddress();
  if (reference == 0) return none;
  const IObjectLookup* lookup = LookupInterface<IObjectLookup>();
  const SystemBodyRef object = lookup != nullptr ? lookup->FindObject(reference) : SystemBodyRef();
  if (!object || !object.IsSystemReady()) return none;
  if (object->Kind() != kBodyStation) return none;
  // The cast rests on the kind check just above.
  const auto& station = static_cast<const StationBody&>(*object.Get());
  int32_t category = StationLabelItems::kNamedCategory;
  // An index of 0xFFFF skips the type lookup and keeps kNamedCategory. Any other index must have a
  // record, otherwise there is no icon at all.
  if (station.typeIndex != 0xFFFF) {
    const IStationTypes* types = LookupInterface<IStationTypes>();
    const StationTypeRecord* record = types != nullptr ? types->FindStationType(station.typeIndex) : nullptr;
    if (record == nullptr) return none;
    category = static_cast<int32_t>(record->classification);
  }
  return StationLabelItems::IconFor(StationLabelItems::StationIconIndex(station.typeName.Text(), category));
}

// A built set is only ever cleared here, when it has been disabled; while enabled it is left
// alone, even if the items have changed. An unbuilt set is built only when enabled.
void StationIconMeshComponent::UpdateBatches() {
  if (batches_.Built()) {
    if (!batches_.enabled) batches_.Clear();
    return;
  }
  if (!batches_.enabled) return;
  ILabelMeshHost* host = LookupInterface<ILabelMeshHost>();
  ResourceObject* context = host != nullptr ? host->GetResourceContext(1) : nullptr;
  IInstancedQuads* service = LookupInterface<IInstancedQuads>();
  // Kept in a member because the entries point at its material text and the icon check pass
  // compares against it.
  built_ = GetIconMaterial();
  if (built_.material.IsEmpty()) {
    batches_.Build(nullptr, 0, context, service);
    return;
  }
  const IconItemList& source = Source();
  const uint32_t count = source.items != nullptr ? source.count : 0;
  IconEntry stack[kStackEntryBytes / kEntryBytes];
  std::unique_ptr<IconEntry[]> heap;
  // 18 entries take 504 bytes and fit the stack array, 19 take 532 and go to the heap. The 64-bit
  // product keeps a huge count from wrapping to a small size.
  lastBuildUsedHeap_ = uint64_t{count} * kEntryBytes > kStackEntryBytes;
  IconEntry* entries = stack;
  if (lastBuildUsedHeap_) {
    heap.reset(new IconEntry[count]);
    entries = heap.get();
  }
  // Every entry shows the same atlas cell and only bone and size differ. Column 2, row 1 gives
  // scales of 0.25 and offsets of 0.5 and 0.25.
  for (uint32_t i = 0; i < count; ++i) {
    entries[i] = IconEntry{built_.material.Text(),
                           source.items[i].boneId,
                           source.items[i].size,
                           {built_.uScale, built_.vScale},
                           {built_.uOffset, built_.vOffset}};
  }
  batches_.Build(entries, count, context, service);
}

// Has to run before UpdateBatches, which reads the enabled flag set here. No host counts as no
// layers, so losing the host gets a built set cleared in the same pass.
void StationIconMeshComponent::FollowHost() {
  const ILabelMeshHost* host = LookupInterface<ILabelMeshHost>();
  const uint32_t layers = host != nullptr ? host->GetRenderLayers() : 0;
  batches_.enabled = layers != 0;
  // A built set keeps the mask and model it was built for until it is
  // cleared.
  if (batches_.Built()) return;
  batches_.viewMask = layers;
  const IModelBones* model = host != nullptr ? host->GetModelBones() : nullptr;
  batches_.SetModel(model != nullptr ? model : bones_);
}

void StationIconMeshComponent::RunLabelPass(uint32_t pass, const void* argument) {
  switch (pass) {
    case kBatchesPass:
      FollowHost();
      UpdateBatches();
      break;
    case kFollowPass:
      if (batches_.Built()) batches_.Upload();
      break;
    case kViewsPass: {
      const auto* views = static_cast<const LabelViewList*>(argument);
      if (views != nullptr) {
        batches_.SubmitToViews(views->scenes, views->sceneMasks, views->sceneCount, views->submittedIcons);
      }
      break;
    }
    case kIconCheckPass: {
      if (!batches_.Built()) break;
      const StationLabelItems::IconOutput now = GetIconMaterial();
      // The scales need no comparison: they are 0.25 with a material and 1 without, so they change
      // only when the material does.
      if (now.material.CompareCString(built_.material.Text()) != 0 || now.uOffset != built_.uOffset ||
          now.vOffset != built_.vOffset) {
        // The flag and mask are carried over the Clear, so the set stays as FollowHost left it and
        // the next batches pass can build the new icon.
        const bool enabled = batches_.enabled;
        const uint32_t mask = batches_.viewMask;
        batches_.Clear();
        batches_.enabled = enabled;
        batches_.viewMask = mask;
      }
      break;
    }
    default:
      break;
  }
}
