// Whole loads of writer-made packed files: overlays mounted in a node,
// parts loaded and released, pointer slots rewritten, handlers run, and the
// failures a bad file gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/core/file/file_request.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/resource/resource_block_reader.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_listener.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_load_observer.h"
#include "src/core/resource/resource_loader.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_name_visitor.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_startup.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/pack_writer.h"

namespace {

// What the sample handlers saw.
struct Seen {
  std::vector<std::vector<uint8_t>> reads;
  std::vector<std::string> symbols;
  std::vector<uint32_t> unloads;
  int finalised = 0;
  // A read the handler makes: bytes to ask for (0: the whole step).
  uint64_t ask = 0;
  bool moveTo = false;
  void* moved = nullptr;
};
Seen gSeen;

class SampleHandler : public ResourceHandler {
 public:
  bool AllocateStep(uint32_t, uint32_t) override { return true; }
  bool ReadStep(ResourceBlockReader& reader, uint32_t byteCount, uint32_t) override {
    const uint64_t ask = gSeen.ask != 0 ? gSeen.ask : byteCount;
    std::vector<uint8_t> bytes(ask);
    if (!reader.Read(bytes.data(), ask)) return true;  // the marked reader fails the step
    gSeen.reads.push_back(bytes);
    return true;
  }
  ExternalLoadRecord* ExternalLoad() override { return nullptr; }
  void OnLoaded() override {}
  void FinaliseStepWithSymbols(uint32_t, SymbolRecord* symbols, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) {
      gSeen.symbols.push_back(symbols[i].name);
      if (gSeen.moveTo) symbols[i].SetPlacementAddress(gSeen.moved);
    }
    ++gSeen.finalised;
  }
  void FinaliseStep(uint32_t) override { ++gSeen.finalised; }
  void UnloadStep(uint32_t argument) override { gSeen.unloads.push_back(argument); }
  uint32_t SymbolPass() override { return 0; }
};

class SampleType : public GenericResourceType {
 public:
  SampleType() : GenericResourceType("Project", "Sample", 1, "sample") {}
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char*, void*) override { return new SampleHandler(); }
  void VisitItem(ResourceNameVisitor* visitor, ResourceLoadInfo* loadInfo, void*, uint32_t item) override {
    visitor->VisitNameTag(loadInfo->File().ItemName(item), Tag().Text(), item, 0);
  }
};

uint32_t Read32(uintptr_t address) {
  uint32_t value;
  std::memcpy(&value, reinterpret_cast<const void*>(address), 4);
  return value;
}

