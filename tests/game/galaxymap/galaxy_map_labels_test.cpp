// The galaxy map's name labels: the layouts record and the label cells,
// the star labels' depth order, overlap dimming, scales and facing; and the
// labels component over the stand-in galaxy with a real UI recording what
// the label movie receives: its waits, the labels it makes, the star,
// region and grid names it sends and the labels it shows, places and
// scales.
#include "game/galaxymap/galaxy_map_labels_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/frame_view_list.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/uv_scale_offset_binding.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/ui/ui_movie_binding.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_screen_proxy.h"
#include "galaxy_map_fakes.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_texture.h"
#include "standin_galaxy_services.h"
#include "tests/core/o3d/o3d_fixture.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/camera_stack_fakes.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace galaxy_map_labels_test {

using map_labels::LabelLayout;
using map_labels::StarLabelRecord;

// Copies the three layouts byte for byte into the form a component's configuration has: six 4-byte
// words each, 72 bytes together.
std::vector<uint8_t> Record(const LabelLayout (&layouts)[3]) {
  std::vector<uint8_t> bytes(map_labels::kConfigBytes);
  std::memcpy(bytes.data(), layouts, bytes.size());
  return bytes;
}

// Checks one good record, then records each spoilt in one place. A refusal must name the layout
// concerned and leave the caller's layouts as they were.
TEST(MapLabelRules, TheLayoutsAreReadWholeOrRefusedNamingTheLayout) {
  const LabelLayout good[3] = {
      {0.0f, 0.0f, 0.125f, 0.025f, 8, 40}, {0.0f, 0.5f, 0.25f, 0.05f, 4, 16}, {0.5f, 0.5f, 0.125f, 0.05f, 4, 13}};
  LabelLayout read[3];
  std::string error;
  const std::vector<uint8_t> bytes = Record(good);
  ASSERT_TRUE(map_labels::ReadLayouts(bytes.data(), bytes.size(), read, &error)) << error;
  EXPECT_EQ(read[1].y0, 0.5f);
  EXPECT_EQ(read[2].columns, 4u);
  EXPECT_EQ(read[0].count, 40u);

  struct Case {
    const char* name;
    size_t size;
    uint32_t layout;
    uint32_t word;
    uint32_t value;
    const char* message;
  };
  // The bit pattern of a quiet NaN. Values go in as raw words, so that one table can spoil both
  // float and integer fields.
  const uint32_t nan = 0x7FC00000u;
  const Case cases[] = {
      {"short", 71, 0, 0, 0, "the label layouts need 72 bytes, the record has 71"},
      {"NaN corner", 72, 1, 0, nan, "the region layout has a non-finite value"},
      {"infinite cell", 72, 2, 3, 0x7F800000u, "the grid layout has a non-finite value"},
      {"too many", 72, 0, 5, 4097, "the star layout asks for 4097 labels, more than 4096"},
      {"no columns", 72, 2, 4, 0, "the grid layout has labels but no columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = Record(good);
    // Overwrites one word at layout * 24 + word * 4. Layout 2, word 4 is byte 64, the grid
    // layout's column count. The short case skips this, as only the size passed on matters there.
    if (c.size >= 72) std::memcpy(bad.data() + c.layout * 24 + c.word * 4, &c.value, 4);
    LabelLayout untouched[3] = {};
    // A marker: if a refused record were partly copied out, 77 would be gone.
    untouched[0].count = 77;
    EXPECT_FALSE(map_labels::ReadLayouts(bad.data(), c.size, untouched, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(untouched[0].count, 77u);
  }
  // No labels need no columns.
  LabelLayout none[3] = {good[0], good[1], {0.0f, 0.0f, 0.0f, 0.0f, 0, 0}};
  const std::vector<uint8_t> empty = Record(none);
  EXPECT_TRUE(map_labels::ReadLayouts(empty.data(), empty.size(), read, &error)) << error;
}

// Cell i sits in column i % columns and row i / columns. With 4 columns label 9 is in column 1,
// row 2, so u = 0.5 + 0.125 and v = 0.25 + 2 * 0.0625.
TEST(MapLabelRules, ALabelsCellLiesInTheRowsOfItsLayoutsColumns) {
  const LabelLayout layout{0.5f, 0.25f, 0.125f, 0.0625f, 4, 13};
  struct Case {
    uint32_t i;
    float u, v;
  } const cases[] = {{0, 0.5f, 0.25f}, {3, 0.875f, 0.25f}, {4, 0.5f, 0.3125f}, {9, 0.625f, 0.375f}};
  for (const Case& c : cases) {
    float cell[4];
    map_labels::CellOf(layout, c.i, cell);
    // The cell's size comes first and its corner second. Exact comparison works because the
    // numbers are all sums of powers of two.
    EXPECT_EQ(cell[0], 0.125f) << c.i;
    EXPECT_EQ(cell[1], 0.0625f) << c.i;
    EXPECT_EQ(cell[2], c.u) << c.i;
    EXPECT_EQ(cell[3], c.v) << c.i;
  }
}

// A label covers 0.25 by about 0.067 on the screen, and an earlier one of alpha 1 loses the share
// of it that is covered. Shifted by half of each, a quarter is covered and 0.75 is left. The later
// label's own alpha does not scale the loss, but at 0.1 it dims nothing, while at 0.2 it does.
TEST(MapLabelRules, AnOverlapDimsTheEarlierLabelAndFaintLabelsDimNone) {
  struct Case {
    const char* name;
    float alphaA, alphaB;
    float dx, dy;
    float expectA, expectB;
  } const cases[] = {
      {"one point", 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
      {"the later one faint", 1.0f, 0.1f, 0.0f, 0.0f, 1.0f, 0.1f},
      {"just bright enough", 1.0f, 0.2f, 0.0f, 0.0f, 0.0f, 0.2f},
      {"the earlier one faint", 0.1f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
      {"half across", 1.0f, 1.0f, 0.125f, 0.0f, 0.5f, 1.0f},
      {"a quarter, across and up", 1.0f, 1.0f, -0.125f, 0.0333333f, 0.75f, 1.0f},
      {"side by side", 1.0f, 1.0f, 0.25f, 0.0f, 1.0f, 1.0f},
      {"one above the other", 1.0f, 1.0f, 0.0f, 0.07f, 1.0f, 1.0f},
      {"clamped at 0", 0.3f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StarLabelRecord> records(2);
    records[0].alpha = c.alphaA;
    records[1].alpha = c.alphaB;
    // Only the second record is moved, so dx and dy are the distance between the two.
    records[1].screen[0] = c.dx;
    records[1].screen[1] = c.dy;
    map_labels::DimOverlaps(records);
    EXPECT_NEAR(records[0].alpha, c.expectA, 1e-5f);
    // Exact, since the later label of a pair must come out unchanged.
    EXPECT_EQ(records[1].alpha, c.expectB);
  }
}

TEST(MapLabelRules, RecordsSortFarthestFirstAndScalesFollowTheKind) {
  // 7 shares no factor with any of these sizes, so (i * 7) % n gives each depth once in mixed
  // order. For n = 5 that is -3, -1, 1, -2, 0, with depths behind the camera among them.
  for (size_t n : {size_t{5}, size_t{15}, size_t{16}, size_t{40}}) {
    std::vector<StarLabelRecord> records(n);
    for (size_t i = 0; i < n; ++i) records[i].cameraSpace[2] = static_cast<float>((i * 7) % n) - 3.0f;
    map_labels::SortByDepth(records);
    for (size_t i = 1; i < n; ++i) EXPECT_GE(records[i - 1].cameraSpace[2], records[i].cameraSpace[2]) << n;
  }
  struct Case {
    int32_t kind;
    float expected;
  } const cases[] = {{map_labels::kRegion, 30.0f}, {map_labels::kGrid, 100.0f}, {map_labels::kStar, 44.0f}, {7, 1.0f}};
  // A region scales by the first distance and a grid label by the second. A star's 44 depends on
  // neither, and an unknown kind such as 7 falls back to 1.
  for (const Case& c : cases) EXPECT_EQ(map_labels::LabelScale(c.kind, 30.0f, 100.0f), c.expected) << c.kind;
}

// The label's x and z rows come out as the camera's negated, while y is kept. Flipping both keeps
// the axes right-handed; flipping z alone would mirror the text.
TEST(MapLabelRules, ALabelFacingTheCameraLooksBackAlongItsViewAndStaysWhereItIs) {
  // The camera turned a quarter about y: looking along -x.
  oMatrix44 camera = oMatrix44::Identity();
  camera.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  camera.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  oMatrix44 label = oMatrix44::Identity();
  label.translation = oVector4(5.0f, 6.0f, 7.0f, 1.0f);
  map_labels::FaceCamera(camera, &label);
  const float expected[3][3] = {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
  for (int row = 0; row < 3; ++row) {
    EXPECT_NEAR(label.rows[row].x(), expected[row][0], 1e-6f) << row;
    EXPECT_NEAR(label.rows[row].y(), expected[row][1], 1e-6f) << row;
    EXPECT_NEAR(label.rows[row].z(), expected[row][2], 1e-6f) << row;
  }
  // Only the rows may turn. The translation set above has to survive.
  EXPECT_EQ(label.translation.x(), 5.0f);
  EXPECT_EQ(label.translation.z(), 7.0f);
}

// A frame's views in the client: the map's own view among the user
// interface's scene, the far layer and a schematic display. The labels go
// to the map's view alone (drawn into the others they showed, untextured, in
// their targets); a frame without a main view takes none.
TEST(MapLabelRules, TheLabelsGoToTheFramesMainViewAlone) {
  RenderCamera camera;
  FragmentScene gui(nullptr, nullptr, &camera), map(nullptr, nullptr, &camera), far(nullptr, nullptr, &camera),
      schematic(nullptr, nullptr, &camera);
  // The scenes carry different flags, yet the choice must follow the registration's main mark. In
  // the third case the map's scene is present without that mark and still is not taken.
  gui.flags = 0x10003;
  far.flags = FragmentScene::kFarLayer | 1;
  schematic.flags = 0x40003;
  struct Case {
    const char* name;
    std::vector<FragmentScene*> scenes;
    int main;  // the main entry's index, -1 for none
    FragmentScene* expected;
  } const cases[] = {
      {"the map's view second", {&gui, &map, &far, &schematic}, 1, &map},
      {"the map's view first", {&map, &gui, &far}, 0, &map},
      {"no main view", {&gui, &map, &far}, -1, nullptr},
      {"no views", {}, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameViewList views;
    for (size_t i = 0; i < c.scenes.size(); ++i) {
      ViewRegistration registration;
      registration.scene = c.scenes[i];
      registration.camera = &camera;
      // With main at -1 no index matches, so no entry is marked.
      registration.main = static_cast<int>(i) == c.main ? 1 : 0;
      ASSERT_TRUE(views.Append(registration));
    }
    EXPECT_EQ(GalaxyMapLabelsComponent::LabelScene(views), c.expected);
  }
}

// --- The component ---------------------------------------------------------

struct View final : GalaxyMapView {
  void GetMapCamera(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  // Answers from a flag that has to be set before the component is made, as the direct mode test
  // does.
  bool IsDirectSystemMode() const override { return direct; }
  bool direct = false;
};

struct MapUi final : IGalaxyMapUI {
  void ClearStatus() override {}
  void SetStatusProgress(float) override {}
  void SetStatusTexts(const char*, const char*, int32_t) override {}
  void SetStatusTextsNotFound(const char*, const char*) override {}
  // Only number 0, the star names' switch, can be on; any other number gets false.
  bool GetUiState(int32_t which) const override { return which == 0 && starNames; }
  bool starNames = true;
};

struct Camera final : IGalaxyMapCamera {
  void FlyTo(const oVector4&) override {}
  oVector4 CurrentFocus() const override { return focus; }
  bool IsMoving() const override { return false; }
  bool IsFocusMoving() const override { return false; }
  bool IsTransitionRunning() const override { return false; }
  float SnapRadius() const override { return 0.0f; }
  // This is the map camera the label update reads, and it looks along its negative z row. The
  // camera in the fake camera stack, used for projecting, looks along its positive z row.
  bool GetTransform(oMatrix44* out) const override {
    *out = transform;
    return true;
  }
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 focus = oVector4::Zero();
};

// Projects what lies ahead of the camera (camera-space z above 0) at its
// camera-space x and y over `divisor`.
class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  // Answers for view 0 only. The point is taken relative to the camera and measured along the
  // camera's three rows, which gives camera-space x, y and depth.
  bool ProjectWithView(const oVector4& point, int32_t index, oVector4* out) const override {
    if (index != 0) return false;
    const oVector4 r = point - camera->translation;
    const auto dot = [&r](const oVector4& axis) { return r.x() * axis.x() + r.y() * axis.y() + r.z() * axis.z(); };
    const float z = dot(camera->rows[2]);
    // Written as a negation so that a depth of 0 or NaN is refused too, which also keeps the
    // perspective division away from zero.
    if (!(z > 0.0f)) return false;
    // In a perspective view the divisor acts as the tangent of half the viewing angle. With
    // 0.57735 a point 100 deep reaches screen x = 1 at 57.7 to the side.
    const float d = perspective ? z * divisor : divisor;
    *out = oVector4(dot(camera->rows[0]) / d, dot(camera->rows[1]) / d, 0.5f, 1.0f);
    return true;
  }
  // Points at the fake camera stack's camera, so a test that moves that one moves the projection
  // with it.
  const oMatrix44* camera = nullptr;
  float divisor = 100.0f;
  // Camera-space x and y over z times the divisor (a perspective view).
  bool perspective = false;
};

// The test movies, each drawn into `texture` (null: the blank texture)
// once loaded.
struct TexturedLoader final : IUIMovieLoader {
  explicit TexturedLoader(frontend_test::Loader* loader) : movies(loader) {}
  bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                 std::unique_ptr<UICommunicationBridge>* bridge) override {
    return movies->LoadMovie(target, view, bridge);
  }
  // Reads the field at each call, so a test can change the movie's texture while the movie is
  // open.
  o3dTexture* RenderTextureOf(UIMovieInterface*) override { return texture; }
  frontend_test::Loader* movies;
  o3dTexture* texture = nullptr;
};

class LabelsTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    galaxy_.Register(global_);
    // The recorder is in place before the system starts and is taken out last in TearDown.
    sui::Install(&recorder_);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator_, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(512));
    ASSERT_TRUE(JobSystem::Init(4));
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);
    for (const char* name : {"MouseCursor", "LoadingSpinner", "MenuBackground", "Screen", "GalaxyMapLabels"}) {
      definitions_.Add(name);
    }
    // The list of method names ends with a null pointer. Taking the names from it keeps the fake
    // movie in step with the methods listed for the label movie.
    for (const char* const* method = UIMethodLists::kGalaxyMapLabels; *method != nullptr; ++method) {
      loader_.log.members.insert(*method);
    }
    // Makes the log keep whole argument trees, which Received returns and the tests compare as
    // text.
    loader_.log.trees = true;
    ui_ = std::make_unique<UserInterfaceServices>();
    ui_->SetDisplayToken(1);
    ASSERT_TRUE(ui_->Setup(&definitions_, nullptr, 1280, 720, {}, &textures_));
    // Shares one camera between projection and camera stack, so the depths and the screen places
    // in a record belong to the same view.
    graphics_.camera = &cameras_.identity;

    global_.Register(InterfaceIdFor<IUserInterface>(), static_cast<IUserInterface*>(ui_.get()));
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
    global_.Register(InterfaceIdFor<IGraphicsManager>(), static_cast<IGraphicsManager*>(&graphics_));
    global_.Register(InterfaceIdFor<ICameraStackService>(), static_cast<ICameraStackService*>(&cameras_));
    global_.Register(InterfaceIdFor<IGalaxyMapUI>(), static_cast<IGalaxyMapUI*>(&mapUi_));
    global_.Register(InterfaceIdFor<IGalaxyMapCamera>(), static_cast<IGalaxyMapCamera*>(&camera_));
    global_.Register(InterfaceIdFor<GalaxyMapView>(), static_cast<GalaxyMapView*>(&view_));
  }
  // Runs against SetUp's order. The component lets go of its labels and its movie first, then the
  // world and the UI go, and only then are the live values counted.
  void TearDown() override {
    if (labels_ != nullptr) {
      labels_->OnSecondaryOff();
      labels_->OnDeactivated();
    }
    ObjectWorld::TearDown();
    ui_.reset();
    JobSystem::Shutdown();
    // A leak check: it holds only if the component, the UI and the test body have all dropped
    // their values.
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    sui::Install(nullptr);
  }
  void BeforeArenaStops() override { galaxy_.Release(); }

  // The labels component with 40 star, 16 region and 13 grid labels.
  void Make(const LabelLayout (&layouts)[3] = kLayouts) {
    // The layouts become the component's configuration bytes, so a test can hand in broken ones.
    const std::vector<uint8_t> record = Record(layouts);
    // Prototypes are kept in a vector of pointers, so a second Make in the same test leaves the
    // first one's prototype in place and at the same address.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("GalaxyMap"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(GalaxyMapLabelsComponent::kClassName, record.data(),
                                                 static_cast<uint32_t>(record.size())));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(object, nullptr);
    object->GoLive();
    labels_ = static_cast<GalaxyMapLabelsComponent*>(
        static_cast<IGalaxyMapLabels*>(object->QueryInterface(InterfaceIdFor<IGalaxyMapLabels>())));
    ASSERT_NE(labels_, nullptr);
  }
  // The movie's calls since the last look, whole value trees.
  std::vector<std::string> Received() {
    ui_->Frame(1 / 60.0f);
    // Calls reach the movie through jobs; without this wait the log could be read before they
    // arrive.
    ui_->Host()->Manager()->WaitForJobs();
    // Throws away the plain log, as only the trees are wanted, and keeps it from growing between
    // looks.
    loader_.log.Take();
    return loader_.log.TakeTrees();
  }
  // Waits for the movie (a hang guard only) with the item loaded, then
  // enables the labels.
  void Open() {
    // The item is marked loaded up front, so the loop below waits for the movie alone.
    items_.unit.loaded = true;
    bool ready = false;
    for (int i = 0; i < 400 && !ready; ++i) {
      // A fresh reporter for each try, so one try's reasons do not mix with the next.
      ReadinessReporter reporter(true);
      ready = labels_->ReadinessPhase1(reporter);
      // Running a frame is what moves the movie's loading along; asking again without it would
      // wait in vain.
      if (!ready) Received();
    }
    ASSERT_TRUE(ready);
    labels_->OnActivated();
    labels_->OnSecondaryOn();
    // Drops whatever opening sent, so that a test counts only its own calls.
    Received();
  }
  SystemRequestRef Star(const char* name) {
    SystemAddress address;
    EXPECT_TRUE(galaxy_.world->FindSystem(name, &address)) << name;
    return galaxy_.access->GetSystem(address);
  }
  // Up to n stars of Sol's cell, each resolved.
  std::vector<SystemRequestRef> StarsNearSol(size_t n) {
    // Sol gives the cell, and the index runs through its 4096 possible values; indexes that name
    // no system are skipped. The stars come in index order, not by distance.
    const SystemAddress sol = Star("Sol").GetAddress();
    std::vector<SystemRequestRef> stars;
    for (uint32_t i = 0; i < 4096 && stars.size() < n; ++i) {
      const SystemAddress address =
          SystemAddress::PackSystem(sol.FullX(), sol.FullY(), sol.FullZ(), sol.CellLevel(), i);
      SystemRequestRef request = galaxy_.access->GetSystem(address);
      if (request.Resolve()) stars.push_back(request);
    }
    return stars;
  }
  // The indexes are those of the whole label list, not of one kind: regions are asked for with 40
  // to 56 and come back as 40, 41 and so on.
  std::vector<size_t> Visible(size_t from, size_t to) const {
    std::vector<size_t> shown;
    for (size_t i = from; i < to; ++i)
      if (labels_->Labels()[i]->visible) shown.push_back(i);
    return shown;
  }

  // Gives 40 + 16 + 13 = 69 labels, with stars from 0, regions from 40 and grid labels from 56.
  // The index numbers in the tests below rest on these counts.
  static constexpr LabelLayout kLayouts[3] = {
      {0.0f, 0.0f, 0.125f, 0.025f, 8, 40}, {0.0f, 0.5f, 0.25f, 0.05f, 4, 16}, {0.5f, 0.5f, 0.125f, 0.05f, 4, 13}};
  ComponentType<GalaxyMapLabelsComponent> type_{GalaxyMapLabelsComponent::kClassName, 4};
  map_test::StandInGalaxyServices galaxy_;
  sui::Recorder recorder_;
  frontend_test::KitAllocator allocator_;
  frontend_test::Definitions definitions_;
  frontend_test::Loader loader_;
  TexturedLoader textures_{&loader_};
  std::unique_ptr<UserInterfaceServices> ui_;
  // The name is the one that appears in the component's text while it waits for the item.
  galaxy_map_fakes::Items items_{"GalaxyMapResources"};
  Graphics graphics_;
  camera_fakes::FakeCameraService cameras_;
  MapUi mapUi_;
  Camera camera_;
  View view_;
  // Null until Make has run; TearDown checks it before switching anything off.
  GalaxyMapLabelsComponent* labels_ = nullptr;
};

// The two waits come one after the other, and the reporter's text tells which one is on. The item
// stays unloaded through the whole loop, so readiness must be refused even after the movie has
// arrived.
TEST_F(LabelsTest, ItWaitsForTheMovieThenTheResourcesAndInDirectModeDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ReadinessReporter waiting(true);
  EXPECT_FALSE(labels_->ReadinessPhase1(waiting));
  EXPECT_EQ(std::string(waiting.Text().Text()), "Delayed by UI movie 'GalaxyMapLabels' (Loading)");
  bool movieReady = false;
  std::string text;
  for (int i = 0; i < 400 && !movieReady; ++i) {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(labels_->ReadinessPhase1(reporter));
    text = reporter.Text().Text();
    // rfind with position 0 is a test for the text's beginning; what follows the bracket is left
    // open.
    movieReady = text.rfind("Waiting for ItemData GalaxyMapResources (", 0) == 0;
    if (!movieReady) Received();
  }
  ASSERT_TRUE(movieReady) << text;
  items_.unit.loaded = true;
  ReadinessReporter reporter(true);
  EXPECT_TRUE(labels_->ReadinessPhase1(reporter));

  // In direct system mode: ready at once, nothing opened, made or sent.
  labels_ = nullptr;
  // Set before Make, so the new component sees direct mode from its start. The first component was
  // only asked whether it was ready and was not activated, so dropping its pointer leaves TearDown
  // nothing to switch off.
  view_.direct = true;
  ASSERT_NO_FATAL_FAILURE(Make());
  ReadinessReporter direct(true);
  EXPECT_TRUE(labels_->ReadinessPhase1(direct));
  labels_->OnActivated();
  labels_->OnSecondaryOn();
  EXPECT_FALSE(labels_->IsMovieOpen());
  EXPECT_TRUE(labels_->Labels().empty());
  EXPECT_FALSE(labels_->InPasses());
  // Names given in this mode must be dropped quietly, though there are no labels and no movie to
  // take them.
  labels_->SetStarNames({{Star("Sol").Get(), 1.0f}});
  labels_->SetRegionNames({{{0.0f, 0.0f, 0.0f}, oStringA("Core"), 1.0f}});
  EXPECT_TRUE(labels_->StarRecords().empty());
  EXPECT_TRUE(Received().empty());
}

TEST_F(LabelsTest, AConfigurationWithoutTheLayoutsKeepsItNotReady) {
  LabelLayout broken[3] = {kLayouts[0], kLayouts[1], kLayouts[2]};
  // The region layout still asks for 16 labels, so having no columns makes the record invalid.
  broken[1].columns = 0;
  ASSERT_NO_FATAL_FAILURE(Make(broken));
  ReadinessReporter reporter(true);
  EXPECT_FALSE(labels_->ReadinessPhase1(reporter));
  // No frame has run, so the movie could not be ready either. The report holds the configuration's
  // message and nothing about the movie.
  EXPECT_EQ(std::string(reporter.Text().Text()), "the region layout has labels but no columns");
}

// Enabling happens in two steps, and so does letting go: OnSecondaryOff drops the labels and
// OnDeactivated closes the movie.
TEST_F(LabelsTest, EnablingMakesEachKindsLabelsInTheirCellsAndDisablingReleasesThem) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(labels_->IsMovieOpen());
  EXPECT_TRUE(labels_->InPasses());
  // The movie only feeds the labels' texture: it is never laid over the
  // frame.
  const UIMovieInterface* movie = ui_->Host()->Manager()->Find(GalaxyMapLabelsComponent::kMovie);
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(movie->IsTextureOnly());
  const auto& labels = labels_->Labels();
  ASSERT_EQ(labels.size(), 69u);
  EXPECT_EQ(labels_->StarEnd(), 40u);
  EXPECT_EQ(labels_->RegionEnd(), 56u);
  // The first and last label of each kind, plus one in the middle. Label 39 is column 7, row 4 of
  // the star cells, so v = 4 * 0.025 = 0.1. Label 55 is region 15, column 3, row 3. Label 68 is
  // grid label 12, column 0, row 3.
  struct Case {
    size_t index;
    int32_t kind;
    float cell[4];
  } const cases[] = {
      {0, map_labels::kStar, {0.125f, 0.025f, 0.0f, 0.0f}},    {9, map_labels::kStar, {0.125f, 0.025f, 0.125f, 0.025f}},
      {39, map_labels::kStar, {0.125f, 0.025f, 0.875f, 0.1f}}, {40, map_labels::kRegion, {0.25f, 0.05f, 0.0f, 0.5f}},
      {55, map_labels::kRegion, {0.25f, 0.05f, 0.75f, 0.65f}}, {56, map_labels::kGrid, {0.125f, 0.05f, 0.5f, 0.5f}},
      {68, map_labels::kGrid, {0.125f, 0.05f, 0.5f, 0.65f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const GalaxyMapLabelsComponent::MapLabel& label = *labels[c.index];
    EXPECT_EQ(label.kind, c.kind);
    EXPECT_TRUE(label.billboard);
    // New labels start hidden and turn visible only once names or places are given.
    EXPECT_FALSE(label.visible);
    EXPECT_EQ(std::string(label.cell->EffectName().Text()), GalaxyMapLabelsComponent::kLabelMaterial);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(label.cell->Value()[k], c.cell[k]) << k;
  }
  // TearDown makes both of these calls again, so repeating them on a component already switched
  // off has to do no harm.
  labels_->OnSecondaryOff();
  EXPECT_TRUE(labels_->Labels().empty());
  EXPECT_FALSE(labels_->InPasses());
  labels_->OnDeactivated();
  EXPECT_FALSE(labels_->IsMovieOpen());
}

// The first half sends two stars ahead of the camera; the second turns the camera and sends one
// star twice and one behind it. Which star is nearer is worked out from their positions, so the
// expected text follows the galaxy's data.
TEST_F(LabelsTest, StarNamesGoNearestLastWithOverlapsDimmedAndStarsBehindTheCameraLeftOut) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ASSERT_NO_FATAL_FAILURE(Open());
  const SystemRequestRef sol = Star("Sol");
  const SystemRequestRef sirius = Star("Sirius");
  const oVector4 p = sol.GetPosition();
  const oVector4 q = sirius.GetPosition();
  // The eye 20 LY behind the nearer of the two along z, looking along +z.
  const float eyeZ = std::fmin(p.z(), q.z()) - 20.0f;
  cameras_.identity.translation = oVector4(p.x(), p.y(), eyeZ, 1.0f);
  // With no perspective and a divisor of 1, one light year sideways is one screen unit. Labels
  // count as apart from a quarter of a light year on.
  graphics_.divisor = 1.0f;
  labels_->SetStarNames({{sirius.Get(), 0.9f}, {sol.Get(), 1.0f}});
  const auto& records = labels_->StarRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_GE(records[0].cameraSpace[2], records[1].cameraSpace[2]);
  // Records run farthest first, so the last is the nearer star, 20 in front of the eye.
  EXPECT_FLOAT_EQ(records[1].cameraSpace[2], std::fmin(p.z(), q.z()) - eyeZ);
  const bool solNearer = p.z() < q.z();
  const std::vector<std::string> calls = Received();
  ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
  // Far apart on the screen: neither is dimmed; the nearer is sent first.
  const std::string solEntry =
      "{label: \"Sol\", alpha: 1, hasStoredShip: false, hasMission: false, labelVisible: true}";
  const std::string siriusEntry =
      "{label: \"Sirius\", alpha: 0.9, hasStoredShip: false, hasMission: false, labelVisible: true}";
  // The records are read from the back: the nearest star takes the first entry and the first
  // label.
  EXPECT_EQ(calls[0], "GalaxyMapLabels.SetStarNames([" +
                          (solNearer ? solEntry + ", " + siriusEntry : siriusEntry + ", " + solEntry) + "])");
  EXPECT_EQ(Visible(0, 40), (std::vector<size_t>{0, 1}));
  const oVector4 first = labels_->Labels()[0]->transform.translation;
  EXPECT_EQ(first.z(), solNearer ? p.z() : q.z());

  // The same star twice: the one sorted first (a tie) drops out. The names
  // are off. The camera 1 LY from Sol looking away from Sirius, along the
  // axis on which the two lie farthest apart: Sirius gets no record.
  mapUi_.starNames = false;
  const float d[3] = {q.x() - p.x(), q.y() - p.y(), q.z() - p.z()};
  // Picks the axis with the largest gap between the stars, whichever sign it has.
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(d[k]) > std::fabs(d[axis])) axis = k;
  // The camera stands 1 LY from Sol on Sirius's side and looks away from it, so Sirius's depth is
  // 1 minus this gap. Only a gap above 1 puts it behind the camera.
  ASSERT_GT(std::fabs(d[axis]), 1.0f);
  const auto unit = [](int k, float sign) {
    return oVector4(k == 0 ? sign : 0.0f, k == 1 ? sign : 0.0f, k == 2 ? sign : 0.0f, 0.0f);
  };
  // Points from Sirius towards Sol along the axis. Stepping back by it from Sol leaves Sol exactly
  // 1 LY ahead.
  const float away = d[axis] > 0.0f ? -1.0f : 1.0f;
  // The other two axes fill the remaining rows in turn: with axis 2 they are x and y.
  cameras_.identity.rows[0] = unit((axis + 1) % 3, 1.0f);
  cameras_.identity.rows[1] = unit((axis + 2) % 3, 1.0f);
  cameras_.identity.rows[2] = unit(axis, away);
  cameras_.identity.translation = oVector4(p.x(), p.y(), p.z(), 1.0f) - unit(axis, away);
  labels_->SetStarNames({{sol.Get(), 1.0f}, {sol.Get(), 1.0f}, {sirius.Get(), 1.0f}});
  ASSERT_EQ(labels_->StarRecords().size(), 2u);
  // Both records lie at the same point, so the overlap is whole and the earlier one falls to 0. It
  // stays in the records but gets no entry and no label.
  EXPECT_EQ(labels_->StarRecords()[0].alpha, 0.0f);
  EXPECT_EQ(labels_->StarRecords()[1].alpha, 1.0f);
  // Switching the names off does not hide the label; it only turns labelVisible to false in the
  // entry sent.
  EXPECT_EQ(Visible(0, 40), (std::vector<size_t>{0}));
  const std::vector<std::string> again = Received();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0].find("{label: \"Sol\", alpha: 1, hasStoredShip: false, hasMission: false, labelVisible: false}"),
            std::string::npos)
      << again[0];
  // Searches on from just after the first match, so finding nothing means Sol was sent only once.
  EXPECT_EQ(again[0].find("\"Sol\"", again[0].find("\"Sol\"") + 1), std::string::npos) << again[0];
  EXPECT_EQ(again[0].find("\"Sirius\""), std::string::npos) << again[0];
}

