// The resource directory: the overlays it opens from its names, its wait,
// the six directories with their rules for a second resource of a name,
// the surface index, malformed tables ignored, and its shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/prototype_resource_type.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/resource_directory.h"
#include "engine/startup_resources/startup_tables.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_type_info.h"
#include "startup_fixture.h"
#include "tools/objects/object_pack_compiler.h"

namespace {

using namespace startup_test;

StartupItem Item(const char* name, const char* typeName, const char* tag, StartupBlock block) {
  StartupItem item;
  item.name = name;
  item.group = "Project";
  item.typeName = typeName;
  item.tag = tag;
  item.version = 1;
  item.block = std::move(block);
  return item;
}

// A block whose first word tells which file it came from.
StartupBlock Marked(uint32_t marker) {
  // Two words, 8 bytes: exactly the size of a hit layout record. The second word is that record's
  // entry count, so zero needs no entry pointer.
  StartupBlock block;
  block.AddWord(marker);
  block.AddWord(0);
  return block;
}

// A loadout record without entries whose first word is the marker.
StartupBlock MarkedLoadout(uint32_t marker) {
  // The marker and eight zero words make 9 * 4 = 36 bytes, the full size of a loadout record.
  StartupBlock block;
  block.AddWord(marker);
  for (int i = 0; i < 8; ++i) block.AddWord(0);
  return block;
}

// A null pointer gives 0, which no marker expected below uses, so a resource that was not found
// shows up as a failed comparison instead of a crash.
uint32_t MarkerOf(const void* data) {
  uint32_t word = 0;
  if (data != nullptr) std::memcpy(&word, data, 4);
  return word;
}

class Directory : public StartupWorld {
 protected:
  void SetUp() override {
    StartupWorld::SetUp();
    const char* kinds[][2] = {{"ModuleDefaultPrototypes", "moduleDefaultPrototypes"},
                              {"ModuleHitLayout", "moduleHitLayout"},
                              {"ModuleLoadout", "moduleLoadout"},
                              {"RingCellModel", "ringCellModel"},
                              {"ChatterTable", "chatter"},
                              {"PlayerEvent", "playerEvent"},
                              {"PhysicsSurfacesDatabase", "psurfdata"}};
    // The group, version and tags given here are repeated by Item and its callers when they write
    // resources, so the two sides have to be changed together.
    for (const auto& kind : kinds) types_.emplace_back(RegisterResourceType("Project", kind[0], 1, kind[1]));
  }
  void TearDown() override {
    StartupWorld::TearDown();  // the objects go before the types
    types_.clear();
  }

  // A directory component over the names (its data made in the arena).
  ResourceDirectory* NewDirectory(const std::vector<std::string>& names) {
    ResourceDirectoryData data = {static_cast<uint32_t>(names.size()), nullptr};
    if (!names.empty()) {
      // One arena block holds the pointer slots, 4 bytes per name, followed by the texts. The 256
      // extra bytes are the whole room for the texts with their final zeros. For "First" and
      // "Missing" the texts start at bytes 8 and 14.
      auto* slots = static_cast<Ptr32<const char>*>(ResourceArena::Get()->Allocate(names.size() * 4 + 256));
      char* text = reinterpret_cast<char*>(slots + names.size());
      for (size_t i = 0; i < names.size(); ++i) {
        std::memcpy(text, names[i].c_str(), names[i].size() + 1);
        slots[i] = text;
        text += names[i].size() + 1;
      }
      data.names = slots;
    }
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Directory"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(ResourceDirectory::kClassName, &data, sizeof(data)));
    GameObjectHandle handle = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    objects_.push_back(handle);
    GameObject* object = GameObject::FromHandle(handle);
    // A failed creation ends here with null, which the tests catch with an ASSERT before they use
    // the directory.
    if (object == nullptr) return nullptr;
    object->GoLive();  // attaches: the overlays are opened
    for (ComponentBase* component : object->Components()) {
      if (auto* directory = dynamic_cast<ResourceDirectory*>(component)) return directory;
    }
    return nullptr;
  }

