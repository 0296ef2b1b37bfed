// The backdrop's node component: the model applied once it can be found,
// the rows following the owner's location, the settings handed to the
// views its filter accepts, and the settings taken over from another
// object.
#include "game/graphics/background_node_component.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/graphics/galaxy_background_renderer.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "galaxy/bodyrender/local_sky_bodies.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_system.h"

namespace background_node_component_test {
namespace {

// The backdrop item's data scope: its "Background" resource, once loaded.
struct Scope final : ResourceObject {
  // Gives the same entry for every name and notes the name, so a test can see both whether a
  // lookup happened and what was asked for.
  ResourceEntry* Find(const char* name, uint32_t, uint32_t) override {
    asked = name;
    return &entry;
  }
  ResourceEntry entry;
  std::string asked;
};

// Counts holds instead of freeing itself: uses goes up and down with AddRef and Release, so 1
// means held once and 0 let go. The tests switch loaded by hand to choose the frame on which the
// data is ready.
class BackdropUnit final : public ItemDataUnit {
 public:
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  ResourceObject* DataScope() const override { return scope; }
  int uses = 0;
  bool loaded = false;
  oStringA path{"Win32/Items/Nebula/Data"};
  // Not owned here; the fixture creates the scope and releases it.
  Scope* scope = nullptr;
};

// A database of one item, "Nebula"; other names give an empty handle.
class Items final : public IItemDatabase {
 public:
  Items() {
    entry.name = oStringA("Nebula");
    entry.key = ItemKeyOfName("Nebula");
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // The comparison respects case.
    return std::string(name) == "Nebula" ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // Mutable because the const lookups hand out a handle made from a non-const pointer to it.
  mutable ItemEntry entry;
  BackdropUnit unit;
};

struct Location final : ILocation {
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  // Only this frame is set by the tests. GetTransform stays the identity, so a node that read that
  // one instead would not show the turned rows.
  void GetFrame(oMatrix44d* out) const override { *out = frame; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44d frame = oMatrix44d::Identity();
};

// Accepts the views it lists, with their bits.
struct Filter final : BackgroundViewFilter {
  bool Accepts(const FragmentScene* view) const override { return bits.count(view) != 0; }
  // at() throws for a view that is not listed, so Accepts has to be asked first. The value is a
  // bit number and not a mask.
  uint32_t ViewBit(const FragmentScene* view) const override { return bits.at(view); }
  std::map<const FragmentScene*, uint32_t> bits;
};

struct NoScenes final : FragmentRenderHost {
  void SceneCallback(FragmentScene*) override {}
};

class BackgroundNodeTest : public ::testing::Test {
 protected:
  // The resource system must be up before the scope, which is a resource object, is made; TearDown
  // goes the opposite way. MakeSettings gives the node the record that the tests reach through
  // GetSettings.
  void SetUp() override {
    ASSERT_TRUE(ResourceSystem::Init(64));
    scope = new Scope;
    items.unit.scope = scope;
    node.SetItemDatabase(&items);
    node.MakeSettings(nullptr);
  }
  void TearDown() override {
    // Drops the reference that came with new while the resource system still runs.
    scope->Release();
    ResourceSystem::Shutdown();
  }
  // A default reference with its pointer set counts as resolved. One built with a number stays
  // unresolved even when its pointer is set, and several tests use that difference.
  static ServiceRef Resolved(ILocation* location) {
    ServiceRef ref;
    ref.pointer = location;
    return ref;
  }

