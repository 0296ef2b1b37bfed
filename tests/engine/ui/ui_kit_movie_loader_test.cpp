/*
 * Runs the movie loader, the font set-up of ScaleformManager, the bridge for script calls and a
 * definition source against movies and definitions built in memory. The fixture brings up the
 * symbol table, the resource system and the kit system in that order, then registers a table whose
 * entries the tests extend under "name:type" keys. In the loader tests LoadMovie fills two empty
 * pointers with a view and a bridge; Load moves both into the target, and Unload ends their use. A
 * recorder is installed for the whole of a test, and unexpected violations fail it at teardown.
 */
#include "engine/ui/ui_kit_movie_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_file_opener.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_number_formatter.h"
#include "engine/ui/ui_standin_definitions.h"
#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_object.h"
#include "platform/uikit/sui_recorder.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/engine/ui/named_resource_table.h"

namespace {

// Movies by name ("name:gfx").
class LoaderTable final : public NamedResourceTable {};

// Both the serialised movie and the record pointing at it go into the resource arena, because the
// local vector dies on return while the table keeps the address. Apart from its size the movie
// keeps the default contents.
uintptr_t LoaderArenaMovie(uint16_t width, uint16_t height) {
  sui::MovieData d;
  d.width = width;
  d.height = height;
  const std::vector<uint8_t> bytes = sui::WriteMovie(d);
  ResourceArena* arena = ResourceArena::Get();
  auto* data = static_cast<uint8_t*>(arena->Allocate(bytes.size()));
  std::memcpy(data, bytes.data(), bytes.size());
  auto* record = static_cast<UIMovieRecord*>(arena->Allocate(sizeof(UIMovieRecord)));
  record->bytes = data;
  record->byteCount = static_cast<uint32_t>(bytes.size());
  return reinterpret_cast<uintptr_t>(record);
}

class UIKitMovieLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sui::Install(&recorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ResourceSystem::Init(64));
    // The movie type is registered before the kit system starts and unregistered in TearDown after
    // its last shutdown.
    UIKitSystem::RegisterMovieResourceType("GFx4");
    params.SetApplicationValues(0, 1280, 720);
    UIKitSystem::Initialise(params);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
    table = new LoaderTable();
    // 640 x 160 is wider in proportion than the 1280 x 720 display, so fitting it is limited by
    // width: 1280 / 640 = 2, while 720 / 160 = 4.5.
    table->Add("Wide:gfx", LoaderArenaMovie(640, 160));
    UIKitSystem::Get()->AddResourceObject(table);
  }
  void TearDown() override {
    // A fatal failure in SetUp still leads here, so the kit system may not exist.
    if (UIKitSystem::Get() != nullptr) UIKitSystem::Get()->ReleaseResourceObject(table);
    table->Release();
    while (UIKitSystem::InitialiseCount() > 0) UIKitSystem::Shutdown();
    UIKitSystem::UnregisterMovieResourceType();
    ResourceSystem::Shutdown();
    oSymbolTable::ReleaseGlobal();
    // Checked after the systems are down but before the recorder is removed, so violations raised
    // during shutdown count too.
    EXPECT_TRUE(recorder.UnexpectedViolations().empty());
    sui::Install(nullptr);
  }

  sui::Recorder recorder;
  UIKitStartParams params;
  LoaderTable* table = nullptr;
};

TEST_F(UIKitMovieLoaderTest, ViewsTakeTheDisplayOrTheirOwnSizeScaledToIt) {
  UIKitMovieLoader loader(1280, 720);
  struct Case {
    const char* name;
    uint32_t flags;
    bool loads;
    int32_t width, height;
  };
  const Case cases[] = {
      {"Wide", 0, true, 1280, 720},
      {"Wide", UIMovieDefinition::kOwnSize, true, 1280, 320},  // 640 x 160 scaled by 2
      {"Missing", 0, false, 0, 0},
  };
  // A fresh definition, target and pair of pointers per case keeps one load from affecting the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
    UIMovieDefinition definition;
    definition.name = c.name;
    definition.flags = c.flags;
    UIMovieInterface target(1, &definition, 0, nullptr);
    std::unique_ptr<UIMovieView> view;
    std::unique_ptr<UICommunicationBridge> bridge;
    ASSERT_EQ(loader.LoadMovie(&target, &view, &bridge), c.loads);
    if (!c.loads) {
      EXPECT_EQ(view, nullptr);
      continue;
    }
    ASSERT_NE(view, nullptr);
    // Both values are the same with and without kOwnSize; of what is checked here, the flag
    // changes the viewport alone.
    EXPECT_EQ(view->FirstDisplayValue(), 1.0f);
    EXPECT_EQ(view->SecondDisplayValue(), 2.0f);
    const sui::Viewport viewport = view->Movie()->GetViewport();
    EXPECT_EQ(viewport.width, c.width);
    EXPECT_EQ(viewport.height, c.height);
    // LoadMovie hands out the bridge by its base type. This check establishes the concrete type
    // that the translate test relies on for its static_cast.
    EXPECT_NE(dynamic_cast<UICommunicationManager*>(bridge.get()), nullptr);
    target.Load(std::move(view), std::move(bridge));
    target.Unload();
  }
}