  std::vector<std::unique_ptr<GenericResourceType>> types_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  ComponentType<ResourceDirectory> directoryType_{ResourceDirectory::kClassName, 4};
};

TEST_F(Directory, AnEmptyNameListMountsNothingAndFinishesAtOnce) {
  ResourceDirectory* directory = NewDirectory({});
  ASSERT_NE(directory, nullptr);
  // With no names there is no overlay node, and the startup check succeeds without the queue being
  // run. The directory still counts as built, and its lookups answer null or -1.
  EXPECT_EQ(directory->Node(), nullptr);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(directory->CheckStartup(reporter));
  EXPECT_TRUE(reporter.Text().IsEmpty());
  EXPECT_TRUE(directory->Built());
  EXPECT_EQ(directory->FindModuleLoadout("Kit"), nullptr);
  EXPECT_EQ(directory->FindSurface(1, 1), nullptr);
  EXPECT_EQ(directory->FindChatterRecord("Talk", "hello"), -1);
}

// The stand-in chatter table as the start-up set writes it: filed under
// its name with its categories, each record's fields and line keys read
// back through the arena (the gap as the table's third word).
TEST_F(Directory, TheStandInChatterTableFilesItsCategoriesWithTheirLines) {
  const StartupItem chatter = StartupPack::StandInChatter();
  // The overlay is written below Win32, while the directory is given the bare name "First"; it
  // adds the platform folder itself.
  WriteOverlay("Win32/First", {chatter});
  ResourceDirectory* directory = NewDirectory({"First"});
  ASSERT_NE(directory, nullptr);
  // The queue has to run between opening the overlays and the startup check, which succeeds only
  // once they are loaded.
  ProcessQueue();
  ReadinessReporter reporter(true);
  ASSERT_TRUE(directory->CheckStartup(reporter)) << reporter.Text().Text();
  const auto* table = static_cast<const uint32_t*>(directory->FindChatterTable("chatterstandin"));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table[0], 2u);
  float gap = 0.0f;
  // The word holds the bits of a float, so it is copied and not converted; reading it as an
  // integer would give a meaningless number.
  std::memcpy(&gap, table + 2, 4);
  EXPECT_EQ(gap, 5.0f);
  const auto* records = static_cast<const ChatterRecord*>(
      static_cast<const StartupTable<ChatterRecord>*>(static_cast<const void*>(table))->records.Get());
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(static_cast<const void*>(records), static_cast<const void*>(table + 3)) << "the records follow the gap";
  const struct {
    const char* name;
    float probability;
    uint32_t uses;
    std::vector<std::string> lines;
    float interval;
    uint32_t ignoreGap;
  } expected[] = {{"NearDeath", 1.0f, 0, {"Chatter_NearDeath_1", "Chatter_NearDeath_2"}, 10.0f, 1},
                  {"Greeting", 0.5f, 3, {"Chatter_Greeting_1", "Chatter_Greeting_2"}, 30.0f, 0}};
  for (int32_t i = 0; i < 2; ++i) {
    const auto& e = expected[i];
    // The index returned is the record's position in the table, which is why the same i selects
    // the record in the array below.
    EXPECT_EQ(directory->FindChatterRecord("chatterstandin", e.name), i);
    const ChatterRecord& r = records[i];
    EXPECT_STREQ(r.name.Get(), e.name);
    float probability = 0.0f, interval = 0.0f;
    // Words 0 and 4 are float bits, word 1 is a plain count, words 2 and 3 are the offset and
    // length of the line list, and of word 5 only the low byte is the flag.
    std::memcpy(&probability, &r.words[0], 4);
    std::memcpy(&interval, &r.words[4], 4);
    EXPECT_EQ(probability, e.probability) << e.name;
    EXPECT_EQ(r.words[1], e.uses) << e.name;
    // Stops on a wrong count before the loop below uses the expected number of lines to index the
    // stored list.
    ASSERT_EQ(r.words[3], e.lines.size()) << e.name;
    const auto* lines = Ptr32<const Ptr32<const char>>::FromOffset(r.words[2]).Get();
    ASSERT_NE(lines, nullptr) << e.name;
    for (size_t l = 0; l < e.lines.size(); ++l) EXPECT_STREQ(lines[l].Get(), e.lines[l].c_str()) << e.name;
    EXPECT_EQ(interval, e.interval) << e.name;
    EXPECT_EQ(r.words[5] & 0xFFu, e.ignoreGap) << e.name;
  }
  EXPECT_EQ(directory->FindChatterRecord("chatterstandin", "Absent"), -1);
}

