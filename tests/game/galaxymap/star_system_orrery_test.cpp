// The orrery's instance records (spheres of stars and planets, orbit line
// billboards), the reference position the offset follows, the orrery's
// start checks (graphics manager, the item "Kilnstar" and the seven render
// items made from its resources, released by the third check), its render
// pass over the frame's views on the recording device, and the orrery and
// its owner on objects: the interfaces they offer, the spawned orrery
// object, its frame step and its kill.
#include "game/galaxymap/star_system_orrery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/frame_view_list.h"
#include "engine/objects/component_type.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_camera.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/body_kinds.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/map_utility.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/game/galaxymap/galaxy_map_fakes.h"
#include "tests/game/galaxymap/one_system_service.h"

namespace star_system_orrery_test {
namespace {

// Compares the instance fields one by one with known inputs, since a value written to the wrong
// slot would still compile and would show up just as a wrong picture.
TEST(OrreryInstancesTest, SpheresAndOrbitLinesCarryTheirDrawingValues) {
  orrery::OrrerySphere sphere;
  sphere.position[0] = 1.0f;
  sphere.position[1] = 2.0f;
  sphere.position[2] = 3.0f;
  sphere.size = 0.5f;
  for (int r = 0; r < 3; ++r) sphere.axes[r][r] = 1.0f;
  // One value off the diagonal makes the axes unsymmetrical. It must come out in position5[1], the
  // second value of the first row; a transposed copy would put it in the second row.
  sphere.axes[0][1] = 0.25f;
  orrery::OrreryMotion motion;
  motion.phase1 = 0.4f;
  motion.phase2 = 0.32f;

  const SphereInstance star = orrery::StarInstance(sphere, motion);
  const float starValues[] = {star.position3[0], star.position3[1], star.position3[2], star.position3[3],
                              star.texcoord4[0], star.texcoord4[1], star.texcoord4[2], star.texcoord4[3],
                              star.position5[0], star.position5[1], star.position5[2]};
  const float starExpected[] = {1.0f, 2.0f, 3.0f, 0.5f, 0.0f, 0.0f, 2.0f, 1.0f, 0.4f, 0.32f, -0.6f};
  for (size_t i = 0; i < std::size(starExpected); ++i) EXPECT_FLOAT_EQ(starValues[i], starExpected[i]) << i;

  // The planet takes no motion: position5 to position7 carry the three axis rows here, where the
  // star's position5 carries the motion's phases.
  const SphereInstance planet = orrery::PlanetInstance(sphere);
  EXPECT_FLOAT_EQ(planet.position3[3], 0.5f);
  EXPECT_FLOAT_EQ(planet.texcoord4[2], 2.0f);
  EXPECT_FLOAT_EQ(planet.texcoord4[3], 1.0f);
  EXPECT_FLOAT_EQ(planet.position5[0], 1.0f);
  EXPECT_FLOAT_EQ(planet.position5[1], 0.25f);
  EXPECT_FLOAT_EQ(planet.position6[1], 1.0f);
  EXPECT_FLOAT_EQ(planet.position7[2], 1.0f);
  EXPECT_FLOAT_EQ(planet.texcoord9[0], 0.5f);
  EXPECT_FLOAT_EQ(planet.texcoord9[1], 0.54f);

  orrery::OrreryLine line;
  line.a[0] = 1.0f;
  line.b[2] = -1.0f;
  // The line's ends go to position0 and position1. The second width is worked out by the caller
  // and passed in: for an argument of 1 it arrives as 0.035 in position2[1], beside the fixed
  // expectation of 0.23.
  const BillboardInstance orbit = orrery::OrbitInstance(line, orrery::OrbitSecondWidth(1.0f));
  EXPECT_FLOAT_EQ(orbit.position0[0], 1.0f);
  EXPECT_FLOAT_EQ(orbit.position1[2], -1.0f);
  EXPECT_FLOAT_EQ(orbit.position2[0], 0.23f);
  EXPECT_FLOAT_EQ(orbit.position2[1], 0.035f);
  const float colour[] = {orbit.position4[0], orbit.position4[1], orbit.position4[2], orbit.position4[3]};
  const float colourExpected[] = {0.0f, 0.5f, 0.5f, 1.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour[i], colourExpected[i]) << i;
  EXPECT_FLOAT_EQ(orbit.texcoord6[0], 1.0f);
  EXPECT_FLOAT_EQ(orbit.texcoord6[1], 1.0f);
}

TEST(OrreryInstancesTest, TheOffsetFollowsTheReferenceAtTheFramesScale) {
  oMatrix44d frame = oMatrix44d::Identity();
  // Row 3 of the matrix holds the translation, so this puts the frame 1.496e11 m along x and
  // leaves y and z at zero.
  frame.rows[3][0] = 1.496e11;
  struct Case {
    float blend;
    float x;
  };
  // Near the orrery 1.496e11 m are 1.7204 units; from 25 units away they
  // shrink to 1.496e-6.
  for (const Case& c : {Case{0.0f, 1.7204f}, Case{1.0f, 1.496e-6f}}) {
    float reference[3];
    orrery::ReferencePosition(frame, c.blend, reference);
    EXPECT_FLOAT_EQ(reference[0], c.x) << c.blend;
    EXPECT_FLOAT_EQ(reference[1], 0.0f);
    orrery::OrreryMotion motion;
    // A new motion is stepped once by 0.1 s and its offset covers 0.35 of the way to the
    // reference: for the near case 0.35 x 1.7204 = 0.60214. The offset thus eases towards the
    // reference instead of jumping to it.
    motion.Step(reference, 0.1f);
    EXPECT_FLOAT_EQ(motion.offset[0], 0.35f * c.x);
  }
}

// --- Start checks and the render pass --------------------------------------------------

class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  // The start checks treat a manager whose pipeline is not ready like one that is not bound, so
  // tests clear this flag to hold the orrery back without taking the manager away.
  bool IsPipelineReady() const override { return ready; }
  o3dDevice* GetRenderDevice() const override { return device; }
  FragmentRenderer* GetGenericRenderer() const override { return renderer; }
  bool ready = true;
  o3dDevice* device = nullptr;
  FragmentRenderer* renderer = nullptr;
};

// Records the holders it is given.
class Pipeline final : public IRenderPipelineService {
 public:
  // Pass registration is refused; the drawing tests reach the orrery through the view hub or by
  // calling Render directly.
  bool RegisterRenderPass(const char*, IPipelinePassRenderer*) override { return false; }
  void UnregisterRenderPass(const char*, IPipelinePassRenderer*) override {}
  void AddDeviceObjectHolder(IDeviceObjectHolder* holder) override { holders.push_back(holder); }
  // Removals go to a list of their own and the holder stays in the first one. A test can then
  // count both registrations and removals after the orrery is gone.
  void RemoveDeviceObjectHolder(IDeviceObjectHolder* holder) override { removed.push_back(holder); }
  std::vector<IDeviceObjectHolder*> holders;
  std::vector<IDeviceObjectHolder*> removed;
};

// The orrery's parameter block as a loaded prototype holds it: two words,
// then the seven name slots, the texts after them, in one arena block.
class ResourceBlock {
 public:
  // An empty name list gives a block of the full slot area with each slot zero, which the test for
  // missing names relies on.
  explicit ResourceBlock(const std::vector<std::string>& names) {
    // Reserves the two words and the seven slots, 8 + 4 x 7 = 36 bytes, before the texts. The
    // first text then starts at byte 36; "Highlights" takes 11 bytes with its terminator, so
    // "Lines1" starts at byte 47.
    std::vector<uint8_t> bytes(StarSystemOrrery::kFirstResourceSlot + 4 * StarSystemOrrery::kResourceCount, 0);
    std::vector<uint32_t> at;
    for (const std::string& name : names) {
      at.push_back(static_cast<uint32_t>(bytes.size()));
      bytes.insert(bytes.end(), name.begin(), name.end());
      bytes.push_back(0);
    }
    size_ = static_cast<uint32_t>(bytes.size());
    // The block has to lie in the resource arena, because the slots are filled with arena offsets
    // and not with pointers.
    bytes_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes.size(), 16));
    std::memcpy(bytes_, bytes.data(), bytes.size());
    const uint32_t base = ResourceArena::Get()->OffsetOf(bytes_);
    for (size_t i = 0; i < at.size(); ++i) {
      // The positions in "at" count from the start of the block; adding the block's own arena
      // offset makes them valid for the arena as a whole. This can be done only after the
      // allocation, when that offset is known.
      const uint32_t slot = base + at[i];
      std::memcpy(bytes_ + StarSystemOrrery::kFirstResourceSlot + 4 * i, &slot, 4);
    }
  }
  ~ResourceBlock() { ResourceArena::Get()->Free(bytes_); }
  // The destructor frees the arena block, so a copy would free it a second time.
  ResourceBlock(const ResourceBlock&) = delete;
  ResourceBlock& operator=(const ResourceBlock&) = delete;
  const uint8_t* Bytes() const { return bytes_; }
  uint32_t Size() const { return size_; }

 private:
  uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
};