class Loading : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    type_ = new SampleType();
    gSeen = Seen();
    node_ = ResourceSystem::NewOverlayNode(10);
  }
  void TearDown() override {
    if (node_ != nullptr) node_->Release();
    delete type_;
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }

  // The file system's name of a base path in the temporary folder.
  std::string Base(const std::string& name) {
    oStringA normalised;
    NormalisePath(normalised, oStringA((temp_.Path() + "/" + name).c_str()));
    return normalised.Text();
  }

  // Items "hull" and "wing"; STATIC: block 0 (40 bytes: slot 0 -> block 1
  // + 8, slot 4 -> wing, slot 8 stays), block 1 (16 bytes); hull in block
  // 0, wing in block 1; hull reads one step {1, 2, 3} and has the symbol
  // range of both. "Second": one 12-byte block whose slot 0 -> hull; wing
  // placed there too, at offset 4.
  PackWriter Writer() {
    PackWriter w;
    const uint32_t t = w.AddType("Project:Sample:sample", type_->Key(), 1);
    w.AddItem("hull", t);
    w.AddItem("wing", t);
    return w;
  }
  bool Build(PackWriter& w, PackWriterOutput& out, uint32_t hull, uint32_t wing) {
    PackWriterStream main;
    main.name = "STATIC";
    PackWriterBlock b0;
    b0.bytes.assign(40, 0x11);
    b0.pointerSlots = {0, 4, 12};
    PackWriterBlock b1;
    b1.bytes.assign(16, 0x22);
    if (debugRecords_) {
      b0.debugCount = 2;
      b1.debugCount = 1;
    }
    main.blocks = {b0, b1};
    main.blockDefs = {{hull, 0, 0}, {wing, 1, 0}};
    main.locals = {{0, 0, 1, 8}};
    main.symbolRelocations = {{0, 4, wing}};
    main.symbolSet = {1, 2, 0, 0, 0, 0, hull, 0, wing, 1};
    main.itemLoads.push_back({hull, 1, 0, 0, {{7, {1, 2, 3}}}});
    PackWriterStream second;
    second.name = "Second";
    PackWriterBlock s0;
    s0.bytes.assign(12, 0x33);
    s0.pointerSlots = {0, 8};
    second.blocks = {s0};
    second.blockDefs = {{wing, 0, 4}};
    second.symbolRelocations = {{0, 0, hull}};
    w.AddStream(main);
    w.AddStream(second);
    // STATIC block 0 + 12 -> "Second" block 0; "Second" + 8 -> STATIC block 1 + 4.
    w.AddCrossStream({0, 0, 12, 1, 0, 0, 0});
    w.AddCrossStream({1, 0, 8, 0, 1, 0, 4});
    std::string error;
    if (!w.Build(out, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    return true;
  }
  // Builds the sample file (items in written order) and writes it.
  PackWriterOutput WriteSample(const std::string& name, bool zlib = false, bool debug = false) {
    PackWriter probe = Writer();
    PackWriterOutput first;
    Build(probe, first, 0, 1);
    const uint32_t hull = probe.ItemIndex(0);
    const uint32_t wing = probe.ItemIndex(1);
    PackWriter w = Writer();
    w.zlib = zlib;
    // Debug records: block 0 at 0 (hull's source) and 24 (wing's), block 1
    // at 0 (hull's).
    debugRecords_ = debug;
    if (debug) {
      w.debugStrings = std::string("hull.src;detail\0data\\hull\0", 26);
      w.debugAddresses = {{0, 0, 16, 0}, {24, 1, 0, 0}, {0, 0, 16, 0}};
      w.debugStringOffsets = {21};
      w.debugSources = {{0, 0, 0, hull, 0, 0}, {16, 0, 0, wing, 0, 0}};
    }
    PackWriterOutput out;
    Build(w, out, hull, wing);
    debugRecords_ = false;
    EXPECT_TRUE(out.WriteFiles(temp_.Path() + "/" + name));
    return out;
  }

  // A file of one 8-byte item in its main stream, naming deps.
  void WriteSingle(const std::string& name, const std::string& item, const std::vector<std::string>& deps) {
    PackWriter w;
    const uint32_t t = w.AddType("Project:Sample:sample", type_->Key(), 1);
    w.AddItem(item, t);
    w.dependencies = deps;
    PackWriterStream main;
    main.name = "STATIC";
    PackWriterBlock block;
    block.bytes.assign(8, 0x55);
    main.blocks = {block};
    main.blockDefs = {{0, 0, 0}};
    main.itemLoads.push_back({0, 0, 0, 0, {{0, {9}}}});
    w.AddStream(main);
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(w.Build(out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/" + name));
  }

  test_support::TempFolder temp_{"engine_resource_test_"};
  bool debugRecords_ = false;
  SampleType* type_ = nullptr;
  ResourceOverlayNode* node_ = nullptr;
};

TEST_F(Loading, MountedOverlayLoadsBindsRefsAndRewritesEverySlot) {
  for (bool zlib : {false, true}) {
    SCOPED_TRACE(zlib ? "zlib" : "stored");
    gSeen = Seen();
    const std::string name = zlib ? "packz" : "pack";
    WriteSample(name, zlib);
    ResourceRef hull(oStringA("Hull:sample"), node_);
    ResourceRef wing(oStringA("wing:sample"), node_);
    ResourceOverlay* overlay = MountOverlay(node_, 1, Base(name).c_str());
    ASSERT_NE(overlay, nullptr);
    ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
    ASSERT_TRUE(hull.HasData());
    ASSERT_TRUE(wing.HasData());
    ResourceArena* arena = ResourceArena::Get();
    const uintptr_t block0 = hull.DataAddress();
    const uintptr_t block1 = wing.DataAddress();
    EXPECT_TRUE(arena->Contains(reinterpret_cast<void*>(block0), 40));
    // Local relocation and symbol relocation hold arena offsets.
    EXPECT_EQ(Read32(block0 + 0), arena->OffsetOf(reinterpret_cast<void*>(block1 + 8)));
    EXPECT_EQ(Read32(block0 + 4), arena->OffsetOf(reinterpret_cast<void*>(block1)));
    EXPECT_EQ(Read32(block0 + 8), 0x11111111u);
    EXPECT_EQ(gSeen.reads, (std::vector<std::vector<uint8_t>>{{1, 2, 3}}));
    EXPECT_EQ(gSeen.symbols, (std::vector<std::string>{"hull", "wing"}));
    const ResourceLoadInfo::BlockSpan span =
        overlay->LoadInfo()->FindBlock(arena->OffsetOf(reinterpret_cast<void*>(block0 + 39)));
    EXPECT_EQ(span.size, 40u);

    // A second stream, asked for through the node: a part no member has
    // counts as loaded but cannot be requested.
    EXPECT_TRUE(node_->IsPartLoaded("Nowhere"));
    EXPECT_EQ(node_->RequestPart("Nowhere", 0, -1.0f), 0);
    EXPECT_TRUE(node_->HasPart("second"));
    EXPECT_FALSE(node_->IsPartLoaded("Second"));
    EXPECT_EQ(node_->RequestPart("Second", 0, -1.0f), 1);
    ResourceManager::Get()->ProcessQueue();
    ASSERT_TRUE(overlay->IsPartLoaded("Second")) << overlay->LoadInfo()->Note().Text();
    EXPECT_EQ(wing.DataAddress(), block1);
    EXPECT_TRUE(node_->IsPartLoaded("Second"));
    EXPECT_TRUE(node_->ReleasePart("Second"));
    ResourceManager::Get()->ProcessQueue();
    EXPECT_FALSE(overlay->IsPartLoaded("Second"));
    EXPECT_EQ(wing.DataAddress(), block1);

    ResourceOverlay* held = overlay;
    UnmountOverlay(node_, 1, &held);
    EXPECT_EQ(held, nullptr);
    ResourceManager::Get()->ProcessQueue();
    EXPECT_FALSE(hull.HasData());
    EXPECT_EQ(hull.Entry(), &NullResourceEntry);
    EXPECT_EQ(gSeen.unloads, (std::vector<uint32_t>{7}));
  }
}

TEST_F(Loading, ItemInTwoStreamsMovesToTheOtherCopyAndSlotsFollow) {
  WriteSample("two");
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("two").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ResourceRef wing(oStringA("wing:sample"), node_);
  ResourceRef hull(oStringA("hull:sample"), node_);
  const uintptr_t mainCopy = wing.DataAddress();
  overlay->RequestPart("Second", 0, -1.0f);
  ResourceManager::Get()->ProcessQueue();
  ASSERT_TRUE(overlay->IsPartLoaded("Second"));
  ResourceLoadInfo* info = overlay->LoadInfo();
  StreamLoadState* second = info->Stream(info->FindStream("Second"));
  ASSERT_NE(second, nullptr);
  const uintptr_t secondBlock = reinterpret_cast<uintptr_t>(second->blockMemory[0]);
  ResourceArena* arena = ResourceArena::Get();
  EXPECT_EQ(Read32(secondBlock), arena->OffsetOf(reinterpret_cast<void*>(hull.DataAddress())));
  // Memory figures: 32 x (placements + 1) + 2 x 32 + symbol set + blocks.
  struct Figures {
    const char* part;
    uint64_t main;
    int64_t sum;
  } figures[] = {{"Second", 32 * 2 + 64 + 12, 140}, {"STATIC", 32 * 3 + 64 + 40 + 56, 256}, {"Nowhere", 0, -1}};
  for (const Figures& f : figures) {
    const ResourceLoadInfo::MemoryFigures got = info->MemoryUse(f.part);
    EXPECT_EQ(got.mainMemory, f.main) << f.part;
    EXPECT_EQ(got.sum, f.sum) << f.part;
  }
  // Releasing the main stream's data words moves wing to "Second"; the
  // symbol slot that names wing follows.
  const uintptr_t hullBlock = hull.DataAddress();
  info->ReleaseDataWords(info->MainStream());
  EXPECT_EQ(wing.DataAddress(), secondBlock + 4);
  EXPECT_NE(wing.DataAddress(), mainCopy);
  EXPECT_EQ(Read32(hullBlock + 4), arena->OffsetOf(reinterpret_cast<void*>(secondBlock + 4)));
  // hull had no other copy: no data, and the slot in "Second" reads 0.
  EXPECT_FALSE(hull.HasData());
  EXPECT_EQ(Read32(secondBlock), 0u);
  EXPECT_TRUE(overlay->ReleasePart("Second"));
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
}

TEST_F(Loading, StartupMountsTheBaseAndItsFinalOverlay) {
  WriteSample("game");
  // "game_Final" holds its own copy of hull; the base's wins by slot order.
  WriteSample("game_Final");
  ResourceStartup startup;
  ASSERT_TRUE(startup.Start(Base("game").c_str()));
  ASSERT_NE(startup.FinalOverlay(), nullptr);
  ResourceManager::Get()->ProcessQueue();
  for (int round = 0; round < 3; ++round) ResourceStartup::ServiceFrame(4000);
  EXPECT_EQ(startup.BaseOverlay()->GetLoadState(), 2);
  EXPECT_EQ(startup.FinalOverlay()->GetLoadState(), 2);
  EXPECT_EQ(GetCoreResourceNode(), startup.Node());
  ResourceRef hull = ResourceRefOfType("hull", *type_);
  EXPECT_EQ(hull.Name(), oStringA("hull:sample"));
  ASSERT_TRUE(hull.HasData());
  EXPECT_EQ(hull.Entry()->loadInfo, startup.BaseOverlay()->LoadInfo());
  // Nothing provides the root object yet.
  EXPECT_FALSE(startup.RootGameObject().HasData());
  startup.Stop();
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(GetCoreResourceNode(), nullptr);
  EXPECT_FALSE(hull.HasData());
  // No "_Final" file: slot 2 stays empty.
  ResourceStartup plain;
  ASSERT_TRUE(plain.Start(Base("pack_without_final").c_str()));
  EXPECT_EQ(plain.FinalOverlay(), nullptr);
}

TEST_F(Loading, DependencyLoadsWithItsFileAndAnswersThroughIt) {
  WriteSingle("lib", "part", {});
  WriteSingle("app", "shell", {"lib"});
  ResourceRef part(oStringA("part:sample"), node_);
  ResourceOverlay* app = MountOverlay(node_, 1, Base("app").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(app->GetLoadState(), 2) << app->LoadInfo()->Note().Text();
  ASSERT_EQ(app->LoadInfo()->DependencyCount(), 1u);
  ResourceOverlay* lib = app->LoadInfo()->Dependency(0);
  EXPECT_EQ(lib->GetLoadState(), 2) << lib->LoadInfo()->Note().Text();
  EXPECT_TRUE(part.HasData());
  EXPECT_EQ(part.Entry()->loadInfo, lib->LoadInfo());
  // The dependency goes with the file that needs it.
  UnmountOverlay(node_, 1, &app);
  ResourceManager::Get()->ProcessQueue();
  EXPECT_FALSE(part.HasData());
  EXPECT_EQ(ResourceSystem::OverlayCount(), 0u);
  // A file that names itself loads once and answers its own names.
  WriteSingle("self", "me", {"self"});
  ResourceRef me(oStringA("me:sample"), node_);
  ResourceOverlay* self = MountOverlay(node_, 1, Base("self").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(self->GetLoadState(), 2) << self->LoadInfo()->Note().Text();
  EXPECT_EQ(self->LoadInfo()->DependencyCount(), 0u);
  EXPECT_TRUE(me.HasData());
  UnmountOverlay(node_, 1, &self);
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(ResourceSystem::OverlayCount(), 0u);
}

// Records the loader's events with the file's name.
class BatchObserver : public ResourceLoadObserver {
 public:
  static std::string Leaf(ResourceOverlay* overlay) {
    const std::string path = overlay->Path().Text();
    return path.substr(path.find_last_of("\\/") + 1);
  }
  void OnRequestQueued(ResourceOverlay* o, const char* part, const oStringA&, int32_t, uint64_t) override {
    events.push_back("queued " + Leaf(o) + part);
  }
  void OnPartLoaded(ResourceOverlay* o, const char* part, const oStringA&, uint64_t, uint64_t, uint32_t,
                    uint32_t) override {
    events.push_back("loaded " + Leaf(o) + part);
  }
  void OnPartFailed(ResourceOverlay* o, const char* part) override { events.push_back("failed " + Leaf(o) + part); }
  void OnPartFinalised(ResourceOverlay* o, const char* part) override {
    events.push_back("finalised " + Leaf(o) + part);
  }
  std::vector<std::string> events;
};

TEST_F(Loading, DependenciesLoadInTheBatchOfTheFileThatNeedsThemLastFirst) {
  WriteSingle("liba", "a", {});
  WriteSingle("libb", "b", {"libc"});
  WriteSingle("libc", "c", {});
  WriteSingle("top", "t", {"liba", "libb", "absent"});
  WriteSingle("held", "h", {});
  BatchObserver observer;
  ResourceManager::Get()->Loader()->SetObserver(&observer);
  ResourceRef c(oStringA("c:sample"), node_);
  ResourceOverlay* top = MountOverlay(node_, 1, Base("top").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(top->GetLoadState(), 2) << top->LoadInfo()->Note().Text();
  // One queued request; the pulled-in files load from the batch's end (the
  // missing one fails alone), nested ones before their parent's siblings;
  // all are finalised with the file that needs them.
  EXPECT_EQ(observer.events, (std::vector<std::string>{"queued top_STATIC", "loaded top_STATIC", "failed absent_STATIC",
                                                       "loaded libb_STATIC", "loaded libc_STATIC", "loaded liba_STATIC",
                                                       "finalised top_STATIC", "finalised liba_STATIC",
                                                       "finalised libb_STATIC", "finalised libc_STATIC"}));
  ASSERT_EQ(top->LoadInfo()->DependencyCount(), 3u);
  EXPECT_EQ(top->LoadInfo()->Dependency(2)->GetLoadState(), -1);
  EXPECT_TRUE(c.HasData());
  EXPECT_EQ(gSeen.reads.size(), 4u);
  // A file another request already loaded is not read again.
  UnmountOverlay(node_, 1, &top);
  ResourceManager::Get()->ProcessQueue();
  EXPECT_FALSE(c.HasData());
  WriteSingle("user", "u", {"held"});
  ResourceOverlay* held = MountOverlay(node_, 2, Base("held").c_str());
  ResourceManager::Get()->ProcessQueue();
  observer.events.clear();
  ResourceOverlay* user = MountOverlay(node_, 1, Base("user").c_str());
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"queued user_STATIC", "loaded user_STATIC", "finalised user_STATIC"}));
  ASSERT_EQ(user->LoadInfo()->DependencyCount(), 1u);
  EXPECT_EQ(user->LoadInfo()->Dependency(0), held);
  ResourceManager::Get()->Loader()->SetObserver(nullptr);
  UnmountOverlay(node_, 1, &user);
  UnmountOverlay(node_, 2, &held);
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(ResourceSystem::OverlayCount(), 0u);
}

// Notes, as each part is loaded or fails, the file's outstanding
// dependencies and parent link, and the stream figures computed while the
// part's fix-up records are still held.
class DependencyObserver : public ResourceLoadObserver {
 public:
  static std::string Leaf(ResourceOverlay* overlay) {
    return overlay == nullptr ? std::string("none") : BatchObserver::Leaf(overlay);
  }
  void Note(const char* what, ResourceOverlay* o) {
    ResourceLoadInfo* info = o->LoadInfo();
    if (Leaf(o) == topName) top = o;
    events.push_back(std::string(what) + " " + Leaf(o) + " parent=" + Leaf(info->parent));
    if (top != nullptr) events.back() += " top=" + std::to_string(top->LoadInfo()->outstandingDependencies);
  }
  void OnPartLoaded(ResourceOverlay* o, const char* part, const oStringA&, uint64_t, uint64_t, uint32_t,
                    uint32_t) override {
    Note("loaded", o);
    ResourceLoadInfo* info = o->LoadInfo();
    const uint32_t stream = std::strcmp(part, "_STATIC") == 0 ? info->MainStream() : info->FindStream(part);
    uint32_t mainMemory = 0;
    uint32_t secondMemory = 0;
    if (info->StreamMemory(stream, false, &mainMemory, &secondMemory)) figures[stream] = {mainMemory, secondMemory};
  }
  void OnPartFailed(ResourceOverlay* o, const char*) override { Note("failed", o); }
  // The file whose outstanding count each line shows, from its own line on.
  std::string topName;
  ResourceOverlay* top = nullptr;
  std::vector<std::string> events;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> figures;
};

TEST_F(Loading, DependenciesNameTheirParentAndCountDownAsTheyClose) {
  WriteSingle("liba", "a", {});
  WriteSingle("libb", "b", {"libc"});
  WriteSingle("libc", "c", {});
  WriteSingle("top", "t", {"liba", "libb", "absent"});
  DependencyObserver observer;
  observer.topName = "top";
  ResourceManager::Get()->Loader()->SetObserver(&observer);
  ResourceOverlay* top = MountOverlay(node_, 1, Base("top").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(top->GetLoadState(), 2) << top->LoadInfo()->Note().Text();
  // A pulled-in file names the file that started it until its main file
  // closes; the missing one fails with its link standing and stays counted.
  EXPECT_EQ(observer.events, (std::vector<std::string>{"loaded top parent=none top=3", "failed absent parent=top top=3",
                                                       "loaded libb parent=none top=2", "loaded libc parent=none top=2",
                                                       "loaded liba parent=none top=1"}));
  ASSERT_EQ(top->LoadInfo()->DependencyCount(), 3u);
  ResourceOverlay* libb = top->LoadInfo()->Dependency(1);
  EXPECT_EQ(libb->LoadInfo()->outstandingDependencies, 0u);
  // Unmounting resets the file: nothing outstanding, and the failed file
  // no longer names it.
  ResourceOverlay* absent = top->LoadInfo()->Dependency(2);
  absent->AddRef();
  observer.top = nullptr;
  observer.topName = "user";
  UnmountOverlay(node_, 1, &top);
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(absent->LoadInfo()->parent, nullptr);
  absent->Release();

  // A dependency another request already holds is not waited for.
  WriteSingle("held", "h", {});
  WriteSingle("user", "u", {"held", "user"});
  ResourceOverlay* held = MountOverlay(node_, 2, Base("held").c_str());
  ResourceManager::Get()->ProcessQueue();
  observer.events.clear();
  ResourceOverlay* user = MountOverlay(node_, 1, Base("user").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(user->GetLoadState(), 2) << user->LoadInfo()->Note().Text();
  EXPECT_EQ(observer.events, (std::vector<std::string>{"loaded user parent=none top=2"}));
  EXPECT_EQ(user->LoadInfo()->outstandingDependencies, 0u);
  EXPECT_EQ(held->LoadInfo()->parent, nullptr);
  ResourceManager::Get()->Loader()->SetObserver(nullptr);
  UnmountOverlay(node_, 1, &user);
  UnmountOverlay(node_, 2, &held);
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(ResourceSystem::OverlayCount(), 0u);
}

TEST_F(Loading, FinalisedStreamsLetGoOfTheirFixUpRecords) {
  WriteSample("fixups");
  DependencyObserver observer;
  ResourceManager::Get()->Loader()->SetObserver(&observer);
  ResourceRef wing(oStringA("wing:sample"), node_);
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("fixups").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ResourceLoadInfo* info = overlay->LoadInfo();
  ResourceArena* arena = ResourceArena::Get();
  // Twice: a stream loaded again reads its records again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(overlay->RequestPart("Second", 0, -1.0f), 1);
    ResourceManager::Get()->ProcessQueue();
    ASSERT_TRUE(overlay->IsPartLoaded("Second")) << info->Note().Text();
    for (const char* part : {"STATIC", "Second"}) {
      SCOPED_TRACE(part);
      const uint32_t index = info->FindStream(part);
      const StreamLoadState* s = info->Stream(index);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->state, kStreamLive);
      EXPECT_EQ(s->blockDefs, nullptr);
      EXPECT_EQ(s->locals, nullptr);
      EXPECT_EQ(s->rangeFirst, nullptr);
      EXPECT_TRUE(s->symbols.empty());
      const ResourceStreamRecord& r = info->File().Streams()[index];
      EXPECT_EQ(s->tables.size(), 4ull * r.blockGroupCount + 20ull * r.blockCount + 16ull * r.itemLoadCount +
                                      8ull * r.loadStepCount + r.symbolRelocationBytes);
      // What stays still reads right: the figures match those taken before
      // the records went, and every block is found by its last byte.
      uint32_t mainMemory = 0;
      uint32_t secondMemory = 0;
      ASSERT_TRUE(info->StreamMemory(index, false, &mainMemory, &secondMemory));
      EXPECT_EQ(std::make_pair(mainMemory, secondMemory), observer.figures[index]);
      for (uint32_t b = 0; b < r.blockCount; ++b) {
        ASSERT_NE(s->blockMemory[b], nullptr);
        const uint32_t last = arena->OffsetOf(static_cast<uint8_t*>(s->blockMemory[b]) + s->blocks[b].size - 1);
        EXPECT_EQ(info->FindBlock(last).size, s->blocks[b].size);
      }
    }
    // The placements the records made stay: wing lives in both streams.
    const uintptr_t wingData = wing.DataAddress();
    ASSERT_TRUE(overlay->ReleasePart("Second"));
    ResourceManager::Get()->ProcessQueue();
    EXPECT_FALSE(overlay->IsPartLoaded("Second"));
    EXPECT_TRUE(wing.HasData());
    EXPECT_EQ(wing.DataAddress(), wingData);
  }
  EXPECT_EQ(gSeen.symbols, (std::vector<std::string>{"hull", "wing"}));
  ResourceManager::Get()->Loader()->SetObserver(nullptr);
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(gSeen.unloads, (std::vector<uint32_t>{7}));
  EXPECT_EQ(ResourceSystem::OverlayCount(), 0u);
}

// Counts its ref's changes.
class ChangeCounter : public ResourceListener {
 public:
  void OnResourceChanged() override { ++count; }
  int count = 0;
};

TEST_F(Loading, ReleasedStreamRenewsTheFilesRefsUnlessNotifyModeIsSet) {
  // "front" depends on "back"; x lives in front's "Late" stream only and
  // in back's main stream.
  WriteSingle("back", "x", {});
  PackWriter w;
  const uint32_t t = w.AddType("Project:Sample:sample", type_->Key(), 1);
  w.AddItem("f", t);
  w.AddItem("x", t);
  w.dependencies = {"back"};
  PackWriterStream main;
  main.name = "STATIC";
  PackWriterBlock block;
  block.bytes.assign(8, 0x77);
  main.blocks = {block};
  PackWriterStream late;
  late.name = "Late";
  late.blocks = {block};
  PackWriter probe = w;
  main.blockDefs = {{0, 0, 0}};
  late.blockDefs = {{1, 0, 0}};
  probe.AddStream(main);
  probe.AddStream(late);
  PackWriterOutput first;
  std::string error;
  ASSERT_TRUE(probe.Build(first, &error)) << error;
  main.blockDefs = {{probe.ItemIndex(0), 0, 0}};
  late.blockDefs = {{probe.ItemIndex(1), 0, 0}};
  w.AddStream(main);
  w.AddStream(late);
  PackWriterOutput out;
  ASSERT_TRUE(w.Build(out, &error)) << error;
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/front"));

  for (bool notifyMode : {false, true}) {
    SCOPED_TRACE(notifyMode ? "notify mode" : "renewing");
    ResourceOverlay* front = MountOverlay(node_, 1, Base("front").c_str());
    ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(front->GetLoadState(), 2) << front->LoadInfo()->Note().Text();
    ResourceLoadInfo* back = front->LoadInfo()->Dependency(0)->LoadInfo();
    front->LoadInfo()->notifyMode = notifyMode;
    // Without its stream, front's x has no data: back's answers.
    ResourceRef x(oStringA("x:sample"), node_);
    ChangeCounter listener;
    x.AddListener(&listener);
    ASSERT_EQ(x.Entry()->loadInfo, back);
    ASSERT_EQ(front->RequestPart("Late", 0, -1.0f), 1);
    ResourceManager::Get()->ProcessQueue();
    x.Resolve();
    ASSERT_EQ(x.Entry()->loadInfo, front->LoadInfo());
    ASSERT_TRUE(x.HasData());
    listener.count = 0;
    // Released: renewed, the ref goes back to the copy with data; in notify
    // mode it stays on the entry without data and only hears of it.
    ASSERT_TRUE(front->ReleasePart("Late"));
    ResourceManager::Get()->ProcessQueue();
    EXPECT_GE(listener.count, 1);
    EXPECT_EQ(x.Entry()->loadInfo, notifyMode ? front->LoadInfo() : back);
    EXPECT_EQ(x.HasData(), !notifyMode);
    x.RemoveListener(&listener);
    UnmountOverlay(node_, 1, &front);
    ResourceManager::Get()->ProcessQueue();
  }
}

TEST_F(Loading, NameLookupTakesTheFirstItemOfAHashAndForgetsAGoneType) {
  // "aa" and "b@" share their name hash: the first of the run answers both.
  ASSERT_EQ(ResourceRef::HashName("aa:x"), ResourceRef::HashName("b@:x"));
  {
    PackWriter w;
    const uint32_t t = w.AddType("Project:Sample:sample", type_->Key(), 1);
    w.AddItem("aa", t);
    w.AddItem("b@", t);
    w.AddItem("zz", t);
    PackWriterStream main;
    main.name = "STATIC";
    PackWriterBlock block;
    block.bytes.assign(12, 0);
    main.blocks = {block};
    main.blockDefs = {{0, 0, 0}, {1, 0, 4}, {2, 0, 8}};
    w.AddStream(main);
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(w.Build(out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/same"));
  }
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("same").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ResourceLoadInfo* info = overlay->LoadInfo();
  const uint32_t hash = ResourceRef::HashName("aa:sample");
  const uint32_t tag = ResourceSystem::HashTag("sample");
  ResourceEntry* first = info->FindEntry(tag, hash);
  ASSERT_NE(first, nullptr);
  const uint32_t index = static_cast<uint32_t>(first - info->Item(0));
  for (uint32_t i = 0; i < info->ItemCount(); ++i) {
    if (info->File().Items()[i].nameHash == hash) {
      EXPECT_EQ(i, index);  // the lowest index of the hash
      break;
    }
  }
  EXPECT_EQ(info->FindEntry(tag, ResourceRef::HashName("b@:sample")), first);
  EXPECT_NE(info->FindEntry(tag, ResourceRef::HashName("zz:sample")), nullptr);
  EXPECT_EQ(info->FindEntry(tag, ResourceRef::HashName("absent:sample")), nullptr);
  EXPECT_EQ(info->FindEntry(ResourceSystem::HashTag("other"), hash), nullptr);
  // A registration that goes takes its items out of the lookups.
  ResourceSystem::ForgetType(type_);
  EXPECT_EQ(info->FindEntry(tag, hash), nullptr);
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
}

// The texts in order, for walks whose order is not the point.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Records every walk's reports.
class WalkRecorder : public ResourceVisitor, public ResourceNameVisitor {
 public:
  bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo* type) override {
    resources.push_back(std::string(name) + ":" + tag + (data != nullptr && type != nullptr ? "" : " bad"));
    return resources.size() % perFile != 0;
  }
  void VisitOverlay(const oStringA& path, ResourceOverlay*) override { overlays.push_back(path.Text()); }
  void VisitPart(const char* partName) override { parts.push_back(partName); }
  bool WantsDependencyParts() override { return dependencyParts; }
  void VisitDependency(ResourceOverlay* overlay) override { dependencies.push_back(overlay); }
  void VisitItem(const char* fullName, uint32_t) override { items.push_back(fullName); }
  void VisitPlacement(const char* streamName, void* address) override {
    items.push_back(std::string(" ") + streamName + (address != nullptr ? "" : " null"));
  }
  void VisitName(const char* name) override {
    names.push_back(name);
    if (names.size() == stopAfter) Stop();
  }
  size_t perFile = 1000;
  size_t stopAfter = 1000;
  bool dependencyParts = false;
  std::vector<std::string> resources, overlays, parts, items, names;
  std::vector<ResourceOverlay*> dependencies;
};

TEST_F(Loading, WalksReportFilesItemsPartsAndOverlays) {
  WriteSample("walk");
  WriteSingle("liba", "a", {"cycle"});
  WriteSingle("cycle", "c", {"liba"});  // the two name each other
  WriteSingle("top", "t", {"liba"});
  ResourceOverlay* walk = MountOverlay(node_, 1, Base("walk").c_str());
  ResourceOverlay* top = MountOverlay(node_, 2, Base("top").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(walk->GetLoadState(), 2) << walk->LoadInfo()->Note().Text();
  ASSERT_EQ(top->GetLoadState(), 2) << top->LoadInfo()->Note().Text();
  {
    // Every loaded resource behind the node, dependencies and the cycle
    // once; a visitor that stops ends the file it is in.
    WalkRecorder all;
    node_->Visit(&all);
    EXPECT_EQ(Sorted(all.resources),
              (std::vector<std::string>{"a:sample", "c:sample", "hull:sample", "t:sample", "wing:sample"}));
    WalkRecorder first;
    first.perFile = 1;
    node_->Visit(&first);
    EXPECT_EQ(first.resources.size(), 4u);
  }
  {
    WalkRecorder overlays;
    node_->VisitOverlays(&overlays);
    EXPECT_EQ(overlays.overlays, (std::vector<std::string>{walk->Path().Text(), top->Path().Text()}));
    WalkRecorder parts;
    walk->EnumeratePartNames(&parts);
    EXPECT_EQ(Sorted(parts.parts), (std::vector<std::string>{"STATIC", "Second"}));
    WalkRecorder nested;
    nested.dependencyParts = true;
    top->EnumeratePartNames(&nested);
    EXPECT_EQ(nested.parts, (std::vector<std::string>{"STATIC", "STATIC", "STATIC"}));
    WalkRecorder dependencies;
    top->EnumerateDependencies(&dependencies);
    ASSERT_EQ(dependencies.dependencies.size(), 1u);
    EXPECT_EQ(dependencies.dependencies[0]->Path(), top->LoadInfo()->Dependency(0)->Path());
  }
  {
    // Items with their placements: wing also in "Second" once it loads.
    ASSERT_EQ(walk->RequestPart("Second", 0, -1.0f), 1);
    ResourceManager::Get()->ProcessQueue();
    WalkRecorder items;
    walk->LoadInfo()->ListItems(&items);
    const uint32_t hull = walk->LoadInfo()->File().FindItemByName("hull", type_);
    const bool hullFirst = hull == 0;
    const std::vector<std::string> hullRows = {"hull:sample", " STATIC"};
    const std::vector<std::string> wingRows = {"wing:sample", " STATIC", " Second"};
    std::vector<std::string> expected = hullFirst ? hullRows : wingRows;
    const std::vector<std::string>& rest = hullFirst ? wingRows : hullRows;
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(items.items, expected);
  }
  {
    // The types' own item visits: all parts, one part, and a stop.
    WalkRecorder names;
    node_->EnumerateItems(nullptr, &names);
    EXPECT_EQ(Sorted(names.names),
              (std::vector<std::string>{"a:sample", "c:sample", "hull:sample", "t:sample", "wing:sample"}));
    WalkRecorder second;
    node_->EnumerateItems("Second", &second);
    EXPECT_EQ(second.names, (std::vector<std::string>{"wing:sample"}));
    WalkRecorder stopping;
    stopping.stopAfter = 1;
    node_->EnumerateItems(nullptr, &stopping);
    EXPECT_EQ(stopping.names.size(), 1u);
  }
  walk->ReleasePart("Second");
  UnmountOverlay(node_, 1, &walk);
  UnmountOverlay(node_, 2, &top);
  ResourceManager::Get()->ProcessQueue();
}

// On each resource it hears, lists the items and part names behind an
// overlay and resolves a name through it: walks of other kinds, run again
// and again inside this one.
class NestingRecorder : public WalkRecorder {
 public:
  explicit NestingRecorder(ResourceOverlay* overlay) : overlay_(overlay) { inner.dependencyParts = true; }
  bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo* type) override {
    overlay_->EnumerateItems(nullptr, &inner);
    overlay_->EnumeratePartNames(&inner);
    found.push_back(ResourceSystem::ResolveName(overlay_, "b:sample", ResourceRef::HashName("b:sample")));
    return WalkRecorder::VisitResource(name, tag, data, type);
  }
  WalkRecorder inner;
  std::vector<ResourceEntry*> found;

 private:
  ResourceOverlay* overlay_;
};

// A dependency shared along two paths (top names left and right, both name
// base) is walked once per walk: its resource, its items and its part once.
TEST_F(Loading, WalksReachASharedDependencyOnce) {
  WriteSingle("base", "b", {});
  WriteSingle("left", "l", {"base"});
  WriteSingle("right", "r", {"base"});
  WriteSingle("diamond", "d", {"left", "right"});
  ResourceOverlay* top = MountOverlay(node_, 1, Base("diamond").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(top->GetLoadState(), 2) << top->LoadInfo()->Note().Text();
  const std::vector<std::string> all = {"b:sample", "d:sample", "l:sample", "r:sample"};
  for (int walk = 0; walk < 2; ++walk) {  // the next walk reaches them all again
    SCOPED_TRACE(walk);
    WalkRecorder files;
    node_->Visit(&files);
    EXPECT_EQ(Sorted(files.resources), all);
    WalkRecorder names;
    top->EnumerateItems(nullptr, &names);
    EXPECT_EQ(Sorted(names.names), all);
    WalkRecorder parts;
    parts.dependencyParts = true;
    top->EnumeratePartNames(&parts);
    EXPECT_EQ(parts.parts, (std::vector<std::string>{"STATIC", "STATIC", "STATIC", "STATIC"}));
  }
  // Each kind of walk counts its own: runs of other kinds inside a walk
  // reach every file each time.
  NestingRecorder nesting(top);
  node_->Visit(&nesting);
  EXPECT_EQ(Sorted(nesting.resources), all);
  std::vector<std::string> everyRun;
  for (size_t run = 0; run < all.size(); ++run) everyRun.insert(everyRun.end(), all.begin(), all.end());
  EXPECT_EQ(Sorted(nesting.inner.names), Sorted(everyRun));
  EXPECT_EQ(nesting.inner.parts, std::vector<std::string>(all.size() * all.size(), "STATIC"));
  ResourceOverlay* base = top->LoadInfo()->Dependency(0)->LoadInfo()->Dependency(0);
  ASSERT_EQ(nesting.found.size(), all.size());
  for (ResourceEntry* found : nesting.found) EXPECT_TRUE(found != nullptr && found->loadInfo == base->LoadInfo());
  UnmountOverlay(node_, 1, &top);
  ResourceManager::Get()->ProcessQueue();
}

// A lattice as deep as dependencies nest (eight levels below the top), of
// 40 files a level, each naming every file of the next level: 40^8 paths
// lead to the last level, so a look-up that searched each path would not
// end. Searched once per file, each look-up still answers as a search of
// every path in order would: the own entry, then each dependency depth
// first, the first with data winning over the first flagged one.
TEST_F(Loading, LookUpsSearchEachFileOnceInDependencyOrder) {
  constexpr int kLevels = static_cast<int>(ResourceLoadInfo::kMaxDependencyDepth);
  constexpr int kWidth = 40;
  auto file = [](int level, int column) { return "l" + std::to_string(level) + "_" + std::to_string(column); };
  auto level = [&](int at) {
    std::vector<std::string> names;
    for (int column = 0; column < kWidth && at < kLevels; ++column) names.push_back(file(at, column));
    return names;
  };
  for (int at = 0; at < kLevels; ++at) {
    for (int column = 0; column < kWidth; ++column) {
      WriteSingle(file(at, column), at == kLevels - 1 ? "deep" : "n" + file(at, column), level(at + 1));
    }
  }
  WriteSingle("lattice", "top", level(0));
  ResourceOverlay* top = MountOverlay(node_, 1, Base("lattice").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(top->GetLoadState(), 2) << top->LoadInfo()->Note().Text();
  // Each level's files, found from the top down the first column.
  std::vector<std::vector<ResourceLoadInfo*>> levels;
  for (ResourceLoadInfo* info = top->LoadInfo(); info->DependencyCount() != 0; info = levels.back()[0]) {
    ASSERT_EQ(info->DependencyCount(), static_cast<uint32_t>(kWidth)) << info->Note().Text();
    levels.emplace_back();
    for (uint32_t i = 0; i < info->DependencyCount(); ++i) levels.back().push_back(info->Dependency(i)->LoadInfo());
  }
  ASSERT_EQ(levels.size(), static_cast<size_t>(kLevels));
  const uint32_t tag = ResourceSystem::HashTag("sample");
  std::vector<ResourceEntry*> deep;
  for (ResourceLoadInfo* info : levels.back()) {
    deep.push_back(info->FindEntry(tag, ResourceRef::HashName("deep:sample")));
    ASSERT_NE(deep.back(), nullptr);
  }
  const uintptr_t word = deep[0]->dataWord;

  struct Case {
    std::string name;
    int flagged;                 // "deep" of the last level's first files flagged
    ResourceLoadInfo* expected;  // the file that answers (null: none)
  };
  const Case cases[] = {
      // Behind the whole first column: every file of the lattice searched.
      {"n" + file(0, 1) + ":sample", 0, levels[0][1]},
      {"absent:sample", 0, nullptr},
      {"top:sample", 0, top->LoadInfo()},
      // Every last file has it: the first reached wins; data beats flags.
      {"deep:sample", 0, levels.back()[0]},
      {"deep:sample", 1, levels.back()[1]},
      {"deep:sample", kWidth - 1, levels.back()[kWidth - 1]},
      {"deep:sample", kWidth, levels.back()[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " flagged " + std::to_string(c.flagged));
    {
      ResourceLock lock;
      for (int i = 0; i < kWidth; ++i) deep[i]->dataWord = i < c.flagged ? ResourceEntry::kNoData : word;
    }
    for (ResourceObject* scope : {static_cast<ResourceObject*>(top), static_cast<ResourceObject*>(node_)}) {
      ResourceEntry* found = ResourceSystem::ResolveName(scope, c.name.c_str(), ResourceRef::HashName(c.name.c_str()));
      EXPECT_EQ(found != nullptr ? found->loadInfo : nullptr, c.expected);
    }
  }
  {
    ResourceLock lock;
    for (ResourceEntry* entry : deep) entry->dataWord = word;
  }
  UnmountOverlay(node_, 1, &top);
  ResourceManager::Get()->ProcessQueue();
}

// Writes each resource it hears of, with its tag, to a log the test keeps
// (the node owns and destroys the listener).
class LoadLog : public ResourceVisitor {
 public:
  explicit LoadLog(std::vector<std::string>* log) : log_(log) {}
  bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo* type) override {
    log_->push_back(std::string(name) + ":" + tag + (data != nullptr && type != nullptr ? "" : " bad"));
    return true;
  }

 private:
  std::vector<std::string>* log_;
};

// Two slots hold files that both name base: a walk of the node reaches base
// once, as does a listener added to it.
TEST_F(Loading, NodeWalksReachAFileBehindSeveralMembersOnce) {
  WriteSingle("base", "b", {});
  WriteSingle("left", "l", {"base"});
  WriteSingle("right", "r", {"base"});
  ResourceOverlay* left = MountOverlay(node_, 1, Base("left").c_str());
  ResourceOverlay* right = MountOverlay(node_, 2, Base("right").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(left->GetLoadState(), 2) << left->LoadInfo()->Note().Text();
  ASSERT_EQ(right->GetLoadState(), 2) << right->LoadInfo()->Note().Text();
  const std::vector<std::string> all = {"b:sample", "l:sample", "r:sample"};
  WalkRecorder files;
  node_->Visit(&files);
  EXPECT_EQ(Sorted(files.resources), all);
  WalkRecorder names;
  node_->EnumerateItems(nullptr, &names);
  EXPECT_EQ(Sorted(names.names), all);
  std::vector<std::string> heard;
  ASSERT_NE(node_->AddListener(std::make_unique<LoadLog>(&heard)), nullptr);
  EXPECT_EQ(Sorted(heard), all);
  // A name behind both members answers through the first.
  ResourceEntry* b = ResourceSystem::ResolveName(node_, "b:sample", ResourceRef::HashName("b:sample"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->loadInfo->Path(), left->LoadInfo()->Dependency(0)->Path());
  EXPECT_EQ(ResourceSystem::ResolveName(node_, "none:sample", ResourceRef::HashName("none:sample")), nullptr);
  UnmountOverlay(node_, 1, &left);
  UnmountOverlay(node_, 2, &right);
  ResourceManager::Get()->ProcessQueue();
}

TEST_F(Loading, NodeListenersHearLoadedFilesThenEachLaterLoad) {
  WriteSingle("first", "f", {});
  WriteSingle("lib", "l", {});
  WriteSingle("later", "t", {"lib"});
  WriteSingle("elsewhere", "e", {});
  WriteSingle("last", "z", {});
  ResourceOverlay* first = MountOverlay(node_, 1, Base("first").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(first->GetLoadState(), 2) << first->LoadInfo()->Note().Text();
  EXPECT_EQ(node_->AddListener(nullptr), nullptr);
  std::vector<std::string> inner;
  ResourceVisitor* innerListener = node_->AddListener(std::make_unique<LoadLog>(&inner));
  ASSERT_NE(innerListener, nullptr);
  EXPECT_EQ(inner, (std::vector<std::string>{"f:sample"}));
  // A node holding this one hears through it.
  ResourceOverlayNode* outer = ResourceSystem::NewOverlayNode(2);
  outer->SetSlot(0, node_);
  std::vector<std::string> outerLog;
  outer->AddListener(std::make_unique<LoadLog>(&outerLog));
  EXPECT_EQ(outerLog, (std::vector<std::string>{"f:sample"}));

  // A later load: the file, then its dependency finalised with it.
  ResourceOverlay* later = MountOverlay(node_, 2, Base("later").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(later->GetLoadState(), 2) << later->LoadInfo()->Note().Text();
  const std::vector<std::string> afterLater = {"f:sample", "t:sample", "l:sample"};
  EXPECT_EQ(inner, afterLater);
  EXPECT_EQ(outerLog, afterLater);

  // A file loaded under another node is heard when it is set into a slot.
  ResourceOverlayNode* other = ResourceSystem::NewOverlayNode(1);
  ResourceOverlay* elsewhere = MountOverlay(other, 0, Base("elsewhere").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(elsewhere->GetLoadState(), 2) << elsewhere->LoadInfo()->Note().Text();
  EXPECT_EQ(inner, afterLater);
  node_->SetSlot(3, elsewhere);
  EXPECT_EQ(inner.back(), "e:sample");

  // Unloads are not loads; a removed listener hears nothing more.
  UnmountOverlay(node_, 2, &later);
  ResourceManager::Get()->ProcessQueue();
  const std::vector<std::string> innerBefore = inner;
  EXPECT_TRUE(node_->RemoveListener(innerListener));
  EXPECT_FALSE(node_->RemoveListener(innerListener));
  ResourceOverlay* last = MountOverlay(node_, 4, Base("last").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(last->GetLoadState(), 2) << last->LoadInfo()->Note().Text();
  EXPECT_EQ(inner, innerBefore);
  EXPECT_EQ(outerLog.back(), "z:sample");

  outer->Release();
  node_->SetSlot(3, nullptr);
  UnmountOverlay(other, 0, &elsewhere);
  other->Release();
  UnmountOverlay(node_, 1, &first);
  UnmountOverlay(node_, 4, &last);
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(ResourceSystem::OverlayCount(), 0u);
}

// A handler whose item finishes outside the loader, and a hook that counts
// allocate passes.
std::atomic<uint32_t> gOutsideDone{0};
class OutsideHandler : public SampleHandler {
 public:
  ExternalLoadRecord* ExternalLoad() override {
    record_.done = &gOutsideDone;
    return &record_;
  }

 private:
  ExternalLoadRecord record_;
};
class OutsideType : public ResourceTypeInfo {
 public:
  OutsideType() : ResourceTypeInfo("Project", "Outside", 1, "outside") {}
  using ResourceTypeInfo::Create;
  ResourceHandler* Create(const char*, void*) override { return new OutsideHandler(); }
};
class PassCounter : public HeapLoadObserver {
 public:
  void Begin() override { ++begun; }
  void End() override { ++ended; }
  int begun = 0;
  int ended = 0;
};

TEST_F(Loading, ExternalLoadHoldsTheLoaderUntilItsWordIsSet) {
  OutsideType outside;
  PackWriter w;
  const uint32_t t = w.AddType("Project:Outside:outside", outside.Key(), 1);
  w.AddItem("far", t);
  PackWriterStream main;
  main.name = "STATIC";
  PackWriterBlock block;
  block.bytes.assign(8, 0x66);
  main.blocks = {block};
  main.blockDefs = {{0, 0, 0}};
  main.itemLoads.push_back({0, 0, 0, 0, {{0, {1}}, {1, {2, 3}}}});
  w.AddStream(main);
  PackWriterOutput out;
  std::string error;
  ASSERT_TRUE(w.Build(out, &error)) << error;
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/far"));
  PassCounter passes;
  GetHeapRegistry()->SetLoadObserver(&passes);
  gOutsideDone = 0;
  ResourceManager* manager = ResourceManager::Get();
  manager->Lock();
  ResourceOverlay* far = MountOverlay(node_, 1, Base("far").c_str());
  manager->Loader()->Poll();
  // Served by hand until the pass without steps has handed the external
  // load over (the deadline only guards against a hang); from then on the
  // loader waits for its word however often it is asked.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (passes.ended < 3 && std::chrono::steady_clock::now() < deadline) manager->Service(0);
  for (int round = 0; round < 20; ++round) manager->Service(0);
  EXPECT_EQ(far->LoadInfo()->Stage(), kLoadLoading);
  EXPECT_EQ(far->LoadInfo()->StreamState(far->LoadInfo()->MainStream()), kStreamLoading);
  // Two passes with steps and the pass that finds none.
  EXPECT_EQ(passes.begun, 3);
  EXPECT_EQ(passes.ended, 3);
  gOutsideDone = 1;
  manager->Unlock();
  manager->ProcessQueue();
  EXPECT_EQ(far->GetLoadState(), 2) << far->LoadInfo()->Note().Text();
  EXPECT_EQ(gSeen.reads, (std::vector<std::vector<uint8_t>>{{1}, {2, 3}}));
  GetHeapRegistry()->SetLoadObserver(nullptr);
  UnmountOverlay(node_, 1, &far);
  manager->ProcessQueue();

  // A load torn down (as the shutdown does) while its external load is
  // outstanding: the record goes with the handlers and nothing waits for it.
  gOutsideDone = 0;
  gSeen = Seen();
  manager->Lock();
  far = MountOverlay(node_, 1, Base("far").c_str());
  manager->Loader()->Poll();
  // Served until the external load is handed over (the deadline only
  // guards against a hang).
  const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!manager->Loader()->ExternalLoadsOutstanding() && std::chrono::steady_clock::now() < again) {
    manager->Service(0);
  }
  ASSERT_EQ(far->LoadInfo()->Stage(), kLoadLoading);
  ASSERT_TRUE(manager->Loader()->ExternalLoadsOutstanding());
  manager->Loader()->Forget(far);
  far->LoadInfo()->Reset();
  EXPECT_FALSE(manager->Loader()->ExternalLoadsOutstanding());
  UnmountOverlay(node_, 1, &far);
  manager->Unlock();
  manager->ProcessQueue();
}

TEST(ResourceFileOps, FailedOperationKeepsItsTextWithCallbackIdAndPhase) {
  FileOpCallbacks callbacks;
  for (int i = 0; i < 3; ++i) callbacks.Take(nullptr);
  EXPECT_TRUE(callbacks.Outstanding());
  oFileRequest request;
  request.operation = kFileOpRead;
  request.status = kFileRequestFailed;
  request.length = 4096;
  request.bytesDone = 12;
  request.context = reinterpret_cast<void*>(uintptr_t{2});
  request.priority = 100;
  request.sequence = 77;
  callbacks.OnComplete(&request, false);
  EXPECT_TRUE(callbacks.Failed());
  EXPECT_EQ(std::string(callbacks.LastError().Text()),
            "Failed file op 2 phase=5 len=4096 bytes=12 cbId=2 prio=100 deadline=0 name= path= size=0 rawSize=0 "
            "maxRawPos=0 headPos=0 fileSize=0 regionFileSize=0 sortKey=77 alignedOpSize=0 flags=0 ok=0 open=0");
  // Slots 0 and 1 stay outstanding; the failed one is freed and reused.
  callbacks.FreeSettled();
  EXPECT_TRUE(callbacks.Outstanding());
  EXPECT_EQ(callbacks.Take(nullptr), 2u);
  for (uintptr_t id : {0, 1, 2}) callbacks.OnRequestDone(reinterpret_cast<void*>(id), true);
  EXPECT_FALSE(callbacks.Outstanding());
}

TEST_F(Loading, TinyBudgetsResumeAndRequestsWhileUnloadingKeepTheFile) {
  WriteSample("sliced");
  ResourceManager* manager = ResourceManager::Get();
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("sliced").c_str());
  // One microsecond a slice: the stages wait and resume until done (the
  // round count is only a hang guard).
  for (int round = 0; round < 1000000 && overlay->GetLoadState() == 1; ++round) {
    manager->Service(1);
    manager->RunCompletions();
  }
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  EXPECT_EQ(gSeen.reads, (std::vector<std::vector<uint8_t>>{{1, 2, 3}}));
  // Last request gone: the poll queues the unload; a new request before
  // the unload step returns it to loaded without reading anything. Inside
  // the outer counted section nothing runs until the final unlock.
  manager->Lock();
  overlay->CancelLoad();
  manager->Loader()->Poll();
  EXPECT_EQ(overlay->GetLoadState(), 3);
  ASSERT_TRUE(overlay->RequestLoad(-1.0f));
  manager->Loader()->Poll();
  EXPECT_EQ(overlay->GetLoadState(), 2);
  EXPECT_TRUE(manager->Unlock());
  manager->ProcessQueue();
  EXPECT_EQ(overlay->GetLoadState(), 2);
  EXPECT_EQ(gSeen.reads.size(), 1u);
  UnmountOverlay(node_, 1, &overlay);
  manager->ProcessQueue();
}

int gMiningFactory = 0;
void* FindFactory(uint32_t key) { return key == ResourceRef::HashItemName("Mining", 6) ? &gMiningFactory : nullptr; }

TEST_F(Loading, FactorySlotsGetTheFactoryCellAndUnknownKeysZero) {
  ActivityFactoryType factories;
  ActivityFactoryType::SetLookup(&FindFactory);
  auto build = [&](uint32_t mining, uint32_t unknown, PackWriter& w, PackWriterOutput& out) {
    const uint32_t t = w.AddType("Project:ActivityFactory:activity", factories.Key(), 1);
    w.AddItem("Mining", t);
    w.AddItem("Unknown", t);
    PackWriterStream main;
    main.name = "STATIC";
    PackWriterBlock table;
    table.bytes.assign(8, 0);
    table.pointerSlots = {0, 4};
    main.blocks = {table};
    main.blockDefs = {{mining, 0xFFFFFFFFu, 0}, {unknown, 0xFFFFFFFFu, 0}};
    main.symbolRelocations = {{0, 0, mining}, {0, 4, unknown}};
    main.symbolSet = {2, 2, 0, 0, 0, 0, 0, 1, mining, 0, unknown, 1};
    main.itemLoads.push_back({mining, 1, 0, 0, {{0, {}}}});
    main.itemLoads.push_back({unknown, 2, 0, 0, {{0, {}}}});
    w.AddStream(main);
    std::string error;
    ASSERT_TRUE(w.Build(out, &error)) << error;
  };
  PackWriter probe;
  PackWriterOutput first;
  build(0, 1, probe, first);
  PackWriter w;
  PackWriterOutput out;
  build(probe.ItemIndex(0), probe.ItemIndex(1), w, out);
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/tac"));

  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("tac").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ResourceLoadInfo* info = overlay->LoadInfo();
  const uintptr_t table = reinterpret_cast<uintptr_t>(info->Stream(info->MainStream())->blockMemory[0]);
  const uint32_t cell = ActivityFactoryType::CellOf(&gMiningFactory);
  ASSERT_NE(cell, 0u);
  EXPECT_TRUE(ResourceArena::Get()->IsCell(cell));
  EXPECT_EQ(Read32(table + 0), cell);
  EXPECT_EQ(Read32(table + 4), 0u);
  ResourceRef unknown(oStringA("Unknown:activity"), node_);
  EXPECT_EQ(unknown.Entry()->dataWord, ResourceEntry::kNoData);
  auto* slot = static_cast<OutsideCell<int>*>(ResourceArena::Get()->PointerAt(cell));
  EXPECT_EQ(slot->object, &gMiningFactory);
  ActivityFactoryType::ForgetFactory(&gMiningFactory);
  EXPECT_EQ(slot->object, nullptr);
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
  ActivityFactoryType::SetLookup(nullptr);
}

TEST_F(Loading, DebugDataDescribesAddressesAndSizesItems) {
  WriteSample("debugged", false, true);
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("debugged").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ResourceLoadInfo* info = overlay->LoadInfo();
  ResourceRef hull(oStringA("hull:sample"), node_);
  ResourceRef wing(oStringA("wing:sample"), node_);
  const auto* block0 = reinterpret_cast<const uint8_t*>(hull.DataAddress());
  ResourceAddressDescription description;
  uint32_t size[2] = {};
  // Nothing is known before the debug data is asked for.
  EXPECT_FALSE(info->DescribeAddress(block0, &description));
  EXPECT_FALSE(type_->GetItemSize(size, const_cast<uint8_t*>(block0)));
  ASSERT_TRUE(overlay->RequestDebugData());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_TRUE(info->DebugLoaded()) << info->Note().Text();
  // Strings, three address records, the offsets and sources rounded to 16.
  EXPECT_EQ(info->DebugSize(), 26u + 48u + 16u + 48u);
  EXPECT_FALSE(overlay->RequestDebugData());  // dropped while loaded

  const std::string path = info->Path().Text();
  struct Case {
    const void* address;
    bool valid;
    const char* source;
    const char* detail;
    const char* item;
  } cases[] = {
      {block0, true, "hull.src", "detail", "hull:sample"},
      {block0 + 23, true, "hull.src", "detail", "hull:sample"},
      {block0 + 24, true, "data\\hull", "", "wing:sample"},
      {block0 + 39, true, "data\\hull", "", "wing:sample"},
      {block0 + 40, false, "", "", ""},  // past the block (not 16 bytes of block 1)
      {reinterpret_cast<const void*>(wing.DataAddress() + 15), true, "hull.src", "detail", "hull:sample"},
  };
  for (const Case& c : cases) {
    ResourceAddressDescription d;
    const bool inBlock1 = c.address >= reinterpret_cast<const void*>(wing.DataAddress()) &&
                          c.address < reinterpret_cast<const void*>(wing.DataAddress() + 16);
    if (!c.valid && inBlock1) continue;  // the arena placed block 1 right after block 0
    SCOPED_TRACE(c.item);
    EXPECT_EQ(info->DescribeAddress(c.address, &d), c.valid);
    EXPECT_EQ(d.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(std::string(d.sourcePath.Text()), c.source);
    EXPECT_EQ(std::string(d.detail.Text()), c.detail);
    EXPECT_EQ(std::string(d.itemName.Text()), c.item);
    EXPECT_EQ(std::string(d.dataPath.Text()), "hull");
    EXPECT_EQ(std::string(d.overlayPath.Text()), path);
  }
  // Paths without a drive take the root folder; the record's detail path.
  ResourceManager::Get()->rootFolder = oStringA("r:\\root");
  ASSERT_TRUE(info->DescribeAddress(block0 + 1, &description));
  EXPECT_EQ(std::string(description.sourcePath.Text()), "r:\\root\\hull.src");
  EXPECT_EQ(std::string(description.detailPath.Text()), "r:\\root\\data\\hull");
  ResourceManager::Get()->rootFolder = oStringA();
  // Item sizes: hull runs to wing's record, wing to its block's end; an
  // address where no record starts has none.
  ASSERT_TRUE(type_->GetItemSize(size, const_cast<uint8_t*>(block0)));
  EXPECT_EQ(size[0], 0u);
  EXPECT_EQ(size[1], 24u);
  ASSERT_TRUE(type_->GetItemSize(size, reinterpret_cast<void*>(wing.DataAddress())));
  EXPECT_EQ(size[1], 16u);
  EXPECT_FALSE(type_->GetItemSize(size, const_cast<uint8_t*>(block0 + 4)));
  EXPECT_EQ(ResourceSystem::FindAddress(block0 + 4), overlay);
  int outside = 0;
  EXPECT_EQ(ResourceSystem::FindAddress(&outside), nullptr);

  EXPECT_TRUE(overlay->ReleaseDebugData());
  ResourceManager::Get()->ProcessQueue();
  EXPECT_FALSE(info->DebugLoaded());
  EXPECT_FALSE(info->DescribeAddress(block0, &description));
  EXPECT_EQ(overlay->GetLoadState(), 2);
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
}

class RecordingObserver : public ResourceLoadObserver {
 public:
  void OnRequestQueued(ResourceOverlay*, const char* part, const oStringA&, int32_t, uint64_t) override {
    events.push_back(std::string("queued ") + part);
  }
  void OnUnloadStarted(ResourceOverlay*, const char* part) override { events.push_back(std::string("unload ") + part); }
  void OnPartLoaded(ResourceOverlay*, const char* part, const oStringA&, uint64_t, uint64_t, uint32_t mainMemory,
                    uint32_t) override {
    events.push_back(std::string("loaded ") + part + " " + std::to_string(mainMemory));
  }
  void OnPartFailed(ResourceOverlay*, const char* part) override { events.push_back(std::string("failed ") + part); }
  void OnPartFinalised(ResourceOverlay*, const char* part) override {
    events.push_back(std::string("finalised ") + part);
  }
  void OnUnloadQueued(ResourceOverlay*, const char* part) override {
    events.push_back(std::string("unload queued ") + part);
  }
  void OnReset() override { events.push_back("reset"); }
  void OnRequestCountChanged(ResourceOverlay*, const char* part, uint32_t count) override {
    events.push_back(std::string("count ") + part + " " + std::to_string(count));
  }
  std::vector<std::string> events;
};

TEST_F(Loading, ObserverHearsEachPartFromQueueToUnload) {
  WriteSample("observed");
  RecordingObserver observer;
  ResourceManager::Get()->Loader()->SetObserver(&observer);
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("observed").c_str());
  ResourceManager::Get()->ProcessQueue();
  overlay->RequestPart("Second", 0, -1.0f);
  ResourceManager::Get()->ProcessQueue();
  // An observer installed later hears what is loaded.
  RecordingObserver late;
  ResourceManager::Get()->Loader()->SetObserver(&late);
  ResourceManager::Get()->Service(0);
  EXPECT_EQ(late.events,
            (std::vector<std::string>{"reset", "loaded _STATIC 256", "count _STATIC 1", "loaded Second 140"}));
  ResourceManager::Get()->Loader()->SetObserver(&observer);
  ResourceManager::Get()->Service(0);
  // With the inline scheduler the release runs at its own unlock.
  overlay->ReleasePart("Second");
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
  ResourceManager::Get()->Loader()->SetObserver(nullptr);
  EXPECT_EQ(observer.events, (std::vector<std::string>{"reset", "queued _STATIC", "loaded _STATIC 256",
                                                       "finalised _STATIC", "queued Second", "loaded Second 140",
                                                       "finalised Second", "reset", "loaded _STATIC 256",
                                                       "count _STATIC 1", "loaded Second 140", "unload queued Second",
                                                       "unload Second", "unload queued _STATIC", "unload _STATIC"}));
}

TEST_F(Loading, CrossStreamSlotsFollowTheirTargetStream) {
  WriteSample("cross");
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("cross").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ResourceRef hull(oStringA("hull:sample"), node_);
  ResourceRef wing(oStringA("wing:sample"), node_);
  const uintptr_t block0 = hull.DataAddress();
  const uintptr_t block1 = wing.DataAddress();
  ResourceArena* arena = ResourceArena::Get();
  // Target stream not loaded: 0; written when it loads; 0 again when it goes.
  EXPECT_EQ(Read32(block0 + 12), 0u);
  overlay->RequestPart("Second", 0, -1.0f);
  ResourceManager::Get()->ProcessQueue();
  ResourceLoadInfo* info = overlay->LoadInfo();
  StreamLoadState* second = info->Stream(info->FindStream("Second"));
  ASSERT_NE(second, nullptr);
  const uintptr_t secondBlock = reinterpret_cast<uintptr_t>(second->blockMemory[0]);
  EXPECT_EQ(Read32(block0 + 12), arena->OffsetOf(reinterpret_cast<void*>(secondBlock)));
  EXPECT_EQ(Read32(secondBlock + 8), arena->OffsetOf(reinterpret_cast<void*>(block1 + 4)));
  overlay->ReleasePart("Second");
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(Read32(block0 + 12), 0u);
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
}

TEST_F(Loading, ImportsBindThroughTheNodeAndFollowTheirTarget) {
  WriteSample("base");
  // A second file whose one block imports hull (by the base overlay) and a
  // shared name.
  PackWriter w;
  const uint32_t t = w.AddType("Project:Sample:sample", type_->Key(), 1);
  w.AddItem("user", t);
  PackWriterStream main;
  main.name = "STATIC";
  PackWriterBlock block;
  block.bytes.assign(16, 0x44);
  block.pointerSlots = {0, 4};
  main.blocks = {block};
  main.blockDefs = {{0, 0, 0}};
  w.AddStream(main);
  w.AddImport("hull:sample", 0, 0, 0);
  w.AddImport(":shared:sample", 0, 0, 4);
  PackWriterOutput out;
  std::string error;
  ASSERT_TRUE(w.Build(out, &error)) << error;
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/user"));

  ResourceOverlay* user = MountOverlay(node_, 2, Base("user").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(user->GetLoadState(), 2) << user->LoadInfo()->Note().Text();
  ResourceRef userRef(oStringA("user:sample"), node_);
  const uintptr_t userBlock = userRef.DataAddress();
  ASSERT_NE(userBlock, 0u);
  // Nothing named yet: both slots rewritten to 0.
  EXPECT_EQ(Read32(userBlock + 0), 0u);
  EXPECT_EQ(Read32(userBlock + 4), 0u);
  EXPECT_EQ(ResourceManager::Get()->NameMapSize(), 1u);

  ResourceOverlay* base = MountOverlay(node_, 1, Base("base").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(base->GetLoadState(), 2) << base->LoadInfo()->Note().Text();
  ResourceRef hull(oStringA("hull:sample"), node_);
  ResourceArena* arena = ResourceArena::Get();
  EXPECT_EQ(Read32(userBlock + 0), arena->OffsetOf(reinterpret_cast<void*>(hull.DataAddress())));
  EXPECT_EQ(Read32(userBlock + 4), 0u);

  UnmountOverlay(node_, 1, &base);
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(Read32(userBlock + 0), 0u);
  UnmountOverlay(node_, 2, &user);
  ResourceManager::Get()->ProcessQueue();
}

TEST_F(Loading, HandlerReadingPastItsStepFailsTheLoadWithTheTypeName) {
  WriteSample("short");
  gSeen.ask = 4;  // one byte more than the step holds
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("short").c_str());
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(overlay->GetLoadState(), -1);
  const std::string note = overlay->LoadInfo()->Note().Text();
  EXPECT_NE(note.find(":RequestData failed in: Sample (m) stage=LoadStage_LoadingContentsData"), std::string::npos)
      << note;
  // A failed overlay is never handed out again.
  ResourceOverlay* again = ResourceSystem::OpenOverlay(oStringA(Base("short").c_str()), node_);
  EXPECT_NE(again, overlay);
  EXPECT_FALSE(overlay->RequestLoad(0.0f));
  again->Release();
  UnmountOverlay(node_, 1, &overlay);
}

TEST_F(Loading, HandlerReadingShortHasTheRestSkipped) {
  WriteSample("partial");
  gSeen.ask = 1;
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("partial").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  EXPECT_EQ(gSeen.reads, (std::vector<std::vector<uint8_t>>{{1}}));
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
}

TEST_F(Loading, BadFieldsFailThePartWithTheirNote) {
  PackWriterOutput reference = WriteSample("ref");
  uint32_t mainStream;
  std::memcpy(&mainStream, reference.main.data() + 12, 4);
  uint32_t dataOffset;
  std::memcpy(&dataOffset, reference.main.data() + reference.FieldOffset(kPackedStreams, mainStream, 68, 36), 4);
  // The main stream's data: 2 groups, 2 blocks, 1 item load, 1 step, then
  // 1 symbol relocation, 2 placements, 1 local relocation, the symbol set.
  const uint64_t data = reference.headerDataStart + reference.layout.headerDataBytes + dataOffset;
  struct Case {
    const char* what;
    uint64_t offset;
    uint32_t value;
    uint32_t width;
    std::string note;
  } cases[] = {
      {"version 17", 5, 17, 1, "File version mismatch file=17 min supported=18 in "},
      {"magic", 3, 0, 1, std::string("Wrong header prefix ORE\0 in ", 28)},
      {"alignment 3", data + 0, 3, 2, "Bad stream table alignment"},
      {"alignment 65536", data + 0, 0, 2, "Bad stream table alignment"},
      {"group counts", data + 2, 2, 2, "Bad stream table block groups"},
      {"item load steps", data + 54, 2, 2, "Bad stream table load steps"},
      {"step bytes", data + 68, 0x7FFFFFFF, 4, "Bad stream table sizes"},
      {"symbol slot past the block", data + 76, 38, 4, "Bad stream table symbol relocation"},
      {"symbol item", data + 80, 9, 4, "Bad stream table symbol relocation"},
      {"placement past the block", data + 92, 41, 4, "Bad stream table placement"},
      {"local source", data + 112, 37, 4, "Bad stream table local relocation source"},
      {"local target", data + 120, 17, 4, "Bad stream table local relocation target"},
      {"symbol count", data + 128, 100, 4, "Bad stream table symbol set"},
      {"range first", data + 144, 3, 4, "Bad stream table symbol ranges"},
      {"symbol placement", data + 152, 5, 4, "Bad stream table symbol in"},
      {"item symbol range", data + 52, 2, 2, "Bad stream table item symbol range"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackWriterOutput out = reference;
    ASSERT_TRUE(out.Patch(c.offset, c.value, c.width));
    const std::string name = "bad" + std::to_string(n++);
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/" + name));
    ResourceOverlay* overlay = MountOverlay(node_, 1, Base(name).c_str());
    ResourceManager::Get()->ProcessQueue();
    EXPECT_EQ(overlay->GetLoadState(), -1);
    const oStringA& text = overlay->LoadInfo()->Note();
    const std::string note(text.Text(), static_cast<size_t>(text.Length()));
    EXPECT_EQ(note.rfind("From 2 to 6 note:", 0), 0u) << note;
    EXPECT_NE(note.find(c.note), std::string::npos) << note;
    EXPECT_NE(note.find(" time report = ,LoadStage_Opening,"), std::string::npos) << note;
    UnmountOverlay(node_, 1, &overlay);
    ResourceManager::Get()->ProcessQueue();
  }
  // Nothing of the failed loads stays in the arena's use.
  EXPECT_EQ(ResourceSystem::OverlayCount(), 0u);
}

TEST_F(Loading, MissingFileFailsAndTheRefStaysNull) {
  ResourceRef ref(oStringA("hull:sample"), node_);
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("absent").c_str());
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(overlay->GetLoadState(), -1);
  EXPECT_NE(std::string(overlay->LoadInfo()->Note().Text()).find("Current stream is NULL for "), std::string::npos);
  EXPECT_FALSE(ref.HasData());
  UnmountOverlay(node_, 1, &overlay);
}

TEST_F(Loading, OpenOverlayReusesPerPathAndScope) {
  const oStringA path(Base("reuse").c_str());
  ResourceOverlay* a = ResourceSystem::OpenOverlay(path, node_);
  ResourceOverlay* b = ResourceSystem::OpenOverlay(path, node_);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->RefCount(), 2);
  ResourceOverlayNode* other = ResourceSystem::NewOverlayNode(1);
  ResourceOverlay* c = ResourceSystem::OpenOverlay(path, other);
  EXPECT_NE(c, a);
  ResourceOverlay* any = ResourceSystem::OpenOverlay(path, nullptr);
  EXPECT_EQ(any, a);
  for (ResourceOverlay* o : {a, b, c, any}) o->Release();
  EXPECT_EQ(ResourceSystem::OverlayCount(), 0u);
  other->Release();
}

TEST(ResourceDeadlines, SecondsBecomeMillisecondsOrNone) {
  EXPECT_EQ(ResourceOverlay::DeadlineFromSeconds(-86400.0f), 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ(ResourceOverlay::DeadlineFromSeconds(-0.5f), 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ(ResourceOverlay::DeadlineFromSeconds(3.0e30f), 0xFFFFFFFFFFFFFFFDull);
  const uint64_t now = ResourceOverlay::DeadlineFromSeconds(0.0f);
  EXPECT_GE(ResourceOverlay::DeadlineFromSeconds(10.0f), now + 10000);
}

TEST(ResourceShutdown, OverlayHeldPastShutdownIsOrphanedAndFreedByItsLastRelease) {
  ASSERT_TRUE(ResourceSystem::Init(64));
  ResourceOverlay* overlay = ResourceSystem::OpenOverlay(oStringA("\\nowhere\\x"), nullptr);
  ASSERT_NE(overlay, nullptr);
  overlay->AddRef();
  ResourceSystem::Shutdown();
  EXPECT_TRUE(overlay->IsOrphan());
  EXPECT_EQ(overlay->RefCount(), 2);
  overlay->Release();
  overlay->Release();  // frees it; no map or lock needed
}

}  // namespace