// The computer pilots' tables filed beside each other: every role's table
// and the arriving police's (its name differs from the role's only by
// case, and each is found by its own), each with the pirates' or the
// police's own categories only where they speak them.
TEST_F(Directory, TheAIChatterTablesAreFiledByTheirNamesWithTheirRolesCategories) {
  WriteOverlay("Win32/First", StartupPack::StandInAIChatter());
  ResourceDirectory* directory = NewDirectory({"First"});
  ASSERT_NE(directory, nullptr);
  ProcessQueue();
  ReadinessReporter reporter(true);
  ASSERT_TRUE(directory->CheckStartup(reporter)) << reporter.Text().Text();
  const struct {
    const char* table;
    const char* category;
    bool found;
  } cases[] = {
      {"chattergenericpolice", "Police_AnnounceStopAndSearchHatedRep", true},
      {"ChatterGenericPolice", "Police_ArriveReinforcement", true},
      {"chattergenericpirate", "Pirate_OnUnsatisfactoryCargoDropped", true},
      {"chattergenericpirate", "Police_ArriveInvestigate", false},
      {"chattergenerictrader", "AttackDutyStart", true},
      {"chattergenerictrader", "Pirate_Arrival", false},
      {"chattergenericcommuter", "NearDeath", true},
      {"chattergenericbountyhunter", "OnArriveAfterBeingInterdicted", true},
      {"chattergenericmilitary", "NiggledByNewShip", true},
      {"chattergenericminer", "AttackDutyStart", true},
      {"chattergenericsmuggler", "AttackDutyStart", true},
  };
  for (const auto& c : cases) {
    // The table is checked apart from the category, so that a -1 for a category means that this
    // table lacks it and not that the table itself was not found.
    EXPECT_NE(directory->FindChatterTable(c.table), nullptr) << c.table;
    EXPECT_EQ(directory->FindChatterRecord(c.table, c.category) >= 0, c.found) << c.table << " " << c.category;
  }
  EXPECT_EQ(directory->FindChatterTable("chattergenericnobody"), nullptr);
}

