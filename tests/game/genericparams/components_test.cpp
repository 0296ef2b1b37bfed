// The generic parameter components: LOD tables, tags, development presets,
// statistics, the kill-when-unreferenced count and the replication forms.
#include <gtest/gtest.h>

#include <cfloat>

#include "engine/graphics/lod_group_desc.h"
#include "genericparams_fixture.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/xml/xml_document.h"

namespace genericparams_test {
namespace {

// Feeds the components hand-made data and checks what their interfaces answer. The LOD, preset and
// replication tests call the classes directly on XML text, bit fields and tables built in memory.
// The ComponentWorld tests spawn objects from prototypes through the fixture and reach each
// component by its interface. The LOD description type is set globally, so the test that sets it
// also clears it.
LODGroupDesc Desc(const std::string& tables) {
  const std::string text =
      "<XMLResDocument version=\"1\"><LODGroupDesc><Tables>" + tables + "</Tables></LODGroupDesc></XMLResDocument>";
  LODGroupDesc desc;
  EXPECT_TRUE(LODGroupDesc::Parse(text.data(), text.size(), desc, nullptr));
  return desc;
}

// Distances stays empty, so the tests tell tables apart by maxDistance alone.
std::string Table(float radius, float maxDistance) {
  return "<item><Radius>" + std::to_string(radius) + "</Radius><MaxDistance>" + std::to_string(maxDistance) +
         "</MaxDistance><Distances/></item>";
}

TEST(LODGroupSetComponent, TablesByRadiusAndTheDefaults) {
  LODGroupDescResourceType type;
  SetLODGroupDescType(&type);
  LODGroupSetComponent component(nullptr, nullptr);
  oSymbol ships(oStringA("Ships"));
  // No group at all.
  EXPECT_EQ(component.FindLODTable(ships, 5.0f, true), nullptr);
  // Without the strict flag a miss still gives a table: one without a distance limit and with a
  // count of zero.
  const LODTable* fallback = component.FindLODTable(ships, 5.0f, false);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->maxDistance, FLT_MAX);
  EXPECT_EQ(fallback->count, 0u);

  // Radius 10 appears twice. The lookups below expect 100 for it, so the earlier table wins over
  // the later one with distance 1.
  const LODGroupDesc first = Desc(Table(10, 100) + Table(50, 500) + Table(10, 1));
  const LODGroupDesc second = Desc(Table(1, 9));
  component.OnResourceItem("Ships", &first, &type);
  component.OnResourceItem("Rocks", &second, &type);
  component.OnResourceItem("Ships", &second, &type);    // a known name is left as it is
  component.OnResourceItem("Other", &second, nullptr);  // not a LOD description
  component.TakePending();
  // Four items went in and two groups remain: the second "Ships" is a duplicate and "Other" came
  // without the LOD type.
  EXPECT_EQ(component.GroupCount(), 2u);
  struct Case {
    const char* group;
    float radius;
    bool strict;
    float maxDistance;  // < 0: null
  };
  // The smallest radius that is not below the one asked for decides: 5 and 10 give the table of
  // radius 10, 11 gives that of 50. Beyond the largest radius the last table serves, so 900 also
  // gives 500. An unknown group is null when strict; otherwise it falls back to the "Ships"
  // tables, as 100 and not the 9 of "Rocks" shows.
  const Case cases[] = {{"Ships", 5, true, 100},   {"Ships", 10, true, 100}, {"Ships", 11, true, 500},
                        {"Ships", 900, true, 500}, {"Unknown", 1, true, -1}, {"Unknown", 1, false, 100},
                        {"Rocks", 3, true, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + std::to_string(c.radius));
    const LODTable* table = component.FindLODTable(oSymbol(oStringA(c.group)), c.radius, c.strict);
    if (c.maxDistance < 0) {
      EXPECT_EQ(table, nullptr);
    } else {
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->maxDistance, c.maxDistance);
    }
  }
  // The global pointer refers to the local type above and would dangle once the test returns.
  SetLODGroupDescType(nullptr);
}

// The tag name is matched with its case. A miss returns false, fills the message and leaves the
// flag alone.
TEST(DevelopmentPresets, SkippableIndentIsReadFromItsAttribute) {
  XmlDocument document;
  oStringA error;
  ASSERT_TRUE(document.Parse(oStringA("<Root><SkippableIndent Value=\"true\"/></Root>"), &error));
  bool flag = false;
  oStringA message;
  EXPECT_TRUE(DevelopmentPresetsComponent::ReadSkippableIndent(document.Root(), flag, message));
  EXPECT_TRUE(flag);
  XmlDocument other;
  ASSERT_TRUE(other.Parse(oStringA("<Root><skippableindent Value=\"true\"/></Root>"), &error));
  // The first read left the flag true, so it is put back before the failing read is checked.
  flag = false;
  EXPECT_FALSE(DevelopmentPresetsComponent::ReadSkippableIndent(other.Root(), flag, message));
  EXPECT_FALSE(flag) << "left untouched";
  EXPECT_STREQ(message.Text(), "Failed to find tag \"SkippableIndent\"\r\n");
  // 19 characters before the quoted tag, 17 for the tag with its quotes and 2 for the line end.
  EXPECT_EQ(message.Length(), 38);
}

