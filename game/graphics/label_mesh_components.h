// The label and icon mesh components of ships and stations. Each answers
// ILabelMesh: the activity that switches it on (see label_mesh_activities)
// runs its passes once a frame.
//
// The three text mesh components build the item list of their labels and
// rebuild their host's text mesh set with it (TextMeshSet::Rebuild):
// - TextMeshComponent uses every item as given;
// - ShipTextMeshComponent: items of kind 0 with their own text, kind 1
//   with the ship's label text (its IShipControl's name) only when it is
//   present and not empty; kinds 2 and above are left out;
// - StationTextMeshComponent: kind 0 with its own text, kinds 1 and 2 with
//   the station's first and second label texts (StationLabelNames) only
//   when they are available; kinds 3 and above are left out.
// Passes: 0 the items (UpdateItems), 1 the set's bounds following the
// labels' anchors, 2 the set's entries handed to the views of the
// argument (a LabelViewList). Releasing empties the set.
//
// StationIconMeshComponent places the station's icon, one cell of the 4 x
// 4 "IconMaterial" atlas chosen by the station's type, on bones of the
// owner's model as instanced quads (InstanceBatchSet). Passes: 0
// UpdateBatches after the set has followed the owner's host (FollowHost),
// 1 the instances following their bones, 2 the batches
// handed to the views of the argument, 3 a changed icon (the reference
// station changed) clears the set so the next update builds it again.
// Releasing clears the set, and so does the closing of the device its items
// were made on (the component is one of the render pipeline's device
// object holders while it is active).
//
// Threads: the game thread. Bad input: item lists come from item data: a
// list whose records do not all lie in the arena gives no items, texts are
// read within their bounds (see DecodeTextLabelRecord and
// TextLabel::FromDescription); without a host, a builder or a context
// nothing is built; station type names and categories from data (unknown
// ones give icon 0).
#pragma once
#include <cstdint>
#include <vector>
#include "engine/graphics/instanced_quads.h"
#include "engine/graphics/render_pass_services.h"
#include "engine/graphics/text_mesh_set.h"
#include "engine/objects/component_base.h"
#include "game/graphics/station_label_items.h"
#include "game/interfaces/label_meshes.h"

class TextMeshNode;

// A text item of a label component's data: the label and the text it
// shows (kind, as the component's table says).
struct TextLabelSourceItem {
  TextLabelDescription description;
  uint8_t kind = 0;
};

struct TextLabelItemList {
  const TextLabelSourceItem* items = nullptr;
  uint32_t count = 0;
};

// The item data forms (the component's prototype data): a count and an
// arena slot of the records, 40 bytes a text item (the label and its kind)
// and 8 an icon item.
struct TextLabelSourceRecord {
  TextLabelRecord label;
  uint8_t kind;
  uint8_t unused[3];
};
static_assert(sizeof(TextLabelSourceRecord) == 40, "text item record layout");

struct TextLabelItemsRecord {
  uint32_t count;
  Ptr32<const TextLabelSourceRecord> items;
};

struct IconSourceItem {
  int32_t boneId = 0;
  float size = 0.0f;
};
static_assert(sizeof(IconSourceItem) == 8, "icon item record layout");

struct IconItemsRecord {
  uint32_t count;
  Ptr32<const IconSourceItem> items;
};

// The records of an item list when they all lie in the arena (null when the
// slot is empty, outside the arena or the count runs past it).
const TextLabelSourceRecord* TextItemRecords(const TextLabelItemsRecord& list);
const IconSourceItem* IconItemRecords(const IconItemsRecord& list);

struct IconItemList {
  const IconSourceItem* items = nullptr;
  uint32_t count = 0;
};

// What the frame's per-view pass hands the label meshes: the text-mesh
// node with the views' render contexts, and the scenes with their
// fragment masks.
struct LabelViewList {
  TextMeshNode* node = nullptr;
  const TextMeshView* textViews = nullptr;
  uint32_t textViewCount = 0;
  FragmentScene* const* scenes = nullptr;
  const uint32_t* sceneMasks = nullptr;
  uint32_t sceneCount = 0;
  // When given: the icon batches' items handed to the scenes, each once.
  std::vector<const InstancedQuadItem*>* submittedIcons = nullptr;
};

