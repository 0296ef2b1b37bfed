// The label and icon meshes of ships and stations: which items each text
// mesh hands to the builder, the station icon chosen from the station the
// owner's location refers to, the icon batches' build and clear cycle, and
// the activities that keep a mesh on its update lists until released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/graphics/text_mesh_builder_service.h"
#include "engine/graphics/text_mesh_objects.h"
#include "engine/objects/component_type.h"
#include "engine/objects/root_object_provider.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "game/graphics/label_mesh_activities.h"
#include "game/graphics/label_mesh_components.h"
#include "game/graphics/render_feature_activities.h"
#include "game/graphics/standin_label_mesh_host.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/station_types.h"
#include "src/core/app/factory_registry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_overlay_node.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace label_meshes_test {
namespace {

// Adds nothing to its base: the tests need a resource object whose address can be handed out as
// the font context.
class Scope final : public ResourceObject {};

class Anchor final : public TextMeshAnchor {
 public:
  oMatrix44 OwnTransform() const override { return oMatrix44::Identity(); }
  oMatrix44 ParentTransform() const override { return oMatrix44::Identity(); }
};

class Control final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return false; }
};

// The services the owner's overrides answer: the render host with its
// set, a builder recording each rebuild's texts, the location, the object
// lookup and the station types.
class Services final : public IInterfaceOverrides,
                       public ILabelMeshHost,
                       public ITextMeshBuilder,
                       public ILocation,
                       public IObjectLookup,
                       public IStationTypes {
 public:
  // The context is reference counted, so it is made with new and given up through Release in the
  // destructor, not deleted or held by value.
  Services() : context(new Scope) {}
  ~Services() { context->Release(); }
  // Each result is cast to its interface before it becomes a void pointer: the bases of this class
  // lie at different addresses, and the caller turns the pointer straight back into the interface
  // it asked for. The flags and the control pointer are read on each call, so a test can take a
  // service away between two updates. Null means no override, which leaves room for the object's
  // own component to answer.
  void* FindOverride(InterfaceId id) const override {
    auto* self = const_cast<Services*>(this);
    if (id == InterfaceIdFor<ILabelMeshHost>() && host) return static_cast<ILabelMeshHost*>(self);
    if (id == InterfaceIdFor<ITextMeshBuilder>()) return static_cast<ITextMeshBuilder*>(self);
    if (id == InterfaceIdFor<IShipControl>() && control != nullptr) return static_cast<IShipControl*>(control);
    if (id == InterfaceIdFor<ILocation>() && located) return static_cast<ILocation*>(self);
    if (id == InterfaceIdFor<IObjectLookup>() && lookup) return static_cast<IObjectLookup*>(self);
    if (id == InterfaceIdFor<IStationTypes>()) return static_cast<IStationTypes*>(self);
    return nullptr;
  }
  // ILabelMeshHost
  TextMeshSet* GetTextMeshSet(uint32_t value) override { return value == 1 ? &set : nullptr; }
  const TextMeshAnchor* GetTextTransformSource() override { return &anchor; }
  ResourceObject* GetResourceContext(uint32_t value) override { return value == 1 ? context : nullptr; }
  uint32_t GetRenderLayers() const override { return layers; }
  const IModelBones* GetModelBones() const override { return bones; }
  // ITextMeshBuilder: one single mesh a label.
  SingleTextMesh* BuildSingle(const TextMeshItem&) override { return nullptr; }
  // Every item becomes a single mesh of its own, and its slot carries the index of that mesh in
  // the list: three items give slots made from 0, 1 and 2. The texts are copied into strings, so a
  // test can compare them after the items are gone. The font contexts gather in one flat list
  // across rebuilds, and clearing the rebuilds does not clear them.
  TextMeshResult* Rebuild(const TextMeshItem* items, uint32_t count, uint32_t* slots) override {
    std::vector<std::string> texts;
    oArray<TextMeshDrawable*> singles;
    for (uint32_t i = 0; i < count; ++i) {
      texts.emplace_back(items[i].text.Text());
      contexts.push_back(items[i].fontContext);
      slots[i] = TextMeshSlot::Make(0, i, 0);
      singles.Append(new SingleTextMesh(TextBounds{0, 0, 1, 1}, nullptr, 2, nullptr));
    }
    rebuilds.push_back(texts);
    return new TextMeshResult(&singles, nullptr, nullptr);
  }
  // ILocation
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  uint64_t GetBodyAddress() const override { return address; }
  // IObjectLookup
  SystemBodyRef FindObject(uint64_t id) const override {
    return id == address && object != nullptr ? SystemBodyRef(object, false) : SystemBodyRef();
  }
  // IStationTypes
  const StationTypeRecord* FindStationType(uint32_t index) const override { return index == 5 ? &typeRecord : nullptr; }

  bool host = true;
  uint32_t layers = 0x3;
  const IModelBones* bones = nullptr;
  bool located = true;
  bool lookup = true;
  Control* control = nullptr;
  TextMeshSet set;
  Anchor anchor;
  Scope* context;
  uint64_t address = 0;
  SystemBody* object = nullptr;
  StationTypeRecord typeRecord{2};
  std::vector<std::vector<std::string>> rebuilds;
  std::vector<ResourceObject*> contexts;
  oMatrix44 transform = oMatrix44::Identity();
};

