// The galaxy map's view component on the stand-in galaxy with recording
// neighbours: the starting systems and the default focus, opening and
// closing the map, the focus on a position and on a cell, the step, the
// system view's settings record, the system view itself and the frame's
// hand-over of the interface state; the launcher that makes the map's
// object, its zoom distance and its forwarding to the view.
#include "game/galaxymap/galaxy_map_view_component.h"
#include "game/galaxymap/galaxy_map_launcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <cmath>

#include "engine/objects/object_factory.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "game/galaxymap/map_picking.h"
#include "game/galaxymap/skybox_map_queue.h"
#include "game/interfaces/audio_galaxy_map.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_input.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/resource_service.h"
#include "game/interfaces/root_maps.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "standin_galaxy_services.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/ui/named_resource_table.h"
#include "tests/support/arena_data_block.h"
#include "tests/support/temp_folder.h"

namespace galaxy_map_view_component_test {

using Log = std::vector<std::string>;

// Drops w and prints with %g, six significant digits, so (25000, 81818, 25000, 0) becomes "(25000
// 81818 25000)". The recorders and the expectations both go through this one function, so
// positions are compared as text and differences past the sixth digit go unseen.
std::string Vec(const oVector4& v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g %g %g)", v.x(), v.y(), v.z());
  return text;
}

// Only calls that a test compares leave a line here; the other setters are silent. Tests compare
// whole logs, so a new line in a silent method would break the expectations that list every entry,
// such as the three lines after a change of focus position.
struct Renderer final : IGalaxyMapRenderer {
  GalaxyOctree* Octree() override { return nullptr; }
  void SetBaseRadius(float r0) override { log.push_back("base " + std::to_string(r0)); }
  float BaseRadius() const override { return 0.0f; }
  void SetFocusCell(SystemAddress) override {}
  SystemAddress FocusCell() const override { return SystemAddress(); }
  void SetFocusPosition(const oVector4& p) override { log.push_back("focus " + Vec(p)); }
  // The cell is written as its raw decimal value in front of the position, so a test can tell the
  // right cell apart from a neighbouring one with a similar position.
  void SetFocusCellAndPosition(SystemAddress cell, const oVector4& p) override {
    log.push_back("cell " + std::to_string(cell.Value()) + " " + Vec(p));
  }
  oVector4 FocusPosition() const override { return oVector4::Zero(); }
  oVector4 SystemRenderRadius() const override { return oVector4::Zero(); }
  oVector4 DarkSystemRenderRadius() const override { return oVector4::Zero(); }
  oVector4 BaseRadiusVector() const override { return oVector4::Zero(); }
  void MarkRouteSegment(const oVector4&, const oVector4&) override {}
  void MarkSystemCell(const oVector4&) override {}
  void ClearMarkedCells() override {}
  const std::unordered_set<uint64_t>& MarkedCells() const override { return cells; }
  // Written as the switch's number and then 0 or 1. "switch 6 1" is switch 6 turned on.
  void SetSwitch(Switch which, bool on) override {
    log.push_back("switch " + std::to_string(which) + " " + std::to_string(on));
  }
  bool GetSwitch(Switch) const override { return false; }
  uint32_t SettingsWord(uint32_t) const override { return 0; }
  void SetMassiveStarPercentage(uint16_t) override {}
  uint16_t MassiveStarPercentage() const override { return 0; }
  void SetSubmissionMode(uint8_t) override {}
  uint8_t SubmissionMode() const override { return 0; }
  float BodyColourMix() const override { return 0.11f; }
  void BeginBackgroundMode(uint8_t) override {}
  bool IsBackgroundMode() const override { return false; }
  o3dTexture* EnvironmentCube() const override { return nullptr; }
  void StoreZoom(float, bool) override {}
  bool IsDirty() const override { return false; }
  // The kind indexes a two-element array without a check, so it has to be 0 or 1.
  bool HasPendingChange(uint32_t kind) const override { return pending[kind]; }
  // Applying a change does not clear its pending flag. The flag stands until the test sets it
  // again, so every frame run in between would apply the same change once more.
  void ApplyPendingChange(uint32_t kind) override { log.push_back("apply " + std::to_string(kind)); }
  void SetGalaxyLayer(bool shown) override { log.push_back("galaxy " + std::to_string(shown)); }
  void SetSystemViewMode(uint32_t mode) override { log.push_back("mode " + std::to_string(mode)); }
  void SetSystemView(bool on) override { log.push_back("system view " + std::to_string(on)); }
  void SetViewFlag(bool on) override { log.push_back("flag " + std::to_string(on)); }
  void Rebase(const oVector4& offset) override { log.push_back("rebase " + Vec(offset)); }
  void SetFocusOffset(SystemAddress, const oVector4& offset) override { log.push_back("offset " + Vec(offset)); }

  // Indexed by the kind of change, 0 or 1; the frame test sets both entries before each frame.
  bool pending[2] = {false, false};
  std::unordered_set<uint64_t> cells;
  Log log;
};

struct Interface final : IGalaxyMapUI {
  void ClearStatus() override {}
  void SetStatusProgress(float) override {}
  void SetStatusTexts(const char*, const char*, int32_t) override {}
  void SetStatusTextsNotFound(const char*, const char*) override {}
  // Keeps the pointer as well as the log line, so that a test can ask which view is registered
  // now; unregistering sets it back to null.
  void RegisterView(GalaxyMapView* v) override {
    view = v;
    log.push_back("register");
  }
  void UnregisterView() override {
    view = nullptr;
    log.push_back("unregister");
  }
  void SetSystemViewOpen(bool open) override { log.push_back("system view " + std::to_string(open)); }
  bool GetDisplayFlag() const override { return display; }
  // Only state 1 answers with the test's flag, every other number gives false. A view asking for
  // the wrong number would therefore miss the change to the flag.
  bool GetUiState(int32_t which) const override { return which == 1 && state; }

  GalaxyMapView* view = nullptr;
  bool display = false;
  // Starts true while the display flag starts false. This is the pair the view holds before its
  // first frame: the frame test's first row uses it and expects no switch to be passed on.
  bool state = true;
  Log log;
};

// Flights and holds are only written down and move nothing. Whether the camera counts as moving is
// decided by the test through the field, not by an earlier flight.
struct Camera final : IGalaxyMapCamera {
  void FlyTo(const oVector4& p) override { log.push_back("fly " + Vec(p)); }
  oVector4 CurrentFocus() const override { return oVector4::Zero(); }
  bool IsMoving() const override { return moving; }
  bool IsFocusMoving() const override { return false; }
  bool IsTransitionRunning() const override { return false; }
  float SnapRadius() const override { return 0.0f; }
  void PlaceAndHold(const oVector4& p) override { log.push_back("hold " + Vec(p)); }
  void ReleaseHold() override { log.push_back("release"); }
  bool moving = false;
  Log log;
};

struct Input final : IGalaxyMapInput {
  bool IsPadMode() const override { return false; }
  bool IsNear() const override { return false; }
  bool IsFar() const override { return false; }
  // The view distance depends on this value and not on the pad mode, which stays false here: a
  // blend of 1.0 can give the short distance, 0.99 cannot.
  float Blend() const override { return blend; }
  float blend = 0.0f;
};

