#include <gtest/gtest.h>

#include <string>

#include "src/core/maths/vector.h"
#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_node_pool.h"

namespace {

class XmlTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(document_.Parse(oStringA("<config mode=\"fast\" Count=\"0x12345\" big=\"18446744073709551615\" "
                                         "neg=\"-9000000000\" f=\"2.5\" bad=\"2.5kg\" on=\"yes\" t=\"TRUE\">"
                                         "<flag>yes</flag><flag>1</flag><Flag>0</Flag>"
                                         "<n>42</n><u>0x10</u><d>0.125</d>"
                                         "<pos x=\"1\" y=\"2\" z=\"oops\"/><pos x=\"5\"/>"
                                         "</config>"),
                                nullptr));
    root_ = document_.GetRootRef();
  }

  XmlDocument document_;
  XmlElementRef root_;
};

TEST_F(XmlTreeTest, AttributeReadersGiveDefaultsOnlyWhenAbsent) {
  XmlElement* config = root_.Element();
  EXPECT_STREQ(config->GetAttributeString("mode", oStringA("slow")).Text(), "fast");
  EXPECT_STREQ(config->GetAttributeString("missing", oStringA("slow")).Text(), "slow");
  EXPECT_EQ(config->GetAttributeUInt("count", 7), 7u);  // case-sensitive by default
  EXPECT_EQ(config->GetAttributeUInt("count", 7, false), 0x12345u);
  EXPECT_EQ(config->GetAttributeUInt16("Count", 7), 0x2345u);
  EXPECT_EQ(config->GetAttributeUInt64("big", 0), UINT64_MAX);
  EXPECT_EQ(config->GetAttributeInt64("neg", 0), -9000000000LL);
  EXPECT_EQ(config->GetAttributeInt("neg", 0), INT32_MIN);
  EXPECT_EQ(config->GetAttributeFloat("f", 0.0f), 2.5f);
  EXPECT_EQ(config->GetAttributeFloat("bad", 9.0f), 0.0f);
  EXPECT_EQ(config->GetAttributeFloat("none", 9.0f), 9.0f);
  // Unrecognised text gives false, not the default.
  EXPECT_FALSE(config->GetAttributeBool("on", true));
  EXPECT_TRUE(config->GetAttributeBool("t", false));
  EXPECT_TRUE(config->GetAttributeBool("none", true));
  EXPECT_EQ(root_.GetAttributeUInt("Count", 1), 0x12345u);
  EXPECT_EQ(root_.GetAttributeUInt64("none", 5), 5u);
  EXPECT_STREQ(root_.GetAttributeString("mode", oStringA()).Text(), "fast");
}

TEST_F(XmlTreeTest, ReferencesReadTextAndChildren) {
  EXPECT_FALSE(root_.FindChild("flag").GetTextBool(true));  // "yes"
  EXPECT_TRUE(root_.GetChild(1).GetTextBool(false));
  EXPECT_TRUE(root_.FindChild("absent").GetTextBool(true));
  EXPECT_EQ(root_.FindChild("n").GetTextInt(-1), 42);
  EXPECT_EQ(root_.FindChild("u").GetTextUInt(0), 16u);
  EXPECT_EQ(root_.FindChild("u").GetTextUInt64(0), 16u);
  EXPECT_EQ(root_.FindChild("n").GetTextInt64(0), 42);
  EXPECT_EQ(root_.FindChild("d").GetTextDouble(0.0), 0.125);
  EXPECT_EQ(root_.FindChild("d").GetTextFloat(0.0f), 0.125f);
  EXPECT_EQ(root_.FindChild("absent").GetTextFloat(3.0f), 3.0f);
  EXPECT_TRUE(root_.FindChild("n").HasText());
  EXPECT_FALSE(root_.FindChild("pos").HasText());
  EXPECT_STREQ(root_.FindChild("absent").GetText(oStringA("dflt")).Text(), "dflt");
  EXPECT_STREQ(root_.GetName().Text(), "config");
  EXPECT_TRUE(root_.FindChild("absent").GetName().IsEmpty());

  EXPECT_EQ(root_.CountChildren(nullptr), 8u);
  EXPECT_EQ(root_.CountChildren("flag"), 2u);
  EXPECT_EQ(root_.CountChildren("FLAG"), 0u);
  EXPECT_FALSE(root_.FindChild("FLAG").IsValid());
  EXPECT_STREQ(root_.FindChildNoCase("FLAG").GetText(oStringA()).Text(), "yes");
  EXPECT_TRUE(root_.HasChildNoCase("POS"));
  EXPECT_FALSE(root_.GetChild(8).IsValid());
  EXPECT_EQ(XmlElementRef().CountChildren(nullptr), 0u);

  XmlChildListRef flags = root_.GetChildrenNoCase("flag");
  ASSERT_EQ(flags.Count(), 3u);
  EXPECT_STREQ(flags.Get(2).GetName().Text(), "Flag");
  EXPECT_FALSE(flags.Get(3).IsValid());
  flags.Destroy();
  EXPECT_EQ(flags.Count(), 0u);
  XmlChildListRef exact = root_.GetChildren("flag");
  EXPECT_EQ(exact.Count(), 2u);
  exact.Destroy();
  XmlChildListRef all = root_.GetChildren(nullptr);
  EXPECT_EQ(all.Count(), 8u);
  all.Destroy();  // nothing owned
  EXPECT_EQ(root_.CountChildren(nullptr), 8u);
  EXPECT_EQ(XmlElementRef().GetChildren(nullptr).Count(), 0u);
}