TextLabelSourceItem Item(const char* text, uint8_t kind) {
  TextLabelSourceItem item;
  item.description.font = "StandInFont";
  item.description.text = text;
  item.description.name = "label";
  item.description.size[0] = 1.0f;
  item.kind = kind;
  return item;
}

class LabelMeshTest : public object_test::ObjectWorld {
 protected:
  // Builds an object with one component of the given class and returns that component once the
  // object is active. The overrides have to be set before GoLive, as the component looks for its
  // services while it becomes ready. A failed creation gives null, and so does an object whose
  // label mesh is of another class, because of the dynamic cast; callers therefore assert on the
  // result before using it.
  template <class T>
  T* Make(const char* name, const void* data, uint32_t bytes) {
    ObjectPrototype& prototype = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototype.AddComponent(T::kClassName, data, bytes));
    GameObject* object = GameObject::FromHandle(Create(prototype));
    if (object == nullptr) return nullptr;
    object->SetOverrides(&services);
    object->GoLive();
    PassUntil([object] { return object->IsActive(); });
    EXPECT_TRUE(object->IsActive()) << object->ReadinessText().Text();
    return dynamic_cast<T*>(object->ProvideInterface<ILabelMesh>());
  }

  // The block's memory lies in the arena, so it has to be given back while the arena still runs;
  // the member's own destructor would come too late.
  void BeforeArenaStops() override { data_.reset(); }
  // Made on first use, so a test that needs no prototype data takes nothing from the arena. All
  // later texts and records of the test share this one block.
  ArenaDataBlock& Data() {
    if (data_ == nullptr) data_ = std::make_unique<ArenaDataBlock>(8192);
    return *data_;
  }
  // Copies the bytes instead of casting the pointer, which the aliasing rules of C++ forbid. 1.0f
  // gives 0x3F800000.
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  // The item data of text items (font "StandInFont", size 1, name "label")
  // as the prototype holds it: the count and the arena slot of the
  // 40-byte records.
  TextLabelItemsRecord TextItems(const std::vector<std::pair<const char*, uint8_t>>& items) {
    // Ten words of four bytes make one 40-byte record, so the four entries of kItems take 160
    // bytes. Words 0 to 2 are the slots of the font, the text and the name, word 3 is the size and
    // word 9 the kind. The records must follow each other without gaps, since the component walks
    // them as an array. A null text is written as slot 0, which is how a test makes a record
    // without a text.
    std::vector<uint32_t> words;
    for (const auto& [text, kind] : items) {
      const std::vector<uint32_t> record = {Data().Text("StandInFont"),
                                            text != nullptr ? Data().Text(text) : 0u,
                                            Data().Text("label"),
                                            Bits(1.0f),
                                            0,
                                            0,
                                            0,
                                            0,
                                            0,
                                            kind};
      words.insert(words.end(), record.begin(), record.end());
    }
    const uint32_t* first = Data().Words(words);
    return TextLabelItemsRecord{
        static_cast<uint32_t>(items.size()),
        Ptr32<const TextLabelSourceRecord>(reinterpret_cast<const TextLabelSourceRecord*>(first))};
  }

  std::unique_ptr<ArenaDataBlock> data_;
  Services services;
  // Each of these makes one component class known for as long as the fixture lives, so that a
  // prototype can name it through kClassName.
  ComponentType<TextMeshComponent> plainType_{TextMeshComponent::kClassName, 4};
  ComponentType<ShipTextMeshComponent> shipType_{ShipTextMeshComponent::kClassName, 4};
  ComponentType<StationTextMeshComponent> stationType_{StationTextMeshComponent::kClassName, 4};
  ComponentType<StationIconMeshComponent> iconType_{StationIconMeshComponent::kClassName, 4};
  ComponentType<StandInLabelMeshHost> hostType_{StandInLabelMeshHost::kClassName, 2};
};

// One item of each kind from 0 to 3, with the kind spelled out in the text, so the recorded texts
// tell which kinds a mesh let through, replaced or dropped.
const std::vector<std::pair<const char*, uint8_t>> kItems = {
    {"own zero", 0}, {"own one", 1}, {"own two", 2}, {"own three", 3}};

