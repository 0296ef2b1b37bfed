// Binding through the resource system: packed graphs and variable
// definitions written by the pack writer, mounted and loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/animation/anim_log.h"
#include "engine/motiongraph/data_stream_hub.h"
#include "engine/motiongraph/motion_graph_action_block.h"
#include "engine/motiongraph/motion_graph_instance.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/pack_writer.h"

namespace {

// One block's bytes with its pointer slots (slot offset -> target offset,
// both block-relative).
struct Laid {
  // May move when it grows, so the helpers hand out offsets, not pointers.
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> slots;

  uint32_t Alloc(uint32_t n) {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    // Taken after the padding: with 13 bytes in the block the record starts at 16.
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.resize(bytes.size() + n, 0);
    return at;
  }
  uint32_t Text(const char* text) {
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
    return at;
  }
  void Word(uint32_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
  void Float(uint32_t at, float value) { std::memcpy(&bytes[at], &value, 4); }
  void Slot(uint32_t at, uint32_t target) {
    // The word is only a filler. The real target goes to slots, from which Mount lists the slot
    // for the writer to resolve.
    Word(at, 0xA5A5A5A5u);
    slots.push_back({at, target});
  }
  uint32_t Table(const std::vector<uint32_t>& targets) {
    const uint32_t table = Alloc(static_cast<uint32_t>(targets.size()) * 4);
    // For targets {8, 40} and a table at 100 this records the slots {100, 8} and {104, 40}.
    for (size_t i = 0; i < targets.size(); ++i) Slot(table + 4 * static_cast<uint32_t>(i), targets[i]);
    return table;
  }
};

// Two states "Parked" {Idle} and "Taxiing" {Roll}, listing the variable
// definitions "HullVars", "Missing" and "GearVars". With badStreams, Idle is
// an animation whose 60-byte record claims 1000 data streams.
Laid HullGraph(uint32_t stateCount = 2, std::vector<const char*> varNames = {"HullVars", "Missing", "GearVars"},
               bool badStreams = false) {
  Laid g;
  // Comes first so that the graph record sits at offset 0, the start of the item's data.
  const uint32_t graph = g.Alloc(sizeof(MotionGraphData));
  auto activity = [&g, badStreams](const char* name) {
    const bool animation = badStreams && std::strcmp(name, "Idle") == 0;
    const uint32_t def = g.Alloc(sizeof(ActivityDefinition));
    // The offsets are written by hand and must match ActivityDefinition: type name at 0, the
    // activity's own record at 4, display name at 16. Text may grow the block, which is fine as it
    // runs before Slot writes.
    g.Slot(def, g.Text(animation ? "AnimationActivity" : "TestActivity"));
    g.Slot(def + 16, g.Text(name));
    if (animation) {
      const uint32_t record = g.Alloc(60);
      // The record claims 1000 streams at offset 52, while the table it points to at 56 has just
      // 20 bytes.
      g.Word(record + 52, 1000);
      g.Slot(record + 56, g.Alloc(20));
      g.Slot(def + 4, record);
    }
    return def;
  };
  auto state = [&g](uint32_t activityDef) {
    const uint32_t s = g.Alloc(sizeof(MotionGraphStateData));
    g.Word(s, 1);
    g.Slot(s + 4, g.Table({activityDef}));
    return s;
  };
  const uint32_t parked = state(activity("Idle"));
  const uint32_t taxiing = state(activity("Roll"));
  std::vector<uint32_t> names;
  for (const char* name : varNames) {
    // The list points to one-pointer records that point to the names, so a name is two steps from
    // the table.
    const uint32_t entry = g.Alloc(4);
    g.Slot(entry, g.Text(name));
    names.push_back(entry);
  }
  const uint32_t list = g.Alloc(8);
  g.Word(list, static_cast<uint32_t>(varNames.size()));
  g.Slot(list + 4, g.Table(names));
  g.Slot(graph + 4, list);
  // The count is what the caller says, while the table below holds two states. A larger value
  // makes a graph that claims more than its block has.
  g.Word(graph + 32, stateCount);
  g.Slot(graph + 36, g.Table({parked, taxiing}));
  return g;
}

// One variable to lay out. As the tests read them, type 0 is a bool, 1 a float, 2 an event and 3
// an integer. The two defaults are both written and the type settles which counts: GearDown is
// type 0 with defaultInt 1 and starts true, Speed is type 1 and starts at 4.5.
struct Var {
  const char* name;
  uint32_t type;
  float defaultFloat;
  int32_t defaultInt;
};

Laid Vars(const std::vector<Var>& vars) {
  Laid v;
  const uint32_t head = v.Alloc(8);
  const uint32_t records = v.Alloc(static_cast<uint32_t>(vars.size() * sizeof(MotionGraphVariableRecord)));
  v.Word(head, static_cast<uint32_t>(vars.size()));
  v.Slot(head + 4, records);
  for (size_t i = 0; i < vars.size(); ++i) {
    const uint32_t r = records + static_cast<uint32_t>(i * sizeof(MotionGraphVariableRecord));
    // Name at 0, type at 4, float default at 24 and integer default at 28 follow
    // MotionGraphVariableRecord.
    v.Slot(r, v.Text(vars[i].name));
    v.Word(r + 4, vars[i].type);
    v.Float(r + 16, 100.0f);
    v.Float(r + 24, vars[i].defaultFloat);
    v.Word(r + 28, static_cast<uint32_t>(vars[i].defaultInt));
  }
  return v;
}

// A name's place in the list is its value: with {Open, Close, Wave}, Close is 1.
Laid Enumeration(const std::vector<const char*>& names) {
  Laid e;
  const uint32_t head = e.Alloc(8);
  std::vector<uint32_t> texts;
  for (const char* name : names) texts.push_back(e.Text(name));
  e.Word(head, static_cast<uint32_t>(names.size()));
  e.Slot(head + 4, e.Table(texts));
  return e;
}

class MotionGraphLoadedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    // The graph types are registered once the resource system is up, and the node is made after
    // that. TearDown shuts the three systems down in the reverse order.
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(ScriptingStartUp());
    node_ = ResourceSystem::NewOverlayNode(2);
    // Drops lines logged before the test, so that its search of the log sees its own.
    TakeAnimLogLines();
  }
  void TearDown() override {
    for (uint32_t slot = 0; slot < 2; ++slot) {
      ResourceOverlay* held = static_cast<ResourceOverlay*>(node_->Slot(slot));
      // The overlays leave the node before it is released and while their types are still
      // registered.
      if (held != nullptr) UnmountOverlay(node_, slot, &held);
      ResourceManager::Get()->ProcessQueue();
    }
    node_->Release();
    ScriptingShutDown();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }

  // Items: name -> {type, block}. They are written in the order the writer
  // sorts them (by type, then name hash), so that block n is item n.
  void Mount(const std::map<std::string, std::pair<ResourceTypeInfo*, Laid>>& items) {
    using Item = std::pair<const std::string, std::pair<ResourceTypeInfo*, Laid>>;
    // Writes the items in the given order and returns them in the order the writer sorted them. It
    // is run twice, since blocks are numbered as they are added.
    auto build = [&](const std::vector<const Item*>& order, PackWriterOutput& out) {
      PackWriter w;
      std::map<ResourceTypeInfo*, uint32_t> types;
      for (const Item* item : order) {
        ResourceTypeInfo* type = item->second.first;
        if (types.count(type) != 0) continue;
        const std::string key =
            std::string(type->Group().Text()) + ":" + type->TypeName().Text() + ":" + type->Tag().Text();
        types[type] = w.AddType(key, type->Key(), type->Version());
      }
      PackWriterStream main;
      main.name = "STATIC";
      uint32_t n = 0;
      for (const Item* item : order) {
        w.AddItem(item->first, types[item->second.first]);
        PackWriterBlock block;
        block.bytes = item->second.second.bytes;
        for (const auto& [at, target] : item->second.second.slots) {
          block.pointerSlots.push_back(at);
          // Both ends name block n, as a slot never points outside its own block.
          main.locals.push_back({n, at, n, target});
        }
        main.blocks.push_back(block);
        // Ties item n to block n, which is right only when order is already the writer's.
        main.blockDefs.push_back({n, n, 0});
        ++n;
      }
      w.AddStream(main);
      std::string error;
      EXPECT_TRUE(w.Build(out, &error)) << error;
      std::vector<const Item*> written(order.size());
      // ItemIndex gives the sorted place of the i-th item added: if it is 2 for the first, that
      // item moves to written[2].
      for (uint32_t i = 0; i < n; ++i) written[w.ItemIndex(i)] = order[i];
      return written;
    };
    std::vector<const Item*> order;
    for (const Item& item : items) order.push_back(&item);
    PackWriterOutput probe;
    // The first pass is for the order alone and its output is dropped. The second then adds items
    // where they will stay.
    order = build(order, probe);
    PackWriterOutput out;
    build(order, out);
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/graphs"));
    oStringA path;
    NormalisePath(path, oStringA((temp_.Path() + "/graphs").c_str()));
    ResourceOverlay* overlay = MountOverlay(node_, 0, path.Text());
    ResourceManager::Get()->ProcessQueue();
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->GetLoadState(), 2);
  }

  test_support::TempFolder temp_{"engine_motiongraph_test_"};
  ResourceOverlayNode* node_ = nullptr;
};