// A missing font movie is not an error: initialisation succeeds and leaves the fonts uninstalled.
// Once the movie exists, two managers share one library and one use of the definition. The inner
// scopes destroy the managers before the job system shuts down.
TEST_F(UIKitMovieLoaderTest, ManagersInstallTheMainFontsOnceTheKitHasThem) {
  ASSERT_TRUE(JobSystem::Init(2));
  UIKitSystem* kit = UIKitSystem::Get();
  {
    ScaleformManager without(nullptr, nullptr, nullptr);
    EXPECT_TRUE(without.InitScaleformManager(0));
    EXPECT_FALSE(without.MainFontsInstalled());
    EXPECT_EQ(kit->FontLibraryCount(), 0u);
  }
  // Added between the two scopes, so the managers created below are the first that can find it.
  table->Add("MainFonts:gfx", LoaderArenaMovie(8, 8));
  {
    ScaleformManager first(nullptr, nullptr, nullptr), second(nullptr, nullptr, nullptr);
    EXPECT_TRUE(first.InitScaleformManager(0));
    EXPECT_TRUE(second.InitScaleformManager(0));
    EXPECT_TRUE(first.MainFontsInstalled());
    EXPECT_TRUE(second.MainFontsInstalled());
    EXPECT_EQ(kit->FontLibraryCount(), 1u);
    EXPECT_EQ(kit->MovieDefUses("MainFonts"), 1u);
  }
  JobSystem::Shutdown();
}

TEST_F(UIKitMovieLoaderTest, TranslateAndFontNamesGoThroughTheKitSystem) {
  UIKitMovieLoader loader(1280, 720);
  UIMovieDefinition definition;
  definition.name = "Wide";
  UIMovieInterface target(1, &definition, 0, nullptr);
  std::unique_ptr<UIMovieView> view;
  std::unique_ptr<UICommunicationBridge> bridge;
  ASSERT_TRUE(loader.LoadMovie(&target, &view, &bridge));
  // The raw movie and bridge pointers are taken before ownership moves into the target; they are
  // used until Unload at the end.
  sui::Movie* movie = view->Movie();
  auto* natives = static_cast<UICommunicationManager*>(bridge.get());
  target.Load(std::move(view), std::move(bridge));
  // Calls a native by index, passing the index both directly and as the user pointer of the call
  // parameters. The arguments are taken by value so that their storage lasts through the call.
  auto call = [&](uint32_t index, std::vector<sui::Value> args) {
    sui::Value result;
    sui::CallParams native{movie,       sui::Value(),
                           args.data(), static_cast<uint32_t>(args.size()),
                           &result,     reinterpret_cast<void*>(uintptr_t{index})};
    natives->DispatchNativeCall(index, native);
    return result;
  };

  // One entry per argument: texts by the value rule, arrays and objects
  // inside out, other kinds undefined.
  sui::Value array, object;
  movie->CreateArray(&array);
  // One leading "&" is dropped and the rest is kept as it stands, so "&$KEPT;" becomes "$KEPT;".
  // Text without the mark, such as "plain", passes unchanged.
  array.PushBack(sui::Value::MakeString("&$KEPT;"));
  array.PushBack(sui::Value(int32_t{4}));
  movie->CreateObject(&object);
  object.SetMember("title", sui::Value::MakeString("plain"));
  sui::Value result = call(7, {sui::Value::MakeString("&literal"), sui::Value(2.5), array, object});
  ASSERT_TRUE(result.IsArray());
  ASSERT_EQ(result.GetArraySize(), 4u);
  sui::Value e;
  result.GetElement(0, &e);
  EXPECT_EQ(e.ToText(), "u\"literal\"");
  result.GetElement(1, &e);
  EXPECT_TRUE(e.IsUndefined());
  result.GetElement(2, &e);
  ASSERT_TRUE(e.IsArray());
  sui::Value inner;
  e.GetElement(0, &inner);
  EXPECT_EQ(inner.ToText(), "u\"$KEPT;\"");
  // The number 4 becomes undefined but keeps its slot, so nested positions still match the input.
  e.GetElement(1, &inner);
  EXPECT_TRUE(inner.IsUndefined());
  result.GetElement(3, &e);
  ASSERT_TRUE(e.GetMember("title", &inner));
  EXPECT_EQ(inner.ToText(), "u\"plain\"");
  EXPECT_EQ(call(7, {}).GetArraySize(), 0u);

  // Numbers are formatted by the installed services, as the option text
  // names; without services the call answers nothing.
  EXPECT_TRUE(call(10, {sui::Value(1234.5), sui::Value::MakeString("v:number:separated=1")}).IsUndefined());
  {
    UINumberFormatter formatter;
    ASSERT_TRUE(formatter.Install(nullptr, nullptr));
    // 1234.5 is split as 1, 234 and 5; the separators appear under their own names here, giving 1
    // + block_separator + 234 + decimal_separator + 5.
    EXPECT_EQ(call(10, {sui::Value(1234.5), sui::Value::MakeString("v:number:separated=1:decimalPlaces=1")}).ToText(),
              "u\"1block_separator234decimal_separator5\"");
    // Without an option text: the number formatter's defaults.
    const sui::Value plain = call(10, {sui::Value(int32_t{3})});
    EXPECT_EQ(plain.ToText(), "u\"3\"");
    // The script keeps a string of its own, not one pointing into the
    // formatter's text of the call.
    EXPECT_TRUE(plain.IsManaged());
  }
  // The lookup ignores case and answers with the registered spelling: "$title" yields "$Title". An
  // argument that is not text yields undefined.
  UIKitSystem::Get()->AddFontMapping("$Title", 16, 1.0f);
  EXPECT_EQ(call(26, {sui::Value::MakeString("$title")}).ToText(), "\"$Title\"");
  EXPECT_TRUE(call(26, {sui::Value(1.0)}).IsUndefined());
  // These values may refer to objects of the movie, so they are cleared before Unload lets the
  // movie go.
  e = sui::Value();
  inner = sui::Value();
  array = sui::Value();
  object = sui::Value();
  result = sui::Value();
  target.Unload();
}