// A name's place in this list is its slot number, and with it the index that Item and ResourceName
// take. Reordering the list would put names under the wrong items.
const std::vector<std::string> kNames = {"Highlights", "Lines1", "Lines2", "Lines3", "Orbits", "Planets", "Stars"};

// The orrery on the recording device with the item renderer the graphics
// manager hands out, over Sol of the stand-in galaxy holding one star and
// one planet named "Earth".
class OrreryDrawTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    // The base goes first: the manager and the device used below come from it.
    MaterialTest::SetUp();
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    ASSERT_TRUE(systems_.Build(galaxy_));
    // The highlight is drawn for the planet called "Earth", so the name has to be set for the
    // drawing test to find one highlight sphere.
    systems_.planet->name = "Earth";
    ASSERT_TRUE(systems_.MakeReady());
    renderer_ = std::make_unique<ItemFragmentRenderer>(manager.get(), device);
    manager->AttachRendererToViews(renderer_.get());
    graphics_.device = device;
    graphics_.renderer = renderer_.get();
  }
  void TearDown() override {
    // The orrery goes before the block whose bytes it was built on and before the services it
    // holds pointers to. The renderer is detached from the manager before it is destroyed, and the
    // base, which supplied manager and device, comes last.
    orrery_.reset();
    block_.reset();
    systems_.made.reset();
    galaxy_.Release();
    manager->DetachRendererFromViews(renderer_.get());
    renderer_.reset();
    MaterialTest::TearDown();
  }
  StarSystemOrrery& Make(const std::vector<std::string>& names = kNames) {
    // This assignment frees the previous block at once, while an earlier orrery would still refer
    // to it. A test that makes several orreries therefore resets orrery_ between them.
    block_ = std::make_unique<ResourceBlock>(names);
    orrery_ = std::make_unique<StarSystemOrrery>(nullptr, block_->Bytes());
    // The orrery gets a bare pointer to the block and cannot tell its length, so the size is
    // handed over separately, before it is attached.
    orrery_->SetDataBytes(block_->Size());
    StarSystemOrrery::Services services;
    services.graphics = &graphics_;
    services.items = &items_;
    services.systems = &systems_;
    services.viewHub = &hub_;
    services.pipeline = &pipeline_;
    orrery_->UseServices(services);
    orrery_->OnAttached();
    return *orrery_;
  }
  SystemRequestRef Sol() {
    SystemAddress address;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return one. If the lookup fails, the request is made for a default address.
    EXPECT_TRUE(galaxy_.world->FindSystem("Sol", &address));
    return galaxy_.access->GetSystem(address);
  }
  // The items submitted to the scene, in their order.
  std::vector<const RenderItem*> Submitted(FragmentScene& scene) const {
    std::vector<const RenderItem*> out;
    // A scene without a node for this renderer gives an empty list, the same result as a scene
    // that was given no items.
    auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene.RendererNode(renderer_->slot));
    if (node == nullptr) return out;
    for (uint32_t i = 0; i < node->items.Count(); ++i) out.push_back(node->items[i].item);
    return out;
  }
  static uint32_t SphereCount(const StarSystemOrrery& orrery, uint32_t index) {
    // The cast is unchecked: the index must be one of the highlight, planet or star items, and the
    // item must exist. LineCount has the same rule for the line lists.
    return static_cast<uint32_t>(static_cast<InstancedSphereItem*>(orrery.Item(index))->Instances().size());
  }
  static uint32_t LineCount(const StarSystemOrrery& orrery, uint32_t index) {
    return static_cast<uint32_t>(static_cast<BillboardListItem*>(orrery.Item(index))->List(false).size());
  }

  map_test::StandInGalaxyServices galaxy_;
  map_test::OneSystemService systems_;
  Graphics graphics_;
  // The item database is built around the one item name that the start checks are expected to ask
  // for.
  galaxy_map_fakes::Items items_{"Kilnstar"};
  SubscriberHub hub_;
  Pipeline pipeline_;
  std::unique_ptr<ItemFragmentRenderer> renderer_;
  std::unique_ptr<ResourceBlock> block_;
  std::unique_ptr<StarSystemOrrery> orrery_;
};