// The star names come with the caller's requests, not counted for the
// call: each record counts its own, so a named star stays valid once the
// caller's reference (the octree's entry in the map) is gone.
TEST_F(LabelsTest, ARecordKeepsItsStarOnItsOwnReferenceOnceTheCallersIsGone) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ASSERT_NO_FATAL_FAILURE(Open());
  SystemRequestRef sol = Star("Sol");
  const oVector4 p = sol.GetPosition();
  cameras_.identity.translation = oVector4(p.x(), p.y(), p.z() - 20.0f, 1.0f);
  graphics_.divisor = 1.0f;
  // Taken as the starting point because others may hold the star too; the test relies on the
  // differences alone.
  const int32_t held = sol->References();
  labels_->SetStarNames({{sol.Get(), 1.0f}});
  ASSERT_EQ(labels_->StarRecords().size(), 1u);
  ASSERT_EQ(sol->References(), held + 1) << "the record counts its own reference";
  // `sol` is empty from here on, so the star is reached through the record. The count falls back
  // to `held`: the caller's reference has gone and the record's remains.
  sol.Release();
  const StarLabelRecord& record = labels_->StarRecords()[0];
  EXPECT_EQ(record.star->References(), held);
  EXPECT_STREQ(record.star.GetName().Text(), "Sol");
  EXPECT_EQ(record.star.GetPosition().z(), p.z());
  EXPECT_EQ(Visible(0, 40), (std::vector<size_t>{0}));
  Received();
}