TEST_F(XmlTreeTest, SiblingWalks) {
  XmlElement* first = root_.Element()->FirstChild();
  XmlElement* next = nullptr;
  ASSERT_TRUE(first->NextSibling(&next));
  EXPECT_EQ(next, root_.GetChild(1).Element());
  ASSERT_TRUE(first->NextSiblingSameName(&next, false));
  EXPECT_EQ(next, root_.GetChild(1).Element());
  ASSERT_TRUE(next->NextSiblingSameName(&next, false));
  EXPECT_STREQ(next->GetNameField().Text(), "Flag");
  EXPECT_FALSE(next->NextSiblingSameName(&next, true));
  XmlElement* last = root_.GetChild(7).Element();
  EXPECT_FALSE(last->NextSibling(&next));
  EXPECT_FALSE(root_.Element()->NextSibling(&next));
  XmlElement* found = reinterpret_cast<XmlElement*>(1);
  EXPECT_FALSE(root_.Element()->FindChildOut("nothing", &found));
  EXPECT_EQ(found, nullptr);
  XmlChildList list;
  EXPECT_TRUE(root_.Element()->CollectChildren("pos", list));
  EXPECT_FALSE(root_.Element()->CollectChildren("nothing", list));
  EXPECT_EQ(list.Count(), 2u);
  XmlNodeArray* children = nullptr;
  ASSERT_TRUE(root_.Element()->GetChildArray(&children));
  XmlElement* entry = nullptr;
  EXPECT_TRUE(children->Get(7, &entry));
  EXPECT_FALSE(children->Get(8, &entry));
}

TEST_F(XmlTreeTest, ChildVectors) {
  XmlElement* config = root_.Element();
  const oVector4 fallback(10.0f, 20.0f, 30.0f, 40.0f);
  const oVector4 v = config->GetChildVector4("pos", fallback);
  EXPECT_EQ(v.x(), 1.0f);
  EXPECT_EQ(v.y(), 2.0f);
  EXPECT_EQ(v.z(), 0.0f);   // not a number
  EXPECT_EQ(v.w(), 40.0f);  // missing: the default's component
  const oVector4 absent = config->GetChildVector3("nothing", fallback);
  EXPECT_EQ(absent.x(), 10.0f);
  EXPECT_EQ(absent.z(), 30.0f);

  XmlElement* added = config->AddChildVector3("pos", oVector4(-0.0f, 0.5f, 3.0f));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(root_.CountChildren("pos"), 3u);  // always appended
  oStringA xml;
  added->AppendXml(xml, 0, 0);
  EXPECT_STREQ(xml.Text(), "<pos x=\"0.00000000\" y=\"0.50000000\" z=\"3.00000000\" />\r\n");
  XmlElement* two = config->AddChildVector2("p2", oVector4(1.0f, 2.0f, 3.0f, 4.0f));
  EXPECT_EQ(two->Attributes().Count(), 2u);
  EXPECT_EQ(config->GetChildVector2("p2", fallback).y(), 2.0f);
  EXPECT_EQ(config->GetChildVector2("p2", fallback).z(), 30.0f);
}

