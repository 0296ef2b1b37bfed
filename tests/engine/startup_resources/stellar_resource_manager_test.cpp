// The start-up resource manager: where its groups and built-in objects go,
// the language folder it mounts, its start-up states over writer-made
// overlays, the "Main" list, the services it waits for and the order in
// which it gives everything back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/prototype_resource_type.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/builtin_resource_objects.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "startup_fixture.h"
#include "tools/objects/object_pack_compiler.h"
#include "tools/packwriter/pack_writer.h"

namespace {

using namespace startup_test;
using Strings = std::vector<std::string>;

// Overlay paths are kept normalised (backslashes); the tests read them with
// slashes.
std::string Slashed(std::string text) {
  for (char& c : text) c = c == '\\' ? '/' : c;
  return text;
}

// An empty string stands for an empty slot and also for a slot holding something other than an
// overlay, such as a built-in object. The node itself must not be null.
std::string PathIn(ResourceOverlayNode* node, uint32_t slot) {
  auto* overlay = dynamic_cast<ResourceOverlay*>(node->Slot(slot));
  return overlay != nullptr ? Slashed(overlay->Path().Text()) : std::string();
}

// Every mount, unmount, fill and release, in order.
struct Trace {
  // Both observers get the address of this object, so the trace records only what happens while it
  // is in scope, and it must stay where it was built.
  Trace() {
    StellarResourceManager::SetObserver(&Add, this);
    BuiltinResourceObjects::SetObserver(&Add, this);
  }
  // The observers hold a bare pointer to this trace. Clearing them keeps later events, such as the
  // shutdown in TearDown, from writing into a destroyed object.
  ~Trace() {
    StellarResourceManager::SetObserver(nullptr, nullptr);
    BuiltinResourceObjects::SetObserver(nullptr, nullptr);
  }
  static void Add(const char* line, void* user) { static_cast<Trace*>(user)->lines.push_back(Slashed(line)); }
  Strings Starting(const std::string& prefix) const {
    Strings picked;
    for (const std::string& line : lines) {
      if (line.compare(0, prefix.size(), prefix) == 0) picked.push_back(line);
    }
    return picked;
  }
  Strings lines;
};

class StellarManager : public StartupWorld {};

// The text is accepted as two non-empty parts with one forward slash between them: "pt_BR/sub-1"
// becomes the folder "Win32/Global/Localised/pt_BR/sub-1". A missing part, a third part, a space,
// dots or a backslash makes slot 0 fall back to English/UK. Slot 1 holds English/UK in every case,
// so an accepted language has it as a second source.
TEST_F(StellarManager, LanguageTextChoosesTheFirstLocalisedFolder) {
  const std::string english = "Win32/Global/Localised/English/UK";
  struct Case {
    const char* language;
    std::string first;
  };
  const Case cases[] = {
      {"", english},
      {"French/FR", "Win32/Global/Localised/French/FR"},
      {"English/UK", english},
      {"pt_BR/sub-1", "Win32/Global/Localised/pt_BR/sub-1"},
      {"../x", english},
      {"French", english},
      {"French/FR/x", english},
      {"/FR", english},
      {"French/", english},
      {"Fr ench/FR", english},
      {"French\\FR", english},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    application_.language = oStringA(c.language);
    StellarResourceManager* manager = NewManager();
    ASSERT_NE(manager, nullptr);
    ReadinessReporter reporter(true);
    // One check is enough to mount the groups. No overlay file is written in this test, yet the
    // mounts exist and carry their paths; the check answers false because start-up has further to
    // go.
    EXPECT_FALSE(manager->CheckStartup(reporter));
    ResourceOverlayNode* localised = manager->GetGroup(StellarResourceManager::kLocalised);
    ASSERT_NE(localised, nullptr);
    EXPECT_EQ(PathIn(localised, 0), c.first);
    EXPECT_EQ(PathIn(localised, 1), english);
    ReadinessReporter quiet;
    // The core node is shared by the managers of successive rounds. Shutting this one down empties
    // the slots it filled there before the next manager fills them.
    EXPECT_TRUE(manager->CheckShutdown(quiet));
    ProcessQueue();
  }
}

TEST_F(StellarManager, SetLanguageReplacesTheLocalisedGroupAndAnEmptyTextMeansEnglish) {
  StellarResourceManager* manager = NewManager();
  ASSERT_NE(manager, nullptr);
  ReadinessReporter reporter;
  manager->CheckStartup(reporter);
  // The node is fetched once and read again after each SetLanguage: the overlays inside the group
  // change, while the node stays the same.
  ResourceOverlayNode* localised = manager->GetGroup(StellarResourceManager::kLocalised);
  manager->SetLanguage(oStringA("German/DE"));
  EXPECT_EQ(PathIn(localised, 0), "Win32/Global/Localised/German/DE");
  EXPECT_EQ(PathIn(localised, 1), "Win32/Global/Localised/English/UK");
  // A count of 2 shows that the earlier mounts were taken out. Adding the new pair to the old one
  // would give 4.
  EXPECT_EQ(manager->Mounted(StellarResourceManager::kLocalised)->Count(), 2u);
  // Neither text names an acceptable folder, so slot 0 falls back to English and both slots name
  // the same overlay. The duplicate is still two mounts, not one.
  for (const char* text : {"", "../../etc"}) {
    manager->SetLanguage(oStringA(text));
    EXPECT_EQ(PathIn(localised, 0), "Win32/Global/Localised/English/UK") << text;
    EXPECT_EQ(PathIn(localised, 1), "Win32/Global/Localised/English/UK") << text;
    EXPECT_EQ(manager->Mounted(StellarResourceManager::kLocalised)->Count(), 2u);
  }
}

TEST_F(StellarManager, GroupsHoldTheirBuiltInsAndOverlaysInTheirSlots) {
  Trace trace;
  StellarResourceManager* manager = NewManager();
  ASSERT_NE(manager, nullptr);
  ReadinessReporter reporter;
  manager->CheckStartup(reporter);

  // Each line reads group, slot, object and holder. Core (group 0) takes three built-ins from slot
  // 3 on, and Main (group 1) takes four from slot 0 on. The two groups hold under different names,
  // the second ending in "(2)", so each hold can be counted and released apart from the other.
  EXPECT_EQ(
      trace.Starting("fill"),
      (Strings{"fill 0 3 InputBindings StellarResourceManager", "fill 0 4 ItemDatabase0 StellarResourceManager",
               "fill 0 5 ItemDatabase1 StellarResourceManager", "fill 1 0 InputBindings StellarResourceManager(2)",
               "fill 1 1 ItemDatabase0 StellarResourceManager(2)", "fill 1 2 ItemDatabase1 StellarResourceManager(2)",
               "fill 1 3 ItemDatabase2 StellarResourceManager(2)"}));
  EXPECT_EQ(manager->GetGroup(StellarResourceManager::kCore), core_);
  // Core and Main point at the same shared built-in objects, not at copies, which is why the
  // addresses can be compared here and again for Main below.
  EXPECT_EQ(core_->Slot(3), BuiltinResourceObjects::Object(BuiltinResourceObjects::kInputBindings));
  EXPECT_EQ(core_->Slot(4), BuiltinResourceObjects::Object(BuiltinResourceObjects::kItemDatabase0));
  EXPECT_EQ(core_->Slot(5), BuiltinResourceObjects::Object(BuiltinResourceObjects::kItemDatabase1));
  ResourceOverlayNode* main = manager->GetGroup(StellarResourceManager::kMain);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->SlotCount(), 6u);
  // In Main the number of the kind is also the slot number, 0 to 3. Reordering the kinds would
  // therefore move the objects between slots.
  for (uint32_t slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(main->Slot(slot), BuiltinResourceObjects::Object(static_cast<BuiltinResourceObjects::Kind>(slot)));
  }
  EXPECT_EQ(PathIn(main, 4), "Win32/Global/Global");
  EXPECT_EQ(main->Slot(5), nullptr);
  const Strings audio = {"Win32/Audio/AudioInit", "Win32/Audio/AudioGlobal",  "Win32/Audio/AudioFrameshiftDrive",
                         "Win32/Audio/AudioGUI",  "Win32/Audio/AudioPhysics", "Win32/Audio/AudioAmbientEnvironment",
                         "Win32/Audio/AudioMusic"};
  ResourceOverlayNode* audioNode = manager->GetGroup(StellarResourceManager::kAudio);
  ASSERT_NE(audioNode, nullptr);
  EXPECT_EQ(audioNode->SlotCount(), 7u);
  for (uint32_t slot = 0; slot < 7; ++slot) EXPECT_EQ(PathIn(audioNode, slot), audio[slot]) << slot;
  ResourceOverlayNode* particles = manager->GetGroup(StellarResourceManager::kParticles);
  ASSERT_NE(particles, nullptr);
  EXPECT_EQ(particles->SlotCount(), 1u);
  EXPECT_EQ(PathIn(particles, 0), "Win32/Global/Particles");
  EXPECT_EQ(manager->GetGroup(StellarResourceManager::kLocalised)->SlotCount(), 2u);
  // The mounted list counts overlays only. The built-ins in Core's slots 3 to 5 do not appear in
  // it.
  EXPECT_TRUE(manager->Mounted(StellarResourceManager::kCore)->IsEmpty()) << "nothing is mounted into Core";