TEST_F(LabelsTest, FortyLabelsNameTheLastFortyOfSixtyStarsAndTheRestAreHidden) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::vector<SystemRequestRef> stars = StarsNearSol(60);
  ASSERT_EQ(stars.size(), 60u);
  float lowest = 1e30f;
  for (const SystemRequestRef& star : stars) lowest = std::fmin(lowest, star.GetPosition().z());
  const oVector4 sol = Star("Sol").GetPosition();
  // Placed 1000 LY before the lowest z among the stars, so every one of the 60 is ahead and gets a
  // record.
  cameras_.identity.translation = oVector4(sol.x(), sol.y(), lowest - 1000.0f, 1.0f);
  // Faint enough that no label dims another.
  std::vector<IGalaxyMapLabels::StarName> names;
  // An alpha of 0.1 is below what dims a neighbour, so the order by depth alone decides who gets a
  // label.
  for (const SystemRequestRef& star : stars) names.push_back({star.Get(), 0.1f});
  labels_->SetStarNames(names);
  const auto& records = labels_->StarRecords();
  ASSERT_EQ(records.size(), 60u);
  const std::vector<std::string> calls = Received();
  ASSERT_EQ(calls.size(), 1u);
  // Forty entries: the forty nearest, nearest first.
  size_t entries = 0;
  for (size_t at = calls[0].find("{label: "); at != std::string::npos; at = calls[0].find("{label: ", at + 1))
    ++entries;
  EXPECT_EQ(entries, 40u);
  EXPECT_EQ(Visible(0, 40).size(), 40u);
  for (size_t k = 0; k < 40; ++k) {
    // Label k takes record 59 - k: label 0 the nearest star, label 39 record 20. Records 0 to 19,
    // the farthest, get none.
    const StarLabelRecord& record = records[59 - k];
    EXPECT_EQ(labels_->Labels()[k]->transform.translation.z(), record.position[2]) << k;
  }
  // Fewer stars later: the labels beyond them are hidden again.
  labels_->SetStarNames({names[0], names[1], names[2]});
  // The 37 labels left over from the call before must be hidden, or they would keep showing old
  // stars.
  EXPECT_EQ(Visible(0, 40), (std::vector<size_t>{0, 1, 2}));
  Received();
}