// Takes the view's word on whether the map is open and hands it back. The tests of the real
// launcher leave this one unregistered.
struct Launcher final : IRootGalaxyMap {
  bool IsReady() const override { return true; }
  void Prepare() override {}
  void Open() override {}
  void BeginClose() override {}
  void Close() override {}
  bool IsMapOpen() const override { return open; }
  void SetMapOpen(bool o) override { open = o; }
  // The same 60 for each address, so the distances in the focus test vary only with density,
  // camera movement and blend.
  float GetZoomDistance(SystemAddress) const override { return 60.0f; }
  bool open = false;
};

// The map's sound as the map reaches it: which of open and close it hears.
struct Sound final : IAudioGalaxyMap {
  bool IsReady() const override { return true; }
  void OpenMap() override { log.push_back("open"); }
  void CloseMap() override { log.push_back("close"); }
  bool IsClosed() const override { return false; }
  const void* GetAudioDescription() const override { return nullptr; }
  int32_t GetMaxStarEmitters() const override { return 0; }
  float GetStarValue() const override { return 0.0f; }
  const GalaxyMapStarRecord* GetStarsBegin() const override { return nullptr; }
  const GalaxyMapStarRecord* GetStarsEnd() const override { return nullptr; }
  void SetNearbyStars(GalaxyMapStarRecord*, uint32_t) override {}
  Log log;
};

// One density answers for every address, so a test sets how dense the galaxy is without choosing a
// place for it.
struct Sectors final : IGalaxySectors {
  float VolumeDensity(SystemAddress) const override { return density; }
  float SecondVolumeValue(SystemAddress) const override { return 0.0f; }
  uint32_t SectorDensity(SystemAddress) const override { return 0; }
  float StarProbability(SystemAddress) const override { return 0.0f; }
  SectorCellCache* SectorCells() override { return nullptr; }
  float density = 0.0f;
};

// Each request is logged as layer, position, level and forced flag: "B (1 2 3) 2 1" is layer B at
// that position, level 2, forced.
struct SkyQueue final : ISkyboxMapQueue {
  void RequestLayerA(const oVector4& p, uint32_t level, bool force) override {
    log.push_back("A " + Vec(p) + " " + std::to_string(level) + " " + std::to_string(force));
  }
  void RequestLayerB(const oVector4& p, uint32_t level, bool force) override {
    log.push_back("B " + Vec(p) + " " + std::to_string(level) + " " + std::to_string(force));
  }
  milky_way::LayerRecord* SetABegin() override { return nullptr; }
  milky_way::LayerRecord* SetAEnd() override { return nullptr; }
  milky_way::LayerRecord* SetBBegin() override { return nullptr; }
  milky_way::LayerRecord* SetBEnd() override { return nullptr; }
  uint32_t StepBaseA() const override { return 0; }
  uint32_t StepBaseB() const override { return 0; }
  void Reconfigure(const oVector4&, uint64_t) override {}
  void WaitOldestJob() override {}
  void WaitJobsOlderThan(uint64_t) override {}
  void WaitAllJobs() override {}
  Log log;
};

// Keeps what stands on each layer for each view id.
struct Stack final : HighDynamicRange::EffectBlendingStack {
  // Reads the tone map operator out of the record at the moment of the call. "push 3 2 10" is
  // layer 3, view id 2, operator 10.
  void Push(uint32_t layer, const HighDynamicRange::EffectState* state, uint32_t viewId) override {
    log.push_back("push " + std::to_string(layer) + " " + std::to_string(viewId) + " " +
                  std::to_string(state->toneMapOperator));
  }
  // The record is read here too, so it must still be alive when it is removed. The fixture frees
  // its records only at the very end.
  void Remove(uint32_t layer, const HighDynamicRange::EffectState* state, uint32_t viewId) override {
    log.push_back("remove " + std::to_string(layer) + " " + std::to_string(viewId) + " " +
                  std::to_string(state->toneMapOperator));
  }
  Log log;
};

struct Graphics final : graphics_test::NullGraphicsManager {
  void PushCameraName(const char* name) override { log.push_back(std::string("use ") + name); }
  void RemoveCameraName(const char* name) override { log.push_back(std::string("let go ") + name); }
  HighDynamicRange::EffectBlendingStack* GetEffectBlendingStack() const override { return stack; }
  // Null until the fixture's SetUp points it at the recording stack, which must happen before a
  // view pushes its settings record.
  HighDynamicRange::EffectBlendingStack* stack = nullptr;
  Log log;
};

struct Cameras final : ICameraStackService {
  ICameraStack* FindStack(const oStringA&) const override { return nullptr; }
  ICameraStack* FindStack(const char*) const override { return nullptr; }
  const oMatrix44* CameraTransform(const oStringA& name) const override { return CameraTransform(name.Text()); }
  // Answers with the address of a member, so a matrix that a test writes into the map field is
  // what the next lookup sees. Any other name gets a separate identity matrix, so a view reading
  // under a wrong name would not see the test's camera.
  const oMatrix44* CameraTransform(const char* name) const override {
    return std::strcmp(name, "GalaxyMapView") == 0 ? &map : &other;
  }
  bool RegisterStack(ICameraStack*) override { return false; }
  void UnregisterStack(ICameraStack*) override {}
  const oStringA& DefaultStackName() const override { return none; }
  void SetCameraTransformRecord(const oMatrix44&) override {}
  oMatrix44 map = oMatrix44::Identity();
  oMatrix44 other = oMatrix44::Identity();
  oStringA none;
};

struct Resources final : IResourceService {
  bool IsReady() const override { return true; }
  ResourceObject* GetResourceGroup() const override { return group; }
  // Belongs to the fixture, which sets it in SetUp and releases it in BeforeArenaStops.
  ResourceObject* group = nullptr;
};