  const char* names[] = {"Core", "Main", "Audio", "Particles", "Localised"};
  for (uint32_t g = 0; g < 5; ++g) EXPECT_STREQ(manager->GetGroupName(g), names[g]);
  // Index 5 is one past the last group, and both lookups answer null for it.
  EXPECT_EQ(manager->GetGroupName(5), nullptr);
  EXPECT_EQ(manager->GetGroup(5), nullptr);
}

// Follows the states one check at a time. The first check mounts the groups and ends in state 1,
// where the manager waits for its overlays. Once they are loaded, the third check moves on to
// state 2 and the fourth finishes.
TEST_F(StellarManager, StartsOnWriterMadeOverlaysAndReadsTheMainList) {
  WriteStandardOverlays({StartupPack::MainItem({{"English", "English/UK"}, {"Francais", "French/FR"}})});
  StellarResourceManager* manager = NewManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_FALSE(manager->IsLanguageLoaded());  // nothing mounted yet
  {
    // Inside an outer counted section the loads wait for its end: the
    // start-up waits for the first overlay meanwhile.
    ResourceCountedLock outer;
    ReadinessReporter first(true);
    EXPECT_FALSE(manager->CheckStartup(first));
    EXPECT_EQ(manager->State(), 1);
    ReadinessReporter pending(true);
    EXPECT_FALSE(manager->CheckStartup(pending));
    // The reason names the first overlay still outstanding in group order. Core has no mounts, so
    // that is the one overlay of Main.
    EXPECT_EQ(Slashed(pending.Text().Text()), "Waiting for overlay Win32/Global/Global");
  }
  ProcessQueue();
  EXPECT_TRUE(manager->AllGroupsLoaded());
  EXPECT_TRUE(manager->IsLanguageLoaded());
  ReadinessReporter third(true);
  EXPECT_FALSE(manager->CheckStartup(third));
  EXPECT_EQ(manager->State(), 2);
  // Loaded groups do not yet mean started: state 2 is reached here, but IsStarted turns true only
  // with the next check.
  EXPECT_FALSE(manager->IsStarted());
  ReadinessReporter fourth(true);
  EXPECT_TRUE(manager->CheckStartup(fourth));
  EXPECT_TRUE(manager->IsStarted());
  EXPECT_TRUE(fourth.Text().IsEmpty());

  const oArray<StartupLanguagePair>& list = manager->GetMainList();
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_STREQ(list[0].name.Text(), "English");
  EXPECT_STREQ(list[0].folder.Text(), "English/UK");
  EXPECT_STREQ(list[1].name.Text(), "Francais");
  EXPECT_STREQ(list[1].folder.Text(), "French/FR");

  // Lookups resolve in the core node.
  WriteOverlay("Core/Extra", {StartupPack::MainItem({{"a", "b"}})});
  // Slot 1 is clear of the built-ins that the manager keeps in slots 3 to 5 of the same node.
  ResourceOverlay* extra = MountOverlay(core_, 1, "Core/Extra");
  ProcessQueue();
  ASSERT_NE(extra, nullptr);
  EXPECT_TRUE(manager->IsResourceLoaded(oStringA("Main:main")));
  EXPECT_NE(manager->GetResource(oStringA("Main:main")), nullptr);
  EXPECT_FALSE(manager->IsResourceLoaded(oStringA("Absent:main")));
  EXPECT_EQ(manager->GetResource(oStringA("Absent:main")), nullptr);
  EXPECT_EQ(manager->GetPrototype(oStringA("Absent")), nullptr);
  // The test made this mount itself. It is not in the manager's mounted list, so the manager's
  // shutdown would not take it out.
  UnmountOverlay(core_, 1, &extra);
  ProcessQueue();
}