// The stars around Sol as the opened map sees them (the eye 150 LY from Sol,
// above and behind it, a perspective view), scored by a fade falling off
// with the distance from Sol: the labels shown, with their alphas, are
// those the whole overlap dimming gives, though only the records the
// labels reach are dimmed.
TEST_F(LabelsTest, DimmingOnlyAsFarAsTheLabelsReachShowsWhatTheWholeDimmingShows) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ASSERT_NO_FATAL_FAILURE(Open());
  // Asks for as many as the cell can hold, to get a crowded view.
  const std::vector<SystemRequestRef> stars = StarsNearSol(4096);
  const oVector4 sol = Star("Sol").GetPosition();
  // Looking down at Sol 60 degrees below the horizon, along +z and -y.
  const float c = 0.5f, s = 0.8660254f;
  // A reference into the fake camera stack: these lines move the camera used by the component and
  // by the projection.
  oMatrix44& camera = cameras_.identity;
  camera.rows[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  camera.rows[1] = oVector4(0.0f, c, s, 0.0f);
  camera.rows[2] = oVector4(0.0f, -s, c, 0.0f);
  // Steps back from Sol against the view direction, about 130 up and 75 back along z.
  camera.translation = sol - camera.rows[2] * 150.0f;
  // Sets w to 1 explicitly, as the arithmetic above need not leave it at 1.
  camera.translation = oVector4(camera.translation.x(), camera.translation.y(), camera.translation.z(), 1.0f);
  graphics_.perspective = true;
  graphics_.divisor = 0.57735f;  // 60 degrees across
  std::vector<IGalaxyMapLabels::StarName> names;
  std::vector<StarLabelRecord> every;
  for (const SystemRequestRef& star : stars) {
    const oVector4 p = star.GetPosition();
    const oVector4 r = p - sol;
    // Falls in a straight line from 1 at Sol to 0 at 60 LY, so a star 30 LY away gets 0.5.
    const float fade = std::fmax(0.0f, 1.0f - std::sqrt(r.x() * r.x() + r.y() * r.y() + r.z() * r.z()) / 60.0f);
    if (!(fade > 0.0f)) continue;
    names.push_back({star.Get(), fade});
    oVector4 screen;
    // Cannot drop a star here: those left lie within 60 LY of Sol and the eye is 150 away, so each
    // is at least 90 deep. The component's records can therefore be matched in number with these.
    if (!graphics_.ProjectWithView(oVector4(p.x(), p.y(), p.z(), 1.0f), 0, &screen)) continue;
    StarLabelRecord record;
    record.star = star;
    for (int k = 0; k < 3; ++k) record.position[k] = p.Lane(k);
    const oVector4 eye = p - camera.translation;
    // The depth is measured along the camera's z row and decides the sorting; the screen place
    // from the projection decides the overlaps.
    for (int k = 0; k < 3; ++k) {
      record.cameraSpace[k] =
          eye.x() * camera.rows[k].x() + eye.y() * camera.rows[k].y() + eye.z() * camera.rows[k].z();
    }
    record.screen[0] = screen.x();
    record.screen[1] = screen.y();
    record.alpha = fade;
    every.push_back(record);
  }
  // Many more in view than labels, crowded enough that some are dimmed out
  // among the nearest.
  ASSERT_GT(every.size(), 300u);
  map_labels::SortByDepth(every);
  // The reference result: the full list is dimmed, with no regard to how many labels there are.
  map_labels::DimOverlaps(every);
  std::vector<std::string> expected;
  size_t dimmedOut = 0;
  // Walks from the nearest record back, passing over those dimmed to 0, until 40 are found. The
  // i-- > 0 form also ends cleanly at index 0, where an unsigned counter would otherwise wrap.
  for (size_t i = every.size(); i-- > 0 && expected.size() < 40;) {
    if (every[i].alpha > 0.0f) {
      expected.push_back(std::string(every[i].star.GetName().Text()) + " " + std::to_string(every[i].alpha));
    } else {
      ++dimmedOut;
    }
  }
  ASSERT_EQ(expected.size(), 40u);
  // Without a dimmed record among the nearest, a component that did no dimming at all could pass.
  EXPECT_GT(dimmedOut, 0u);

  labels_->SetStarNames(names);
  const auto& records = labels_->StarRecords();
  // Every star in view keeps its record, including those too far back for a label.
  ASSERT_EQ(records.size(), every.size());
  std::vector<std::string> shown;
  // The same walk over the component's records, stopped at 40. Records beyond that point may still
  // have their undimmed alphas, so comparing the full lists would fail.
  for (size_t i = records.size(); i-- > 0 && shown.size() < 40;) {
    if (records[i].alpha > 0.0f) {
      shown.push_back(std::string(records[i].star.GetName().Text()) + " " + std::to_string(records[i].alpha));
    }
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(Visible(0, 40).size(), 40u);
  const std::vector<std::string> calls = Received();
  ASSERT_EQ(calls.size(), 1u);
  // Cuts off the alpha at the last space, since a star's name may contain spaces itself.
  const std::string first = expected[0].substr(0, expected[0].rfind(' '));
  // 16 is the length of "GalaxyMapLabels.", so the nearest star shown has to be the very first
  // entry.
  EXPECT_EQ(calls[0].find("SetStarNames([{label: \"" + first + "\""), 16u) << calls[0].substr(0, 120);
}

TEST_F(LabelsTest, RegionAndGridLabelsTakeTheirPlacesInOrderAndTheSurplusIsIgnored) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<IGalaxyMapLabels::RegionName> regions;
  // Two more regions than there are labels for, each with its number as x, so a label's place
  // tells which region it took.
  for (int i = 0; i < 18; ++i) {
    regions.push_back({{static_cast<float>(i), 2.0f, 3.0f}, oStringA::FromFormat("Region %d", i), 0.5f});
  }
  labels_->SetRegionNames(regions);
  std::vector<std::string> calls = Received();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("GalaxyMapLabels.SetRegionNames([{label: \"Region 0\", alpha: 0.5, hasStoredShip: false, "
                           "hasMission: false, labelVisible: true}, ",
                           0),
            0u)
      << calls[0];
  EXPECT_NE(calls[0].find("\"Region 15\""), std::string::npos);
  EXPECT_EQ(calls[0].find("\"Region 16\""), std::string::npos);
  EXPECT_EQ(Visible(40, 56).size(), 16u);
  // The last region label holds region 15; 16 and 17 have left no trace.
  EXPECT_EQ(labels_->Labels()[55]->transform.translation.x(), 15.0f);
  labels_->SetRegionNames({regions[0], regions[1]});
  EXPECT_EQ(Visible(40, 56), (std::vector<size_t>{40, 41}));
  Received();

  // Grid labels: transforms whole and flat, then positions facing the
  // camera; the texts pass as given.
  UIRef<UIValueArray> texts = UIValueArray::Create(2);
  // One text for 13 placements: the number of labels shown follows the placements, not the texts.
  texts->Append(UIValue::MakeString(oStringA("$COORDINATES_3D:#xvalue=0;")));
  std::vector<oMatrix44> placements(13, oMatrix44::Identity());
  for (size_t i = 0; i < placements.size(); ++i) {
    // A first row along y is easy to tell from an unturned one, and shows below that the whole
    // transform was taken over.
    placements[i].rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    placements[i].translation = oVector4(static_cast<float>(i), 0.0f, 0.0f, 1.0f);
  }
  labels_->SetGridLabels(texts, placements);
  calls = Received();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "GalaxyMapLabels.SetGridLabels([\"$COORDINATES_3D:#xvalue=0;\"])");
  EXPECT_EQ(Visible(56, 69).size(), 13u);
  const GalaxyMapLabelsComponent::MapLabel& flat = *labels_->Labels()[60];
  // Whole transforms switch facing the camera off for the label; giving positions afterwards
  // switches it on again.
  EXPECT_FALSE(flat.billboard);
  EXPECT_EQ(flat.transform.rows[0].y(), 1.0f);
  EXPECT_EQ(flat.transform.translation.x(), 4.0f);
  // The positions come with w = 0, and the label's translation must end up with w = 1.
  labels_->SetGridLabelPositions(texts, {oVector4(1.0f, 2.0f, 3.0f, 0.0f), oVector4(4.0f, 5.0f, 6.0f, 0.0f)});
  EXPECT_EQ(Visible(56, 69), (std::vector<size_t>{56, 57}));
  EXPECT_TRUE(labels_->Labels()[57]->billboard);
  EXPECT_EQ(labels_->Labels()[57]->transform.translation.y(), 5.0f);
  EXPECT_EQ(labels_->Labels()[57]->transform.translation.w(), 1.0f);
  Received();
}