TEST_F(OrreryDrawTest, TheFirstCheckWaitsForTheGraphicsManagerAndTheItemThenMakesTheSevenItems) {
  StarSystemOrrery& orrery = Make();
  struct Step {
    bool graphics;
    bool pipeline;
    bool database;
    bool loaded;
    const char* reason;
  };
  const char* const kGraphicsWait = "Waiting for interface IGraphicsManager that isn't bound";
  // The steps run in order on the same orrery and each one clears one more obstacle: manager,
  // pipeline, database, item data. A null reason marks the step whose text is checked just for the
  // item's name.
  const Step steps[] = {
      {false, false, true, false, kGraphicsWait},
      {true, false, true, false, kGraphicsWait},
      {true, true, false, false, "Waiting for interface IItemDatabase that isn't bound"},
      {true, true, true, false, nullptr},  // the item's data wait
      // Made; then the map movie (no UI here).
      {true, true, true, true, "Delayed by UI movie 'GalaxyMapUI' (Loading)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.graphics << step.pipeline << step.database << step.loaded);
    StarSystemOrrery::Services services;
    services.graphics = step.graphics ? &graphics_ : nullptr;
    services.items = step.database ? &items_ : nullptr;
    services.systems = &systems_;
    orrery.UseServices(services);
    graphics_.ready = step.pipeline;
    items_.unit.loaded = step.loaded;
    ReadinessReporter reporter(true);
    // The check still answers false in the last step, after the items are made, since the map
    // movie it waits for next is not there. The items' presence has to be read from Item, not from
    // the result.
    EXPECT_FALSE(orrery.ReadinessPhase1(reporter));
    if (step.reason != nullptr) {
      EXPECT_STREQ(reporter.Text().Text(), step.reason);
    } else {
      EXPECT_NE(std::string(reporter.Text().Text()).find("Kilnstar"), std::string::npos) << reporter.Text().Text();
    }
    // Nothing is made before the item's data has loaded.
    for (uint32_t i = 0; i < StarSystemOrrery::kResourceCount; ++i) {
      EXPECT_EQ(orrery.Item(i) != nullptr, step.loaded) << i;
    }
  }
  // The item asked for is "Kilnstar" (the check took it itself).
  EXPECT_TRUE(orrery.ItemData().IsLoaded());
  // Spheres for the highlight, the planets and the stars; line lists for
  // the other four.
  for (uint32_t i = 0; i < StarSystemOrrery::kResourceCount; ++i) {
    const bool sphere =
        i == StarSystemOrrery::kHighlights || i == StarSystemOrrery::kPlanets || i == StarSystemOrrery::kStars;
    // dynamic_cast tests the item's real type in both directions, which the unchecked casts in
    // SphereCount and LineCount depend on.
    EXPECT_EQ(dynamic_cast<InstancedSphereItem*>(orrery.Item(i)) != nullptr, sphere) << i;
    EXPECT_EQ(dynamic_cast<BillboardListItem*>(orrery.Item(i)) != nullptr, !sphere) << i;
  }
  // A later graphics wait does not make them again.
  MapRenderItem* first = orrery.Item(0);
  ReadinessReporter again(true);
  orrery.ReadinessPhase1(again);
  // Comparing the pointer is enough: items made a second time would be different objects while the
  // first are still held.
  EXPECT_EQ(orrery.Item(0), first);

  ReadinessReporter stop(true);
  // The third check has nothing to wait for: it releases the items and answers true in the same
  // call.
  EXPECT_TRUE(orrery.ReadinessPhase3(stop));
  for (uint32_t i = 0; i < StarSystemOrrery::kResourceCount; ++i) EXPECT_EQ(orrery.Item(i), nullptr) << i;
}

// The items hold device objects: the orrery holds them for the pipeline,
// which may close the device before the orrery object is killed.
TEST_F(OrreryDrawTest, TheItemsGoWhenTheDeviceClosesAndAreNotMadeAgain) {
  struct Case {
    bool told;       // the pipeline tells its holders the device is closing
    bool stopCheck;  // the third check runs
    size_t removed;  // the times the orrery takes itself off
  };
  // Once the pipeline has told the orrery, it does not take itself off afterwards, with or without
  // the third check. Otherwise it does so exactly once, in the third check or, in the last case,
  // when it is destroyed.
  for (const Case c : {Case{true, false, 0}, Case{true, true, 0}, Case{false, true, 1}, Case{false, false, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.told << c.stopCheck);
    // The pipeline is shared by all four cases and keeps what it recorded, so both lists are
    // emptied before the next orrery registers.
    pipeline_.holders.clear();
    pipeline_.removed.clear();
    StarSystemOrrery& orrery = Make();
    items_.unit.loaded = true;
    ReadinessReporter reporter(true);
    orrery.ReadinessPhase1(reporter);
    ASSERT_NE(orrery.Item(0), nullptr);
    // Making the items registers the orrery itself, once, and not the seven items separately.
    ASSERT_EQ(pipeline_.holders, (std::vector<IDeviceObjectHolder*>{&orrery}));
    if (c.told) {
      pipeline_.holders.front()->ReleaseDeviceObjects();
      for (uint32_t i = 0; i < StarSystemOrrery::kResourceCount; ++i) EXPECT_EQ(orrery.Item(i), nullptr) << i;
      ReadinessReporter again(true);
      // The first check runs on to the movie wait without making the items again, so no new device
      // objects appear on a device that is closing.
      EXPECT_FALSE(orrery.ReadinessPhase1(again));
      EXPECT_STREQ(again.Text().Text(), "Delayed by UI movie 'GalaxyMapUI' (Loading)");
      for (uint32_t i = 0; i < StarSystemOrrery::kResourceCount; ++i) EXPECT_EQ(orrery.Item(i), nullptr) << i;
    }
    if (c.stopCheck) {
      ReadinessReporter stop(true);
      EXPECT_TRUE(orrery.ReadinessPhase3(stop));
    }
    // Destroying the orrery here, before the counts, makes a removal done in its destructor
    // visible, and leaves none alive when Make replaces the block.
    orrery_.reset();
    EXPECT_EQ(pipeline_.removed.size(), c.removed);
    // The test pipeline does not erase holders, so a count of 1 means that the orrery registered
    // once over its whole life.
    EXPECT_EQ(pipeline_.holders.size(), 1u);
  }
}

TEST_F(OrreryDrawTest, TheSecondCheckAsksForTheItemOnlyOnceTheGraphicsManagerIsReady) {
  StarSystemOrrery& orrery = Make();
  graphics_.ready = false;
  ReadinessReporter waiting(true);
  EXPECT_FALSE(orrery.ReadinessPhase2(waiting));
  EXPECT_STREQ(waiting.Text().Text(), "Waiting for interface IGraphicsManager that isn't bound");
  // An unset item shows that the check stopped at the manager and did not ask the database at all.
  EXPECT_FALSE(orrery.ItemData().IsSet());
  graphics_.ready = true;
  ReadinessReporter ready(true);
  EXPECT_TRUE(orrery.ReadinessPhase2(ready));
  EXPECT_TRUE(orrery.ItemData().IsSet());
  EXPECT_EQ(orrery.ItemData().Unit(), &items_.unit);
}

TEST_F(OrreryDrawTest, ABlockWithoutNamesMakesNoItemsAndDrawsNothing) {
  // The block is the full 36 bytes with empty slots, so its size is in order and just the names
  // are absent.
  StarSystemOrrery& orrery = Make({});
  items_.unit.loaded = true;
  ReadinessReporter reporter(true);
  EXPECT_FALSE(orrery.ReadinessPhase1(reporter));
  // Missing names are no reason to wait: the check passes the manager and the item and stops at
  // the movie, as it does with a full block.
  EXPECT_STREQ(reporter.Text().Text(), "Delayed by UI movie 'GalaxyMapUI' (Loading)");
  for (uint32_t i = 0; i < StarSystemOrrery::kResourceCount; ++i) EXPECT_EQ(orrery.Item(i), nullptr) << i;
  orrery.SetSystem(Sol());
  RenderCamera camera;
  FragmentScene main(manager.get(), nullptr, &camera);
  // Marks the scene as a drawing view, the same flag that gets items in the test below. The empty
  // result therefore comes from the missing items and not from a skipped view.
  main.flags = 1;
  orrery.Render({StarSystemOrrery::View{&main, {0.0f, 0.0f, 5.0f}}});
  EXPECT_TRUE(Submitted(main).empty());
}

TEST_F(OrreryDrawTest, EachDrawingViewGetsTheSystemFromItsEyeAndTheItemsInTheirDrawingOrder) {
  StarSystemOrrery& orrery = Make();
  items_.unit.loaded = true;
  ReadinessReporter reporter(true);
  orrery.ReadinessPhase1(reporter);
  ASSERT_NE(orrery.Item(StarSystemOrrery::kStars), nullptr);
  orrery.SetSystem(Sol());
  // Joins the view hub. Without this the Run calls below would not reach the orrery.
  orrery.OnActivated();
  ASSERT_TRUE(orrery.InRenderPass());

  RenderCamera camera;
  FragmentScene main(manager.get(), nullptr, &camera);
  FragmentScene hidden(manager.get(), nullptr, &camera);
  main.flags = 1;
  // Both views get the same eye and the same camera; the flags alone decide that one receives
  // items and the other none.
  hidden.flags = 2;
  FrameViewList list;
  for (FragmentScene* scene : {&main, &hidden}) {
    ViewRegistration registration;
    registration.scene = scene;
    registration.position = oVector4(0.0f, 3.0f, 4.0f, 1.0f);
    ASSERT_TRUE(list.Append(registration));
  }
  // Through the view-list hub the orrery joined (its argument is the
  // frame's list).
  const void* frame = &list;
  // The hub passes on the address of the argument, so what it gets is a pointer to the list
  // pointer. Both the variable and the list have to live until Run returns.
  hub_.Run(&frame);
  const float* eye = orrery.LastEye();
  EXPECT_FLOAT_EQ(eye[1], 3.0f);
  EXPECT_FLOAT_EQ(eye[2], 4.0f);
  // The star, the planet with its orbit of 256 lines, and the highlight of
  // "Earth"; the line lists 1 to 3 hold nothing and are not submitted.
  EXPECT_EQ(SphereCount(orrery, StarSystemOrrery::kStars), 1u);
  EXPECT_EQ(SphereCount(orrery, StarSystemOrrery::kPlanets), 1u);
  EXPECT_EQ(SphereCount(orrery, StarSystemOrrery::kHighlights), 1u);
  EXPECT_EQ(LineCount(orrery, StarSystemOrrery::kOrbits), 256u);
  // Items are compared by pointer and in sequence, so a change in the drawing order fails as well
  // as a missing item. The order differs from the slot order, where the highlights come first.
  const std::vector<const RenderItem*> order = {
      orrery.Item(StarSystemOrrery::kStars), orrery.Item(StarSystemOrrery::kPlanets),
      orrery.Item(StarSystemOrrery::kOrbits), orrery.Item(StarSystemOrrery::kHighlights)};
  EXPECT_EQ(Submitted(main), order);
  EXPECT_TRUE(Submitted(hidden).empty());

  // A frame whose draw never ran (nothing emptied the spheres) is not
  // drawn twice over by the next.
  hub_.Run(&frame);
  EXPECT_EQ(SphereCount(orrery, StarSystemOrrery::kStars), 1u);
  EXPECT_EQ(SphereCount(orrery, StarSystemOrrery::kHighlights), 1u);
  EXPECT_EQ(LineCount(orrery, StarSystemOrrery::kOrbits), 256u);

  // Stopped, the hub no longer reaches it.
  orrery.OnDeactivated();
  EXPECT_FALSE(orrery.InRenderPass());
  FrameViewList nearer;
  ViewRegistration registration;
  registration.scene = &main;
  // A different eye, y = 1 instead of 3. If the stopped orrery were still reached, LastEye would
  // take the new value.
  registration.position = oVector4(0.0f, 1.0f, 0.0f, 1.0f);
  ASSERT_TRUE(nearer.Append(registration));
  const void* later = &nearer;
  hub_.Run(&later);
  EXPECT_FLOAT_EQ(orrery.LastEye()[1], 3.0f);
}

TEST_F(OrreryDrawTest, WhileStartedTheScanIsCentredOnTheShownSystem) {
  StarSystemOrrery& orrery = Make();
  // The scan exists just between activation and deactivation; outside that time the pointer is
  // null.
  EXPECT_EQ(orrery.Scan(), nullptr);
  orrery.OnActivated();
  // Started without a system: centred on the zero address.
  ASSERT_NE(orrery.Scan(), nullptr);
  EXPECT_EQ(orrery.Scan()->Centre().Value(), 0u);
  EXPECT_FLOAT_EQ(orrery.Scan()->Radius(), 20.0f);
  const SystemRequestRef sol = Sol();
  orrery.SetSystem(sol);
  EXPECT_EQ(orrery.Scan()->Centre().Value(), sol.GetAddress().Value());
  // Setting a system while started moves the existing scan, which counts as one change. Setting
  // the same system again leaves the count at 1, so the repeat does not restart anything.
  EXPECT_EQ(orrery.Scan()->Changes(), 1);
  orrery.SetSystem(sol);
  EXPECT_EQ(orrery.Scan()->Changes(), 1);
  orrery.OnDeactivated();
  EXPECT_EQ(orrery.Scan(), nullptr);
  // Started again with Sol held: centred on it from the start.
  orrery.OnActivated();
  ASSERT_NE(orrery.Scan(), nullptr);
  EXPECT_EQ(orrery.Scan()->Centre().Value(), sol.GetAddress().Value());
  // The new scan was made with Sol as its centre, so there was no move to count. A scan first
  // centred on zero and then moved would show 1.
  EXPECT_EQ(orrery.Scan()->Changes(), 0);
  orrery.OnDeactivated();
}

// --- On objects ------------------------------------------------------------------------

class OrreryWorld : public object_test::ObjectWorld, public IPrototypeSpawner {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The fixture itself is the spawner, so the map's request for its orrery object ends in
    // CreateObject below.
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(this));
    // One byte is far less than the 36 the resource names need. The spawned orrery therefore has
    // no names, which these tests do not depend on.
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("StarSystemMap"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(StarSystemOrrery::kClassName, &byte, 1));
    // The plain pointer stays valid when prototypes_ grows later: the vector moves its
    // unique_ptrs, not the prototypes they own.
    orreryPrototype_ = prototypes_.back().get();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Parent"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(StarSystemMap::kClassName, &byte, 1));
    parent_ = Create(*prototypes_.back());
    GameObject::FromHandle(parent_)->GoLive();
    // Going live takes passes of the object system, so the interface is asked for only after the
    // parent has arrived there.
    PassUntil([&] { return parent_.IsLive(); });
    // Goes back to the interface type first and then down to the class. A direct cast from the
    // queried pointer would miss any offset between the interface and the whole object.
    map_ = static_cast<StarSystemMap*>(static_cast<IStarSystemMap*>(
        GameObject::FromHandle(parent_)->QueryInterface(InterfaceIdFor<IStarSystemMap>())));
    ASSERT_NE(map_, nullptr);
  }
  void TearDown() override {
    // Runs also after a test that has already deactivated the map, so Deactivate has to stand a
    // second call. The null check covers a SetUp that stopped early.
    if (map_ != nullptr) map_->Deactivate();
    // One more pass lets the kill requested by Deactivate be worked on before the base takes the
    // world down.
    system_->RunPass(0.016f);
    ObjectWorld::TearDown();
  }
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    return CreateObject(name.Text(), localOnly, parent);
  }
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    // Records the name before deciding whether to serve it, so unexpected requests show up in the
    // test too. A null name is stored as empty, since a std::string must not be built from null.
    spawned_.push_back(name != nullptr ? name : "");
    // Any other name gets an empty handle, which the caller sees as a failed spawn.
    if (spawned_.back() != "StarSystemMap") return GameObjectHandle();
    return factory_->CreateFromPrototype(*orreryPrototype_, localOnly, parent);
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }

  // The component types are members, so they exist before SetUp builds the prototypes that name
  // them and are destroyed after TearDown has finished.
  ComponentType<StarSystemOrrery> orreryType_{StarSystemOrrery::kClassName, 4};
  ComponentType<StarSystemMap> mapType_{StarSystemMap::kClassName, 4};
  const ObjectPrototype* orreryPrototype_ = nullptr;
  std::vector<std::string> spawned_;
  GameObjectHandle parent_;
  StarSystemMap* map_ = nullptr;
};

