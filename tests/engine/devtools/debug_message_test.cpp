// The debug-message hierarchy: layout levels that stack their groups along
// a spine (growing up or down, with a minimum extent and sub-levels side by
// side), label rows, the moving of nodes between containers with their
// counts and parent links, drawing on the recording device, and the service
// component with its roots.
#include "engine/devtools/debug_message_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "src/core/app/factory_registry.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3dx/debug_draw.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

class DebugMessages : public object_test::ObjectWorld {
 protected:
  // A level in the arena with its group names and sub-levels.
  const DebugLayoutDesc* Level(const std::vector<const char*>& names, float minimumExtent,
                               const std::vector<const DebugLayoutDesc*>& levels = {}) {
    ResourceArena* arena = ResourceArena::Get();
    auto* level = new (arena->Allocate(sizeof(DebugLayoutDesc))) DebugLayoutDesc();
    auto* slots = static_cast<Ptr32<const char>*>(arena->Allocate(sizeof(Ptr32<const char>) * (names.size() + 1)));
    for (size_t i = 0; i < names.size(); ++i) {
      const size_t length = std::strlen(names[i]) + 1;
      char* name = static_cast<char*>(arena->Allocate(length));
      std::memcpy(name, names[i], length);
      new (&slots[i]) Ptr32<const char>(name);
    }
    auto* subs = static_cast<DebugLayoutDesc*>(arena->Allocate(sizeof(DebugLayoutDesc) * (levels.size() + 1)));
    for (size_t i = 0; i < levels.size(); ++i) new (&subs[i]) DebugLayoutDesc(*levels[i]);
    level->names = slots;
    level->levels = subs;
    level->nameCount = static_cast<uint32_t>(names.size());
    level->levelCount = static_cast<uint32_t>(levels.size());
    level->minimumExtent = minimumExtent;
    return level;
  }
  static DebugRef<DebugBoxNode> Box(float width, float height) {
    DebugRef<DebugBoxNode> box(new DebugBoxNode());
    box->width = width;
    box->height = height;
    return box;
  }
  static float Y(const DebugMessageNode& node) { return node.WorldTransform().translation.y(); }
  static float X(const DebugMessageNode& node) { return node.WorldTransform().translation.x(); }
};