TEST_F(MotionGraphLoadedTest, BindingLoadsTheGraphAndItsVariableDefinitionsInOrder) {
  Mount({{"StandInHull", {MotionGraphType(), HullGraph()}},
         {"HullVars", {MotionGraphVariableDefsType(), Vars({{"GearDown", 0, 0.0f, 1}, {"Speed", 1, 4.5f, 0}})}},
         {"GearVars", {MotionGraphVariableDefsType(), Vars({{"Speed", 3, 0.0f, 9}, {"GearButton", 1, 0.0f, 0}})}}});
  MotionGraphInstance instance(nullptr);
  // No definition or set is given, so Bind loads both through the node. The lambda runs only if
  // the bind fails, and adds the log to the message.
  ASSERT_TRUE(instance.Bind("StandInHull", nullptr, 1u, nullptr, nullptr, node_)) << [] {
    std::string all;
    for (const std::string& line : TakeAnimLogLines()) all += line + "\n";
    return all;
  }();
  {
    ResourceRef hull(oStringA("HullVars:motiongraphvars"), node_);
    const MotionGraphVariableDefsData* defs = CheckedVariableDefs(hull, "HullVars");
    ASSERT_NE(defs, nullptr);
    EXPECT_STREQ(defs->records.Get()[0].name.Get(), "GearDown");
  }
  const MotionGraphData* graph = instance.Definition()->Graph();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->stateCount, 2u);
  const MotionGraphVariableSet* set = instance.Definition()->Variables();
  struct Case {
    const char* name;
    int32_t type;
    uint32_t global;
  };
  // "Missing" is skipped; GearVars' integer "Speed" is refused, the float stays.
  const Case cases[] = {{"GearDown", 0, 6}, {"Speed", 1, 7}, {"GearButton", 1, 8}, {"LoopEvent", 2, 5}};
  // LoopEvent has index 5, and the graph's own variables go on from 6. The refused second Speed
  // uses no index, which makes GearButton 8.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(set->Find(c.name).type, c.type);
    EXPECT_EQ(set->Find(c.name).globalIndex, c.global);
  }
  EXPECT_FALSE(set->IsBeingBuilt());
  EXPECT_TRUE(instance.Store()->GetBool(instance.Store()->Find("GearDown")));
  EXPECT_EQ(instance.Store()->GetFloat(instance.Store()->Find("Speed")), 4.5f);
  // The bound graph runs: the first apply enters nothing without a decider.
  MotionGraphStartArgs args;
  instance.Start(args);
  instance.Apply(0.1f);
  EXPECT_EQ(instance.Runtime()->CurrentState(), nullptr);
  instance.Release();
}