TEST_F(OrreryWorld, ActivatingSpawnsTheOrreryObjectAndDeactivatingKillsIt) {
  map_->Activate();
  // Comparing the whole list shows that activation asked for one object and no more.
  EXPECT_EQ(spawned_, (std::vector<std::string>{"StarSystemMap"}));
  ASSERT_TRUE(map_->OrreryObject().IsSet());
  auto* orrery = static_cast<StarSystemOrrery*>(map_->Orrery());
  ASSERT_NE(orrery, nullptr);
  // Without the galaxy's region and access services no system is held, and
  // nothing is drawn.
  EXPECT_FALSE(map_->HoldsRequest());
  EXPECT_FALSE(orrery->HoldsSystem());
  const float eye[3] = {0.0f, 0.0f, 5.0f};
  // An empty set of items is enough here, because the false result comes from the missing system.
  EXPECT_FALSE(orrery->DrawSystem(eye, orrery::OrreryItems{}));
  map_->FocusEarth();
  // Focusing without a system is harmless and leaves the reference null.
  EXPECT_EQ(orrery->Reference(), nullptr);

  // A held request that names no star: nothing drawn either.
  orrery->SetSystem(SystemRequestRef());
  // An empty request still counts as held: HoldsSystem tells that a request was set, not that it
  // leads to a star, so drawing has to make its own test.
  EXPECT_TRUE(orrery->HoldsSystem());
  EXPECT_FALSE(orrery->DrawSystem(eye, orrery::OrreryItems{}));

  // Keeps a copy of the handle, because Deactivate clears the map's own and the object's end could
  // not be followed without it.
  const GameObjectHandle object = map_->OrreryObject();
  map_->Deactivate();
  EXPECT_FALSE(map_->OrreryObject().IsSet());
  EXPECT_EQ(map_->Orrery(), nullptr);
  // The kill takes effect over the following passes. The check after it repeats the condition
  // because PassUntil may also stop without reaching it.
  PassUntil([&] { return !object.IsGoingLiveOrLater(); });
  EXPECT_FALSE(object.IsGoingLiveOrLater());
}