// Registers every service before a view exists, because Make takes the object live at once and the
// view then reaches for its neighbours. The recorders are members, so their logs and settings last
// for the whole test.
class GalaxyMapViewTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // Has to be set before the base SetUp runs.
    arenaMegabytes_ = 256;
    ObjectWorld::SetUp();
    // Paired with ReleaseGlobal in BeforeArenaStops.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ResourceSystem::Init(16));
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    galaxy_.Register(global_);
    block_ = std::make_unique<ArenaDataBlock>();
    // Created with new but let go through Release, not delete.
    group_ = new NamedResourceTable();
    resources_.group = group_;
    graphics_.stack = &stack_;
    Register<IGalaxyMapRenderer>(&renderer_);
    Register<IGalaxyMapUI>(&ui_);
    Register<IGalaxyMapCamera>(&camera_);
    Register<IGalaxyMapInput>(&input_);
    // Left out for the launcher tests, where the real launcher component on the root object serves
    // this interface instead.
    if (fakeLauncher_) Register<IRootGalaxyMap>(&launcher_);
    Register<IGalaxySectors>(&sectors_);
    Register<ISkyboxMapQueue>(&queue_);
    Register<IGraphicsManager>(&graphics_);
    Register<ICameraStackService>(&cameras_);
    Register<IResourceService>(&resources_);
    Register<IAudioGalaxyMap>(&sound_);
  }
  // Undoes SetUp while the arena still exists. The settings records go back to the arena first,
  // then the table that refers to them by address, then the data block and the galaxy, and only
  // after these the resource system and the symbol table.
  void BeforeArenaStops() override {
    for (void* record : records_) ResourceArena::Get()->Free(record);
    group_->Release();
    block_.reset();
    galaxy_.Release();
    ResourceSystem::Shutdown();
    oSymbolTable::ReleaseGlobal();
  }
  template <class I>
  void Register(I* service) {
    global_.Register(InterfaceIdFor<I>(), service);
  }
  // Builds a one-component prototype, creates an object from it and takes it live before
  // returning, so the view is already attached and has its selection. Returns null if the object
  // could not be created; callers assert on that.
  GalaxyMapViewComponent* Make(const char* defaultSystem = "Sol", float step = 5.0f, const char* settings = "Orrery",
                               uint32_t flag = 1) {
    GalaxyMapViewData data{};
    // The data holds 32-bit offsets rather than plain pointers, so the strings have to live in the
    // data block, which stays until BeforeArenaStops.
    data.defaultSystem = Ptr32<const char>::FromOffset(block_->Text(defaultSystem));
    data.step = step;
    data.settingsName = Ptr32<const char>::FromOffset(block_->Text(settings));
    data.rendererFlag = flag;
    // Kept in the fixture's list, so the prototype outlives this function and the object made from
    // it.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("GalaxyMap"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(GalaxyMapViewComponent::kClassKey, &data, sizeof data));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object == nullptr) return nullptr;
    object->GoLive();
    // The answer points at the GalaxyMapView part of the component. It is cast to that type first,
    // so that the second cast can adjust the address to the whole component; a direct cast would
    // skip the adjustment.
    return static_cast<GalaxyMapViewComponent*>(
        static_cast<GalaxyMapView*>(object->QueryInterface(InterfaceIdFor<GalaxyMapView>())));
  }
  SystemRequestRef Named(const char* name) {
    SystemAddress address;
    // EXPECT and not ASSERT, since the fatal form cannot be used in a function that returns a
    // value. An unknown name marks the test as failed and the call goes on with a default address.
    EXPECT_TRUE(galaxy_.world->FindSystem(name, &address)) << name;
    return galaxy_.requests->GetSystem(address);
  }
  // An "effectstate" record whose first word is `word` under `name`.
  void AddSettings(const char* name, int32_t word) {
    // The memory comes from the resource arena and is listed in records_, which BeforeArenaStops
    // hands back to the arena.
    auto* bytes = static_cast<HighDynamicRange::EffectState*>(
        ResourceArena::Get()->Allocate(sizeof(HighDynamicRange::EffectState), 16));
    *bytes = HighDynamicRange::EffectState();
    bytes->toneMapOperator = word;
    records_.push_back(bytes);
    // Filed under name and type together: AddSettings("Ten", 10) is found as "Ten:effectstate".
    // The table stores only the address and makes no copy.
    group_->Add(std::string(name) + ":effectstate", reinterpret_cast<uintptr_t>(bytes));
  }
  // Gives "-" for a null pointer and for an empty request, but "" for a request whose system has
  // no name. The tests rely on the difference: an unknown default system reads as "", a released
  // selection as "-".
  static std::string Name(const SystemRequestRef* ref) {
    return ref != nullptr && *ref ? std::string(ref->GetName().Text()) : std::string("-");
  }

  map_test::StandInGalaxyServices galaxy_;
  ComponentType<GalaxyMapViewComponent> type_{GalaxyMapViewComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                              GalaxyMapViewComponent::kClassKey};
  std::unique_ptr<ArenaDataBlock> block_;
  NamedResourceTable* group_ = nullptr;
  std::vector<void*> records_;
  Renderer renderer_;
  Interface ui_;
  Camera camera_;
  Input input_;
  Launcher launcher_;
  Sectors sectors_;
  SkyQueue queue_;
  Stack stack_;
  Graphics graphics_;
  Cameras cameras_;
  Resources resources_;
  Sound sound_;
  // Read once, in SetUp, so a derived fixture has to change it before calling the base SetUp.
  bool fakeLauncher_ = true;
};

// The unknown and the empty name both leave a request in place, for address 0, and so read as ""
// and not as "-". The focus cell is the same in all four cases: it does not follow the default
// system.
TEST_F(GalaxyMapViewTest, ANewViewStartsFromTheDefaultSystemWithTheDefaultFocusCell) {
  struct Case {
    const char* name;
    const char* location;
  } const cases[] = {{"Sol", "Sol"}, {"Sirius", "Sirius"}, {"No Such Star", ""}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GalaxyMapViewComponent* view = Make(c.name);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->Selection(), nullptr) << "made once attached";
    EXPECT_EQ(Name(view->GetLocationSystem()), c.location);
    EXPECT_EQ(Name(view->GetHoveredSystem()), c.location);
    EXPECT_EQ(Name(&view->Selection()->Remembered()), c.location);
    // A default system fills the location, the hover and the remembered entry, but does not count
    // as selected.
    EXPECT_EQ(Name(view->GetSelectedSystem()), "-");
    if (c.location[0] == '\0') {
      // The request for address 0, as the access answers it.
      ASSERT_TRUE(*view->GetLocationSystem());
      EXPECT_EQ(view->GetLocationSystem()->GetAddress().Value(), 0u);
    }

    const SystemAddress cell = view->FocusCell();
    // At level 0 the value can be read by hand. The lowest three bits are the level, 0; the next
    // 14 give z = 2410, the next 13 give y = 4098 and the rest x = 4998, the numbers checked
    // below.
    EXPECT_EQ(cell.Value(), 0x000004E1A0044B50ull);
    EXPECT_EQ(cell.CellLevel(), 0u);
    EXPECT_EQ(cell.FullX(), 4998u);
    EXPECT_EQ(cell.FullY(), 4098u);
    EXPECT_EQ(cell.FullZ(), 2410u);
    // A level-0 cell is 10 LY wide, so adding 5 on each axis to its origin gives the middle, where
    // the first focus lies.
    EXPECT_EQ(Vec(view->FocusPosition()), Vec(cell.CellOriginLY() + oVector4(5.0f, 5.0f, 5.0f, 0.0f)));
    EXPECT_FLOAT_EQ(view->Step(), 5.0f);
    // Make passed "Orrery" as the settings name, yet the view begins with "GalaxyMap". The name
    // from the data is taken when a system view opens.
    EXPECT_STREQ(view->SettingsResourceName().Text(), "GalaxyMap");
    EXPECT_FALSE(view->InPass());
  }
}