// The same four items go through the three mesh classes. The plain mesh passes them on untouched.
// The ship mesh keeps kind 0, puts the ship's name in place of kind 1 and drops kinds 2 and 3, so
// four items become two texts, or one when there is no name to show. The station mesh gives the
// same texts here, though it finds the control block by another way.
TEST_F(LabelMeshTest, EachTextMeshShowsTheTextsItsKindTableAllows) {
  const TextLabelItemsRecord list = TextItems(kItems);
  Control named;
  named.shipName = "Vireo";
  Control unnamed;
  struct Case {
    const char* what;
    int mesh;  // 0 plain, 1 ship, 2 station
    Control* control;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"plain: every item as given", 0, &named, {"own zero", "own one", "own two", "own three"}},
      {"ship: kind 1 shows the ship's name", 1, &named, {"own zero", "Vireo"}},
      {"ship without a name", 1, &unnamed, {"own zero"}},
      {"ship without a control block", 1, nullptr, {"own zero"}},
      {"station: its first name only", 2, &named, {"own zero", "Vireo"}},
      {"station without a name", 2, &unnamed, {"own zero"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so the check for exactly one rebuild counts this mesh's pass and not
    // those of the cases before it.
    services.rebuilds.clear();
    services.control = c.control;
    // The station's names come from its own or its parents' control block.
    global_.Register(InterfaceIdFor<IShipControl>(), c.control);
    TextLabelMeshComponent* mesh = nullptr;
    if (c.mesh == 0) mesh = Make<TextMeshComponent>("Plain", &list, sizeof(list));
    if (c.mesh == 1) mesh = Make<ShipTextMeshComponent>("Ship", &list, sizeof(list));
    if (c.mesh == 2) mesh = Make<StationTextMeshComponent>("Station", &list, sizeof(list));
    ASSERT_NE(mesh, nullptr);
    mesh->RunLabelPass(TextLabelMeshComponent::kItemsPass, nullptr);
    ASSERT_EQ(services.rebuilds.size(), 1u);
    EXPECT_EQ(services.rebuilds[0], c.texts);
    // The cases share one set and nothing here empties it in between, so a count of 1 in the later
    // cases means that a rebuild replaces the entry instead of adding another.
    EXPECT_EQ(services.set.Entries().Count(), 1u);
    // The control blocks are locals of this test, so the registry must not keep a pointer to one
    // past its case.
    global_.Register(InterfaceIdFor<IShipControl>(), nullptr);
  }
}

TEST_F(LabelMeshTest, TheOwnItemsReplaceTheDefaultsAndSwitchedOffOrHostlessLabelsBuildNothing) {
  const TextLabelItemsRecord list = TextItems(kItems);
  TextMeshComponent* mesh = Make<TextMeshComponent>("Plain", &list, sizeof(list));
  ASSERT_NE(mesh, nullptr);
  const TextLabelSourceItem own[] = {Item("mine", 0)};
  // Items set at run time win over the prototype's four: the rebuild shows the one text and none
  // of the defaults.
  mesh->SetItems(TextLabelItemList{own, 1});
  mesh->UpdateItems();
  ASSERT_EQ(services.rebuilds.size(), 1u);
  EXPECT_EQ(services.rebuilds[0], std::vector<std::string>{"mine"});
  // Two updates that must not reach the builder, one switched off and one with the host gone. The
  // switch is set back in between so that each cause is tried alone, and a single check afterwards
  // covers both, as the count stays at the 1 from before.
  mesh->SetSwitchedOff(true);
  mesh->UpdateItems();
  mesh->SetSwitchedOff(false);
  services.host = false;
  mesh->UpdateItems();
  EXPECT_EQ(services.rebuilds.size(), 1u);
  services.host = true;
  // Fifteen items and more are gathered on the heap: all of them still go.
  std::vector<std::string> names;
  std::vector<TextLabelSourceItem> many;
  // All names are stored before the first c_str() is taken. Appending to the vector can move the
  // strings, and a short string keeps its characters inside itself, so pointers taken earlier
  // would dangle.
  for (int i = 0; i < 16; ++i) names.push_back("label " + std::to_string(i));
  for (const std::string& name : names) many.push_back(Item(name.c_str(), 0));
  mesh->SetItems(TextLabelItemList{many.data(), 16});
  mesh->UpdateItems();
  ASSERT_EQ(services.rebuilds.size(), 2u);
  EXPECT_EQ(services.rebuilds[1], names);
  // The bounds pass keeps the set; the release empties it.
  mesh->RunLabelPass(TextLabelMeshComponent::kBoundsPass, nullptr);
  EXPECT_EQ(services.set.Entries().Count(), 1u);
  mesh->ReleaseLabelMesh();
  EXPECT_EQ(services.set.Entries().Count(), 0u);
}

TEST_F(LabelMeshTest, ItemRecordsAreReadOnlyWhenTheyLieInTheArena) {
  // A text slot without an end in the arena reads as absent (refused), an
  // arc outside it as zeros (an arc label refused).
  TextLabelItemsRecord list = TextItems({{"kept", 0}, {nullptr, 0}, {"arc", 0}});
  // The words in the arena can be written to; only the view through the record type is const. The
  // patch has to come before the component is made, so that it sees the arc label from the start.
  auto* records = const_cast<TextLabelSourceRecord*>(list.items.Get());
  records[2].label.kind = 1;
  // Of the three records just the first gets through: the second has slot 0 for its text, and the
  // third is an arc label whose arc data reads as zeros. A refused record drops out alone and does
  // not stop the ones around it.
  TextMeshComponent* mesh = Make<TextMeshComponent>("Records", &list, sizeof(list));
  ASSERT_NE(mesh, nullptr);
  mesh->UpdateItems();
  ASSERT_EQ(services.rebuilds.size(), 1u);
  EXPECT_EQ(services.rebuilds[0], std::vector<std::string>{"kept"});

  // A count running past the arena, or an empty slot: no items at all.
  EXPECT_EQ(TextItemRecords(TextLabelItemsRecord{0x10000000u, list.items}), nullptr);
  EXPECT_EQ(TextItemRecords(TextLabelItemsRecord{3, Ptr32<const TextLabelSourceRecord>()}), nullptr);
  EXPECT_NE(TextItemRecords(list), nullptr);
  // 0x10000000 records of 40 bytes come to 0x280000000 bytes, more than 32 bits can hold, while
  // the slot itself is a good one. The component must still come up and act as if it had no items.
  const TextLabelItemsRecord huge{0x10000000u, list.items};
  TextMeshComponent* none = Make<TextMeshComponent>("Huge", &huge, sizeof(huge));
  ASSERT_NE(none, nullptr);
  // The mesh with the kept record has already rebuilt once. Without this the check for zero
  // rebuilds would count that one.
  services.rebuilds.clear();
  none->UpdateItems();
  ASSERT_EQ(services.rebuilds.size(), 0u) << "no labels: the set is only marked";
  EXPECT_TRUE(services.set.changed);
}

// The root provider whose core node the stand-in host hands its labels.
class Root final : public IRootObjectProvider {
 public:
  GameObjectHandle GetRootObject() const override { return GameObjectHandle(); }
  oNetObjectContext* GetNetContext() const override { return nullptr; }
  ResourceOverlayNode* GetCoreResourceNode() const override { return node; }
  ResourceOverlayNode* node = nullptr;
};

// The stand-in render side of an object: its text mesh builds into the
// host's one set, drawn with the host's view mask, hung on the object's
// location and with its fonts in the root provider's core node.
TEST_F(LabelMeshTest, TheStandInHostGivesTheObjectsLabelsItsSetMaskPlaceAndCoreNode) {
  // The registry holds a raw pointer to this local, so it is taken out again at the end of the
  // test, before the node is released and the provider goes out of scope.
  Root root;
  root.node = new ResourceOverlayNode(1);
  global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(&root));
  services.host = false;  // the object's own host answers
  // The three coordinates differ from each other and from the identity's 0, so a 40 or a 5 found
  // later can only have come from this location.
  services.transform.translation = oVector4(5.0f, -2.0f, 40.0f, 1.0f);
  const TextLabelItemsRecord list = TextItems({{"STAND-IN", 0}});
  const uint32_t mask = 3;
  // Built by hand because Make puts a single component on an object, and this one needs the host
  // beside the text mesh.
  ObjectPrototype& prototype = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>("Labelled"));
  ASSERT_TRUE(prototype.AddComponent(StandInLabelMeshHost::kClassName, &mask, sizeof(mask)));
  ASSERT_TRUE(prototype.AddComponent(TextMeshComponent::kClassName, &list, sizeof(list)));
  GameObject* object = GameObject::FromHandle(Create(prototype));
  ASSERT_NE(object, nullptr);
  object->SetOverrides(&services);
  object->GoLive();
  PassUntil([object] { return object->IsActive(); });
  ASSERT_TRUE(object->IsActive()) << object->ReadinessText().Text();
  // This cast is unchecked. It holds because services.host is false: with it true, the override
  // would answer first and the pointer would lead to a Services object.
  auto* host = static_cast<StandInLabelMeshHost*>(object->ProvideInterface<ILabelMeshHost>());
  ASSERT_NE(host, nullptr);
  // A value of 2 gets neither a set nor a context, matching the Services class above, which
  // answers for the value 1 alone.
  EXPECT_EQ(host->GetTextMeshSet(2), nullptr);
  EXPECT_EQ(host->GetResourceContext(2), nullptr);

  // One pass takes the label through the whole chain: the mesh finds its host, asks it for the set
  // and the font context, and calls the builder, whose result ends up in the host's set with the
  // host as its anchor.
  object->ProvideInterface<ILabelMesh>()->RunLabelPass(TextLabelMeshComponent::kItemsPass, nullptr);
  ASSERT_EQ(services.rebuilds.size(), 1u);
  EXPECT_EQ(services.rebuilds[0], std::vector<std::string>{"STAND-IN"});
  ASSERT_EQ(services.contexts.size(), 1u);
  EXPECT_EQ(services.contexts[0], root.node) << "the fonts are found in the core node";
  const TextMeshSet& set = host->Set();
  ASSERT_EQ(set.Entries().Count(), 1u);
  EXPECT_EQ(set.Entries()[0].viewMask, 3u) << "drawn in the scenes of bits 0 and 1";
  ASSERT_EQ(set.Entries()[0].pairs.Count(), 1u);
  const TextMeshAnchor* anchor = set.Entries()[0].pairs[0].anchor;
  // The host serves as the anchor itself, so the entry points back into the object, and the
  // transform read below is the one the host gives for the object's location.
  ASSERT_EQ(anchor, static_cast<const TextMeshAnchor*>(host));
  EXPECT_FLOAT_EQ(anchor->OwnTransform().translation.z(), 40.0f) << "hung on the object's location";
  // Its icons: drawn in the same views, on its one bone at the object's
  // place.
  EXPECT_EQ(host->GetRenderLayers(), 3u);
  const IModelBones* model = host->GetModelBones();
  ASSERT_NE(model, nullptr);
  ModelBonePose pose;
  // The place sits in the parent half of the pose and the bone half stays at the origin: the
  // parent has z 40, while the bone has x 0 although the object stands at x 5. Were both to carry
  // the place, it would count twice.
  ASSERT_TRUE(model->FindBone(StandInLabelMeshHost::kPlaceBone, &pose));
  EXPECT_FLOAT_EQ(pose.parent.translation.z(), 40.0f);
  EXPECT_FLOAT_EQ(pose.bone.translation.x(), 0.0f);
  EXPECT_FALSE(model->FindBone(1, &pose)) << "no other bone";
  global_.Register(InterfaceIdFor<IRootObjectProvider>(), nullptr);
  root.node->Release();
}