// A bad "Main" table costs only the language list, not the start-up. An absent table is accepted
// silently, while a malformed one is refused as a whole and logged, so not even its readable part
// reaches the list.
TEST_F(StellarManager, AMissingOrMalformedMainGivesAnEmptyListAndStillFinishes) {
  StartupItem outside = StartupPack::MainItem({{"English", "English/UK"}});
  outside.block.SetWord(0, 1000);  // the count runs past the block
  StartupItem unnamed = StartupPack::MainItem({{"English", "English/UK"}});
  unnamed.block.slots.pop_back();  // the folder of the pair reads as null
  struct Case {
    const char* what;
    std::vector<StartupItem> items;
    bool logged;
  };
  const Case cases[] = {{"absent", {}, false}, {"count outside", {outside}, true}, {"null string", {unnamed}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round writes the files again under the same root. With no items the Global overlay gets
    // the filler block, so it loads normally but has no "Main" in it, which is the absent case.
    WriteStandardOverlays(c.items);
    std::vector<std::string> lines;
    SetObjectLogObserver([](uint32_t, const oStringA& line,
                            void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line.Text()); },
                         &lines);
    StellarResourceManager* manager = NewManager();
    ASSERT_NE(manager, nullptr);
    RunStartup(*manager);
    // The observer writes into a list local to this round, so it must be removed before that list
    // goes out of scope.
    SetObjectLogObserver(nullptr, nullptr);
    EXPECT_TRUE(manager->IsStarted());
    EXPECT_TRUE(manager->GetMainList().IsEmpty());
    bool ignored = false;
    for (const std::string& line : lines) ignored |= line.find("\"Main\" table is ignored") != std::string::npos;
    EXPECT_EQ(ignored, c.logged);
    ReadinessReporter quiet;
    // Shutting down here lets go of this round's overlays before the next round overwrites their
    // files.
    manager->CheckShutdown(quiet);
    ProcessQueue();
  }
}