// A block that does not hold the seven resource names is said once and
// leaves them empty; the orrery still waits (no graphics manager here).
TEST_F(OrreryWorld, ABlockWithoutItsResourceNamesIsLoggedAndLeavesThemEmpty) {
  struct Case {
    uint32_t bytes;
    const char* line;
  };
  // The limit is 8 + 7 x 4 = 36 bytes. 35 fails by one byte; 36 zero bytes pass the size check,
  // but slot 0 at byte 8 names nothing, so a different line is logged.
  const Case cases[] = {{1, "StarSystemOrrery: the parameter block holds 1 bytes, not the 36 of its resource names"},
                        {35, "StarSystemOrrery: the parameter block holds 35 bytes, not the 36 of its resource names"},
                        {36, "StarSystemOrrery: resource name 0 (byte 8) is missing or unreadable"}};
  const uint8_t zeros[36] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The log is captured from before the object is created, and anew for each case, so the count
    // of 1 covers the object's whole start.
    object_test::LogLines log;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Orrery"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(StarSystemOrrery::kClassName, zeros, c.bytes));
    GameObjectHandle handle = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle);
    ASSERT_NE(object, nullptr);
    object->GoLive();
    // The condition does not come true on purpose, so the passes run up to the given limit. A
    // message repeated in each pass would raise the count above 1.
    PassUntil([] { return false; }, 3);
    EXPECT_EQ(log.CountContaining(c.line), 1u) << ::testing::PrintToString(log.Lines());
    auto* orrery = static_cast<StarSystemOrrery*>(handle.GetInterface<IStarSystemOrrery>());
    ASSERT_NE(orrery, nullptr);
    // All seven names are empty, not just the one in the message: after the first bad name none is
    // kept.
    for (uint32_t i = 0; i < StarSystemOrrery::kResourceCount; ++i) EXPECT_TRUE(orrery->ResourceName(i).IsEmpty());
    EXPECT_FALSE(handle.IsLive());
    ReadinessReporter waiting(true);
    EXPECT_FALSE(orrery->ReadinessPhase1(waiting));
    EXPECT_STREQ(waiting.Text().Text(), "Waiting for interface IGraphicsManager that isn't bound");
    // Kills the object and waits for it to go, so the next case starts without an orrery that is
    // still waiting and could add to its log.
    handle.KillObject(0);
    PassUntil([&] { return !handle.IsGoingLiveOrLater(); });
  }
}

}  // namespace
}  // namespace star_system_orrery_test