// A ready system with one station; its type index and name are the cases'.
class StationIconTest : public LabelMeshTest {
 protected:
  // The star comes first because the station is made with it as a parent, and both have to be in
  // the system before Link, after which it must report ready. The address can be any value but 0,
  // which stands for an empty reference.
  void SetUp() override {
    LabelMeshTest::SetUp();
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    station_ = body_factory::MakeStation(nullptr, star_, system_.get());
    system_->Link();
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
    services.address = 0x1234;
    services.object = station_;
  }
  // The services stop handing out the station before the objects go, and the system is destroyed
  // last, so nothing that still runs can reach a body that is gone.
  void TearDown() override {
    services.object = nullptr;
    LabelMeshTest::TearDown();
    system_.reset();
  }
  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  StationBody* station_ = nullptr;
};

// The icons lie in a grid of 4 by 4 cells, hence the scale of 0.25. Icon 12 is in column 12 % 4 =
// 0 and row 12 / 4 = 3, which gives the offsets 0 and 0.75. With type index 0xFFFF the type name
// decides, whatever its case. With any other index the record's category decides, and an index
// without a record gives no icon at all: it does not fall back to the name.
TEST_F(StationIconTest, TheIconCellComesFromTheReferencedStationsTypeNameOrCategory) {
  StationIconMeshComponent* icon = Make<StationIconMeshComponent>("Icon", nullptr, 0);
  ASSERT_NE(icon, nullptr);
  struct Case {
    const char* what;
    uint16_t typeIndex;
    const char* typeName;
    bool material;
    float uOffset, vOffset;
  };
  const Case cases[] = {
      {"lower-case Ringhold, category 6", 0xFFFF, "ringhold", true, 0.75f, 0.0f},
      {"Outpost: icon 12", 0xFFFF, "Outpost", true, 0.0f, 0.75f},
      {"no name: icon 0", 0xFFFF, "", true, 0.0f, 0.0f},
      {"category 2 whatever the name", 5, "Ringhold", true, 0.25f, 0.25f},
      {"a type index without a record", 9, "Ringhold", false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    station_->typeIndex = c.typeIndex;
    station_->typeName = c.typeName;
    // The station is changed in place and the same component asked again, so the answer has to be
    // worked out on each call and not remembered from the first.
    const StationLabelItems::IconOutput out = icon->GetIconMaterial();
    EXPECT_STREQ(out.material.Text(), c.material ? "IconMaterial" : "");
    EXPECT_FLOAT_EQ(out.uScale, c.material ? 0.25f : 1.0f);
    EXPECT_FLOAT_EQ(out.vScale, c.material ? 0.25f : 1.0f);
    EXPECT_FLOAT_EQ(out.uOffset, c.uOffset);
    EXPECT_FLOAT_EQ(out.vOffset, c.vOffset);
  }
  // Without a reference, a lookup, a found object or a station: the default.
  station_->typeIndex = 0xFFFF;
  station_->typeName = "Ringhold";
  // Each row breaks one link of the chain from location to reference to lookup to object. The
  // lambdas capture nothing, so they convert to plain function pointers.
  const struct {
    const char* what;
    void (*change)(Services*);
  } defaults[] = {
      {"no location", [](Services* s) { s->located = false; }},
      {"an empty reference", [](Services* s) { s->address = 0; }},
      {"no lookup service", [](Services* s) { s->lookup = false; }},
      {"an unknown object", [](Services* s) { s->object = nullptr; }},
  };
  for (const auto& d : defaults) {
    SCOPED_TRACE(d.what);
    // A row may overwrite the address or the object, so both are saved and put back, and the next
    // row again starts from a chain with one broken link. The two flags are true outside the rows
    // and can simply be set.
    const uint64_t address = services.address;
    SystemBody* object = services.object;
    d.change(&services);
    const StationLabelItems::IconOutput out = icon->GetIconMaterial();
    EXPECT_TRUE(out.material.IsEmpty());
    EXPECT_FLOAT_EQ(out.uScale, 1.0f);
    EXPECT_FLOAT_EQ(out.uOffset, 0.0f);
    services.located = services.lookup = true;
    services.address = address;
    services.object = object;
  }
  // The lookup succeeds here but yields a body of another kind, so the component has to check the
  // kind before it reads any station fields.
  services.object = star_;
  EXPECT_TRUE(icon->GetIconMaterial().material.IsEmpty()) << "a star is no station";
}

TEST_F(StationIconTest, TheBatchesAreBuiltOnceClearedWhenDisabledAndRebuiltWhenEnabledAgain) {
  // One item more than the prototype's 18 records. Both lists hold the same values, so the later
  // switch to the heap comes from the count alone.
  std::vector<IconSourceItem> items(19, IconSourceItem{1, 2.0f});
  std::vector<uint32_t> words;
  // An icon record is two words, a whole number and the bits of a float, so 18 of them are 36
  // words or 144 bytes.
  for (int i = 0; i < 18; ++i) words.insert(words.end(), {1u, Bits(2.0f)});
  const auto* records = reinterpret_cast<const IconSourceItem*>(Data().Words(words));
  const IconItemsRecord eighteen{18, Ptr32<const IconSourceItem>(records)};
  StationIconMeshComponent* icon = Make<StationIconMeshComponent>("Icon", &eighteen, sizeof(eighteen));
  ASSERT_NE(icon, nullptr);
  station_->typeName = "Ringhold";
  InstanceBatchSet& set = icon->Batches();
  icon->UpdateBatches();
  EXPECT_FALSE(set.Built()) << "disabled: nothing";
  set.enabled = true;
  // The pass turns on what the host's layers allow and then builds, whereas UpdateBatches alone
  // goes by the enabled flag as it stands. That is why the test can switch the set off by hand
  // below, although the host still has layers.
  icon->RunLabelPass(StationIconMeshComponent::kBatchesPass, nullptr);
  EXPECT_TRUE(set.Built());
  // Both sizes work out at 28 bytes an entry: 18 * 28 = 504 and 19 * 28 = 532. The local buffer's
  // limit lies between them, so a change to the entry's size moves the count at which the heap is
  // used, and these two checks with it.
  EXPECT_FALSE(icon->LastBuildUsedHeap()) << "18 entries are 504 bytes";
  set.enabled = false;
  icon->UpdateBatches();
  EXPECT_FALSE(set.Built()) << "a disabled built set is cleared";
  icon->SetItems(IconItemList{items.data(), 19});
  set.enabled = true;
  icon->UpdateBatches();
  EXPECT_TRUE(set.Built());
  EXPECT_TRUE(icon->LastBuildUsedHeap()) << "19 entries are 532 bytes";

  // A changed station clears the set (kept enabled, its mask kept) so the
  // next update builds the new icon; an unchanged one keeps it.
  set.viewMask = 0x3;
  // The check compares the station's present icon with the one the set was built for. It clears
  // but does not build, so after the change from Ringhold to Outpost the set stays empty until the
  // next batches update.
  icon->RunLabelPass(StationIconMeshComponent::kIconCheckPass, nullptr);
  EXPECT_TRUE(set.Built());
  station_->typeName = "Outpost";
  icon->RunLabelPass(StationIconMeshComponent::kIconCheckPass, nullptr);
  EXPECT_FALSE(set.Built());
  EXPECT_TRUE(set.enabled);
  EXPECT_EQ(set.viewMask, 0x3u);

  // No icon material: built with no batches.
  services.located = false;
  icon->UpdateBatches();
  // Built tells that a build has run, not that there is anything to draw.
  EXPECT_TRUE(set.Built());
  EXPECT_TRUE(set.Batches().empty());
  icon->ReleaseLabelMesh();
  EXPECT_FALSE(set.Built());
}

// A model with the bones of the ids it is given, each at the identity.
class Bones final : public IModelBones {
 public:
  explicit Bones(int32_t id) : id_(id) {}
  bool FindBone(int32_t id, ModelBonePose* out) const override {
    // On an unknown id the output stays as the caller left it, so the result has to be tested
    // before the pose is used.
    if (id != id_) return false;
    *out = ModelBonePose();
    return true;
  }

 private:
  int32_t id_;
};

// The set is on while the owner's host has render layers, and a set not
// yet built takes the host's layers as its view mask and the host's model
// (else the component's own) for its icons' bones.
TEST_F(StationIconTest, TheSetFollowsTheHostsRenderLayersAndModel) {
  // The two models differ in their bone ids, but the test tells them apart by address.
  const Bones own(2), hosts(7);
  StationIconMeshComponent* icon = Make<StationIconMeshComponent>("Icon", nullptr, 0);
  ASSERT_NE(icon, nullptr);
  // Made directly and without an owner, so there is no host it could follow and the model given
  // here is the one left to use.
  StationIconMeshComponent withOwn(nullptr, nullptr, &own);
  InstanceBatchSet& set = icon->Batches();
  struct Case {
    const char* what;
    bool host;
    uint32_t layers;
    const IModelBones* hostModel;
    bool built;
    uint32_t mask;
    const IModelBones* model;
  };
  // The rows run in order on one set and lean on each other: the second can show a clearing only
  // because the first built the set, and the third can take mask 0x4 only because the second
  // cleared it. The last leaves a set built with mask 0x1 for the check after the loop.
  const Case cases[] = {
      {"layers 0 and 1, the host's model", true, 0x3, &hosts, true, 0x3, &hosts},
      {"layers gone: the built set is cleared", true, 0, &hosts, false, 0, &hosts},
      {"layer 2 only", true, 0x4, &hosts, true, 0x4, &hosts},
      {"no host: cleared", false, 0x4, &hosts, false, 0, &hosts},
      {"a host without a model", true, 0x1, nullptr, true, 0x1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services.host = c.host;
    services.layers = c.layers;
    services.bones = c.hostModel;
    icon->RunLabelPass(StationIconMeshComponent::kBatchesPass, nullptr);
    EXPECT_EQ(set.Built(), c.built);
    EXPECT_EQ(set.enabled, c.layers != 0 && c.host);
    EXPECT_EQ(set.viewMask, c.mask);
    EXPECT_EQ(set.Model(), c.model);
  }
  // A built set keeps the mask it was built for until it is cleared.
  services.layers = 0x3;
  icon->RunLabelPass(StationIconMeshComponent::kBatchesPass, nullptr);
  EXPECT_EQ(set.viewMask, 0x1u);
  // Without a model of the host's the component's own is used.
  withOwn.FollowHost();
  EXPECT_EQ(withOwn.Batches().Model(), &own);
}

// The activities' owner: a rig that is ready or not, and a label mesh that
// records the passes it is run.
void RunFrame() {
  const float dt = 0.016f;
  // The hub is global and calls its subscribers before Run returns, so a test can look at the
  // recorded passes straight afterwards. Every activity still on its lists takes part, whichever
  // test or case made it.
  gFrameUpdateHub.Run(&dt);
}

class Rig final : public IKinematicRig {
 public:
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  bool ready = false;
};

// Records and does nothing else, so the order and number of calls can be read off after a frame.
class Mesh final : public ILabelMesh {
 public:
  void RunLabelPass(uint32_t pass, const void*) override { passes.push_back(pass); }
  void ReleaseLabelMesh() override { ++releases; }
  std::vector<uint32_t> passes;
  int releases = 0;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The rig and the mesh may be null, which reads as an interface that isn't bound. Overriding
  // this one overload hides the others of the base, and the using line below brings them back.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IKinematicRig>()) return rig;
    if (id == InterfaceIdFor<ILabelMesh>()) return static_cast<ILabelMesh*>(mesh);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IKinematicRig* rig = nullptr;
  Mesh* mesh = nullptr;
};

TEST(LabelMeshActivityTest, TheActivityWaitsForTheOwnersRigWithTheRigsReason) {
  Owner owner;
  {
    // No rig at all and a rig that is not ready give different reasons, though both hold the
    // activity back. The inner scope ends the first activity before the owner gets its rig.
    TextMeshActivity unbound(&owner, nullptr, 0);
    ReadinessReporter reporter(true);
    EXPECT_FALSE(unbound.IsReadyToStart(reporter));
    EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface IKinematicRig that isn't bound");
  }
  Rig rig;
  owner.rig = &rig;
  ShipTextMeshActivity waiting(&owner, nullptr, 0);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(waiting.IsReadyToStart(reporter));
  // Only the start of the reason is compared, as the text goes on with details of the object.
  EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting for interface IKinematicRig on game object"),
            std::string::npos)
      << reporter.Text().Text();
  // The same activity is asked again, so readiness is read from the rig each time and not settled
  // by the first refusal.
  rig.ready = true;
  EXPECT_TRUE(waiting.IsReadyToStart(reporter));
}

TEST(LabelMeshActivityTest, WhileStartedTheMeshRunsOnTheFrameUpdateAndTheReleaseRunsOnceAfterStop) {
  Rig rig;
  rig.ready = true;
  Mesh mesh;
  Owner owner;
  owner.rig = &rig;
  owner.mesh = &mesh;
  struct Case {
    const char* what;
    std::unique_ptr<LabelMeshActivity> activity;
    std::vector<uint32_t> framePasses;
  };
  // The activities are held by unique_ptr, which cannot be copied out of an initializer list, so
  // the cases are pushed one by one. The rig, the mesh and the owner are declared earlier and thus
  // outlive them.
  std::vector<Case> cases;
  cases.push_back({"text", std::make_unique<TextMeshActivity>(&owner, nullptr, 0), {0, 1}});
  cases.push_back({"station icon", std::make_unique<SpaceStationIconMeshActivity>(&owner, nullptr, 0), {0, 1, 3}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases share the mesh, so the records of the first would otherwise count for the second.
    mesh.passes.clear();
    mesh.releases = 0;
    LabelMeshActivity& activity = *c.activity;
    activity.StartAll();
    RunFrame();
    // The per-view list has no hub here: only the frame update's lists run.
    std::vector<uint32_t> passes = mesh.passes;
    // Sorted because the test asks which passes ran in the frame, not in which order the lists ran
    // them.
    std::sort(passes.begin(), passes.end());
    EXPECT_EQ(passes, c.framePasses);
    EXPECT_EQ(activity.ListState(2), static_cast<uint32_t>(SubscriberSlot::kNone));
    // Stopping takes the activity off its lists at once but leaves the release for the next frame.
    // Until that has run the activity must not be destroyed, as the release still has to reach it.
    activity.StopAll();
    for (uint32_t i = 0; i < activity.ListCount(); ++i) {
      EXPECT_EQ(activity.ListState(i), static_cast<uint32_t>(SubscriberSlot::kNone)) << i;
    }
    ReadinessReporter reporter(true);
    EXPECT_FALSE(activity.IsReadyToDestroy(reporter)) << "the release list has not run";
    // Emptied after the stop, so whatever the next frame records could only come from a list that
    // was not left.
    mesh.passes.clear();
    RunFrame();
    EXPECT_TRUE(mesh.passes.empty()) << "stopped: no pass";
    EXPECT_EQ(mesh.releases, 1);
    EXPECT_TRUE(activity.IsReadyToDestroy(reporter));
    RunFrame();
    EXPECT_EQ(mesh.releases, 1) << "once";
  }
}

TEST(LabelMeshActivityTest, AnActivityStoppedWithoutStartingIsDestroyableAfterTheReleaseRan) {
  Mesh mesh;
  Owner owner;
  owner.mesh = &mesh;
  IconMeshActivity activity(&owner, nullptr, 0);
  activity.StopAll();
  // Goes through every slot there is, not just ListCount() of them, since an activity that was not
  // started must leave no slot in use.
  for (uint32_t i = 0; i < LabelMeshActivity::kMaxLists; ++i) {
    EXPECT_EQ(activity.ListState(i), static_cast<uint32_t>(SubscriberSlot::kNone)) << i;
  }
  ReadinessReporter reporter(true);
  EXPECT_FALSE(activity.IsReadyToDestroy(reporter));
  // StopAll queues the release even though nothing was started. Readiness to be destroyed depends
  // on that frame, so whoever stops an activity has to let one pass before destroying it.
  RunFrame();
  EXPECT_TRUE(mesh.passes.empty());
  EXPECT_TRUE(activity.IsReadyToDestroy(reporter));
}

TEST(LabelMeshActivityTest, TheFactoriesAreRegisteredUnderTheirKeysForTheLifeOfTheTypes) {
  // The keys are written out and compared with ClassKeyOf, so renaming a class or changing the key
  // function shows up here.
  const struct {
    const char* name;
    uint32_t key;
  } classes[] = {
      {"IconMeshActivity", 0xA8620BE8u},
      {"ShipTextMeshActivity", 0xC3720238u},
      {"SpaceStationIconMeshActivity", 0x9CCB69F6u},
      {"SpaceStationTextMeshActivity", 0x5B1F25D2u},
      {"TextMeshActivity", 0x66B5C7C4u},
  };
  Owner owner;
  {
    // The registrations last as long as this object. The inner scope ends it, and the last loop
    // then expects every lookup to come back null.
    RenderFeatureActivityTypes types;
    ASSERT_TRUE(types.AllRegistered());
    for (const auto& c : classes) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(ClassKeyOf(c.name), c.key);
      ActivityFactory* factory = FindActivityFactory(c.key);
      ASSERT_NE(factory, nullptr);
      Activity* activity = factory->Create(&owner, nullptr, 0);
      ASSERT_NE(activity, nullptr);
      EXPECT_STREQ(activity->TypeName(), c.name);
      // Destroy hands the place back to the pool. The count further down relies on it: the first
      // block has room for twenty text activities only if the one made here is no longer in it.
      activity->Destroy();
    }
    // Twenty fit the first block; the pool grows past them.
    ActivityFactory* text = FindActivityFactory(0x66B5C7C4u);
    const uint32_t blocks = types.TextMesh().Pool()->BlockCount();
    std::vector<Activity*> made;
    for (int i = 0; i < 20; ++i) made.push_back(text->Create(&owner, nullptr, 0));
    EXPECT_EQ(types.TextMesh().Pool()->BlockCount(), blocks) << "reserved at registration";
    // The twenty-first finds the first block full, so the pool adds exactly one block.
    made.push_back(text->Create(&owner, nullptr, 0));
    EXPECT_EQ(types.TextMesh().Pool()->BlockCount(), blocks + 1);
    // All are destroyed before the scope closes, because the pool they live in belongs to the
    // types object.
    for (Activity* a : made) a->Destroy();
  }
  for (const auto& c : classes) EXPECT_EQ(FindActivityFactory(c.key), nullptr) << c.name << " after shutdown";
}

}  // namespace
}  // namespace label_meshes_test