TEST_F(GalaxyMapViewTest, OpeningFocusesRebuildsAndJoinsAndClosingReleasesEverySelection) {
  GalaxyMapViewComponent* view = Make();
  ASSERT_NE(view, nullptr);
  const SystemAddress cell = view->FocusCell();
  const oVector4 centre = cell.CellCentreLY();

  // The first round opens and closes a view that holds selections, the second opens it again to
  // see what closing left behind.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    renderer_.log.clear();
    queue_.log.clear();
    view->OnActivated();
    EXPECT_TRUE(view->OctreeRequested());
    EXPECT_TRUE(view->FocusMoved());
    // The offset is zero because the new focus cell is the old one. The order counts: rebase
    // first, then the cell with its centre, then the exact focus position.
    const Log focus = {"rebase (0 0 0)", "cell " + std::to_string(cell.Value()) + " " + Vec(centre),
                       "focus " + Vec(view->FocusPosition())};
    EXPECT_EQ(renderer_.log, focus) << "the same level-0 cell is applied again, forced";
    // One request for layer A at level 0 and three for layer B at levels 0, 1 and 2, all forced,
    // so that a map just opened does not keep sky from an earlier focus.
    EXPECT_EQ(queue_.log,
              (Log{"A " + Vec(view->FocusPosition()) + " 0 1", "B " + Vec(view->FocusPosition()) + " 0 1",
                   "B " + Vec(view->FocusPosition()) + " 1 1", "B " + Vec(view->FocusPosition()) + " 2 1"}));
    EXPECT_EQ(ui_.view, view);
    EXPECT_TRUE(launcher_.open);
    EXPECT_TRUE(view->InPass());
    EXPECT_EQ(graphics_.log.back(), "use GalaxyMapView");
    // Opening does not look the default system up again: closing released it, and the hover stays
    // empty.
    if (round == 1) {
      EXPECT_EQ(Name(view->GetHoveredSystem()), "-") << "a second opening starts with no selection records";
      break;
    }

    // Committed with true, so the system becomes the selected one and closing has something to
    // release.
    view->SelectSystem(Named("Sirius"), true);
    EXPECT_EQ(Name(view->GetSelectedSystem()), "Sirius");
    view->OnDeactivated();
    EXPECT_EQ(ui_.view, nullptr);
    EXPECT_FALSE(launcher_.open);
    EXPECT_FALSE(view->InPass());
    EXPECT_EQ(graphics_.log.back(), "let go GalaxyMapView");
    // Walks every place where the view can hold a system request. One that was kept would hold its
    // system beyond the closing of the map.
    for (const SystemRequestRef* ref :
         {view->GetHoveredSystem(), view->GetSelectedSystem(), view->GetLocationSystem(), view->GetCentredSystem(),
          &view->Selection()->Pressed(), &view->Selection()->PointerPicked(), &view->Selection()->Remembered()}) {
      EXPECT_EQ(Name(ref), "-");
    }
    StarSystemRef system;
    view->GetSelectedStarSystem(&system);
    EXPECT_FALSE(system);
  }
}

// Each row gives a position, the position stored after clamping and the view distance. The
// distance drops from 60 to 24 only if three things hold together: density above 0.7, a moving
// camera and a blend of exactly 1. The last three rows each break one of them.
TEST_F(GalaxyMapViewTest, TheFocusIsClampedIntoTheGalaxyAndSetsItsCellOffsetAndViewDistance) {
  struct Case {
    const char* what;
    oVector4 position;
    oVector4 stored;
    float density;
    bool moving;
    float blend;
    float distance;
  } const cases[] = {
      {"y beyond the box", {25000, 90000, 25000, 0}, {25000, 81818, 25000, 0}, 0.0f, false, 0.0f, 60.0f},
      {"x below the box", {0, 500, 25003, 0}, {100, 500, 25003, 0}, 0.0f, false, 0.0f, 60.0f},
      {"dense, moving on the pad", {25000, 500, 25000, 0}, {25000, 500, 25000, 0}, 0.8f, true, 1.0f, 24.0f},
      {"density 0.7 is not dense", {25000, 500, 25000, 0}, {25000, 500, 25000, 0}, 0.7f, true, 1.0f, 60.0f},
      {"dense but still", {25000, 500, 25000, 0}, {25000, 500, 25000, 0}, 0.8f, false, 1.0f, 60.0f},
      {"dense, the mouse's blend", {25000, 500, 25000, 0}, {25000, 500, 25000, 0}, 0.8f, true, 0.99f, 60.0f},
  };
  GalaxyMapViewComponent* view = Make();
  ASSERT_NE(view, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sectors_.density = c.density;
    camera_.moving = c.moving;
    input_.blend = c.blend;
    // Runs a frame and clears the changed flag, so that the checks below see what this one call
    // sets and not what the previous row left behind.
    view->Update(0.0f);
    view->ClearViewChanged();
    renderer_.log.clear();
    queue_.log.clear();
    view->SetFocusPosition(c.position, true);

    EXPECT_EQ(Vec(view->FocusPosition()), Vec(c.stored));
    const SystemAddress cell = SystemAddress::CellFromPosition(c.stored, 0);
    EXPECT_EQ(view->FocusCell().Value(), cell.Value());
    // The offset handed to the renderer counts from the middle of the cell, not from its origin.
    const oVector4 offset = c.stored - (cell.CellOriginLY() + oVector4(5.0f, 5.0f, 5.0f, 0.0f));
    // Exactly three lines, with no "rebase" and no "cell" among them: a focus set by position goes
    // to the renderer as distance, offset and position, unlike one set by cell.
    ASSERT_EQ(renderer_.log.size(), 3u);
    EXPECT_EQ(renderer_.log[0], "base " + std::to_string(c.distance));
    EXPECT_EQ(renderer_.log[1], "offset " + Vec(offset));
    EXPECT_EQ(renderer_.log[2], "focus " + Vec(c.stored));
    ASSERT_EQ(queue_.log.size(), 4u);
    // In the first row layer A is asked for y = 90000, the position as it came in, while the last
    // request for layer B carries the clamped 81818 and is forced.
    EXPECT_EQ(queue_.log[0], "A " + Vec(c.position) + " 0 0") << "the unclamped position, not forced";
    EXPECT_EQ(queue_.log[3], "B " + Vec(c.stored) + " 2 1");
    EXPECT_TRUE(view->ViewChanged());
    EXPECT_TRUE(view->FocusRenewal());
    EXPECT_FALSE(view->OctreeRequested()) << "deferred to the next hover step";
    view->Update(0.0f);
    EXPECT_FALSE(view->OctreeRequested()) << "the frame takes the octree at once";
  }
}

// Three calls in turn: the present cell unforced does nothing, the same cell forced is applied
// again with a zero offset, and a new cell is applied without force.
TEST_F(GalaxyMapViewTest, AFocusCellChangesOnlyWhenNewOrForced) {
  GalaxyMapViewComponent* view = Make();
  ASSERT_NE(view, nullptr);
  const SystemAddress home = view->FocusCell();
  view->Update(0.0f);
  renderer_.log.clear();
  view->SetFocusCell(home, false);
  EXPECT_TRUE(renderer_.log.empty());
  EXPECT_FALSE(view->FocusMoved());

  view->SetFocusCell(home, true);
  EXPECT_EQ(renderer_.log.front(), "rebase (0 0 0)");
  EXPECT_TRUE(view->FocusMoved());

  renderer_.log.clear();
  // Three cells up in x and one down in y. At 10 LY a cell this gives the offset (30 -10 0)
  // expected below.
  const SystemAddress next = SystemAddress::Pack(home.FullX() + 3, home.FullY() - 1, home.FullZ(), 0);
  view->SetFocusCell(next, false);
  // The whole log: a cell set this way sends the rebase and the cell, but no separate "focus"
  // line.
  EXPECT_EQ(renderer_.log,
            (Log{"rebase (30 -10 0)", "cell " + std::to_string(next.Value()) + " " + Vec(next.CellCentreLY())}));
  EXPECT_EQ(view->FocusCell().Value(), next.Value());
  EXPECT_EQ(Vec(view->FocusOffset()), "(30 -10 0)");
}