TEST(XmlElementTest, AddingWritersNeverReplaceButSetAttributeFloatDoes) {
  XmlDocument document;
  XmlElement* e = document.Root();
  ASSERT_NE(e->AddAttributeInt("Size", 5), nullptr);
  EXPECT_EQ(e->AddAttributeInt("size", 6), nullptr);
  EXPECT_EQ(e->AddAttributeCString("SIZE", "7"), nullptr);
  EXPECT_NE(e->AddAttributeCString("SIZE", "7", true), nullptr);  // case-sensitive lookup
  EXPECT_EQ(e->GetAttributeInt("Size", 0), 5);
  XmlAttribute* replaced = e->SetAttributeFloat("size", 1.25f);
  ASSERT_NE(replaced, nullptr);
  EXPECT_STREQ(replaced->Name().Text(), "Size");  // stored name kept
  EXPECT_STREQ(replaced->Text().Text(), "1.25000000");
  ASSERT_NE(e->AddAttributeBool("on", true), nullptr);
  ASSERT_NE(e->AddAttributeBool("off", false), nullptr);
  ASSERT_NE(e->AddAttributeUInt("u", 4000000000u), nullptr);
  ASSERT_NE(e->AddAttributeUInt16("h", 65535), nullptr);
  ASSERT_NE(e->AddAttributeInt64("i64", -9000000000LL), nullptr);
  ASSERT_NE(e->AddAttributeUInt64("u64", UINT64_MAX), nullptr);
  ASSERT_NE(e->SetAttributeFloat("new", -0.0f), nullptr);
  e->SetName("e");
  oStringA xml;
  e->AppendXml(xml, 0, 0);
  EXPECT_STREQ(xml.Text(),
               "<e Size=\"1.25000000\" SIZE=\"7\" on=\"1\" off=\"0\" u=\"4000000000\" h=\"65535\" "
               "i64=\"-9000000000\" u64=\"18446744073709551615\" new=\"0.00000000\" />\r\n");
  EXPECT_TRUE(e->GetAttributeBool("on", false));
  EXPECT_FALSE(e->GetAttributeBool("off", true));
}

TEST(XmlElementTest, StructureEditsInsertAtIndexes) {
  XmlDocument document;
  XmlElement* root = document.Root();
  root->SetName("r");
  for (const char* name : {"b", "d"}) ASSERT_TRUE(root->AddChildCString(name, nullptr));
  ASSERT_TRUE(root->AddChildCString("a", nullptr, 0));
  ASSERT_TRUE(root->AddChild(oStringA("c"), nullptr, 2));
  ASSERT_TRUE(root->AddChildCString("e", nullptr, 99));
  std::string order;
  for (uint32_t i = 0; i < root->Children().Count(); ++i) order += root->Children().At(i)->GetNameField().Text();
  EXPECT_EQ(order, "abcde");
  EXPECT_EQ(root->Children().Capacity(), 8u);  // 0 -> 4 -> 8
  XmlElement* first = nullptr;
  ASSERT_TRUE(root->GetFirstChild(&first));
  EXPECT_EQ(first->Parent(), root);
  EXPECT_FALSE(first->GetFirstChild(&first));
  EXPECT_EQ(first->StartLine(), 0u);  // built in code

  EXPECT_TRUE(document.Clear());
  EXPECT_EQ(document.Root()->Children().Count(), 0u);
  EXPECT_TRUE(document.Root()->GetNameField().IsEmpty());
}

TEST(XmlNodePoolTest, ElementsAndAttributesHoldThePoolAlive) {
  XmlDocument* source = new XmlDocument();
  XmlNodePool* pool = source->Pool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->RefCount(), 2u);  // the document and its root
  // An element taken from the source's pool and placed in another tree.
  XmlElement* moved = XmlElement::Create(pool);
  ASSERT_NE(moved, nullptr);
  moved->SetName("moved");
  ASSERT_NE(moved->AddAttributeCString("k", "v"), nullptr);
  ASSERT_TRUE(moved->AddChildCString("leaf", nullptr));  // from the same pool
  EXPECT_EQ(pool->RefCount(), 5u);
  XmlDocument target;
  target.Root()->SetName("target");
  ASSERT_TRUE(target.Root()->InsertChild(moved));
  EXPECT_EQ(moved->Parent(), target.Root());

  delete source;
  EXPECT_EQ(pool->RefCount(), 3u);  // the moved subtree alone keeps it
  oStringA xml;
  ASSERT_TRUE(target.SaveToString(xml, XmlWriteCompact));
  EXPECT_STREQ(xml.Text(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<target><moved k=\"v\"><leaf /></moved></target>");
}

TEST(XmlNodePoolTest, ArenaReclaimsOnlyTheMostRecentAllocation) {
  XmlNodePool* pool = XmlNodePool::Create();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->ArenaAlloc(0), nullptr);
  void* a = pool->ArenaAlloc(40);
  void* b = pool->ArenaAlloc(40);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 48);  // 16-byte steps
  pool->ArenaFree(a);                                            // not the most recent: stays idle
  void* c = pool->ArenaAlloc(16);
  EXPECT_EQ(static_cast<char*>(c) - static_cast<char*>(b), 48);
  pool->ArenaFree(c);  // the most recent: its bytes come back
  EXPECT_EQ(pool->ArenaAlloc(16), c);
  EXPECT_EQ(pool->ArenaChunkBytes(), XmlNodePool::kArenaChunkGranule);
  void* big = pool->ArenaAlloc(20000);  // more than is left: a new chunk of 32768 bytes
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(pool->ArenaChunkBytes(), XmlNodePool::kArenaChunkGranule + 32768u);
  pool->Release();
}

}  // namespace