  Items items;
  Scope* scope = nullptr;
  // Declared after items and so destroyed before it, since the node may still hold the item's data
  // unit.
  BackgroundNodeComponent node{nullptr, nullptr};
  // Only its address matters, as a recognisable model pointer.
  int model = 0;
};

TEST_F(BackgroundNodeTest, ANamedModelIsAppliedOnTheFirstFrameItsItemIsLoadedAndOnlyOnce) {
  node.SetTextureName(oStringA("Nebula"));
  EXPECT_EQ(items.unit.uses, 1) << "the backdrop item's data is held";
  // The resource is in place from the start, so the item's loaded flag is the only thing the node
  // waits for.
  scope->entry.dataWord = reinterpret_cast<uintptr_t>(&model);
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_FALSE(node.Update(0.016f)) << "the update never finishes";
    EXPECT_FALSE(node.Applied()) << "the owner is not ready yet";
    EXPECT_EQ(node.GetSettings()->model, nullptr);
  }
  EXPECT_TRUE(scope->asked.empty()) << "nothing looked up before the data is loaded";
  items.unit.loaded = true;
  // A mark that shows whether applying writes the word: a model found by name sets it to 0.
  node.GetSettings()->valueWord = 7;
  EXPECT_FALSE(node.Update(0.016f));
  EXPECT_TRUE(node.Applied());
  EXPECT_EQ(scope->asked, "nebula") << "the item's own resource";
  EXPECT_EQ(node.GetSettings()->model, &model);
  EXPECT_EQ(node.GetSettings()->valueWord, 0u);
  // Once applied it is not looked up again.
  scope->asked.clear();
  node.Update(0.016f);
  EXPECT_TRUE(scope->asked.empty());

