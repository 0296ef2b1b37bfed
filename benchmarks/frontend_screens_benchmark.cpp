// The front end's screens under load, each over the UI services with a
// real communication manager per movie (the values go to the kit as the
// running game sends them).
// MenuUpdate/<flip>: one frame's Update of a basic menu of 10,000
// conditional items; with flip 1 every item's condition changes each
// frame (one "SetItemSelectability" of 10,000 changes), with 0 none does.
// Goal: at most 1 ms a frame. MenuSetData: the menu's "SetData" of its
// 10,000 items and the frame that turns them into the movie's values.
// Goal: at most 8 ms. GraphicsPresetChange: a graphics preset chosen on
// the graphics screen (its rows rebuilt and sent with "UpdateData") and the
// frame that converts them. Goal: at most 0.5 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/activities/code_state_machine.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/graphics_presets.h"
#include "engine/objects/generic_param_table.h"
#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/game_services.h"
#include "game/frontend/user_interface_services.h"
#include "game/interfaces/display_settings.h"
#include "game/screens/graphics_options_screen.h"
#include "game/screens/menu_screens.h"
#include "platform/uikit/sui_heap_allocator.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_system.h"
#include "src/core/file/file_system.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

// The count is used twice, for building the item table and as the count word of the menu's record.
// At five words an item the table is 50,000 words, or 200,000 bytes.
constexpr uint32_t kItems = 10000;

using KitAllocator = sui::HeapSysAllocator;

class Definitions final : public IUIMovieDefinitionSource {
 public:
  // Accepts whatever name a screen asks for, so no list of movies has to be kept in step with the
  // screens under test.
  bool FindMovieDefinition(const char* name, UIMovieDefinition* out) override {
    out->name = name;
    out->flags = UIMovieDefinition::kOwnSize;
    return true;
  }
};

// The script's side of a method: takes the call.
class Taker final : public sui::FunctionHandler {
 public:
  // Left empty so that the timings hold the cost of getting a call to the script, but no script
  // work.
  void Call(const sui::CallParams&) override {}
};

// 16 x 16 movies, each with its communication manager, whose script offers
// every method the screens call and says it is ready.
class Loader final : public IUIMovieLoader {
 public:
  // Builds the movie from a bare size with no content, then plays the script's part by dispatching
  // native calls straight to the manager.
  bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                 std::unique_ptr<UICommunicationBridge>* bridge) override {
    sui::MovieData data;
    data.width = data.height = 16;
    auto* def = new sui::MovieDef(std::move(data), target->Definition().name + ".suim", sui::LoaderStates{});
    view->reset(UIMovieView::Create(def, 1.0f, 2.0f, false));
    // Gives up the loader's own reference. It has to follow Create, which still needs the
    // definition.
    def->Release();
    // Without a view there is no movie to create functions on, so this leaves before a manager is
    // made and `bridge` stays as it was.
    if (*view == nullptr) return false;
    auto manager = std::make_unique<UICommunicationManager>(target);
    sui::Movie* movie = (*view)->Movie();
    sui::Value ignored;
    for (const char* name : {"SetData", "Show", "SetItemSelectability", "SetItemSelectable", "UpdateData",
                             "UpdateOption", "DisplayInfo", "ReleaseBindingLock", "SetCountdownTime"}) {
      sui::Value function;
      movie->CreateFunction(&function, &taker);
      const sui::Value args[2] = {sui::Value::MakeString(name), function};
      // Call 2 offers one method as a pair of name and function value. All the names share the one
      // taker, since nothing tells the calls apart.
      manager->DispatchNativeCall(2, sui::CallParams{movie, sui::Value(), args, 2, &ignored, nullptr});
    }
    // Call 1, without arguments, is the ready signal. It comes after the offers so that a screen
    // which sees the movie ready also finds its methods.
    manager->DispatchNativeCall(1, sui::CallParams{movie, sui::Value(), nullptr, 0, &ignored, nullptr});
    *bridge = std::move(manager);
    return true;
  }
  // Movies get this handler by address, so the loader must outlive them. World sees to that by
  // resetting the UI services before its members go.
  Taker taker;
};

class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return kRunning; }
  // State changes are accepted and dropped, so a screen that asks to go elsewhere stays where the
  // benchmark needs it.
  bool GoToStateByName(const char*) override { return true; }
  bool GoToState(const StateRecord*) override { return true; }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }
};