// A missing or corrupt overlay of a group holds the start-up for good: it
// is logged once with its file and reason, and the start-up names it in
// place of the waiting text.
TEST_F(StellarManager, AnOverlayThatFailsIsLoggedOnceAndNamedWithItsReason) {
  struct Case {
    const char* what;
    bool corrupt;  // false: missing
    const char* reason;
  };
  const Case cases[] = {{"missing", false, "AudioMusic.ovl: there is no such file"},
                        {"shorter than its header", true, "AudioMusic.ovl: the file is shorter than its header"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteStandardOverlays({}, "Win32/Audio/AudioMusic");
    const std::string file = temp_.Path() + "/Win32/Audio/AudioMusic.ovl";
    // Skipping the path above does not delete a file that is already there, so it is removed here.
    // Removing a file that does not exist is not an error.
    std::filesystem::remove(file);
    if (c.corrupt) {
      // Four bytes make a file that can be opened but is too short for a header, which leads to
      // the second reason text instead of the first.
      std::ofstream(file, std::ios::binary) << "ORES";
    }
    std::vector<std::string> lines;
    SetObjectLogObserver([](uint32_t, const oStringA& line,
                            void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line.Text()); },
                         &lines);
    StellarResourceManager* manager = NewManager();
    ASSERT_NE(manager, nullptr);
    // RunStartup stops at the first check that finishes, so six reasons for a limit of six show
    // that none did.
    const Strings reasons = RunStartup(*manager, 6);
    ASSERT_EQ(reasons.size(), 6u);
    const std::string expected = "Overlay Win32/Audio/AudioMusic failed to load: ";
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix: the result is 0 or npos.
    EXPECT_EQ(Slashed(reasons.back()).rfind(expected, 0), 0u) << reasons.back();
    EXPECT_NE(Slashed(reasons.back()).find(c.reason), std::string::npos) << reasons.back();
    ReadinessReporter joined(true);
    // When the reporter already carries a reason, the manager's text is added after a line of
    // dashes, and the earlier reason is kept.
    joined.AddReasonText("earlier reason");
    EXPECT_FALSE(manager->CheckStartup(joined));
    EXPECT_EQ(Slashed(joined.Text().Text()).rfind("earlier reason\n---\n" + expected, 0), 0u);
    SetObjectLogObserver(nullptr, nullptr);
    int logged = 0;
    for (const std::string& line : lines) {
      // Other log lines may arrive in the same list. Only those holding both "overlay" and "failed
      // to load" are counted.
      if (line.find("overlay") == std::string::npos || line.find("failed to load") == std::string::npos) continue;
      ++logged;
      EXPECT_NE(Slashed(line).find("Win32/Audio/AudioMusic failed to load: "), std::string::npos) << line;
      EXPECT_NE(Slashed(line).find(c.reason), std::string::npos) << line;
    }
    // The seven are the six checks made by RunStartup and the one with the joined reporter. The
    // failure is reported as a reason on later checks too, but it reaches the log once.
    EXPECT_EQ(logged, 1) << "said once over seven checks";
    EXPECT_FALSE(manager->IsStarted());
    EXPECT_FALSE(manager->AllGroupsLoaded());
    EXPECT_TRUE(manager->IsLanguageLoaded());  // the failed overlay is not a localised one
    ReadinessReporter quiet;
    manager->CheckShutdown(quiet);
    ProcessQueue();
  }
}