// Sets one label of each kind at a place where the possible distances differ, so the scale shows
// which one was used.
TEST_F(LabelsTest, EachFrameBillboardsFaceTheCameraAndEachKindScalesByItsDistance) {
  ASSERT_NO_FATAL_FAILURE(Make());
  ASSERT_NO_FATAL_FAILURE(Open());
  // The camera at the origin looking along +z (its z axis -z), the focus
  // 100 LY ahead.
  camera_.transform.rows[0] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  camera_.transform.rows[2] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  camera_.focus = oVector4(0.0f, 0.0f, 100.0f, 0.0f);
  labels_->SetRegionNames({{{3.0f, 4.0f, 30.0f}, oStringA("Core"), 1.0f}});
  std::vector<oMatrix44> flat(1, oMatrix44::Identity());
  flat[0].translation = oVector4(0.0f, 0.0f, 50.0f, 1.0f);
  // No texts are given at all; the placement alone is enough to place and show the label.
  labels_->SetGridLabels(UIValueRef(), flat);
  labels_->Labels()[0]->transform.translation = oVector4(0.0f, 0.0f, -30.0f, 1.0f);  // behind: depth still 30
  labels_->Update(1 / 60.0f);
  struct Case {
    size_t index;
    float scale;
  } const cases[] = {{0, 44.0f}, {40, 30.0f}, {56, 100.0f}};
  // The region's scale is its depth of 30. The grid label's is the 100 LY to the focus, although
  // it lies 50 away itself. The star's is the fixed 44.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(labels_->Labels()[c.index]->scale, c.scale) << c.index;
  // A billboard looks back along the camera's view: its z row is +z.
  const oMatrix44& region = labels_->Labels()[40]->transform;
  EXPECT_NEAR(region.rows[2].z(), 1.0f, 1e-6f);
  EXPECT_NEAR(region.rows[1].y(), 1.0f, 1e-6f);
  EXPECT_EQ(region.translation.x(), 3.0f);
  // The flat grid label keeps its rows.
  EXPECT_EQ(labels_->Labels()[56]->transform.rows[2].z(), 1.0f);
  EXPECT_EQ(labels_->Labels()[56]->transform.rows[0].x(), 1.0f);
  Received();
}