class TextLabelMeshComponent : public ComponentBase, public ILabelMesh {
 public:
  enum Pass : uint32_t { kItemsPass = 0, kBoundsPass = 1, kViewsPass = 2 };
  // Fewer items than this are gathered on the stack.
  static constexpr uint32_t kStackItems = 15;

  // data: the default items as a TextLabelItemsRecord (may be null).
  TextLabelMeshComponent(GameObject* owner, const void* data, StationLabelItems::MeshKind mesh);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Reads the default items of the data.
  void OnAttached() override;

  void UpdateItems();
  void RunLabelPass(uint32_t pass, const void* argument) override;
  void ReleaseLabelMesh() override;

  // The component's own items (replacing the default ones while set).
  void SetItems(const TextLabelItemList& items) { own_ = items; }
  void SetSwitchedOff(bool off) { switchedOff_ = off; }
  bool SwitchedOff() const { return switchedOff_; }

 private:
  const TextLabelItemList& Source() const { return own_.items != nullptr ? own_ : default_; }
  TextMeshSet* Set() const;

  StationLabelItems::MeshKind mesh_;
  std::vector<TextLabelSourceItem> defaultItems_;
  TextLabelItemList default_;
  TextLabelItemList own_;
  bool switchedOff_ = false;
};

class TextMeshComponent final : public TextLabelMeshComponent {
 public:
  static constexpr const char* kClassName = "TextMeshComponent";
  TextMeshComponent(GameObject* owner, const void* data)
      : TextLabelMeshComponent(owner, data, StationLabelItems::MeshKind::kPlain) {}
};

class ShipTextMeshComponent final : public TextLabelMeshComponent {
 public:
  static constexpr const char* kClassName = "ShipTextMeshComponent";
  ShipTextMeshComponent(GameObject* owner, const void* data)
      : TextLabelMeshComponent(owner, data, StationLabelItems::MeshKind::kShip) {}
};

class StationTextMeshComponent final : public TextLabelMeshComponent {
 public:
  static constexpr const char* kClassName = "StationTextMeshComponent";
  StationTextMeshComponent(GameObject* owner, const void* data)
      : TextLabelMeshComponent(owner, data, StationLabelItems::MeshKind::kStation) {}
};

class StationIconMeshComponent final : public ComponentBase, public ILabelMesh, public IDeviceObjectHolder {
 public:
  static constexpr const char* kClassName = "StationIconMeshComponent";
  enum Pass : uint32_t { kBatchesPass = 0, kFollowPass = 1, kViewsPass = 2, kIconCheckPass = 3 };
  // Entries of at most this many bytes (18 entries) are gathered on the
  // stack.
  static constexpr uint32_t kStackEntryBytes = 512;
  static constexpr uint32_t kEntryBytes = 28;

  // data: the default items as an IconItemsRecord (may be null); bones:
  // the owner's model.
  StationIconMeshComponent(GameObject* owner, const void* data, const IModelBones* bones = nullptr);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Reads the default items of the data.
  void OnAttached() override;

  // {"IconMaterial", 0.25, 0.25, column / 4, row / 4} of the station the
  // owner's location refers to; {none, 1, 1, 0, 0} otherwise.
  StationLabelItems::IconOutput GetIconMaterial() const;
  // The set is enabled while the owner's host has render layers; a set not
  // built takes them as its view mask, and the host's model (else the one
  // given at construction) as the model its icons hang on.
  void FollowHost();
  void UpdateBatches();
  void RunLabelPass(uint32_t pass, const void* argument) override;
  void ReleaseLabelMesh() override { batches_.Clear(); }
  void OnActivated() override;
  void OnDeactivated() override;
  void ReleaseDeviceObjects() override;

  void SetItems(const IconItemList& items) { own_ = items; }
  InstanceBatchSet& Batches() { return batches_; }
  // Where the last build's entries were gathered (true: the heap).
  bool LastBuildUsedHeap() const { return lastBuildUsedHeap_; }

 private:
  const IconItemList& Source() const { return own_.items != nullptr ? own_ : default_; }

  InstanceBatchSet batches_;
  const IModelBones* bones_;
  IRenderPipelineService* pipeline_ = nullptr;  // while it holds this as a device object holder
  IconItemList default_;
  IconItemList own_;
  StationLabelItems::IconOutput built_;
  bool lastBuildUsedHeap_ = false;
};