// English/UK sits in slot 1 whatever language is set, so without its file both the language and
// the start-up as a whole stay unfinished.
TEST_F(StellarManager, AMissingLanguageOverlayLeavesTheLanguageNotLoaded) {
  WriteStandardOverlays({}, "Win32/Global/Localised/English/UK");
  StellarResourceManager* manager = NewManager();
  ASSERT_NE(manager, nullptr);
  RunStartup(*manager, 6);
  EXPECT_FALSE(manager->IsStarted());
  EXPECT_FALSE(manager->IsLanguageLoaded());
}

TEST_F(StellarManager, AnUnexpectedStateIsReportedAndNeverFinishes) {
  StellarResourceManager* manager = NewManager();
  ASSERT_NE(manager, nullptr);
  manager->SetStateForTesting(7);
  // The second round shows that the first check did not reset or advance the state: the same text
  // with the same number comes back.
  for (int i = 0; i < 2; ++i) {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(manager->CheckStartup(reporter));
    EXPECT_STREQ(reporter.Text().Text(), "StellarResourceManager is in unexpected state 7");
  }
}

// Only the held half is played out here. The half without a service is covered by tests that
// register none and still start, such as the one that reads the "Main" list.
TEST_F(StellarManager, ARenderingServiceThatIsNotReadyHoldsStartUpBackAndNoServiceDoesNot) {
  WriteStandardOverlays({});
  FakeService<IRenderingService>& rendering = rendering_;
  rendering.ready = false;
  global_.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&rendering));
  StellarResourceManager* held = NewManager();
  ASSERT_NE(held, nullptr);
  GameObject::FromHandle(objects_.back())->GoLive();  // attaches: the references resolve
  ReadinessReporter reporter(true);
  EXPECT_FALSE(held->CheckStartup(reporter));
  // An unhindered first check ends in state 1. The wait for the service comes before that step, so
  // the state is still 0 and a later check can begin from the start.
  EXPECT_EQ(held->State(), 0);
  EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting for interface IRenderingService"), std::string::npos)
      << reporter.Text().Text();
  rendering.ready = true;
  RunStartup(*held);
  EXPECT_TRUE(held->IsStarted());
}