TEST_F(Directory, FilesEachKindWithItsRuleForASecondResourceOfAName) {
  // Ship, Kit and Ring come again in the second overlay with other markers, so the marker found
  // later tells which of the two was kept.
  WriteOverlay("Win32/First", {Item("Ship", "ModuleHitLayout", "moduleHitLayout", Marked(0xA1)),
                               Item("Kit", "ModuleLoadout", "moduleLoadout", MarkedLoadout(0xA2)),
                               Item("Ring", "RingCellModel", "ringCellModel", Marked(0xA3)),
                               Item("Event", "PlayerEvent", "playerEvent", Marked(0xA4)),
                               Item("Talk", "ChatterTable", "chatter", StartupPack::Chatter({"hello", "bye", "hello"})),
                               Item("Defaults", "ModuleDefaultPrototypes", "moduleDefaultPrototypes",
                                    StartupPack::ModuleDefaults({{1, "ProtoA"}, {2, "ProtoB"}})),
                               Item("PhysicsSurfacesDatabase", "PhysicsSurfacesDatabase", "psurfdata",
                                    StartupPack::Surfaces({{5, 0x2003}, {-2, 7}, {5, 0x0003}}))});
  StartupBlock bad = StartupPack::Chatter({"x"});
  // SetWord takes a byte offset, so 0 is the first word, the record count, and the 4 used below is
  // the second word.
  bad.SetWord(0, 0x10000000);  // the count runs past the block
  StartupBlock badKit = MarkedLoadout(0);
  badKit.SetWord(4, 3);  // entries (the count at byte 4) without an entry pointer
  StartupBlock badShip = Marked(0);
  badShip.SetWord(4, 2);  // entries (the count at byte 4) without an entry pointer
  StartupBlock shortShip;
  shortShip.AddWord(0);  // a record of 4 bytes
  WriteOverlay("Win32/Second", {Item("Ship", "ModuleHitLayout", "moduleHitLayout", Marked(0xB1)),
                                Item("BadShip", "ModuleHitLayout", "moduleHitLayout", badShip),
                                Item("ShortShip", "ModuleHitLayout", "moduleHitLayout", shortShip),
                                Item("Kit", "ModuleLoadout", "moduleLoadout", MarkedLoadout(0xB2)),
                                Item("BadKit", "ModuleLoadout", "moduleLoadout", badKit),
                                Item("ShortKit", "ModuleLoadout", "moduleLoadout", Marked(0xB4)),
                                Item("RING", "RingCellModel", "ringCellModel", Marked(0xB3)),
                                Item("Bad", "ChatterTable", "chatter", bad),
                                Item("MoreDefaults", "ModuleDefaultPrototypes", "moduleDefaultPrototypes",
                                     StartupPack::ModuleDefaults({{2, "ProtoC"}}))});
  std::vector<std::string> lines;
  // The observer writes into the local vector through the user pointer, so it is removed again
  // before the vector goes out of scope.
  SetObjectLogObserver([](uint32_t, const oStringA& line,
                          void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line.Text()); },
                       &lines);
  // The order of the names decides which resource counts as the first: with the two swapped, the
  // kept hit layout and loadout would change places.
  ResourceDirectory* directory = NewDirectory({"First", "Second"});
  ASSERT_NE(directory, nullptr);
  ProcessQueue();
  ReadinessReporter reporter(true);
  EXPECT_TRUE(directory->CheckStartup(reporter)) << reporter.Text().Text();
  SetObjectLogObserver(nullptr, nullptr);

  EXPECT_EQ(MarkerOf(directory->FindModuleHitLayout("Ship")), 0xA1u) << "the first hit layout stays";
  EXPECT_EQ(MarkerOf(directory->FindModuleLoadout("Kit")), 0xB2u) << "the later loadout wins";
  EXPECT_EQ(MarkerOf(directory->FindRingCellModel("ring")), 0xB3u) << "names compare ignoring case";
  EXPECT_EQ(MarkerOf(directory->FindPlayerEvent("Event")), 0xA4u);
  EXPECT_STREQ(directory->FindModuleDefaultPrototype(1), "ProtoA");
  // Defaults are merged by id and not by table: the later table replaces id 2 and leaves id 1 from
  // the earlier one in place.
  EXPECT_STREQ(directory->FindModuleDefaultPrototype(2), "ProtoC");
  EXPECT_EQ(directory->FindModuleDefaultPrototype(3), nullptr);
  // "hello" is record 0 and record 2 of the table, and the lookup gives the last of them.
  EXPECT_EQ(directory->FindChatterRecord("Talk", "hello"), 2) << "a later record of a name replaces the index";
  EXPECT_EQ(directory->FindChatterRecord("Talk", "bye"), 1);
  EXPECT_EQ(directory->FindChatterRecord("Talk", "absent"), -1);
  EXPECT_EQ(directory->FindChatterTable("Bad"), nullptr);
  EXPECT_EQ(directory->FindModuleLoadout("BadKit"), nullptr);
  EXPECT_EQ(directory->FindModuleLoadout("ShortKit"), nullptr) << "a loadout record is 36 bytes";
  EXPECT_EQ(directory->FindModuleHitLayout("BadShip"), nullptr);
  EXPECT_EQ(directory->FindModuleHitLayout("ShortShip"), nullptr) << "a hit layout record is 8 bytes";
  // A malformed resource must not fail the startup check above, but each refusal has to leave a
  // log line with its type and name.
  for (const char* refusal : {"ChatterTable \"Bad\" is ignored", "ModuleLoadout \"BadKit\" is ignored",
                              "ModuleLoadout \"ShortKit\" is ignored", "ModuleHitLayout \"BadShip\" is ignored",
                              "ModuleHitLayout \"ShortShip\" is ignored"}) {
    bool ignored = false;
    for (const std::string& line : lines) ignored |= line.find(refusal) != std::string::npos;
    EXPECT_TRUE(ignored) << refusal;
  }

  // The surface key is {id, low 13 bits of the value}: 0x2003 and 0x0003
  // share a key, and the first record keeps it.
  const PhysicsSurfaceRecord* surface = directory->FindSurface(5, 0xE003);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->value, 0x2003);
  ASSERT_NE(directory->FindSurface(-2, 7), nullptr);
  EXPECT_EQ(directory->FindSurface(-2, 7)->id, -2);
  EXPECT_EQ(directory->FindSurface(5, 4), nullptr);
  EXPECT_EQ(directory->SurfaceCount(), 2u);
  // The id fills the upper 16 bits and the masked value the lower ones: -1 gives 0xFFFF, and
  // 0xFFFF & 0x1FFF gives 0x1FFF.
  EXPECT_EQ(StartupTables::SurfaceKey(-1, 0xFFFF), 0xFFFF1FFFu);

  ReadinessReporter quiet;
  EXPECT_TRUE(directory->CheckShutdown(quiet));
  EXPECT_EQ(directory->Node(), nullptr);
}