// Definition items in the arena, as the overlay holds them.
uintptr_t ArenaDefinition(const std::vector<uint8_t>& bytes) {
  ResourceArena* arena = ResourceArena::Get();
  uint8_t* data = nullptr;
  // Empty input leaves a null pointer with a count of 0, which gives the source a record without
  // any bytes to read.
  if (!bytes.empty()) {
    data = static_cast<uint8_t*>(arena->Allocate(bytes.size()));
    std::memcpy(data, bytes.data(), bytes.size());
  }
  auto* record = static_cast<UIMovieDefinitionRecord*>(arena->Allocate(sizeof(UIMovieDefinitionRecord)));
  record->bytes = data;
  record->byteCount = static_cast<uint32_t>(bytes.size());
  return reinterpret_cast<uintptr_t>(record);
}

// A written definition must come back with the same fields, while damaged, truncated and empty
// items count as not found.
TEST_F(UIKitMovieLoaderTest, TheStandInSourceAnswersFromDefinitionItems) {
  UIMovieDefinition written;
  written.name = "Hello";
  written.flags = UIMovieDefinition::kCatchUp;
  written.priority = 10;
  written.sounds[0] = "ui_show";
  written.lists[UIMovieDefinition::kCoalescedNames] = {"SetTitle"};
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(written.Write(&good, &error)) << error;
  std::vector<uint8_t> broken = good;
  // Changing the first byte alone is enough to have the item refused.
  broken[0] = 'X';
  std::vector<uint8_t> cut(good.begin(), good.begin() + 40);
  table->Add("Hello:uimoviedef", ArenaDefinition(good));
  table->Add("Broken:uimoviedef", ArenaDefinition(broken));
  table->Add("Cut:uimoviedef", ArenaDefinition(cut));
  table->Add("Empty:uimoviedef", ArenaDefinition({}));
  UIStandInDefinitionSource source;
  struct Case {
    const char* name;
    bool found;
  };
  // "hello" finds the item stored as "Hello", and the name read back is the stored one. "Wide"
  // exists in the table under the gfx type alone, so a definition lookup misses it.
  const Case cases[] = {{"Hello", true},  {"hello", true}, {"Broken", false},  {"Cut", false},
                        {"Empty", false}, {"Wide", false}, {"Missing", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIMovieDefinition read;
    ASSERT_EQ(source.FindMovieDefinition(c.name, &read), c.found);
    if (!c.found) continue;
    EXPECT_EQ(read.name, "Hello");
    EXPECT_EQ(read.flags, UIMovieDefinition::kCatchUp);
    EXPECT_EQ(read.priority, 10);
    EXPECT_EQ(read.sounds[0], "ui_show");
    EXPECT_EQ(read.lists[UIMovieDefinition::kCoalescedNames], (std::vector<std::string>{"SetTitle"}));
  }
  // A null name is answered with false, even with no output to write to.
  EXPECT_FALSE(source.FindMovieDefinition(nullptr, nullptr));
}

}  // namespace