TEST_F(MotionGraphLoadedTest, ARefusedGraphIsLoggedAndBindsNoRecord) {
  // The broken count is in the graph; BadVars has the unknown type 7 and is read on its own below,
  // as the graph does not list it.
  Mount({{"Broken", {MotionGraphType(), HullGraph(1000)}},
         {"BadVars", {MotionGraphVariableDefsType(), Vars({{"Odd", 7, 0.0f, 0}})}}});
  MotionGraphInstance instance(nullptr);
  EXPECT_FALSE(instance.Bind("Broken", nullptr, 1u, nullptr, nullptr, node_));
  EXPECT_EQ(instance.Definition()->Graph(), nullptr);
  bool logged = false;
  for (const std::string& line : TakeAnimLogLines()) {
    logged = logged || line.rfind("MotionGraph 'Broken': the 1000 states do not fit the block", 0) == 0;
  }
  EXPECT_TRUE(logged);
  ResourceRef vars(oStringA("BadVars:motiongraphvars"), node_);
  EXPECT_EQ(CheckedVariableDefs(vars, "BadVars"), nullptr);
  instance.Release();
}

TEST_F(MotionGraphLoadedTest, AGraphWhoseActivityRecordReachesPastItsBlockIsRefusedByDefault) {
  // No variable definitions and a true state count leave the stream count as the one thing to
  // refuse.
  Laid g = HullGraph(2, {}, true);
  Mount({{"Streams", {MotionGraphType(), g}}});
  MotionGraphInstance instance(nullptr);
  EXPECT_FALSE(instance.Bind("Streams", nullptr, 1u, nullptr, nullptr, node_));
  bool logged = false;
  for (const std::string& line : TakeAnimLogLines()) {
    logged = logged ||
             line.rfind("MotionGraph 'Streams': activity 'AnimationActivity': 1000 data streams do not fit", 0) == 0;
  }
  EXPECT_TRUE(logged);
  instance.Release();
}