TEST_F(Directory, WaitsForItsOverlaysAndNamesTheFirstNotLoaded) {
  // An overlay without resources is enough to load, so "Missing" is left as the one name that
  // holds the directory back.
  WriteOverlay("Win32/First", {});
  ResourceDirectory* directory = NewDirectory({"First", "Missing"});
  ASSERT_NE(directory, nullptr);
  ProcessQueue();
  ASSERT_NE(directory->Node(), nullptr);
  // An overlay that cannot be loaded still has its slot, which is how the directory knows what it
  // is waiting for.
  EXPECT_EQ(directory->Node()->SlotCount(), 2u);
  ReadinessReporter reporter(true);
  // Text already in the reporter must be kept: the directory's own reason follows it after a
  // separator line.
  reporter.AddReasonText("earlier");
  EXPECT_FALSE(directory->CheckStartup(reporter));
  std::string text = reporter.Text().Text();
  // The path may be reported with either kind of slash, so both are brought to one form before the
  // comparison.
  for (char& c : text) c = c == '\\' ? '/' : c;
  EXPECT_EQ(text, "earlier\n---\nWin32/Missing");
  EXPECT_FALSE(directory->Built());
  ReadinessReporter quiet;
  // Shutdown has to finish even though one overlay never loaded and the directory was never built.
  EXPECT_TRUE(directory->CheckShutdown(quiet));
}

// A directory whose list comes from a loaded prototype: its names must lie in
// the prototype's block, or the list is ignored with a line.
TEST_F(Directory, ANameListFromAFileIsReadOnlyInsideItsBlock) {
  auto prototypes = std::make_unique<PrototypeResourceType>();
  PackWriterOutput out;
  std::string error;
  // Both prototypes carry a block with a single text. "Overruns" claims 100000 names, which would
  // need 400000 bytes of 4-byte pointers, far more than its block holds.
  ASSERT_TRUE(
      CompileObjectPack("<ObjectPack>"
                        "<Prototype name=\"Fits\"><Component class=\"ResourceDirectory\"><U32>1</U32>"
                        "<Block><Text>First</Text></Block></Component></Prototype>"
                        "<Prototype name=\"Overruns\"><Component class=\"ResourceDirectory\"><U32>100000</U32>"
                        "<Block><Text>First</Text></Block></Component></Prototype>"
                        "</ObjectPack>",
                        out, &error))
      << error;
  std::filesystem::create_directories(temp_.Path() + "/Core");
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Core/Dirs"));
  ResourceOverlay* overlay = MountOverlay(core_, 1, "Core/Dirs");
  ProcessQueue();
  ASSERT_NE(overlay, nullptr);
  // The prototypes can be looked up only once the queue has loaded this overlay, so the test stops
  // here if it is not loaded.
  ASSERT_EQ(overlay->GetLoadState(), 2);
  WriteOverlay("Win32/First", {});
  ResourcePrototypeSource source(*prototypes, core_);
  std::vector<std::string> lines;
  SetObjectLogObserver([](uint32_t, const oStringA& line,
                          void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line.Text()); },
                       &lines);
  struct Case {
    const char* prototype;
    bool opens;
  };
  for (const Case& c : {Case{"Fits", true}, Case{"Overruns", false}}) {
    SCOPED_TRACE(c.prototype);
    // Empties the log for each prototype, so that a refusal found below belongs to the case being
    // run.
    lines.clear();
    const ObjectPrototype* prototype = source.FindPrototype(oStringA(c.prototype));
    ASSERT_NE(prototype, nullptr);
    GameObjectHandle handle = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
    objects_.push_back(handle);
    GameObject* object = GameObject::FromHandle(handle);
    ASSERT_NE(object, nullptr);
    object->GoLive();
    ResourceDirectory* directory = nullptr;
    for (ComponentBase* component : object->Components()) {
      if (auto* found = dynamic_cast<ResourceDirectory*>(component)) directory = found;
    }
    ASSERT_NE(directory, nullptr);
    ProcessQueue();
    // A refused list does not stop the object: the component exists and goes live in both cases,
    // and only the overlay node is absent when the list overruns.
    EXPECT_EQ(directory->Node() != nullptr, c.opens);
    bool ignored = false;
    for (const std::string& line : lines) ignored |= line.find("the directory list is ignored") != std::string::npos;
    EXPECT_EQ(ignored, !c.opens);
    ReadinessReporter quiet;
    directory->CheckShutdown(quiet);
    ProcessQueue();
  }
  SetObjectLogObserver(nullptr, nullptr);
  // The order counts: the overlay is unmounted and the queue run while the prototype resource type
  // still exists, and only then is the type destroyed.
  UnmountOverlay(core_, 1, &overlay);
  ProcessQueue();
  prototypes.reset();
}

}  // namespace