// Where a level puts its rows: stacked in group order from the spine's
// start, at the far end when shorter than the minimum extent, growing up
// or down; a row out of layout sits at the cursor without taking room.
TEST_F(DebugMessages, ALevelStacksItsGroupsAlongItsSpine) {
  struct Case {
    const char* name;
    bool growsUp;
    float extent;
    bool secondInLayout;
    float firstY, secondY, spineEnd, minY, maxY;
  } cases[] = {
      {"short, growing up", true, 20.0f, true, 7.0f, 15.0f, 20.0f, 0.0f, 20.0f},
      {"short, growing down", false, 20.0f, true, -15.0f, -20.0f, -20.0f, -20.0f, 0.0f},
      {"longer than the extent", true, 4.0f, true, 0.0f, 8.0f, 13.0f, 0.0f, 13.0f},
      {"one row 8 high in 20: from 12 to 20", true, 20.0f, false, 12.0f, 20.0f, 20.0f, 0.0f, 20.0f},
      {"second out of layout", true, 4.0f, false, 0.0f, 8.0f, 8.0f, 0.0f, 8.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DebugRef<DebugLayoutNode> root(new DebugLayoutNode());
    root->growsUp = c.growsUp;
    root->description = Level({"A", "B"}, c.extent);
    DebugRef<DebugBoxNode> first = Box(6.0f, 8.0f), second = Box(10.0f, 5.0f), stray = Box(50.0f, 50.0f);
    root->AddChild("B", second);  // group B comes after A whatever the order of adding
    root->AddChild("A", first);
    root->AddChild("Unlisted", stray);  // never measured or placed
    second->inLayout = c.secondInLayout;
    root->Layout(nullptr);
    EXPECT_FLOAT_EQ(Y(*first), c.firstY);
    EXPECT_FLOAT_EQ(Y(*second), c.secondY);
    ASSERT_EQ(root->Spines().size(), 1u);
    EXPECT_FLOAT_EQ(root->Spines()[0].start.y(), 0.0f);
    EXPECT_FLOAT_EQ(root->Spines()[0].end.y(), c.spineEnd);
    const oAabb& bounds = root->Bounds(nullptr);
    EXPECT_FLOAT_EQ(bounds.min.y(), c.minY);
    EXPECT_FLOAT_EQ(bounds.max.y(), c.maxY);
    EXPECT_FLOAT_EQ(bounds.max.x(), c.secondInLayout ? 10.0f : 6.0f);
    EXPECT_FALSE(stray->BoundsValid());
  }
}

// Sub-levels sit side by side beyond the stack, centred on the level's
// axis, each from its own left edge; they widen and heighten the level.
TEST_F(DebugMessages, SubLevelsSitSideBySideCentredBeyondTheStack) {
  DebugRef<DebugLayoutNode> root(new DebugLayoutNode());
  root->growsUp = true;
  root->description = Level({"Top"}, 0.0f, {Level({"L"}, 0.0f), Level({"R"}, 0.0f)});
  DebugRef<DebugBoxNode> top = Box(4.0f, 2.0f), left = Box(10.0f, 4.0f), right = Box(30.0f, 6.0f);
  root->AddChild("Top", top);
  root->AddChild("L", left);
  root->AddChild("R", right);
  oMatrix44 base = oMatrix44::Identity();
  base.translation = oVector4(100.0f, 50.0f, 0.0f, 1.0f);
  root->SetWorldTransform(base);
  root->Layout(nullptr);
  EXPECT_FLOAT_EQ(X(*top), 100.0f);
  EXPECT_FLOAT_EQ(Y(*top), 50.0f);
  EXPECT_FLOAT_EQ(X(*left), 100.0f - 20.0f);  // 40 wide in all: from -20
  EXPECT_FLOAT_EQ(Y(*left), 52.0f);
  EXPECT_FLOAT_EQ(X(*right), 100.0f - 10.0f);
  EXPECT_EQ(root->Spines().size(), 3u);
  const oAabb& bounds = root->Bounds(nullptr);
  EXPECT_FLOAT_EQ(bounds.min.x(), -20.0f);
  EXPECT_FLOAT_EQ(bounds.max.x(), 20.0f);
  EXPECT_FLOAT_EQ(bounds.max.y(), 8.0f);  // the stack 2, the taller sub-level 6
}

// A description read from data whose sub-levels lead back to the level
// itself is walked 16 levels deep and no further: measuring, laying out and
// drawing end, the deeper levels take no room, and the cut is reported once.
TEST_F(DebugMessages, ALevelThatContainsItselfIsWalkedOnlySoFar) {
  std::vector<std::string> lines;
  SetObjectLogObserver(
      [](uint32_t, const oStringA& line, void* user) {
        if (std::string(line.Text()).find("DebugLayoutNode") != std::string::npos) {
          static_cast<std::vector<std::string>*>(user)->push_back(line.Text());
        }
      },
      &lines);
  const DebugLayoutDesc* level = Level({"G"}, 1.0f);
  // Its one sub-level is itself (a count of 2 would read a second level
  // past the one the description holds).
  auto* looped = const_cast<DebugLayoutDesc*>(level);
  looped->levels = level;
  looped->levelCount = 1;
  DebugRef<DebugLayoutNode> root(new DebugLayoutNode());
  root->growsUp = true;
  root->description = level;
  root->AddChild("G", Box(2.0f, 1.0f));
  // Each of the 16 levels stacks the one row (1 high) beyond the last.
  const oAabb& bounds = root->Bounds(nullptr);
  EXPECT_FLOAT_EQ(bounds.max.y(), static_cast<float>(DebugLayoutDesc::kMaxDepth));
  root->Layout(nullptr);
  EXPECT_EQ(root->Spines().size(), DebugLayoutDesc::kMaxDepth);
  root->Draw(nullptr);
  SetObjectLogObserver(nullptr, nullptr);
  EXPECT_EQ(lines.size(), 1u);
}

// A description whose name table, names or sub-levels lie outside the
// arena, or outside the data span it was loaded in: those slots read as
// absent (a name as "", a level ends the row), the rest is laid out as
// usual, and the slots are reported once.
TEST_F(DebugMessages, SlotsOutsideTheDataReadAsAbsent) {
  std::vector<std::string> lines;
  SetObjectLogObserver(
      [](uint32_t, const oStringA& line, void* user) {
        if (std::string(line.Text()).find("outside its data") != std::string::npos) {
          static_cast<std::vector<std::string>*>(user)->push_back(line.Text());
        }
      },
      &lines);
  const DebugLayoutDesc* good = Level({"G"}, 0.0f);
  auto* level = const_cast<DebugLayoutDesc*>(Level({"G", "H"}, 0.0f, {good, good}));
  DebugLayoutDesc* subs = const_cast<DebugLayoutDesc*>(level->levels.Get());
  // The second name's text and the second sub-level lie past the arena's end.
  auto* names = const_cast<Ptr32<const char>*>(level->names.Get());
  std::memcpy(&names[1], "\xF0\xFF\xFF\xFF", 4);
  std::memcpy(&subs[1].names, "\xF0\xFF\xFF\xFF", 4);
  level->levelCount = 3;
  std::memcpy(&level->levels, "\xF0\xFF\xFF\xFF", 4);
  DebugRef<DebugLayoutNode> root(new DebugLayoutNode());
  root->growsUp = true;
  root->description = level;
  root->AddChild("G", Box(2.0f, 3.0f));
  EXPECT_FLOAT_EQ(root->Bounds(nullptr).max.y(), 3.0f);  // no sub-level read
  root->Layout(nullptr);
  EXPECT_EQ(root->Spines().size(), 1u);
  root->Draw(nullptr);
  // A level table inside the arena whose second level's names leave it.
  level->levels = subs;
  level->levelCount = 2;
  DebugRef<DebugLayoutNode> second(new DebugLayoutNode());
  second->growsUp = true;
  second->description = level;
  second->Layout(nullptr);
  EXPECT_EQ(second->Spines().size(), 3u);
  // Loaded in a span of the root record alone: its tables are not read.
  DebugRef<DebugLayoutNode> spanned(new DebugLayoutNode());
  spanned->growsUp = true;
  spanned->description = level;
  spanned->dataSpan = DebugDataSpan{reinterpret_cast<const uint8_t*>(level), sizeof *level};
  spanned->AddChild("G", Box(2.0f, 3.0f));
  EXPECT_FLOAT_EQ(spanned->Bounds(nullptr).max.y(), 0.0f);  // no group G found, no level
  spanned->Layout(nullptr);
  EXPECT_EQ(spanned->Spines().size(), 1u);
  SetObjectLogObserver(nullptr, nullptr);
  EXPECT_EQ(lines.size(), 1u);
}

// A row puts its label's end and its value's start at x = 0; without a
// value the label starts at its own origin. SetText keeps the cached
// bounds, SetTextC drops them along the chain.
TEST_F(DebugMessages, ALabelRowLinesUpItsLabelAndValueAtItsOrigin) {
  DebugRef<DebugLabelValueRow> row(new DebugLabelValueRow(DebugLabelValueRow::Value::kBox));
  row->Label()->right = 30.0f;  // 30 wide (no font here: the text measures 0)
  row->SetBoxWidth(12.0f);
  row->SetValueSize(3.0f);
  row->SetSharedFloat(2.0f);
  const oAabb bounds = row->Bounds(nullptr);
  EXPECT_FLOAT_EQ(bounds.min.x(), -30.0f);
  EXPECT_FLOAT_EQ(bounds.max.x(), 12.0f);
  EXPECT_FLOAT_EQ(bounds.max.y(), 3.0f);
  EXPECT_FLOAT_EQ(row->Label()->LocalTransform().translation.x(), -30.0f);
  EXPECT_FLOAT_EQ(row->Box()->LocalTransform().translation.x(), 0.0f);

  DebugRef<DebugLayoutNode> root(new DebugLayoutNode());
  root->description = Level({"ControlInputs"}, 0.0f);
  root->AddChild("ControlInputs", row);
  root->Bounds(nullptr);
  row->SetText(oStringA("Fire"));
  EXPECT_TRUE(row->BoundsValid());
  EXPECT_TRUE(root->BoundsValid());
  row->SetTextC("Fire");
  EXPECT_FALSE(row->Label()->BoundsValid());
  EXPECT_FALSE(row->BoundsValid());
  EXPECT_FALSE(root->BoundsValid());
  EXPECT_STREQ(row->Label()->text.Text(), "Fire");

  DebugRef<DebugLabelRow> bare(new DebugLabelRow());
  bare->Label()->right = 30.0f;
  EXPECT_FLOAT_EQ(bare->Bounds(nullptr).min.x(), 0.0f);
  EXPECT_FLOAT_EQ(bare->Bounds(nullptr).max.x(), 30.0f);
}

// Adding a node that has a parent moves it (the old container refreshes);
// detaching removes it; a layout node that goes leaves its survivors with
// no parent. Containers hold one reference per entry.
TEST_F(DebugMessages, NodesMoveBetweenContainersAndOutliveThem) {
  DebugRef<DebugBoxNode> box = Box(1.0f, 1.0f);
  DebugRef<DebugNodeSet> set(new DebugNodeSet());
  DebugRef<DebugLayoutNode> layout(new DebugLayoutNode());
  layout->description = Level({"G"}, 0.0f);
  set->InsertChild(box);
  set->InsertChild(box);  // once only
  EXPECT_EQ(box->ReferenceCount(), 2);
  set->Bounds(nullptr);
  layout->AddChild("G", box);
  EXPECT_FALSE(set->Contains(box.Get()));
  EXPECT_FALSE(set->BoundsValid());
  EXPECT_EQ(box->Parent(), layout.Get());
  EXPECT_EQ(box->ReferenceCount(), 2);
  layout->AddChild("G", box);  // to the end of its group again, not twice
  EXPECT_EQ(layout->FindGroup("G")->size(), 1u);
  box->DetachFromParent();
  EXPECT_EQ(box->Parent(), nullptr);
  EXPECT_TRUE(layout->FindGroup("G")->empty());
  EXPECT_EQ(box->ReferenceCount(), 1);

  layout->AddChild("G", box);
  layout.Reset();  // the layout node goes; the box lives on, detached
  EXPECT_EQ(box->Parent(), nullptr);
  EXPECT_EQ(box->ReferenceCount(), 1);
  box->DetachFromParent();  // nothing to leave
  EXPECT_EQ(box->ReferenceCount(), 1);
}

// The service: root 0 grows up and root 1 down, with the descriptions of
// its data block; other indices give nothing; its made nodes are kept. A
// block too short leaves the roots without descriptions. The module
// registers the classes under their keys and takes them back.
TEST_F(DebugMessages, TheServiceOffersItsTwoRootsAndTheModuleItsClasses) {
  const uint32_t componentKeys[] = {DebugMessageService::kClassKey, DebugConsoleStub::kClassKey};
  for (uint32_t key : componentKeys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr);
  RegisterDebugMessageTypes();
  ASSERT_TRUE(AreDebugMessageTypesRegistered());
  for (uint32_t key : componentKeys) EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr);
  EXPECT_NE(FactoryRegistry::Find(gActivityFactoryRegistry, DrawDebugMessage::kClassKey), nullptr);
  const DebugLayoutDesc* up = Level({"ControlInputs", "CSM"}, 0.0f);
  const DebugLayoutDesc* down = Level({"Motivations"}, 5.0f);
  uint8_t block[48] = {};
  std::memcpy(block + 8, up, sizeof *up);
  std::memcpy(block + 28, down, sizeof *down);
  ObjectPrototype& full = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>("Full"));
  ASSERT_TRUE(full.AddComponentByKey(DebugMessageService::kClassKey, block, sizeof block));
  ASSERT_TRUE(full.AddComponentByKey(DebugConsoleStub::kClassKey));
  ObjectPrototype& shortBlock = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>("Short"));
  ASSERT_TRUE(shortBlock.AddComponentByKey(DebugMessageService::kClassKey, block, 40));

  GameObjectHandle object = Create(full);
  GameObjectHandle other = Create(shortBlock);
  GameObject::FromHandle(object)->GoLive();
  GameObject::FromHandle(other)->GoLive();
  PassUntil([&] { return object.IsLive() && other.IsLive(); });
  IDebugMessages* messages = object.GetInterface<IDebugMessages>();
  ASSERT_NE(messages, nullptr);
  EXPECT_NE(object.GetInterface<IShellConsole>(), nullptr);
  DebugRef<DebugLayoutNode> rootUp = messages->GetRoot(0), rootDown = messages->GetRoot(1);
  ASSERT_TRUE(rootUp && rootDown);
  EXPECT_TRUE(rootUp->growsUp);
  EXPECT_FALSE(rootDown->growsUp);
  ASSERT_NE(rootUp->description, nullptr);
  EXPECT_EQ(rootUp->dataSpan.bytes, sizeof block);  // its tables are read only from the block
  EXPECT_EQ(rootUp->description->nameCount, 2u);
  EXPECT_STREQ(rootUp->description->names.Get()[1].Get(), "CSM");
  ASSERT_NE(rootDown->description, nullptr);
  EXPECT_FLOAT_EQ(rootDown->description->minimumExtent, 5.0f);
  EXPECT_FALSE(messages->GetRoot(2));
  EXPECT_FALSE(messages->GetRoot(-1));
  DebugRef<DebugLayoutNode> made = messages->CreateLayoutNode(up);
  EXPECT_EQ(made->ReferenceCount(), 2);  // ours and the service's
  IDebugMessages* shortMessages = other.GetInterface<IDebugMessages>();
  ASSERT_NE(shortMessages, nullptr);
  EXPECT_NE(shortMessages->GetRoot(0)->description, nullptr);
  EXPECT_EQ(shortMessages->GetRoot(1)->description, nullptr);

  object.KillObject(0);
  other.KillObject(0);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
  EXPECT_EQ(made->ReferenceCount(), 1);  // the service let its own go
  UnregisterDebugMessageTypes();
  for (uint32_t key : componentKeys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr);
  EXPECT_EQ(FactoryRegistry::Find(gActivityFactoryRegistry, DrawDebugMessage::kClassKey), nullptr);
}

}  // namespace