// Canopy actions over mounted enumerations and the graph's four variables.
class MotionGraphActionTest : public MotionGraphLoadedTest {
 protected:
  void SetUp() override {
    // Acquired before the base fixture and released after it, so symbols outlast the resources and
    // the instance's use of them.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    MotionGraphLoadedTest::SetUp();
    // A handler needs NAME_LoopEnum, NAME_OneShotEnum and the variables NAME_Loop, NAME_Action,
    // NAME_ActionPending and NAME_Update. Turret has both enumerations but one variable, which
    // makes it a case that must be refused.
    Mount({{"StandInHull", {MotionGraphType(), HullGraph(2, {"CanopyVars"})}},
           {"CanopyVars",
            {MotionGraphVariableDefsType(), Vars({{"Canopy_Loop", 3, 0.0f, 0},
                                                  {"Canopy_Action", 3, 0.0f, 0},
                                                  {"Canopy_ActionPending", 3, 0.0f, 0},
                                                  {"Canopy_Update", 2, 0.0f, 0},
                                                  {"Turret_Loop", 3, 0.0f, 0}})}},
           {"Canopy_LoopEnum", {ActionEnumType(), Enumeration({"Closed", "Open"})}},
           {"Canopy_OneShotEnum", {ActionEnumType(), Enumeration({"Open", "Close", "Wave"})}},
           {"Turret_LoopEnum", {ActionEnumType(), Enumeration({"Rest"})}},
           {"Turret_OneShotEnum", {ActionEnumType(), Enumeration({"Fire"})}}});
    ASSERT_TRUE(instance.Bind("StandInHull", nullptr, 1u, nullptr, nullptr, node_));
    instance.Start(MotionGraphStartArgs{});
    actions = instance.GetActionBlock();
    ASSERT_NE(actions, nullptr);
    canopy = actions->AddHandler("Canopy");
    ASSERT_EQ(canopy, 0);
  }
  void TearDown() override {
    // The member outlives TearDown, so it has to let go of its resources here, before the node and
    // the resource system go.
    instance.Release();
    MotionGraphLoadedTest::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  int32_t Var(const char* name) { return instance.Store()->GetInt(instance.Store()->Find(name)); }
  bool Updated() { return instance.Store()->IsFired(instance.Store()->Find("Canopy_Update")); }
  // A decision that raises the completion event: announced through the hub
  // as the runtime announces every decision event.
  void Complete() {
    DataStreamHub* hub = instance.GetDataStreamHub();
    // The registration is itself the announcement, so the handle is given back at once.
    const DataStreamHandle h =
        hub->Register(oSymbol(oStringA("DecisionEvent")), oSymbol(), oSymbol(oStringA("Canopy_CompletionEvent")));
    hub->Release(h);
  }

  MotionGraphInstance instance{nullptr};
  MotionGraphActionBlock* actions = nullptr;
  int32_t canopy = -1;
};

TEST_F(MotionGraphActionTest, HandlersNeedBothEnumerationsAndAllFourVariables) {
  EXPECT_EQ(actions->AddHandler("Canopy"), canopy);
  EXPECT_EQ(actions->AddHandler("Turret"), -1);  // no Turret_Action variable
  EXPECT_EQ(actions->AddHandler("Gear"), -1);    // no enumerations
  EXPECT_EQ(actions->HandlerCount(), 1u);
  EXPECT_EQ(actions->FindOneShot(canopy, "wAvE").value, 2);  // case ignored
  EXPECT_EQ(actions->FindLoop(canopy, "Open").value, 1);
  EXPECT_EQ(actions->FindLoop(canopy, "Wave").value, -1);
  EXPECT_STREQ(actions->OneShotName(canopy, 1).Text(), "Close");
  EXPECT_STREQ(actions->OneShotName(canopy, 3).Text(), "");
  EXPECT_EQ(actions->FindOneShot(-1, "Open").handler, -1);
}

TEST_F(MotionGraphActionTest, QueuedOneShotsAreWrittenInOrderAndRetiredByTheCompletionEvent) {
  instance.Apply(0.1f);  // the first decision: changed at creation
  actions->QueueOneShot(canopy, actions->FindOneShot(canopy, "Open").value);
  actions->QueueOneShot(canopy, actions->FindOneShot(canopy, "Close").value);
  const MotionGraphActionTicket ticket = actions->GetTicket(canopy, 0);
  EXPECT_EQ(ticket.oneShotRequests, 2u);
  instance.Decide(0.1f);
  // The head of the queue is the current action, Open as 0, and the one behind it is pending,
  // Close as 1.
  EXPECT_EQ(Var("Canopy_Action"), 0);
  EXPECT_EQ(Var("Canopy_ActionPending"), 1);
  EXPECT_TRUE(Updated());
  instance.Apply(0.1f);
  instance.Decide(0.1f);
  EXPECT_FALSE(Updated());  // fired once
  // The next decision sees this and retires Open. Close moves up to current, and -1 stands for
  // nothing pending.
  Complete();
  instance.Apply(0.1f);
  instance.Decide(0.1f);
  EXPECT_EQ(Var("Canopy_Action"), 1);
  EXPECT_EQ(Var("Canopy_ActionPending"), -1);
  EXPECT_TRUE(Updated());
  // Two requests were made and one is retired, so a ticket of 2 is still open and one of 0 is not.
  EXPECT_TRUE(actions->IsServed(canopy, 0, false));
  EXPECT_FALSE(actions->IsServed(canopy, 2, false));
  int32_t current = 0, pending = 0;
  actions->CurrentActions(canopy, &current, &pending);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(pending, -1);
  instance.Apply(0.1f);
}

TEST_F(MotionGraphActionTest, ACompletionInTheFrameOfAClearRetiresNothingAndALoopBehindOneShotsStaysQuiet) {
  instance.Apply(0.1f);
  actions->QueueOneShot(canopy, 2);
  // This Apply decides for itself, which writes Wave and uses up its update event.
  instance.Apply(0.1f);
  actions->SetLoop(canopy, 1);  // one-shots are queued: no update
  instance.Decide(0.1f);
  EXPECT_EQ(Var("Canopy_Loop"), 1);
  EXPECT_FALSE(Updated());
  instance.Apply(0.1f);
  // Clear, new request and completion land before the same decision. The completion can only
  // belong to the cleared Wave, so Open must survive it.
  actions->ClearOneShots(canopy);
  actions->QueueOneShot(canopy, 0);
  Complete();
  instance.Decide(0.1f);
  EXPECT_TRUE(Updated());
  instance.Apply(0.1f);
  instance.Decide(0.1f);
  EXPECT_EQ(Var("Canopy_Action"), 0);  // the completion was ignored
  actions->QueueOneShot(canopy, -1);   // ignored
  // Wave and Open make 2: clearing takes nothing off the count and the -1 adds nothing.
  EXPECT_EQ(actions->GetTicket(canopy, 0).oneShotRequests, 2u);
  instance.Apply(0.1f);
}

}  // namespace