// The label movie drawn into textures of a recording device.
class LabelTextureTest : public LabelsTest {
 protected:
  // The device and both textures are made before the base SetUp. The sizes differ in width and
  // height, so the metrics alone tell which texture is in use.
  void SetUp() override {
    sd3d::Install(&d3d_);
    windows_.sizes[Window()] = {64, 64};
    d3d_.SetWindowHost(&windows_);
    o3dDevice::SetWindowHost(&windows_);
    d3d_.AddAdapter(sd3d::MakeAdapter("Stand-in adapter", {sd3d::MakeOutput("\\\\.\\DISPLAY1", 0, {{640, 480}})}));
    system_ = o3dSystem::Create();
    o3dDisplayDesc desc{};
    desc.window = Window();
    desc.windowed = 1;
    desc.format = o3dFormat_B8G8R8A8un_In8;
    desc.width = desc.height = 64;
    desc.presentInterval = 1;
    device_ = o3dDevice::Create(system_, 0, Window(), desc);
    ASSERT_NE(device_, nullptr);
    wide_ = device_->CreateTexture(o3dFormat_B8G8R8A8un_In8, 512, 256, 1, 0);
    square_ = device_->CreateTexture(o3dFormat_B8G8R8A8un_In8, 128, 128, 1, 0);
    ASSERT_NE(wide_, nullptr);
    ASSERT_NE(square_, nullptr);
    LabelsTest::SetUp();
  }
  void TearDown() override {
    // The labels and the UI go first, while the textures they refer to still exist. Then textures,
    // device and system follow, each before what it was made from.
    LabelsTest::TearDown();
    for (o3dTexture* texture : {wide_, square_}) {
      // The null checks matter when SetUp stopped early at a failed assertion.
      if (texture != nullptr) texture->Release();
    }
    if (device_ != nullptr) device_->Release();
    if (system_ != nullptr) system_->Release();
    o3dDevice::SetWindowHost(nullptr);
    sd3d::Install(nullptr);
  }
  // A made-up handle; here it serves as the key to the 64 by 64 size given to the fake windows.
  static void* Window() { return reinterpret_cast<void*>(uintptr_t{0x2000}); }
  // What a label's material takes from the texture source: the movie's
  // texture and its metrics.
  struct Taken {
    o3dTexture* texture = nullptr;
    float metrics[4] = {};
  };
  // Lets the texture source write into an empty set of bindings and reads back what arrived for
  // the label material. If there is no block for that material, the result stays a null texture
  // with metrics of 0.
  Taken Contributed() const {
    Taken taken;
    MaterialParamBindings parameters;
    labels_->TextureSource()->Contribute(parameters);
    const MaterialParamSet* block = parameters.Find(oSymbol(oStringA(GalaxyMapLabelsComponent::kLabelMaterial)));
    if (block != nullptr) {
      const MaterialParamValues& values = block->StaticValues();
      if (const auto* t = values.FindByName<MaterialParamKind::kReference>(UIMovieMaterial::kTextureName)) {
        taken.texture = t->value;
      }
      if (const auto* m = values.FindByName<MaterialParamKind::kVectorA>(UIMovieMaterial::kMetricsName)) {
        std::memcpy(taken.metrics, m->value.v, sizeof(taken.metrics));
      }
    }
    // Empties the bindings once the results are copied out, so that the next look starts with
    // nothing left over.
    parameters.ClearAll();
    return taken;
  }
  // Frames and label updates until the source gives `texture` (a hang
  // guard only).
  Taken WaitFor(o3dTexture* texture) {
    Taken taken = Contributed();
    // Gives up after 400 rounds and returns the last state, so a texture that never arrives shows
    // as a failed comparison in the test and not as a hang.
    for (int i = 0; i < 400 && taken.texture != texture; ++i) {
      Received();
      // Both steps are part of the loop: the frame runs the UI, and the update is the component's
      // chance to notice the new texture.
      labels_->Update(1 / 60.0f);
      taken = Contributed();
    }
    return taken;
  }