TEST_F(StellarManager, ShutdownWaitsForTheAudioServiceThenGivesEverythingBackInOrder) {
  WriteStandardOverlays({});
  // The language set below puts French/FR in slot 0. Without this file that mount would fail and
  // the manager would not reach the started state that the shutdown needs here.
  WriteOverlay("Win32/Global/Localised/French/FR", {});
  FakeService<IAudioServiceGate>& audio = audio_;
  audio.letsGo = false;
  global_.Register(InterfaceIdFor<IAudioServiceGate>(), static_cast<IAudioServiceGate*>(&audio));
  StellarResourceManager* manager = NewManager();
  ASSERT_NE(manager, nullptr);
  GameObject::FromHandle(objects_.back())->GoLive();
  // The language is read by the first check, not when the object is made or goes live, so setting
  // it at this point is still in time.
  application_.language = oStringA("French/FR");
  RunStartup(*manager);
  ASSERT_TRUE(manager->IsStarted());
  // Taken after start-up, so the count includes the manager's own reference to the core node.
  // After the shutdown exactly one less is expected.
  const int32_t coreCount = core_->RefCount();

  // The trace begins only now, which keeps the mounts and fills of start-up out of the list
  // compared below.
  Trace trace;
  ReadinessReporter waiting(true);
  EXPECT_FALSE(manager->CheckShutdown(waiting));
  EXPECT_NE(std::string(waiting.Text().Text()).find("Waiting for interface IAudioService"), std::string::npos)
      << waiting.Text().Text();
  // The wait comes before any release. While the audio service holds on, not a single mount or
  // built-in has been given back.
  EXPECT_TRUE(trace.lines.empty());
  audio.letsGo = true;
  ReadinessReporter reporter(true);
  EXPECT_TRUE(manager->CheckShutdown(reporter));
  EXPECT_TRUE(manager->IsReleased());
  // Groups go back from 4 down to 0, and overlays within a group from the highest slot down.
  // Built-ins are released in rising slot order, and in Main they go before its overlay. That
  // makes 2 + 1 + 7 + 1 = 11 unmounts and 4 + 3 = 7 releases, 18 lines together.
  EXPECT_EQ(trace.lines, (Strings{
                             "unmount 4 1 Win32/Global/Localised/English/UK",
                             "unmount 4 0 Win32/Global/Localised/French/FR",
                             "unmount 3 0 Win32/Global/Particles",
                             "unmount 2 6 Win32/Audio/AudioMusic",
                             "unmount 2 5 Win32/Audio/AudioAmbientEnvironment",
                             "unmount 2 4 Win32/Audio/AudioPhysics",
                             "unmount 2 3 Win32/Audio/AudioGUI",
                             "unmount 2 2 Win32/Audio/AudioFrameshiftDrive",
                             "unmount 2 1 Win32/Audio/AudioGlobal",
                             "unmount 2 0 Win32/Audio/AudioInit",
                             "release 1 0 InputBindings StellarResourceManager(2)",
                             "release 1 1 ItemDatabase0 StellarResourceManager(2)",
                             "release 1 2 ItemDatabase1 StellarResourceManager(2)",
                             "release 1 3 ItemDatabase2 StellarResourceManager(2)",
                             "unmount 1 4 Win32/Global/Global",
                             "release 0 3 InputBindings StellarResourceManager",
                             "release 0 4 ItemDatabase0 StellarResourceManager",
                             "release 0 5 ItemDatabase1 StellarResourceManager",
                         }));
  for (uint32_t g = 0; g < 5; ++g) EXPECT_EQ(manager->GetGroup(g), nullptr) << g;
  for (uint32_t slot = 3; slot < 6; ++slot) EXPECT_EQ(core_->Slot(slot), nullptr);
  EXPECT_EQ(core_->RefCount(), coreCount - 1) << "the manager's reference to the core node is gone";
  for (uint32_t k = 0; k < BuiltinResourceObjects::kKinds; ++k) {
    const auto kind = static_cast<BuiltinResourceObjects::Kind>(k);
    // Core and Main hold the built-ins under separate names, so both names must be down to zero.
    EXPECT_EQ(BuiltinResourceObjects::HeldBy(kind, "StellarResourceManager"), 0u);
    EXPECT_EQ(BuiltinResourceObjects::HeldBy(kind, "StellarResourceManager(2)"), 0u);
  }
}

}  // namespace