// A step changes by 0.1 and then stops at the limits: 24.95 + 0.1 = 25.05 becomes 25, and 1.05 -
// 0.1 = 0.95 becomes 1. From 5 it reaches 5.1 or 4.9 untouched.
TEST_F(GalaxyMapViewTest, TheStepStaysWithinOneAndTwentyFive) {
  struct Case {
    float start;
    bool increase;
    float result;
  } const cases[] = {{24.95f, true, 25.0f}, {1.05f, false, 1.0f}, {5.0f, true, 5.1f}, {5.0f, false, 4.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    GalaxyMapViewComponent* view = Make("Sol", c.start);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->ViewChanged());
    c.increase ? view->IncreaseStep() : view->DecreaseStep();
    EXPECT_FLOAT_EQ(view->Step(), c.result);
    EXPECT_TRUE(view->ViewChanged());
  }
}

// One view runs through all the rows, so their order matters. Words 11 and 5 give mode 1 and word
// 10 gives mode 2; "Missing" finds no record, pushes nothing and still reads 2 after "Ten"; word 7
// ends on mode 0.
TEST_F(GalaxyMapViewTest, TheSettingsRecordIsPushedOnLayerThreeAndItsFirstWordGivesTheMode) {
  AddSettings("Seven", 7);
  AddSettings("Eleven", 11);
  AddSettings("Ten", 10);
  AddSettings("Five", 5);
  struct Case {
    const char* name;
    int32_t mode;
    bool pushed;
  } const cases[] = {
      {"Eleven", 1, true}, {"Five", 1, true}, {"Ten", 2, true}, {"Missing", 2, false}, {"Seven", 0, true}};
  GalaxyMapViewComponent* view = Make();
  ASSERT_NE(view, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stack_.log.clear();
    view->SetSettingsResourceName(oStringA(c.name));
    view->OnSecondaryOn();
    EXPECT_EQ(view->GetViewSettingsMode(), c.mode) << "any other word keeps the mode";
    EXPECT_EQ(view->SettingsRecord() != nullptr, c.pushed);
    view->OnSecondaryOff();
    if (c.pushed) {
      ASSERT_EQ(stack_.log.size(), 2u);
      // Only the layer and the view id are compared here, 3 and 0; the nine characters stop before
      // the operator. The removal has to name the same pair, or the record would stay on the
      // stack.
      EXPECT_EQ(stack_.log[0].substr(0, 9), "push 3 0 ");
      EXPECT_EQ(stack_.log[1].substr(0, 11), "remove 3 0 ");
    } else {
      EXPECT_TRUE(stack_.log.empty());
    }
    // Switching off also drops the view's own pointer to the record, whether or not one had been
    // pushed.
    EXPECT_EQ(view->SettingsRecord(), nullptr);
  }

  // In direct system mode the record serves view id 2.
  stack_.log.clear();
  // Entered before the record is pushed, since push and removal are both expected under the view
  // id of that mode, 2 in place of 0.
  view->EnterDirectSystemMode();
  view->SetSettingsResourceName(oStringA("Ten"));
  view->OnSecondaryOn();
  view->OnSecondaryOff();
  EXPECT_EQ(stack_.log, (Log{"push 3 2 10", "remove 3 2 10"}));
}

// Follows one camera through the system view: taken by a frame, kept while the view is open, and
// given back on closing although the camera service reports another one by then.
TEST_F(GalaxyMapViewTest, TheSystemViewHoldsTheCameraAndClosingRestoresIt) {
  GalaxyMapViewComponent* view = Make("Sol", 5.0f, "Orrery", 1);
  ASSERT_NE(view, nullptr);
  oMatrix44 before = oMatrix44::Identity();
  // Row 3 holds the translation, so the camera stands at (1, 2, 3), values easy to recognise in
  // the checks further down.
  before.Row(3) = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  cameras_.map = before;
  view->Update(0.0f);
  oMatrix44 taken;
  view->GetMapCamera(&taken);
  EXPECT_EQ(Vec(taken.Row(3)), "(1 2 3)") << "the frame takes the view's camera";

  const SystemRequestRef sirius = Named("Sirius");
  const oVector4 star = sirius.GetPosition();
  renderer_.log.clear();
  view->OpenSystemView(sirius, 4);
  EXPECT_TRUE(view->IsSystemViewOpen());
  EXPECT_EQ(Name(&view->Selection()->Remembered()), "Sirius");
  EXPECT_EQ(Name(view->GetSelectedSystem()), "-") << "opened without commit";
  // The flight comes before the hold, and both go to the star itself, while the view's focus gets
  // the star's position after clamping.
  EXPECT_EQ(camera_.log, (Log{"fly " + Vec(star), "hold " + Vec(star)}));
  EXPECT_EQ(ui_.log.back(), "system view 1");
  EXPECT_EQ(Vec(view->FocusPosition()), Vec(map_picking::ClampFocusPosition(star)));
  // Only the last four lines are compared, because moving the focus to the star logs its own lines
  // ahead of them. They hide the galaxy layer, set the mode given to OpenSystemView, and then turn
  // the system view and the flag on.
  const Log tail(renderer_.log.end() - 4, renderer_.log.end());
  EXPECT_EQ(tail, (Log{"galaxy 0", "mode 4", "system view 1", "flag 1"}));
  EXPECT_STREQ(view->SettingsResourceName().Text(), "Orrery");

  // Replaces the service's camera and runs a frame while the system view is open. If that frame
  // overwrote the kept camera, the check after closing would read (0 0 0) and not (1 2 3).
  cameras_.map = oMatrix44::Identity();
  view->Update(0.0f);
  camera_.log.clear();
  view->CloseSystemView();
  EXPECT_FALSE(view->IsSystemViewOpen());
  view->GetMapCamera(&taken);
  EXPECT_EQ(Vec(taken.Row(3)), "(1 2 3)") << "the camera kept while the system view was open";
  // The hold is released before the flight back to the old position, the reverse of the order on
  // opening.
  EXPECT_EQ(camera_.log, (Log{"release", "fly (1 2 3)"}));
  EXPECT_EQ(renderer_.log.back(), "galaxy 1");
  EXPECT_EQ(ui_.log.back(), "system view 0");
  // The closed flag stays up until somebody clears it; closing alone does not reset it.
  EXPECT_TRUE(view->WasSystemViewClosed());
  view->ClearSystemViewClosed();
  EXPECT_FALSE(view->WasSystemViewClosed());
}