  // A new name looks the model up again.
  items.unit.loaded = false;
  // The database does not know this name. The node still has to drop the hold on "Nebula" and
  // start over as not applied.
  node.SetTextureName(oStringA("Elsewhere"));
  EXPECT_FALSE(node.Applied());
  EXPECT_EQ(items.unit.uses, 0) << "the old item's data let go; an unknown item holds nothing";
}

// A stopped node lets the backdrop item's data go (the item database may
// go before the node is destroyed) and keeps the name; started again it
// takes the data again.
TEST_F(BackgroundNodeTest, AStoppedNodeLetsTheItemsDataGoAndTakesItAgainWhenStarted) {
  node.SetTextureName(oStringA("Nebula"));
  ASSERT_EQ(items.unit.uses, 1);
  node.OnDeactivated();
  EXPECT_EQ(items.unit.uses, 0);
  EXPECT_STREQ(node.GetTextureName().Text(), "Nebula");
  node.OnActivated();
  EXPECT_EQ(items.unit.uses, 1);
  // A second start while running must not add a hold, or one stop would no longer bring the count
  // to 0.
  node.OnActivated();
  EXPECT_EQ(items.unit.uses, 1) << "held once";
  node.OnDeactivated();
}

// Each row runs on a fresh node, because applying is remembered. The switch overrules both
// sources, and a name rules out the direct model even while its item is not loaded.
TEST_F(BackgroundNodeTest, WhatIsAppliedDependsOnTheNameTheDirectModelAndTheSwitch) {
  struct Case {
    const char* what;
    const char* name;
    bool direct;
    bool switchedOff;
    bool loaded;
    bool resource;
    bool applied;
    uint32_t word;
  };
  // The word is set to 5 before each run, so an expected 5 means the record was not written, and
  // 0x30 is the word handed over with the direct model.
  const Case cases[] = {
      {"a direct model without name", "", true, false, false, false, true, 0x30},
      {"no name and no model", "", false, false, false, false, false, 5},
      {"switched off", "Nebula", false, true, true, true, false, 5},
      {"switched off with a direct model", "", true, true, false, false, false, 5},
      {"a loaded item without the resource", "Nebula", false, false, true, false, false, 5},
      {"a name takes precedence over a direct model", "Nebula", true, false, false, false, false, 5},
  };
  int direct = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackgroundNodeComponent n(nullptr, nullptr);
    n.SetItemDatabase(&items);
    n.MakeSettings(nullptr);
    n.GetSettings()->valueWord = 5;
    n.SetTextureName(oStringA(c.name));
    if (c.direct) n.SetModel(&direct, 0x30);
    n.SetSwitchedOff(c.switchedOff);
    items.unit.loaded = c.loaded;
    // kNoData stands for an entry that was found but has nothing loaded in it, which the node must
    // not take for a model.
    scope->entry.dataWord = c.resource ? reinterpret_cast<uintptr_t>(&model) : ResourceEntry::kNoData;
    n.Update(0.016f);
    EXPECT_EQ(n.Applied(), c.applied);
    EXPECT_EQ(n.GetSettings()->valueWord, c.word);
    // No row applies a model by name, so an applied one can only be the direct one.
    EXPECT_EQ(n.GetSettings()->model, c.applied ? &direct : nullptr);
  }
}

TEST_F(BackgroundNodeTest, TheRowsFollowAResolvedTransformSourceOnly) {
  Location location;
  // A quarter turn: the first row becomes (0, 1, 0) and the second (-1, 0, 0), while the third
  // keeps the identity's (0, 0, 1).
  location.frame.rows[0][0] = 0.0;
  location.frame.rows[0][1] = 1.0;
  location.frame.rows[1][0] = -1.0;
  location.frame.rows[1][1] = 0.0;
  location.frame.rows[3][0] = 1e9;  // the position is not part of the rows
  BackgroundNodeSettings& settings = *node.GetSettings();
  // Differs from every row of the location's frame, so it shows whether the update wrote the row.
  const oVector4 set(0.5f, 0.5f, 0.0f, 0.0f);

  struct Case {
    const char* what;
    ServiceRef source;
    bool follows;
  };
  // The pointer is valid, yet the reference is still unresolved. A node that tested only the
  // pointer would wrongly follow it.
  ServiceRef unresolved(12);
  unresolved.pointer = &location;
  const Case cases[] = {{"unresolved", unresolved, false},
                        {"resolved to nothing", Resolved(nullptr), false},
                        {"resolved to the location", Resolved(&location), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again for each case, so that a case starts from the mark and not from the result of
    // the one before.
    settings.rows[0] = set;
    node.SetTransformSource(c.source);
    node.Update(0.016f);
    if (c.follows) {
      EXPECT_FLOAT_EQ(settings.rows[0].y(), 1.0f);
      EXPECT_FLOAT_EQ(settings.rows[1].x(), -1.0f);
      EXPECT_FLOAT_EQ(settings.rows[2].z(), 1.0f);
    } else {
      EXPECT_FLOAT_EQ(settings.rows[0].x(), 0.5f) << "left as the activity set it";
      EXPECT_FLOAT_EQ(settings.rows[0].y(), 0.5f);
    }
  }
}

// Submitting copies the node's settings, model and word into the renderer's record for the view.
// The filter decides first, and a refused view's record must not be touched at all.
TEST_F(BackgroundNodeTest, AcceptedViewsGetTheSettingsAndTheirBitAndRejectedViewsKeepTheirRecord) {
  NoScenes host;
  oFragmentRenderManager manager(&host, nullptr, nullptr, "", 4, 8, 0x8000);
  RenderCamera camera;
  FragmentScene accepted(&manager, nullptr, &camera);
  FragmentScene rejected(&manager, nullptr, &camera);
  GalaxyBackgroundRenderer renderer(&manager, nullptr);
  Filter filter;
  // Bit number 1 becomes the mask 1 << 1 = 2, which is checked below.
  filter.bits[&accepted] = 1;
  node.SetRenderer(&renderer);
  node.SetViewFilter(&filter);
  BackgroundNodeSettings& settings = *node.GetSettings();
  settings.brightness = 0.25f;
  settings.rows[0] = oVector4(0, 0, 1, 0);
  settings.model = &model;
  settings.valueWord = 0x10;
  // Fetched before submitting and filled with its own values, so any write by the refused submit
  // would show.
  GalaxyBackgroundView* kept = renderer.ViewRecord(&rejected);
  ASSERT_NE(kept, nullptr);
  kept->settings.brightness = 0.75f;
  kept->valueWord = 3;

  node.SubmitToView(&accepted);
  node.SubmitToView(&rejected);
  const GalaxyBackgroundView* entry = renderer.ViewRecord(&accepted);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->present, 1u);
  EXPECT_EQ(entry->viewMask, 2u);
  EXPECT_EQ(entry->model, &model);
  EXPECT_EQ(entry->valueWord, 0x10u);
  EXPECT_FLOAT_EQ(entry->settings.brightness, 0.25f);
  EXPECT_FLOAT_EQ(entry->settings.rows[0].z(), 1.0f);
  // The renderer hands back the word of the view's record, which shows that the submitted item is
  // the one it prepares.
  EXPECT_EQ(renderer.PrepareItems(&accepted, nullptr), 0x10u);
  EXPECT_EQ(kept->present, 0u);
  EXPECT_EQ(kept->valueWord, 3u);
  EXPECT_FLOAT_EQ(kept->settings.brightness, 0.75f);

  // A view bit the mask cannot hold gives the view nothing (no shift past
  // the word).
  filter.bits[&rejected] = 40;
  // The filter now accepts this view, so only the bit number keeps it out.
  node.SubmitToView(&rejected);
  EXPECT_EQ(kept->present, 0u);
  EXPECT_EQ(kept->viewMask, 0u);
}

// A prototype's data block gives the two switches (read at attach); a
// block too short for them, or none, keeps both on, and nothing of it is
// read as a region table.
TEST_F(BackgroundNodeTest, ThePrototypesBlockGivesTheSwitchesAndAShortBlockKeepsThemOn) {
  BackgroundSettingsComponent source(nullptr, nullptr);
  // The node's own gamma starts at 2.1, so 1.5 means that the record was copied.
  source.GetSettings()->gamma = 1.5f;
  source.SetTextureName(oStringA("Nebula"));
  struct Case {
    const char* what;
    BackgroundNodeRecord record;
    uint32_t bytes;
    float gamma;
    const char* name;
  };
  // The first byte switches copying the settings, the second taking the name. With a single byte
  // neither is read, so its 0 does not switch anything off.
  const Case cases[] = {
      {"both switches off", {0, 0}, 2, 2.1f, ""},
      {"only the name switch", {0, 1}, 2, 2.1f, "Nebula"},
      {"a block of one byte", {0, 0}, 1, 1.5f, "Nebula"},
      {"no block", {0, 0}, 0, 1.5f, "Nebula"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackgroundNodeComponent n(nullptr, c.bytes != 0 ? &c.record : nullptr);
    // The size has to be known before the node is attached, because attaching reads the switches
    // and needs it to tell whether they fit.
    n.SetDataBytes(c.bytes);
    n.OnAttached();
    n.SetItemDatabase(&items);
    n.MakeSettings(nullptr);
    n.TakeSettings(&source, true);
    EXPECT_FLOAT_EQ(n.GetSettings()->gamma, c.gamma);
    EXPECT_STREQ(n.GetTextureName().Text(), c.name);
    EXPECT_TRUE(n.ChooseBackdrop(nullptr, nullptr, nullptr)) << "no region table to walk";
  }
}

// Two switches and two conditions work together. Copying the record needs its switch and a live
// source; taking the name needs its switch and a node that is not switched off.
TEST_F(BackgroundNodeTest, TakingSettingsOverCopiesALiveRecordAndTakesItsNameOrItsModel) {
  BackgroundSettingsComponent source(nullptr, nullptr);
  source.GetSettings()->gamma = 1.5f;
  source.SetTextureName(oStringA("Nebula"));
  struct Case {
    const char* what;
    bool live;
    BackgroundNodeData data;
    bool switchedOff;
    float gamma;
    const char* name;
  };
  // The pair in each row is the copy switch and the name switch; a gamma of 2.1 means the node
  // kept its own record.
  const Case cases[] = {
      {"a live object", true, {1, 1}, false, 1.5f, "Nebula"},
      {"an object not yet live gives its name only", false, {1, 1}, false, 2.1f, "Nebula"},
      {"without the copy switch", true, {0, 1}, false, 2.1f, "Nebula"},
      {"without the name switch", true, {1, 0}, false, 1.5f, ""},
      {"switched off: the record only", true, {1, 1}, true, 1.5f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackgroundNodeComponent n(nullptr, nullptr);
    n.SetData(c.data);
    n.SetItemDatabase(&items);
    n.MakeSettings(nullptr);
    // Set before the settings are taken, because that step looks at the switch.
    n.SetSwitchedOff(c.switchedOff);
    n.TakeSettings(&source, c.live);
    EXPECT_FLOAT_EQ(n.GetSettings()->gamma, c.gamma);
    EXPECT_EQ(std::string(n.GetTextureName().Text()), c.name);
  }
  // An object without a name hands over its model (the settings component
  // has none to give).
  BackgroundNodeComponent n(nullptr, nullptr);
  n.MakeSettings(nullptr);
  // With the name gone the node turns to the source's model. There is none, so model and name both
  // stay empty.
  source.SetTextureName(oStringA(""));
  n.TakeSettings(&source, true);
  EXPECT_EQ(n.GetModel(), nullptr);
  EXPECT_TRUE(n.GetTextureName().IsEmpty());
  // A missing source is accepted and simply returns.
  n.TakeSettingsFrom(nullptr);
}

// The values are built from the index, so an entry copied to the wrong place or from the wrong one
// is noticed.
struct Sky final : ILocalSkyBodies {
  oVector4 BlackHole(uint32_t i) const override { return oVector4(float(i), 1, 2, 3); }
  oVector4 LocalStar(uint32_t i) const override { return oVector4(0, 1, 0, 0.5f + float(i)); }
  float BlackHolePower() const override { return 4.0f; }
  float BlackHoleRadiusFactor() const override { return 5.0f; }
  int32_t BlackHoleCount() const override { return 2; }
  float LocalStarRadiusDimming() const override { return 0.25f; }
  int32_t LocalStarCount() const override { return 3; }
};

// The node copies all values of the sky bodies into the renderer, but only through a resolved
// reference with an object behind it. It returns false either way, which keeps it on the list it
// is called from.
TEST_F(BackgroundNodeTest, TheSkyBodiesReachTheRendererWhileTheirReferenceIsResolvedToAnObject) {
  NoScenes host;
  oFragmentRenderManager manager(&host, nullptr, nullptr, "", 4, 8, 0x8000);
  GalaxyBackgroundRenderer renderer(&manager, nullptr);
  node.SetRenderer(&renderer);
  Sky sky;
  ServiceRef unresolved(7);
  unresolved.pointer = static_cast<ILocalSkyBodies*>(&sky);
  ServiceRef none;
  ServiceRef resolved;
  resolved.pointer = static_cast<ILocalSkyBodies*>(&sky);
  // One has a pointer but is unresolved, the other is resolved but has no pointer; each must leave
  // the renderer's values alone.
  for (const ServiceRef& ref : {unresolved, none}) {
    node.SetSkyBodies(ref);
    EXPECT_FALSE(node.CopyLocalBodies());
    EXPECT_EQ(renderer.Bodies().blackHoleCount, 0);
    EXPECT_FLOAT_EQ(renderer.Bodies().localStarRadiusDimming, 0.7f) << "the renderer's own values stay";
  }
  node.SetSkyBodies(resolved);
  EXPECT_FALSE(node.CopyLocalBodies()) << "it stays on its list";
  const BackgroundBodies& b = renderer.Bodies();
  // Entry 2 is filled although the count is 2, so the entries are copied regardless of the count.
  EXPECT_FLOAT_EQ(b.blackHoles[2].x(), 2.0f);
  EXPECT_FLOAT_EQ(b.blackHoles[1].w(), 3.0f);
  EXPECT_FLOAT_EQ(b.localStarDirections[0].y(), 1.0f);
  // The fourth component of a star does not belong to its direction. It is moved to
  // localStarValues, where star 2 has 0.5 + 2 = 2.5, and is 0 here.
  EXPECT_FLOAT_EQ(b.localStarDirections[0].w(), 0.0f) << "a direction";
  EXPECT_FLOAT_EQ(b.localStarValues[2], 2.5f);
  EXPECT_FLOAT_EQ(b.blackHolePower, 4.0f);
  EXPECT_FLOAT_EQ(b.blackHoleRadiusFactor, 5.0f);
  EXPECT_EQ(b.blackHoleCount, 2);
  EXPECT_FLOAT_EQ(b.localStarRadiusDimming, 0.25f);
  EXPECT_EQ(b.localStarCount, 3);
}

// Starting the node puts it on three lists, for the frame, the views and the sky bodies; stopping
// takes it off. Everything here goes through the hubs and not through direct calls.
TEST_F(BackgroundNodeTest, WhileActiveTheFrameAndTheComponentsListsReachIt) {
  NoScenes host;
  oFragmentRenderManager manager(&host, nullptr, nullptr, "", 4, 8, 0x8000);
  RenderCamera camera;
  FragmentScene view(&manager, nullptr, &camera);
  GalaxyBackgroundRenderer renderer(&manager, nullptr);
  Filter filter;
  // Bit number 0 gives the mask 1.
  filter.bits[&view] = 0;
  Sky sky;
  ServiceRef bodies;
  bodies.pointer = static_cast<ILocalSkyBodies*>(&sky);
  Location location;
  location.frame.rows[0][0] = 0.0;
  location.frame.rows[0][1] = 1.0;
  node.SetRenderer(&renderer);
  node.SetViewFilter(&filter);
  node.SetSkyBodies(bodies);
  node.SetTransformSource(Resolved(&location));
  // Runs the three lists in a fixed order, the update first, so the rows are current when the view
  // gets them. The view list takes the address of a view pointer.
  auto frame = [&] {
    float dt = 0.016f;
    gFrameUpdateHub.Run(&dt);
    FragmentScene* v = &view;
    BackgroundNodeComponent::ViewHub().Run(&v);
    BackgroundNodeComponent::BodiesHub().Run(&dt);
  };
  frame();
  // Asking for the record works without a submit; the present mark tells whether the node gave it
  // anything.
  EXPECT_EQ(renderer.ViewRecord(&view)->present, 0u) << "not subscribed before it is active";
  EXPECT_EQ(renderer.Bodies().blackHoleCount, 0);
  node.OnActivated();
  for (int i = 0; i < 2; ++i) frame();
  EXPECT_FLOAT_EQ(node.GetSettings()->rows[0].y(), 1.0f) << "the update ran and stays on its list";
  EXPECT_EQ(renderer.ViewRecord(&view)->present, 1u);
  EXPECT_EQ(renderer.ViewRecord(&view)->viewMask, 1u);
  EXPECT_EQ(renderer.Bodies().blackHoleCount, 2);
  node.OnDeactivated();
  // Clears what the earlier frames submitted, so that a present mark after the next frame could
  // only come from that frame.
  renderer.ReleaseFrameItems();
  // Back to a row whose y is 0; an update that still ran would turn it into 1.
  node.GetSettings()->rows[0] = oVector4(1, 0, 0, 0);
  frame();
  EXPECT_EQ(renderer.ViewRecord(&view)->present, 0u) << "left the lists";
  EXPECT_FLOAT_EQ(node.GetSettings()->rows[0].y(), 0.0f);
}

// Region keys 1 and 2 both name the address 0x00800005'00000010 (bit 23 of
// the high word is the body's and not compared); key 3 is another region.
struct Regions final : IGalacticRegion {
  bool IsReady() const override { return true; }
  bool IsNamingReady() const override { return true; }
  SystemAddress FindSystemByName(const char*, bool) override { return SystemAddress(); }
  void BuildSystemName(oStringA*, SystemAddress, uint16_t, uint16_t, uint16_t) const override {}
  void SearchNames(const char*, oArray<oStringA>*, uint32_t, SystemAddress, bool) override {}
  bool IsCellCentreInRegion(SystemAddress) const override { return false; }
  const RegionTree* GetRegionTree() const override { return nullptr; }
  bool IsOutsideUnflaggedRegions(SystemRequestRef) const override { return false; }
  uint16_t RegionOfPosition(const float*) const override { return 0; }
  uint16_t RegionOfRequest(SystemRequestRef) const override { return 0; }
  // An unknown key returns false and leaves the output untouched, so the caller has to look at the
  // result first.
  bool RegionKeyAddress(uint32_t key, uint64_t* out) const override {
    if (key == 1 || key == 2) *out = 0x0000000500000010ull;
    if (key == 3) *out = 0x0000000600000010ull;
    return key >= 1 && key <= 3;
  }
};

struct Here final : ILocationContainer {
  BodyFrameLocation GetCurrentLocation() const override {
    BodyFrameLocation l;
    l.bodyAddress = address;
    return l;
  }
  // Its high word is 0x00800005 while the region's is 0x00000005. They match only because the bits
  // from 23 up are left out.
  uint64_t address = 0x0080000500000010ull;
};

// The node first takes the source's look and name, then walks its region table in order. The first
// entry that matches the current location ends the search and replaces what it carries.
TEST_F(BackgroundNodeTest, TheFirstRegionEntryOfTheCurrentLocationChoosesTheBackdrop) {
  BackgroundSettingsComponent source(nullptr, nullptr);
  source.SetTextureName(oStringA("Nebula"));
  source.GetSettings()->gamma = 1.5f;
  BackgroundNodeSettings regionLook;
  // Different from the source's 1.5, so the gamma shows which look was used.
  regionLook.gamma = 3.0f;
  const BackgroundRegionEntry other{3, "OtherNebula", &regionLook};
  const BackgroundRegionEntry first{1, "RegionNebula", &regionLook};
  const BackgroundRegionEntry second{2, "SecondNebula", nullptr};
  // Matches the location but carries neither name nor settings. It still ends the search, so the
  // full entry behind it is not reached.
  const BackgroundRegionEntry bare{2, nullptr, nullptr};
  const BackgroundRegionEntry unknown{9, "Unknown", &regionLook};
  struct Case {
    const char* what;
    std::vector<BackgroundRegionEntry> table;
    bool withServices;
    const char* name;
    float gamma;
  };
  // In the second row the entry with key 3 is passed over because its address has 6 in the high
  // word and not 5; key 1 matches next, and key 2 is no longer considered.
  const Case cases[] = {
      {"an empty table: the source's look and name", {}, true, "Nebula", 1.5f},
      {"the first of two matches", {other, first, second}, true, "RegionNebula", 3.0f},
      {"a match without name or settings changes nothing", {bare, first}, true, "Nebula", 1.5f},
      {"an unknown region key", {unknown}, true, "Nebula", 1.5f},
      {"no location or region services", {first}, false, "Nebula", 1.5f},
  };
  Regions regions;
  Here here;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackgroundNodeData data;
    // The node's data points into the case's vector, so the table has to outlive the node, as it
    // does here.
    data.regions = c.table.data();
    data.regionCount = static_cast<uint32_t>(c.table.size());
    BackgroundNodeComponent n(nullptr, nullptr);
    n.SetData(data);
    n.SetItemDatabase(&items);
    // MakeSettings is not called before; choosing the backdrop creates the node's record itself,
    // which the check below confirms.
    EXPECT_TRUE(n.ChooseBackdrop(&source, c.withServices ? &regions : nullptr, c.withServices ? &here : nullptr));
    ASSERT_NE(n.GetSettings(), nullptr);
    EXPECT_STREQ(n.GetTextureName().Text(), c.name);
    EXPECT_FLOAT_EQ(n.GetSettings()->gamma, c.gamma);
    // Sharing the source's record would let the region's look, or a later change, alter the source
    // too.
    EXPECT_NE(n.GetSettings(), source.GetSettings()) << "a copy of its own";
  }
  // The low words must be equal, the high words only in their lower 23 bits: 0x00800005 is
  // compared as 5.
  EXPECT_TRUE(BackgroundNodeComponent::InRegion(0x0080000500000010ull, 0x0000000500000010ull));
  EXPECT_FALSE(BackgroundNodeComponent::InRegion(0x0000000500000011ull, 0x0000000500000010ull)) << "low words";
  EXPECT_TRUE(BackgroundNodeComponent::InRegion(0xFF80000500000010ull, 0x0000000500000010ull))
      << "bits 23 and above of the high word are not compared";
  EXPECT_FALSE(BackgroundNodeComponent::InRegion(0x0000000600000010ull, 0x0000000500000010ull)) << "high words";
}

}  // namespace
}  // namespace background_node_component_test