TEST(ReplicationForms, TagListsAndSnapshots) {
  std::vector<oSymbol> tags = {oSymbol(oStringA("citizen")), oSymbol(oStringA("pilot"))};
  oBitField field;
  oBitStream writer(field, 0);
  WriteTagList(writer, tags);
  // The reader shares the writer's bit field but has its own position, so it starts at bit 0 while
  // the writer stands behind the list.
  oBitStream reader(field, 0);
  std::vector<oSymbol> back;
  ASSERT_TRUE(ReadTagList(reader, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_STREQ(back[1].Text(), "pilot");
  // A field without bits makes the read fail, and the two tags read before must survive that.
  oBitField none;
  oBitStream empty(none, 0);
  EXPECT_FALSE(ReadTagList(empty, back));
  EXPECT_EQ(back.size(), 2u) << "unchanged";

  GenericParamTable live;
  *live.GetOrInsertFloat("Glow") = 1.0f;
  ParamTableSnapshot snapshot;
  *snapshot.Table().GetOrInsertFloat("Heat") = 2.0f;
  // Apply exchanges contents instead of merging: the live table gets "Heat" and loses "Glow",
  // which the snapshot now holds. That is why the second call brings "Glow" back.
  snapshot.Apply(live);
  EXPECT_FALSE(live.Get("Glow"));
  EXPECT_TRUE(live.Get("Heat"));
  snapshot.Apply(live);
  EXPECT_TRUE(live.Get("Glow")) << "applying twice restores the live contents";
  EXPECT_FALSE(live.Get("Heat"));
}

// A class of its own gives these tests their own suite name; all behaviour comes from the base
// fixture.
class ComponentWorld : public GenericParamsWorld {};

TEST_F(ComponentWorld, TagListsGetCitizenOnlyWithoutTags) {
  // An empty byte list reaches the prototype as a null data pointer, so the component starts
  // without tag data.
  const GameObjectHandle plain = Spawn("Plain", {{"TagListComponent", {}}});
  const ITagList* tags = plain.GetInterface<ITagList>();
  ASSERT_NE(tags, nullptr);
  EXPECT_TRUE(tags->HasTag(oSymbol(oStringA("citizen"))));
  // Data with a tag keeps it and gets no "citizen".
  ResourceArena* arena = ResourceArena::Get();
  // One 32-bit slot that holds the arena offset of the text. The component's data refers to the
  // slot array, and the slot to the text, so both have to lie in the arena.
  auto* slots = static_cast<Ptr32<const char>*>(arena->Allocate(4, 4));
  *slots = Ptr32<const char>::FromOffset(Text("trader"));
  TagListData data{1, Ptr32<const Ptr32<const char>>::FromOffset(arena->OffsetOf(slots))};
  // Bytes copies just the TagListData struct; the slot and the text it refers to stay where they
  // are in the arena.
  const GameObjectHandle tagged = Spawn("Tagged", {{"TagListComponent", Bytes(data)}});
  const ITagList* taggedTags = tagged.GetInterface<ITagList>();
  ASSERT_NE(taggedTags, nullptr);
  std::vector<oSymbol> list;
  taggedTags->GetTags(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0].Text(), "trader");
  // The tag list is always a replicated variable; the table only when asked.
  GameObject* object = GameObject::FromHandle(tagged);
  ASSERT_EQ(object->Dispatcher().Variables().size(), 1u);
  EXPECT_STREQ(object->Dispatcher().Variables()[0].kind.Text(), "T_StringContainer");
  // Four zero bytes of data do not ask for replication, so the dispatcher has no variable.
  const GameObjectHandle params = Spawn("Params", {{"GenericParamsComponent", {0, 0, 0, 0}}});
  EXPECT_TRUE(GameObject::FromHandle(params)->Dispatcher().Variables().empty());
}

TEST_F(ComponentWorld, StatisticsFollowTheCommanderRecord) {
  const GameObjectHandle holder = Spawn("Stats", {{"StatsParamsComponent", {}}});
  IStatsParams* stats = holder.GetInterface<IStatsParams>();
  ASSERT_NE(stats, nullptr);
  EXPECT_TRUE(stats->IsReady());
  CommanderRecord loaded;
  // Name, value and type id, in the triple form of the statistics text. The id is the one the text
  // writer puts behind a ParamUInt32.
  loaded.SetStatsText(oStringA("Jumps,3,544532778,"));
  CommanderStatsEvents::Dispatch(CommanderStatsEvents::kRecordLoaded, loaded);
  // The test gives this record no text, so what it holds after the dispatch came from the
  // component, which took it from the loaded record.
  CommanderRecord storing;
  CommanderStatsEvents::Dispatch(CommanderStatsEvents::kRecordStoring, storing);
  EXPECT_STREQ(storing.statsText.Text(), "Jumps,3,544532778,");
  EXPECT_EQ(CommanderStatsEvents::ListenerCount(CommanderStatsEvents::kRecordStoring), 1u) << "it stays subscribed";
}

// The count runs 1, 2, 1 and then 0; only the step to 0 may remove the object.
TEST_F(ComponentWorld, KillWhenUnreferencedKillsOnTheLastRelease) {
  const GameObjectHandle target = Spawn("Target", {{"KillWhenUnreferencedComponent", {}}});
  IKillWhenUnreferenced* kill = target.GetInterface<IKillWhenUnreferenced>();
  ASSERT_NE(kill, nullptr);
  kill->AddReference();
  kill->AddReference();
  kill->ReleaseReference();
  // A condition that is never met makes PassUntil use up its limit of 2, which gives a kill at
  // count 1 the time to show.
  PassUntil([] { return false; }, 2);
  EXPECT_TRUE(target.IsLive());
  kill->ReleaseReference();
  // The object need not be gone when the release returns, so the test waits for it within a limit.
  PassUntil([&] { return !target.IsLive(); }, 40);
  EXPECT_FALSE(target.IsLive());
}

}  // namespace
}  // namespace genericparams_test