  sd3d::Recorder d3d_;
  o3d_test::FakeWindows windows_;
  o3dSystem* system_ = nullptr;
  o3dDevice* device_ = nullptr;
  o3dTexture* wide_ = nullptr;
  o3dTexture* square_ = nullptr;
};

// The movie only feeds the labels and is never drawn on the screen: the
// labels still sample its render texture, and take the new one when the
// movie is drawn into another.
TEST_F(LabelTextureTest, TheLabelsSampleTheMoviesRenderTextureThoughTheMovieIsNeverShown) {
  // Set before the movie is opened, so the first texture the labels get is already the wide one.
  textures_.texture = wide_;
  ASSERT_NO_FATAL_FAILURE(Make());
  ASSERT_NO_FATAL_FAILURE(Open());
  const UIMovieInterface* movie = ui_->Host()->Manager()->Find(GalaxyMapLabelsComponent::kMovie);
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(movie->IsTextureOnly());
  ASSERT_NE(labels_->TextureSource(), nullptr);

  Taken taken = Contributed();
  EXPECT_EQ(taken.texture, wide_);
  // Width, height and their reciprocals, in that order.
  const float wideMetrics[4] = {512.0f, 256.0f, 1.0f / 512.0f, 1.0f / 256.0f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(taken.metrics[k], wideMetrics[k]) << k;

  // From now on the loader answers with the other texture. The movie stays open and the labels are
  // not made anew, so the change has to come through the running updates.
  textures_.texture = square_;
  taken = WaitFor(square_);
  EXPECT_EQ(taken.texture, square_);
  // The metrics must change together with the texture; the old ones would still describe a 512 by
  // 256 image.
  const float squareMetrics[4] = {128.0f, 128.0f, 1.0f / 128.0f, 1.0f / 128.0f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(taken.metrics[k], squareMetrics[k]) << k;
  Received();
}

}  // namespace galaxy_map_labels_test