namespace {

// A debug renderer on the recording device whose font makes each character
// 10 wide at line height 20, and which keeps where its texts were placed.
class RecordingDraw final : public DebugDraw {
 public:
  explicit RecordingDraw(o3dxEffectSystem* effects) : DebugDraw(effects, 64, 64, 640, 480) { SetFontReady(true); }
  struct Text {
    std::string text;
    DebugVector position;
  };
  std::vector<Text> texts;

 protected:
  o3dTexture* FontTexture() override { return nullptr; }
  void MeasureText(const char*, uint32_t length, float* width, float* line) override {
    *width = 10.0f * static_cast<float>(length);
    *line = 20.0f;
  }
  void EmitWorldGlyphs(uint8_t* vertices, const char* text, uint32_t length, float, const DebugVector& position,
                       const DebugVector[3], uint32_t) override {
    std::memset(vertices, 0, 6 * 24 * length);
    texts.push_back(Text{std::string(text, length), position});
  }
  void EmitScreenGlyphs(uint8_t* vertices, const char*, uint32_t length, float, const DebugVector&, uint32_t,
                        const DebugVector&) override {
    std::memset(vertices, 0, 6 * 24 * length);
  }
};

class DebugMessagesDrawn : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    effects = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects, nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  }
  void TearDown() override {
    ResourceArena::Stop();
    if (effects != nullptr) effects->Release();
    DeviceTest::TearDown();
  }
  o3dxEffectSystem* effects = nullptr;
};