// Each row is compared with the one before it. The display flag goes to switch 6 and the state to
// switch 1, and only when they differ from the last frame. The fourth row repeats the third one's
// values and so gives nothing, while the fifth changes both.
TEST_F(GalaxyMapViewTest, TheFrameAppliesPendingChangesAndPassesTheInterfaceStateOnlyWhenItChanges) {
  GalaxyMapViewComponent* view = Make();
  ASSERT_NE(view, nullptr);
  struct Case {
    bool pendingA, pendingB, display, state;
    Log log;
  } const cases[] = {
      {false, false, false, true, {}},
      {true, false, true, true, {"apply 0", "switch 6 1"}},
      {false, true, true, false, {"apply 1", "switch 1 0"}},
      {false, false, true, false, {}},
      {true, true, false, true, {"apply 0", "apply 1", "switch 6 0", "switch 1 1"}},
  };
  for (const Case& c : cases) {
    renderer_.pending[0] = c.pendingA;
    renderer_.pending[1] = c.pendingB;
    ui_.display = c.display;
    ui_.state = c.state;
    renderer_.log.clear();
    EXPECT_FALSE(view->Update(0.016f)) << "the view never leaves the pass";
    Log log;
    for (const std::string& line : renderer_.log) {
      // A match at position 0 makes rfind a test for the beginning of the line. Other renderer
      // calls made by the same frame are left out of the comparison.
      if (line.rfind("apply", 0) == 0 || line.rfind("switch", 0) == 0) log.push_back(line);
    }
    EXPECT_EQ(log, c.log);
  }
}

// The three cases share one view and one results file. The last case expects both pairs as not
// found, so the file has to hold its own results and not those of the runs before it.
TEST_F(GalaxyMapViewTest, TheSearchUtilityRecordsEveryPairThenWritesTheResultsFile) {
  test_support::TempFolder folder("path_survey_");
  ASSERT_FALSE(folder.Path().empty());
  GalaxyMapViewComponent* view = Make();
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* what;
    float maxLength;
    float dt;
    std::vector<bool> found;
  } const cases[] = {
      // A frame's reveal of 20 LY draws Sol to Sirius whole; the next pair
      // still runs.
      {"both within the length, long frames", 1000.0f, 1.0f, {true, true}},
      {"both within the length", 1000.0f, 0.016f, {true, true}},
      {"routes longer than the maximum are not found", 1.0f, 0.016f, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two pairs in a fixed order. The folder is passed with its closing slash, and the results are
    // read back from GalaxyPathTextOutput.log inside it.
    view->StartPathSurvey({{Named("Sol"), Named("Sirius")}, {Named("Sirius"), Named("Procyon")}}, c.maxLength, 15.0f,
                          oStringA((folder.Path() + "/").c_str()));
    int frames = 0;
    // The limit of 1000 frames turns a survey that does not end into a failed assertion instead of
    // a test that hangs.
    while (view->IsPathSurveyRunning() && frames < 1000) {
      view->Update(c.dt);
      ++frames;
    }
    ASSERT_FALSE(view->IsPathSurveyRunning()) << "the survey ended";
    EXPECT_TRUE(view->PathSurveyResults().empty()) << "every record went to the file";
    std::ifstream in(folder.Path() + "/GalaxyPathTextOutput.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string file = text.str();
    EXPECT_EQ(file.rfind("Results of Galaxy Map Search Utility", 0), 0u);
    const char* const pairs[] = {" Start star: Sol \n End star: Sirius \n Path found: ",
                                 " Start star: Sirius \n End star: Procyon \n Path found: "};
    for (size_t i = 0; i < 2; ++i) {
      const size_t at = file.find(pairs[i]);
      ASSERT_NE(at, std::string::npos) << pairs[i] << " in\n" << file;
      // The character right after the label is the result: '1' for a path found, '0' for none.
      EXPECT_EQ(file[at + std::strlen(pairs[i])], c.found[i] ? '1' : '0');
    }
    EXPECT_NE(file.find("End of Galaxy Map Search Utility Results"), std::string::npos);
  }
}

// Two things reach the sound: a flag that follows the view's UI flag, and a value that exists only
// while a route search runs.
TEST_F(GalaxyMapViewTest, TheSoundHearsTheUiFlagAndTheProgressOfARunningSearch) {
  GalaxyMapViewComponent* view = Make();
  ASSERT_NE(view, nullptr);
  auto* inputs = static_cast<IGalaxyMapSoundInputs*>(view);
  EXPECT_FALSE(inputs->GetSoundFlag());
  view->SetUiFlag(true);
  EXPECT_TRUE(inputs->GetSoundFlag());
  view->SetUiFlag(false);
  EXPECT_FALSE(inputs->GetSoundFlag());

  oVector4 value(7.0f, 7.0f, 7.0f, 7.0f);
  EXPECT_FALSE(inputs->GetSoundValue(&value)) << "no search, no value";
  // On a false answer the caller's vector is untouched, which is why it was filled with sevens and
  // not with zeros.
  EXPECT_EQ(Vec(value), "(7 7 7)") << "left as it was";

  // The search is started on the route state directly, from Sol to Sirius with no system excluded,
  // so the test needs no input or UI to set it off.
  GalaxyMapRouteState& route = *view->RouteState();
  const std::unordered_set<const SystemRequest*> none;
  route.PathFinder().Start({Named("Sol"), Named("Sirius")}, GalaxyMapViewComponent::kSurveyKindsLow,
                           GalaxyMapViewComponent::kSurveyKindsHigh, none, 15.0f, 1000.0f, false);
  route.BeginSearch();
  for (float progress : {0.0f, 0.25f, 1.0f}) {
    // Written straight into the query, with no frame run between the store and the read. The value
    // should come back as x, with y, z and w at zero.
    route.PathFinder().Query().progress.store(progress);
    ASSERT_TRUE(inputs->GetSoundValue(&value)) << progress;
    EXPECT_EQ(value.x(), progress);
    // x is replaced by 0, so this line checks y and z alone.
    EXPECT_EQ(Vec(oVector4(0.0f, value.y(), value.z(), 0.0f)), "(0 0 0)");
    EXPECT_EQ(value.w(), 0.0f);
  }
  // Frames are run until the search ends, at most 100, so a search that gets stuck fails the next
  // assertion.
  for (int frame = 0; frame < 100 && route.SearchRunning(); ++frame) view->Update(0.016f);
  ASSERT_FALSE(route.SearchRunning());
  EXPECT_FALSE(inputs->GetSoundValue(&value)) << "none once the search is done";
}

class Meta final : public ISystemMetaData {
 public:
  bool IsReady() const override { return true; }
  // The pointer leads into the map itself. Entries of a std::map keep their address when others
  // are added, so it stays good until its own record is removed. An address without a record gives
  // null.
  const SystemMetaData* FindMetaData(uint64_t address) const override {
    const auto it = records.find(address);
    return it != records.end() ? &it->second : nullptr;
  }
  bool HasDescription(const oStringA&) const override { return false; }
  uint64_t PeekNextIdentifier() const override { return 0; }
  uint32_t PeekNextIndex() const override { return 0; }
  void AdvanceIdentifier() override {}
  void AdvanceIndex() override {}
  uint64_t TakeIdentifier() override { return 0; }
  uint32_t TakeIndex() override { return 0; }
  std::map<uint64_t, SystemMetaData> records;
};

// Covers a target file that cannot be opened, a complete survey, and one that is stopped by the
// shutdown step.
TEST_F(GalaxyMapViewTest, TheEconomySurveyStepsEachFrameAndTheShutdownStepEndsIt) {
  test_support::TempFolder folder("economy_survey_");
  ASSERT_FALSE(folder.Path().empty());
  const std::string path = folder.Path() + "/economy.txt";
  Meta meta;
  Register<ISystemMetaData>(&meta);
  // Economies 2 to 4 next to Sol and 5 nowhere: ten shells for Sol.
  const SystemRequestRef sol = Named("Sol");
  const char* const nearby[] = {"Sirius", "Procyon"};
  for (int k = 0; k < 2; ++k) {
    SystemMetaData m;
    // Sirius gets economy 2 and Procyon 3; no other system has a record.
    m.primaryEconomy = 2 + k;
    meta.records[Named(nearby[k]).GetAddress().Value()] = m;
  }
  GalaxyMapViewComponent* view = Make();
  ASSERT_NE(view, nullptr);
  // The folder does not exist, so the file cannot be created: the start answers false and no
  // survey is left running.
  EXPECT_FALSE(view->StartEconomySurvey({sol}, oStringA((folder.Path() + "/no/such/folder/x.txt").c_str())));
  EXPECT_FALSE(view->IsEconomySurveyRunning());

  ASSERT_TRUE(view->StartEconomySurvey({sol}, oStringA(path.c_str())));
  int frames = 0;
  while (view->IsEconomySurveyRunning() && frames < 100) {
    view->Update(0.016f);
    ++frames;
  }
  // Ten frames for 100 LY make each shell 10 LY thick. The count is exact, so a frame that did two
  // shells, or none, would show.
  EXPECT_EQ(frames, 10) << "one shell a frame up to 100 LY";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("Sol could not find all economy types within 100LY \n", 0), 0u) << text.str();

  // Stopped half way by the shutdown step: nothing more is written.
  ASSERT_TRUE(view->StartEconomySurvey({sol}, oStringA(path.c_str())));
  view->Update(0.016f);
  ReadinessReporter reporter(true);
  // The shutdown step reports ready at the first call and has ended the survey by then.
  EXPECT_TRUE(view->ReadinessPhase3(reporter));
  EXPECT_FALSE(view->IsEconomySurveyRunning());
  // Twelve frames are more than the ten a whole survey takes, so one that was still running would
  // have written its result by now.
  for (int frame = 0; frame < 12; ++frame) view->Update(0.016f);
  std::ifstream again(path);
  std::stringstream rest;
  rest << again.rdbuf();
  EXPECT_EQ(rest.str(), "") << "the file was made anew and nothing was written to it";
}

