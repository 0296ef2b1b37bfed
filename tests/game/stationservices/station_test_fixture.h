// The station screens' world: the front end's recording movies, a docked
// station whose menu host is over them (movie references counted by name,
// the input listeners and their switch), a recording state machine and an owner that
// answers them, a block of arena data for the interactions' creation
// records, and the resource system for an item database built from an
// item pack.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_movie_interface.h"
#include "game/interfaces/menu_input_listener.h"
#include "game/interfaces/station.h"
#include "game/items/item_database.h"
#include "game/stations/modules/station_menu_host.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"
#include "temp_folder.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tools/objects/object_pack_compiler.h"

namespace station_test {

class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return kRunning; }
  bool GoToStateByName(const char* name) override {
    named.push_back(name);
    return true;
  }
  bool GoToState(const StateRecord* state) override {
    went.push_back(state);
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return current.c_str(); }
  std::vector<const StateRecord*> went;
  std::string current;
  std::vector<std::string> named;
};

// The docked station as its screens reach it: the menu host, and a
// presentation that does nothing.
class MenuStation final : public IStation {
 public:
  explicit MenuStation(StationMenuHost* h) : host(h) {}
  void PlayWelcome() override {}
  void SetIdle() override {}
  bool IsBusy() const override { return false; }
  void RequestVideo(uint16_t) override {}
  void ReleaseVideo(uint16_t) override {}
  bool IsVideoPlaying(uint16_t) const override { return false; }
  VideoWrapper* GetVideo(uint16_t) const override { return nullptr; }
  void SetScreensShown(bool) override {}
  bool AnyListenerActive() const override { return false; }
  void SetListenerFlag(bool) override {}
  void AddListener(IStationListener*) override {}
  void RemoveListener(IStationListener*) override {}
  void SetFlag(bool) override {}
  bool GetFlag() const override { return false; }
  void AddMovieReference(const oSymbol& movie) override { host->AddMovieReference(movie); }
  void ReleaseMovieReference(const oSymbol& movie) override { host->ReleaseMovieReference(movie); }
  bool IsMovieReady(const oSymbol& movie) const override { return host->IsMovieReady(movie); }
  UIInterfaceRef* GetMovie(const oSymbol& movie) const override { return host->GetMovie(movie); }
  bool AnyListenerHoldingFocus() const override { return host->AnyListenerHoldingFocus(); }
  void SetInputEnabled(bool enabled) override { host->SetInputEnabled(enabled); }
  void AddInputListener(MenuInputListener* listener) override { host->AddInputListener(listener); }
  void RemoveInputListener(MenuInputListener* listener) override { host->RemoveInputListener(listener); }
  StationMenuHost* host;
};

// Answers the station, the machine and whatever a test adds by id.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    auto it = extra.find(id);
    return it != extra.end() ? it->second : nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  template <class I>
  void Add(I* value) {
    extra[InterfaceIdFor<I>()] = value;
  }
  std::map<InterfaceId, void*> extra;
  ActivityDataSpan span;
};

// Creation records in one arena block: texts and state entries at offsets
// the block's words name.
struct RecordData {
  RecordData() {
    memory = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    std::memset(memory, 0, kBytes);
  }
  ~RecordData() { ResourceArena::Get()->Free(memory); }
  uint32_t Text(uint32_t at, const char* text) {
    std::strcpy(reinterpret_cast<char*>(memory + at), text);
    return Offset(at);
  }
  uint32_t Offset(uint32_t at) const { return Ptr32<const uint8_t>(memory + at).Offset(); }
  const StateRecord* State(uint32_t n) const { return reinterpret_cast<const StateRecord*>(memory + kStates + 8 * n); }
  uint32_t StateOffset(uint32_t n) const { return Offset(kStates + 8 * n); }
  // The block: the factory's word, then the given words.
  uint32_t* Block(uint32_t key, const std::vector<uint32_t>& words) {
    auto* block = reinterpret_cast<uint32_t*>(memory + kBlock);
    block[0] = key;
    for (size_t i = 0; i < words.size() && i + 1 < kBlockWords; ++i) block[i + 1] = words[i];
    return block;
  }
  ActivityDataSpan Span() const { return {memory, kBytes}; }
  static constexpr uint32_t kStates = 256;
  static constexpr uint32_t kBlock = 512;
  static constexpr uint32_t kBlockWords = 16;
  static constexpr uint32_t kBytes = kBlock + 4 * kBlockWords;
  uint8_t* memory = nullptr;
};

class StationWorld : public frontend_test::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(MakeUi());
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(RegisterItemDatabaseTypes());
    arena_ = true;
    data = std::make_unique<RecordData>();
    host = std::make_unique<StationMenuHost>(ui.get());
    station = std::make_unique<MenuStation>(host.get());
    owner.Add<IStation>(station.get());
    owner.Add<ICodeStateMachine>(&machine);
    owner.span = data->Span();
  }
  void TearDown() override {
    host.reset();
    Frame();
    data.reset();
    if (items != nullptr) {
      bool done = false;
      for (int ask = 0; ask < 8 && !done; ++ask) done = items->TearDown(nullptr);
      items.reset();
    }
    if (arena_) {
      ResourceManager::Get()->ProcessQueue();
      UnregisterItemDatabaseTypes();
      ResourceSystem::Shutdown();
      oFileSystem::ShutDown();
    }
    FrontEndTest::TearDown();
  }
  // The item database of an item pack's instance overlay.
  void BuildItems(const std::string& pack) {
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack(pack, out, &error)) << error;
    const std::string base = temp_.Path() + "/Win32/Items/Station_Instance";
    std::filesystem::create_directories(std::filesystem::path(base).parent_path());
    ASSERT_TRUE(out.WriteFiles(base));
    oStringA root;
    NormalisePath(root, oStringA(temp_.Path().c_str()));
    items = std::make_unique<ItemDatabase>(root, nullptr);
    items->LoadInstanceOverlays();
    ResourceManager::Get()->ProcessQueue();
    ASSERT_TRUE(items->BuildDatabase(nullptr));
  }
  // The movie's members: every name of the lists given.
  void Offer(std::initializer_list<const char* const*> lists) {
    for (const char* const* list : lists) {
      for (; *list != nullptr; ++list) loader.log.members.insert(*list);
    }
  }
  // One frame of the update hub and the UI; the calls are kept.
  void Step(float dt = 1.0f / 60.0f) {
    gFrameUpdateHub.Run(&dt);
    for (const std::string& call : Frame()) calls.push_back(call);
  }
  // Frames until the activity may start (at most a few).
  bool WaitReady(Activity* activity) {
    ReadinessReporter reporter(true);
    for (int i = 0; i < 10 && !activity->IsReadyToStart(reporter); ++i) Step();
    return activity->IsReadyToStart(reporter);
  }
  // A movie event; the UI hands it over at the end of the next frame.
  void Event(UIMovieInterface* movie, const char* name, UIValueRef value) {
    movie->QueueGameEvent(oSymbol(oStringA(name)), std::move(value));
    Step();
    Step();
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  static bool Has(const std::vector<std::string>& list, const std::string& call) {
    return std::find(list.begin(), list.end(), call) != list.end();
  }

  bool arena_ = false;
  test_support::TempFolder temp_{"station_"};
  std::unique_ptr<ItemDatabase> items;
  std::unique_ptr<RecordData> data;
  std::unique_ptr<StationMenuHost> host;
  std::unique_ptr<MenuStation> station;
  Machine machine;
  Owner owner;
  std::vector<std::string> calls;
};

}  // namespace station_test