// Drawing a laid-out root: its spine, then each visible node where the
// layout put it (a text above its origin by its size, a box as two
// triangles); a hidden node draws nothing.
TEST_F(DebugMessagesDrawn, ARootDrawsItsSpineAndItsVisibleNodesWhereTheyWerePlaced) {
  RecordingDraw draw(effects);
  ResourceArena* arena = ResourceArena::Get();
  auto* level = new (arena->Allocate(sizeof(DebugLayoutDesc))) DebugLayoutDesc();
  auto* names = static_cast<Ptr32<const char>*>(arena->Allocate(sizeof(Ptr32<const char>)));
  char* name = static_cast<char*>(arena->Allocate(16));
  std::memcpy(name, "ControlInputs", 14);
  new (names) Ptr32<const char>(name);
  level->names = names;
  level->nameCount = 1;

  DebugRef<DebugLayoutNode> root(new DebugLayoutNode());
  root->growsUp = true;
  root->description = level;
  DebugRef<DebugLabelValueRow> row(new DebugLabelValueRow(DebugLabelValueRow::Value::kBox));
  row->SetTextC("Fire");
  row->SetSharedFloat(4.0f);  // 4 high: "Fire" is 8 wide
  row->SetValueSize(4.0f);
  row->SetBoxWidth(12.0f);
  DebugRef<DebugBoxNode> hidden(new DebugBoxNode());
  hidden->width = hidden->height = 5.0f;
  hidden->visible = false;
  root->AddChild("ControlInputs", row);
  root->AddChild("ControlInputs", hidden);
  oMatrix44 base = oMatrix44::Identity();
  base.translation = oVector4(100.0f, 50.0f, 0.0f, 1.0f);
  root->SetWorldTransform(base);
  root->Layout(&draw);
  root->Draw(&draw);

  EXPECT_EQ(draw.GetBatch(DebugDraw::kWorldLines).Count(), 1u);      // the spine
  EXPECT_EQ(draw.GetBatch(DebugDraw::kWorldTriangles).Count(), 2u);  // the row's box only
  ASSERT_EQ(draw.texts.size(), 1u);
  EXPECT_EQ(draw.texts[0].text, "Fire");
  EXPECT_FLOAT_EQ(draw.texts[0].position.x, 92.0f);  // it ends at the row's origin
  EXPECT_FLOAT_EQ(draw.texts[0].position.y, 54.0f);  // its size above its place
  EXPECT_FLOAT_EQ(row->Box()->WorldTransform().translation.x(), 100.0f);
  EXPECT_FLOAT_EQ(hidden->WorldTransform().translation.y(), 54.0f);  // placed, though not drawn
}

}  // namespace