TEST_F(GalaxyMapViewTest, TheInkBlotCollectsItsRegionThenWritesTheIslandsAndDisablingEndsIt) {
  test_support::TempFolder folder("ink_blot_");
  ASSERT_FALSE(folder.Path().empty());
  const std::string path = folder.Path() + "/islands.txt";
  GalaxyMapViewComponent* view = Make();
  ASSERT_NE(view, nullptr);
  // The region is a centre and a radius: 9 LY around Sol. It is passed by address and keeps the
  // walk short.
  const GalaxyMapViewComponent::InkBlotRegion nearSol{Named("Sol").GetPosition(), 9.0f};
  // As with the economy survey, a file that cannot be created makes the start fail and leaves
  // nothing running.
  EXPECT_FALSE(
      view->StartInkBlot(oStringA((folder.Path() + "/no/such/folder/x.txt").c_str()), 100.0f, 1000, false, &nearSol));
  EXPECT_FALSE(view->IsInkBlotRunning());

  // Every star within 9 LY of Sol lies within 100 LY of another: after the
  // first island, flooded from no seed (the galaxy's origin) and empty, one
  // island holds them all.
  ASSERT_TRUE(view->StartInkBlot(oStringA(path.c_str()), 100.0f, 1000, false, &nearSol));
  EXPECT_TRUE(view->IsInkBlotRunning());
  int frames = 0;
  while (view->IsInkBlotRunning() && frames < 100) {
    view->Update(0.016f);
    ++frames;
  }
  EXPECT_FALSE(view->IsInkBlotRunning());
  std::string text;
  {
    // Read inside a block of its own, so the stream is closed before the same file is opened for
    // the second run.
    std::ifstream in(path);
    std::stringstream read;
    read << in.rdbuf();
    text = read.str();
  }
  EXPECT_EQ(text.rfind("Island #1 contains 0 points\n\nIsland #2 contains ", 0), 0u) << text;
  EXPECT_NE(text.find("\nSol\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nSirius\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Island #3"), std::string::npos) << text;
  const std::string end = "End of Galaxy Map Ink Blot Utility Results";
  // Checked first because the subtraction below is unsigned: a text shorter than the closing line
  // would wrap round to a huge offset.
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);

  // Disabled before its walk has ended: nothing is written, and frames
  // after it do nothing.
  ASSERT_TRUE(view->StartInkBlot(oStringA(path.c_str()), 100.0f, 1000, false, &nearSol));
  // Closing the map ends the walk at once, before a single frame has run.
  view->OnDeactivated();
  EXPECT_FALSE(view->IsInkBlotRunning());
  for (int frame = 0; frame < 3; ++frame) view->Update(0.016f);
  std::ifstream again(path);
  std::stringstream rest;
  rest << again.rdbuf();
  EXPECT_EQ(rest.str(), "") << "the file was made anew and nothing was written to it";
}

// With d = 1 - sqrt(density) the distance is 120 * d, held between 12 and 120. Density 0.25 gives
// d = 0.5 and 60; 0.9 gives d of about 0.05, which would be 6 and is raised to 12. A negative or
// NaN density has no usable root and gives the full 120.
TEST(GalaxyMapLauncherZoom, TheZoomDistanceFollowsTheDensityBetweenTwelveAndOneHundredTwenty) {
  struct Case {
    float density;
    float distance;
  } const cases[] = {
      {0.81f, 12.0f},   // d = 0.1 is not below 0.1
      {0.9f, 12.0f},    // d below 0.1
      {0.25f, 60.0f},   //
      {0.0f, 120.0f},   //
      {1.0f, 12.0f},    //
      {4.0f, 12.0f},    // d below 0
      {-1.0f, 120.0f},  // no root of a negative density
      {std::nanf(""), 120.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.density);
    const float distance = GalaxyMapLauncher::ZoomDistanceAt(c.density);
    EXPECT_NEAR(distance, c.distance, 1e-4f);
  }
}