namespace {

using namespace startup_test;

TEST_F(StellarManager, TypedPrototypeLookupsReadTheCoreNodeAndHonourTheObjectsState) {
  // The type is made before the pack is mounted and destroyed after it is unmounted, so it
  // outlives every prototype the pack brings in.
  auto prototypes = std::make_unique<PrototypeResourceType>();
  PackWriterOutput out;
  std::string error;
  ASSERT_TRUE(
      CompileObjectPack("<ObjectPack><Prototype name=\"Thing\"><Component class=\"Anything\"><U32>7</U32>"
                        "</Component></Prototype></ObjectPack>",
                        out, &error))
      << error;
  std::filesystem::create_directories(temp_.Path() + "/Core");
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Core/Protos"));
  ResourceOverlay* overlay = MountOverlay(core_, 1, "Core/Protos");
  ProcessQueue();
  ASSERT_NE(overlay, nullptr);
  // One run of the queue must have brought the pack to load state 2; otherwise the lookups below
  // would fail for the wrong reason.
  ASSERT_EQ(overlay->GetLoadState(), 2);

  WriteStandardOverlays({});
  StellarResourceManager* manager = NewManager();
  ASSERT_NE(manager, nullptr);
  RunStartup(*manager);
  ASSERT_TRUE(manager->IsStarted());
  const ObjectPrototype* thing = manager->GetPrototype(oStringA("Thing"));
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(thing->Name(), oStringA("Thing"));
  EXPECT_EQ(manager->GetPrototype(oStringA("Absent")), nullptr);

  // The object form answers only for a record in state 1 (the object's
  // reader's state of an object still to be made); a made object, or an id
  // without record, gets nothing.
  const ObjectId pending = objects_.back().GetId() + 0x100;
  const GameObjectHandle record = context_->FindOrCreateRecord(pending, false);
  ASSERT_EQ(record.GetState(), 1);
  // The same prototype object comes back as from the plain lookup by name. The id decides only
  // whether there is an answer, not which one.
  EXPECT_EQ(manager->GetPrototypeForObject(oStringA("Thing"), pending), thing);
  EXPECT_EQ(manager->GetPrototypeForObject(oStringA("Absent"), pending), nullptr);
  EXPECT_EQ(manager->GetPrototypeForObject(oStringA("Thing"), pending + 1), nullptr);
  ASSERT_NE(objects_.back().GetState(), 1);
  // The name is a valid one, so the null comes from the state alone: the manager's own object has
  // already been made.
  EXPECT_EQ(manager->GetPrototypeForObject(oStringA("Thing"), objects_.back().GetId()), nullptr);

  // The prototype behind the pointer "thing" belongs to this pack, so the pointer must not be used
  // after this line.
  UnmountOverlay(core_, 1, &overlay);
  ProcessQueue();
  prototypes.reset();
}

}  // namespace