// Every condition answers `selectable`.
class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsMenuItemSelectable(uint32_t, const char*) override { return selectable; }
  // One answer shared by all items, so a single flip changes all 10,000 conditions at once.
  bool selectable = true;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The result is a bare void*, so each pointer must already have the type asked for. That is why
  // the fields below are interface pointers: a concrete class's address can differ from that of
  // its interface part.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IUserInterface>()) return ui;
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    if (id == InterfaceIdFor<IMainGameFlow>()) return flow;
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    if (id == InterfaceIdFor<IGraphicsPresetAccess>()) return graphics;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IUserInterface* ui = nullptr;
  ICodeStateMachine* machine = nullptr;
  IMainGameFlow* flow = nullptr;
  GenericParamTable* params = nullptr;
  // Stays null for the menu benchmarks; GraphicsPresetChange sets it before it builds its screen.
  IGraphicsPresetAccess* graphics = nullptr;
};

struct PresetAccess final : IGraphicsPresetAccess {
  uint32_t GetInterfaceId() const override { return 0; }
  bool IsValid() const override { return true; }
  GraphicsPresets* GetGraphicsPresets() const override { return presets; }
  void SetOptionsChanged() override {}
  GraphicsPresets* presets = nullptr;
};

// The kit, the value pool, the symbols, the arena, four job workers and
// the UI services.
struct World {
  KitAllocator allocator;
  Definitions definitions;
  Loader loader;
  Machine machine;
  Flow flow;
  GenericParamTable params;
  Owner owner;
  std::unique_ptr<UserInterfaceServices> ui;
  // The services come last because they are set up over the kit, pool, arena and job workers
  // started before them. The owner holds plain pointers to members of this World.
  World() {
    oSymbolTable::Acquire();
    sui::System::Init(&allocator, sui::RootHeapDesc{});
    UIValuePool::Create(128);
    ResourceArena::Start(64);
    JobSystem::Init(8);
    JobSystem::Instance()->StartWorkers(nullptr, 0, 4, nullptr);
    ui = std::make_unique<UserInterfaceServices>();
    ui->SetDisplayToken(1);
    ui->Setup(&definitions, nullptr, 1280, 720, {}, &loader);
    owner.ui = ui.get();
    owner.machine = &machine;
    owner.flow = &flow;
    owner.params = &params;
  }
  ~World() {
    // Teardown runs in exactly the reverse order of the constructor. The services are reset by
    // hand because members are destroyed only after this body, when the kit and the pool would
    // already be gone.
    ui.reset();
    JobSystem::Shutdown();
    ResourceArena::Stop();
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
  }
  void Frame() {
    ui->Frame(1 / 60.0f);
    // Waits for the frame's jobs, so that a timed frame includes their work and none of it runs on
    // into the next step.
    ui->Host()->Manager()->WaitForJobs();
  }
  // Records refer to text by 32-bit arena offset, not by pointer. The copy includes the
  // terminator: "$MENU_item;" takes 12 bytes.
  uint32_t Text(const char* text) {
    const size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(ResourceArena::Get()->Allocate(bytes));
    std::memcpy(copy, text, bytes);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  uint32_t Words(const std::vector<uint32_t>& words) {
    // The 4 extra bytes keep the request above zero for an empty list; only the words themselves
    // are copied.
    auto* copy = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(words.size() * 4 + 4));
    std::memcpy(copy, words.data(), words.size() * 4);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  // Frames until the screen's movie is ready, then started and one frame.
  template <class Screen>
  bool Open(Screen& screen) {
    ReadinessReporter reporter(true);
    for (int i = 0; i < 20 && !screen.IsReadyToStart(reporter); ++i) Frame();
    // Asks again because the loop also ends when its 20 frames are used up. A screen that never
    // became ready is not started.
    if (!screen.IsReadyToStart(reporter)) return false;
    screen.StartAll();
    Frame();
    return screen.MovieOpen();
  }
};

// A menu of 10,000 items, each on condition kind 1.
std::vector<uint32_t> MenuRecord(World& world) {
  const uint32_t label = world.Text("$MENU_item;");
  const uint32_t description = world.Text("$MENU_item_desc;");
  const uint32_t condition = world.Text("");
  std::vector<uint32_t> items;
  items.reserve(kItems * 5);
  // Five words an item: label, description, condition kind, the condition's text and a zero. The
  // texts are offsets shared by all items, so each is stored once.
  for (uint32_t i = 0; i < kItems; ++i) items.insert(items.end(), {label, description, 1, condition, 0});
  return {0x758e4309u, world.Text("$MENU_title;"), world.Words(items), kItems, 0, 0, 0, 0};
}

// Runs the body over the 10,000-item menu, opened, then stops it.
template <typename Body>
void RunOpenMenu(benchmark::State& state, Body body) {
  World world;
  const std::vector<uint32_t> record = MenuRecord(world);
  // The menu is given a pointer into `record`, so the record is declared first and outlives it.
  BasicMenuActivity menu(&world.owner, record.data(), static_cast<uint32_t>(record.size()));
  if (!world.Open(menu)) {
    state.SkipWithError("the menu did not open");
    return;
  }
  body(world, menu);
  menu.StopAll();
  // Runs a frame after the stop, while the menu and the world both still exist, so that the
  // closing can be carried out.
  world.Frame();
}

void MenuUpdate(benchmark::State& state) {
  RunOpenMenu(state, [&state](World& world, BasicMenuActivity& menu) {
    const bool flip = state.range(0) != 0;
    for (auto _ : state) {
      // Starts from true, so the first iteration turns all items off, the next turns them on, and
      // so on. With argument 0 the answer stays true.
      if (flip) world.flow.selectable = !world.flow.selectable;
      menu.FrameUpdate(1 / 60.0f);
      // Only the menu's own Update is timed. The frame still has to run, so that the values just
      // sent are dealt with before the next update.
      state.PauseTiming();
      world.Frame();
      state.ResumeTiming();
    }
  });
}
// Wall-clock time is used because the job workers' time would not show in the calling thread's
// processor time.
BENCHMARK(MenuUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void MenuSetData(benchmark::State& state) {
  RunOpenMenu(state, [&state](World& world, BasicMenuActivity& menu) {
    for (auto _ : state) {
      // Calling the opened handler again repeats the full "SetData" without reopening the movie.
      // Unlike in MenuUpdate, the frame is timed too.
      menu.OnMovieOpened();
      world.Frame();
    }
  });
}
BENCHMARK(MenuSetData)->Unit(benchmark::kMillisecond)->UseRealTime();

void GraphicsPresetChange(benchmark::State& state) {
  World world;
  // The process id in the name keeps runs going on side by side out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("frontend_screens_benchmark_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "Graphics");
  // True only if the file system was started here, so the shutdown at the end leaves one that was
  // already running alone.
  const bool files = !oFileSystem::IsStarted() && oFileSystem::StartUp(true);
  {
    GraphicsPresets presets(oStringA(folder.string().c_str()));
    uint32_t counts[QualityOptions::kFeatureCount];
    for (uint32_t& count : counts) count = 4;
    presets.LoadPresets(counts);
    for (const char* name : {"Low", "Medium", "High", "Ultra"}) {
      // All four presets are built from the same counts, 4 for each feature, so they differ in
      // name only.
      presets.Folder().presets.push_back({oStringA(name), true, QualityOptions::FromLevelCounts(counts)});
    }
    PresetAccess access;
    access.presets = &presets;
    world.owner.graphics = &access;
    // The preset row and every kind a preset decides.
    std::vector<uint32_t> rows;
    for (const uint32_t kind :
         {17u, 7u, 8u, 11u, 12u, 13u, 14u, 15u, 16u, 18u, 22u, 30u, 31u, 32u, 33u, 34u, 35u, 36u}) {
      // Three words a row, with the kind first. The 18 kinds give 54 words, and the record's row
      // count is 54 / 3 = 18.
      rows.insert(rows.end(), {kind, world.Text("$MENU_graphic_row;"), world.Text("")});
    }
    float fovMin = 50.0f, fovMax = 100.0f;
    uint32_t minBits, maxBits;
    // The record is made of words, so the floats go in as their bit patterns: 50.0f becomes
    // 0x42480000, where a cast would store 50.
    std::memcpy(&minBits, &fovMin, 4);
    std::memcpy(&maxBits, &fovMax, 4);
    const std::vector<uint32_t> record = {0xa131277cu,       world.Text("$MENU_options_graphics;"),
                                          world.Words(rows), static_cast<uint32_t>(rows.size() / 3),
                                          minBits,           maxBits};
    GraphicOptionsScreenActivity screen(&world.owner, record.data(), static_cast<uint32_t>(record.size()));
    if (!world.Open(screen)) {
      // Does not return here, as the menu benchmarks do: the file system and the folder below
      // still have to be cleaned up.
      state.SkipWithError("the graphics screen did not open");
    } else {
      uint32_t preset = 1;
      for (auto _ : state) {
        screen.OnUintOptionChanged(17, preset);
        world.Frame();
        // Cycles 1, 2, 3, 4 and back to 1 (4 % 4 + 1), so each iteration chooses a different
        // preset from the one before.
        preset = preset % 4 + 1;
      }
    }
    screen.StopAll();
    world.Frame();
  }
  // Comes after the inner block, whose end destroys the screen and the presets while the file
  // system and folder still exist.
  if (files) oFileSystem::ShutDown();
  std::filesystem::remove_all(folder);
}
BENCHMARK(GraphicsPresetChange)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