// The launcher on a root object, spawning the map's object with the real
// view from the prototype "GalaxyMap".
class GalaxyMapLauncherTest : public GalaxyMapViewTest, public IPrototypeSpawner {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which reads it to decide whether to register the recording
    // launcher.
    fakeLauncher_ = false;
    GalaxyMapViewTest::SetUp();
    // The fixture itself is the spawner, so the launcher's request for a map object ends in
    // CreateObject below.
    Register<IPrototypeSpawner>(this);
    GalaxyMapViewData data{};
    data.defaultSystem = Ptr32<const char>::FromOffset(block_->Text("Sol"));
    data.step = 5.0f;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("GalaxyMap"));
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(GalaxyMapViewComponent::kClassKey, &data, sizeof data));
    // Stays valid when the next prototype is added: a growing vector moves the owning pointers,
    // not the prototypes they own.
    mapPrototype_ = prototypes_.back().get();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(GalaxyMapLauncher::kClassName, nullptr, 0));
    root_ = Create(*prototypes_.back());
    GameObject::FromHandle(root_)->GoLive();
    // The launcher's interface is fetched only once the root object is live.
    PassUntil([&] { return root_.IsLive(); });
    launcher_ = root_.GetInterface<IRootGalaxyMap>();
    ASSERT_NE(launcher_, nullptr);
  }
  // Closes the map and runs one more pass while the services are still registered, so the map
  // object can finish before the base fixture takes them down. The launcher is null if SetUp
  // stopped early.
  void TearDown() override {
    if (launcher_ != nullptr) launcher_->Close();
    system_->RunPass(0.016f);
    GalaxyMapViewTest::TearDown();
  }
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    return CreateObject(name.Text(), localOnly, parent);
  }
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    // The null test comes first because a std::string must not be built from a null pointer. Only
    // "GalaxyMap" can be spawned, any other name gets an empty handle.
    if (name == nullptr || std::string(name) != "GalaxyMap") return GameObjectHandle();
    return factory_->CreateFromPrototype(*mapPrototype_, localOnly, parent);
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }
  const GameObjectHandle& MapObject() const { return static_cast<GalaxyMapLauncher*>(launcher_)->MapObject(); }
  GalaxyMapViewComponent* MapView() const {
    // The same two steps as in Make: the interface first, then the component that implements it.
    return static_cast<GalaxyMapViewComponent*>(MapObject().GetInterface<GalaxyMapView>());
  }

  ComponentType<GalaxyMapLauncher> launcherType_{GalaxyMapLauncher::kClassName, 4};
  const ObjectPrototype* mapPrototype_ = nullptr;
  GameObjectHandle root_;
  // Hides the base fixture's member of the same name, so in these tests launcher_ is the real
  // launcher, reached through its interface.
  IRootGalaxyMap* launcher_ = nullptr;
};

// Prepare has not been called, so there is no map object to forward to. Each query answers false,
// zero or identity, and the calls without a result do nothing.
TEST_F(GalaxyMapLauncherTest, WithoutAMapEveryForwardingAnswersNothing) {
  EXPECT_FALSE(launcher_->IsReady());
  EXPECT_FALSE(launcher_->WasSystemViewClosed());
  EXPECT_EQ(launcher_->GetRendererValue(), 0u);
  EXPECT_EQ(launcher_->GetViewSettingsMode(), 0);
  EXPECT_FALSE(launcher_->GetMapUiFlag());
  oMatrix44 camera;
  // Filled with sevens so that the zeros below prove the matrix was written and not merely left
  // alone.
  camera.Row(3) = oVector4(7.0f, 7.0f, 7.0f, 1.0f);
  launcher_->GetMapCamera(&camera);
  EXPECT_EQ(Vec(camera.Row(3)), "(0 0 0)");
  launcher_->ClearSystemViewClosed();
  // Opening alone makes no map object; that is done by Prepare, or by OpenMap with a system.
  launcher_->Open();
  EXPECT_FALSE(MapObject().IsSet());
}

TEST_F(GalaxyMapLauncherTest, TheMapWaitsUntilShownAndOpeningOnASystemReplacesItWithTheSystemView) {
  launcher_->Prepare();
  // A copy of the handle, not a reference, so it still names the first object after the launcher
  // has replaced it.
  const GameObjectHandle first = MapObject();
  ASSERT_TRUE(first.IsSet());
  // Five passes are allowed for the object to go live, and it must not: it is held back until
  // Open.
  PassUntil([&] { return first.IsLive(); }, 5);
  EXPECT_FALSE(first.IsLive()) << "held back until shown";
  EXPECT_FALSE(launcher_->IsReady());
  launcher_->Open();
  PassUntil([&] { return first.IsLive(); });
  EXPECT_TRUE(launcher_->IsReady());
  ASSERT_NE(MapView(), nullptr);
  EXPECT_FALSE(MapView()->IsSystemViewOpen());
  EXPECT_TRUE(launcher_->IsMapOpen()) << "the view tells the launcher once enabled";
  EXPECT_TRUE(MapView()->InPass());

  // The launcher does not reuse the running map. It makes a second object, whose view starts in
  // direct system mode with the system view already open.
  launcher_->OpenMap(Named("Sirius"), true);
  const GameObjectHandle second = MapObject();
  // Compares the objects behind the two handles, both resolved at this moment.
  EXPECT_NE(GameObject::FromHandle(second), GameObject::FromHandle(first)) << "a new map object";
  PassUntil([&] { return second.IsLive(); });
  GalaxyMapViewComponent* view = MapView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsSystemViewOpen());
  EXPECT_TRUE(view->IsDirectSystemMode());
  EXPECT_EQ(Name(&view->Selection()->Remembered()), "Sirius");

  view->CloseSystemView();
  EXPECT_TRUE(launcher_->WasSystemViewClosed());
  launcher_->ClearSystemViewClosed();
  // Cleared through the launcher but read on the view, which shows that the flag lives in the view
  // and the launcher only passes the call on.
  EXPECT_FALSE(view->WasSystemViewClosed());
  launcher_->Close();
  EXPECT_FALSE(MapObject().IsSet());
}

TEST_F(GalaxyMapLauncherTest, TheSoundOpensAndClosesWithTheMapAndStaysClosedOnASystemView) {
  launcher_->Prepare();
  const GameObjectHandle first = MapObject();
  launcher_->Open();
  PassUntil([&] { return first.IsLive(); });
  ASSERT_TRUE(launcher_->IsMapOpen());
  EXPECT_EQ(sound_.log, Log{"open"});
  launcher_->Close();
  // Closing takes effect in a later pass, when the view is disabled and tells the launcher so. The
  // sound's log is complete only after that.
  PassUntil([&] { return !launcher_->IsMapOpen(); });
  EXPECT_EQ(sound_.log, (Log{"open", "close"})) << "closing the map closes its sound";

  sound_.log.clear();
  // Opened straight onto a system, the map sends the sound a close in place of an open. Closing
  // the map sends another, hence two closes and no open at the end.
  launcher_->OpenMap(Named("Sirius"), true);
  const GameObjectHandle second = MapObject();
  PassUntil([&] { return second.IsLive(); });
  ASSERT_NE(MapView(), nullptr);
  ASSERT_TRUE(launcher_->IsMapOpen());
  EXPECT_EQ(sound_.log, Log{"close"}) << "a map opened straight onto a system has no galaxy sound";
  launcher_->Close();
  PassUntil([&] { return !launcher_->IsMapOpen(); });
  EXPECT_EQ(sound_.log, (Log{"close", "close"}));
}

}  // namespace galaxy_map_view_component_test
