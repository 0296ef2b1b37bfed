/*
 * Runs the UI kit system against movies, strings and textures built in memory, and checks what
 * comes back through its public calls. The Arena helpers write a record into the resource arena
 * and return its address; a Table lists that address under a "name:tag" key, and the system finds
 * it once the table is registered. The fixture starts the symbol table, the resource system and
 * the kit in that order, and takes them down in reverse while counting live kit objects, so a
 * reference left behind by a test shows up in TearDown. Registering an object with the system and
 * owning a reference to it are separate, so tests undo both. Later groups of tests add services,
 * image sources, resource sets and the call log on top of the same fixture.
 */
#include "engine/ui/ui_kit_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ui/ui_file_opener.h"
#include "engine/ui/ui_image_creator.h"
#include "engine/ui/ui_image_urls.h"
#include "engine/ui/ui_kit_allocator.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_number_formatter.h"
#include "engine/ui/ui_resource_set.h"
#include "engine/ui/ui_services.h"
#include "engine/ui/ui_texture_formats.h"
#include "engine/ui/ui_translator.h"
#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_loader.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_script.h"
#include "platform/uikit/sui_system.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/file/file_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "src/core/texture_resources/texture_resource_header.h"
#include "tests/engine/ui/named_resource_table.h"
#include "tests/support/temp_folder.h"

namespace {

// A searchable resource object of named entries (name:tag).
class Table final : public NamedResourceTable {};

// A movie record and its bytes in the resource arena.
uintptr_t ArenaMovie(const std::vector<uint8_t>& bytes) {
  ResourceArena* arena = ResourceArena::Get();
  auto* data = static_cast<uint8_t*>(arena->Allocate(bytes.size()));
  // The bytes are copied because callers pass a temporary vector; the record must point at memory
  // that outlasts this call.
  std::memcpy(data, bytes.data(), bytes.size());
  auto* record = static_cast<UIMovieRecord*>(arena->Allocate(sizeof(UIMovieRecord)));
  record->bytes = data;
  record->byteCount = static_cast<uint32_t>(bytes.size());
  // Tables store resource data as plain addresses, so the record's address is what a test hands to
  // Add under a ":gfx" name.
  return reinterpret_cast<uintptr_t>(record);
}

// Builds the movie most tests load. Its numbers come back in the checks: width 640 in the
// definition and viewport, and the font record's last value 2 as the result of FindFont.
std::vector<uint8_t> FontMovie() {
  sui::MovieData d;
  d.width = 640;
  d.height = 360;
  d.fonts.push_back(sui::FontRecord{d.Intern("$Main"), 0, 2});
  sui::ScriptBuilder s(&d);
  s.FrameAction(s.Begin("init", 0, 1));
  // HeadlessViewsAdvanceButNeverDraw reads this variable back to prove that the frame script has
  // run.
  s.Set(sui::Operand::Path("_root"), "started", sui::Operand::Bool(true));
  return sui::WriteMovie(d);
}

// Gives each test a started system with one registered table that holds "MainFonts:gfx". Tests may
// shut the system down themselves, provided they release the table from it first.
class UIKitSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sui::Install(&recorder);
    // Taken before the system creates anything, so the comparison in TearDown covers the system's
    // own objects as well as those of the test.
    liveBefore = sui::System::LiveObjects();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ResourceSystem::Init(64));
    // The tag registered here is not the ":gfx" of the entry names; the type it creates is the one
    // MovieResourceType() returns and a test later uses to unload a movie.
    UIKitSystem::RegisterMovieResourceType("GFx4");
    params.SetApplicationValues(0, 1280, 720);
    UIKitSystem::Initialise(params);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
    table = new Table();
    movieAddress = ArenaMovie(FontMovie());
    table->Add("MainFonts:gfx", movieAddress);
    // The system now uses the table, but the reference from new stays with the fixture. TearDown
    // therefore makes two calls: ReleaseResourceObject for the system's use and Release for its
    // own.
    UIKitSystem::Get()->AddResourceObject(table);
  }
  void TearDown() override {
    // A test that ran the last Shutdown leaves Get() null. It has released the table from the
    // system already, so only the fixture's own reference remains to be dropped.
    if (UIKitSystem::Get() != nullptr) UIKitSystem::Get()->ReleaseResourceObject(table);
    table->Release();
    while (UIKitSystem::InitialiseCount() > 0) UIKitSystem::Shutdown();
    // Checked only after the loop has brought the start count to 0, since a standing system still
    // holds kit objects of its own.
    EXPECT_EQ(sui::System::LiveObjects(), liveBefore);
    UIKitSystem::UnregisterMovieResourceType();
    ResourceSystem::Shutdown();
    oSymbolTable::ReleaseGlobal();
    // Read after the whole shutdown, so violations recorded while things are torn down count as
    // well.
    EXPECT_TRUE(recorder.UnexpectedViolations().empty());
    // The recorder is a member and dies with the fixture, so it must not stay installed.
    sui::Install(nullptr);
  }

  sui::Recorder recorder;
  // Kept as a member so that a test can call Initialise again with the same values.
  UIKitStartParams params;
  Table* table = nullptr;
  // Address of the arena record behind "MainFonts:gfx", kept so a test can unload exactly that
  // resource.
  uintptr_t movieAddress = 0;
  int64_t liveBefore = 0;
};

// Initialise calls are counted: the fixture makes 1, this test makes 2, the first Shutdown goes
// back to 1 and keeps the same system, and the second reaches 0 and destroys it.
TEST_F(UIKitSystemTest, OnlyTheLastShutdownDestroysTheSystem) {
  UIKitSystem* first = UIKitSystem::Get();
  UIKitSystem::Initialise(params);
  EXPECT_EQ(UIKitSystem::Get(), first);
  EXPECT_EQ(UIKitSystem::InitialiseCount(), 2);
  EXPECT_EQ(UIValuePool::ElementSize(), 128u);
  UIKitSystem::Shutdown();
  EXPECT_EQ(UIKitSystem::Get(), first);
  EXPECT_FALSE(UIValuePool::Exists());  // every Shutdown destroys the pool
  // Must come before the last Shutdown, because TearDown cannot release the table from a system
  // that is gone.
  first->ReleaseResourceObject(table);
  UIKitSystem::Shutdown();
  EXPECT_EQ(UIKitSystem::Get(), nullptr);
  EXPECT_FALSE(sui::System::IsUp());
}

// A hook belongs to an owner, and the list is run once, by the Shutdown that brings the count to
// 0. The strings pushed by the hooks record both their order and whether Get() still returned the
// system.
TEST_F(UIKitSystemTest, TheLastShutdownRunsTheHooksNewestFirstWhileTheSystemStands) {
  std::vector<std::string> ran;
  int owners[3] = {};
  // Raises the count to 2, so that the first Shutdown below is not the last and can be seen to run
  // no hook.
  UIKitSystem::Initialise(params);
  UIKitSystem::AddShutdownHook(&owners[0], [&] { ran.push_back(UIKitSystem::Get() != nullptr ? "0 up" : "0 gone"); });
  UIKitSystem::AddShutdownHook(&owners[1], [&] { ran.push_back("1 first"); });
  // A second hook for the same owner replaces the first, which is why "1 first" is missing from
  // the expected list.
  UIKitSystem::AddShutdownHook(&owners[1], [&] {
    ran.push_back(UIKitSystem::Get() != nullptr ? "1 up" : "1 gone");
    UIKitSystem::RemoveShutdownHook(&owners[1]);  // removing itself while running
  });
  UIKitSystem::AddShutdownHook(&owners[2], [&] { ran.push_back("2"); });
  UIKitSystem::RemoveShutdownHook(&owners[2]);  // stopped first
  // A hook without an owner is not kept: "no owner" never appears in the result.
  UIKitSystem::AddShutdownHook(nullptr, [&] { ran.push_back("no owner"); });
  UIKitSystem::Shutdown();  // not the last
  EXPECT_TRUE(ran.empty());
  UIKitSystem::Get()->ReleaseResourceObject(table);
  UIKitSystem::Shutdown();
  // Owner 1 was added after owner 0 and runs before it. Both saw a live system, and owner 1
  // removing itself in mid-run did not stop owner 0 from running.
  EXPECT_EQ(ran, (std::vector<std::string>{"1 up", "0 up"}));
  EXPECT_EQ(UIKitSystem::Get(), nullptr);
}

TEST_F(UIKitSystemTest, FontMappingsAndLibraries) {
  UIKitSystem* system = UIKitSystem::Get();
  system->AddFontMapping("$Title", 16, 1.0f);
  // Font names ignore case, so this is the same mapping again: the count stays 1 and the name
  // reported is still the first spelling, "$Title".
  system->AddFontMapping("$TITLE", 0, 1.0f);
  EXPECT_EQ(system->FontMappingCount(), 1u);
  EXPECT_STREQ(system->GetMappedFontName("$title").Text(), "$Title");
  EXPECT_TRUE(system->GetMappedFontName("$Other").IsEmpty());

  ASSERT_TRUE(system->LoadFontLibrary("MainFonts"));
  // Loading the same library twice succeeds but adds neither a second library nor a second use of
  // its movie definition.
  ASSERT_TRUE(system->LoadFontLibrary("MainFonts"));
  EXPECT_EQ(system->FontLibraryCount(), 1u);
  EXPECT_EQ(system->MovieDefUses("MainFonts"), 1u);
  // GetState hands out states through a common type, so the cast is right only while the code and
  // the class match.
  auto* library = static_cast<sui::FontLib*>(system->Loader()->GetState(sui::kStateFontLib));
  // The 2 is the last value of the font record in FontMovie, found here under a name that differs
  // from "$Main" in case.
  EXPECT_EQ(library->FindFont("$main"), 2u);
  EXPECT_FALSE(system->LoadFontLibrary("NoSuchMovie"));
}

TEST_F(UIKitSystemTest, LoaderStatesFollowTheStartParameters) {
  sui::Loader* loader = UIKitSystem::Get()->Loader();
  // These states must be present even though the fixture sets nothing in the start parameters
  // beyond the application values.
  for (uint32_t code : {sui::kStateFileOpener, sui::kStateZlibSupport, sui::kStateFontLib, sui::kStateFontMap,
                        sui::kStateTaskManager, sui::kStateAS3Support}) {
    EXPECT_NE(loader->GetState(code), nullptr) << code;
  }
  EXPECT_EQ(loader->GetState(sui::kStateFontPackParams), nullptr);  // no packed fonts
  // None given: the system's own.
  ASSERT_NE(UIKitSystem::Get()->Translator(), nullptr);
  // The loader holds the kit-side translator, which the system hands out separately from its own
  // Translator().
  EXPECT_EQ(loader->GetState(sui::kStateTranslator), UIKitSystem::Get()->KitTranslator());
  auto* tasks = static_cast<sui::ThreadedTaskManager*>(loader->GetState(sui::kStateTaskManager));
  // No test sets task values, so this worker count, stack size and mask are what a start without
  // them gives.
  EXPECT_EQ(tasks->WorkerCount(), 3u);
  EXPECT_EQ(tasks->StackSize(), 0x20000u);
  EXPECT_EQ(tasks->TaskMask(), 0x30000u);
}

// Each FindMovieDef adds a use that one ReleaseMovieDef takes back. Lookups that differ only in
// case share one definition, so a and b are the same pointer with 2 uses.
TEST_F(UIKitSystemTest, MovieDefinitionsAreSharedByTitleAndDroppedOnUnload) {
  UIKitSystem* system = UIKitSystem::Get();
  sui::MovieDef* a = system->FindMovieDef("MainFonts");
  sui::MovieDef* b = system->FindMovieDef("mainfonts");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(system->MovieDefUses("MAINFONTS"), 2u);
  // The path with the extension opens the same resource.
  sui::MovieDef* c = system->FindMovieDef("ui/menus/MainFonts.gfx");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetWidth(), 640u);
  system->ReleaseMovieDef(a);
  system->ReleaseMovieDef(b);
  // c is still held at this point, yet the count is 0: a definition opened by a path is counted
  // under that path and not under its bare title.
  EXPECT_EQ(system->MovieDefUses("MainFonts"), 0u);
  // The resource unloads: the definition loaded from its data goes.
  UIKitSystem::MovieResourceType()->ReleaseItem(movieAddress);
  // The test never releases c. Unloading the data drops its definition with the use still on it,
  // and the object count in TearDown would show it if it stayed.
  EXPECT_EQ(system->MovieDefUses("ui/menus/MainFonts.gfx"), 0u);
}

TEST_F(UIKitSystemTest, HeadlessViewsAdvanceButNeverDraw) {
  UIKitSystem* system = UIKitSystem::Get();
  // The two floats are separate display values; the second comes back from SecondDisplayValue.
  std::unique_ptr<UIMovieView> view = system->CreateMovieView("MainFonts", 1.0f, 2.0f);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->SecondDisplayValue(), 2.0f);
  EXPECT_EQ(view->Movie()->GetBackgroundColor(), 0xFF000000u);
  const sui::Viewport viewport = view->Movie()->GetViewport();
  // The buffer width is the movie's own 640, not the 1280 given in the application values.
  EXPECT_EQ(viewport.bufferWidth, 640);
  EXPECT_EQ(viewport.flags & sui::Viewport::kAlphaComposite, sui::Viewport::kAlphaComposite);
  view->Pause(true);
  // A paused view refuses a normal Advance and reports false; the extra true argument on the next
  // call pushes it forward in spite of the pause.
  EXPECT_FALSE(view->Advance(1.0f / 60.0f));
  EXPECT_TRUE(view->Advance(1.0f / 60.0f, true));
  sui::Value started;
  ASSERT_TRUE(view->Movie()->GetVariable(&started, "_root.started"));
  EXPECT_TRUE(started.GetBool());
  view->Capture();
  // Capture does not turn drawing on, so the RenderDisplays call that follows gets null arguments
  // around a view that has nothing to draw.
  EXPECT_FALSE(view->DrawingEnabled());
  UIMovieView* views[] = {view.get()};
  system->RenderDisplays(nullptr, nullptr, views, 1, nullptr);
  // The view holds the use of its movie definition, so destroying it brings the count back to 0.
  view.reset();
  EXPECT_EQ(system->MovieDefUses("MainFonts"), 0u);
}

// The fixture's table is the first object, so 16 more make 17. That passes 16 slots, and the count
// of 32 shows the growth.
TEST_F(UIKitSystemTest, TheSeventeenthResourceObjectDoublesNodeA) {
  UIKitSystem* system = UIKitSystem::Get();
  std::vector<Table*> tables;
  for (int i = 0; i < 16; ++i) {
    tables.push_back(new Table());
    tables.back()->Add("Extra" + std::to_string(i) + ":gfx", ArenaMovie(FontMovie()));
    system->AddResourceObject(tables.back());
  }
  EXPECT_EQ(system->ResourceSlotCount(), 32u);
  system->AddResourceObject(tables[3]);  // a second use takes no slot
  // Checks the first and the last table added here; number 15 is the seventeenth object, the one
  // that needed the larger node.
  for (int i : {0, 15}) {
    sui::MovieDef* def = system->FindMovieDef(("Extra" + std::to_string(i)).c_str());
    EXPECT_NE(def, nullptr) << i;
    system->ReleaseMovieDef(def);
  }
  // This entry was registered by the fixture before the node grew, so finding it shows that
  // growing keeps the earlier slots.
  EXPECT_NE(system->FindMovieDef("MainFonts"), nullptr);
  system->ReleaseMovieDef(system->FindMovieDef("MainFonts"));
  system->ReleaseMovieDef(system->FindMovieDef("MainFonts"));
  system->ReleaseResourceObject(tables[3]);
  system->ReleaseResourceObject(tables[3]);
  for (Table* t : tables) {
    system->ReleaseResourceObject(t);
    // Drops the reference from new, which is separate from the system's use of the table.
    t->Release();
  }
}

// The title runs from the last slash of either kind to the last dot after it, and the extension
// keeps its dot. For "a/b.c.d" the file part is "b.c.d", its last dot splits it into "b.c" and
// ".d".
TEST(UIFileNames, TitlesAndExtensions) {
  const struct {
    const char* path;
    const char* title;
    const char* extension;
  } cases[] = {
      {"ui/menus/Main.gfx", "Main", ".gfx"},
      {"ui\\Icons\\Badge.omTex", "Badge", ".omTex"},
      {"Main", "Main", ""},
      {"ui.v2/Main", "Main", ""},  // a dot inside a folder name is no extension
      {"a/b.c.d", "b.c", ".d"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(UIFileTitle(c.path).Text(), c.title) << c.path;
    EXPECT_STREQ(UIFileExtension(c.path).Text(), c.extension) << c.path;
  }
}

// The opener decides by title and extension: a bare title or ".gfx" looks for a movie, ".omTex"
// for a texture, in any case and under any folder. Another extension such as ".swf" opens nothing
// even though the title exists.
TEST_F(UIKitSystemTest, FileOpenerServesMoviesAndTexturePlaceholders) {
  UIFileOpener* opener = UIKitSystem::Get()->FileOpener();
  ResourceArena* arena = ResourceArena::Get();
  auto* texture = static_cast<uint32_t*>(arena->Allocate(16));
  // Only the "_alt" name exists for Badge, and the opener does not try it, so "Badge.omTex" does
  // not open. The image creator does accept such a texture by file name.
  table->Add("Badge_alt:tex", reinterpret_cast<uintptr_t>(texture));
  table->Add("Icon:tex", reinterpret_cast<uintptr_t>(texture));
  const struct {
    const char* path;
    bool opens;
  } cases[] = {
      {"MainFonts", true},       {"x/MainFonts.GFX", true}, {"MainFonts.swf", false},
      {"ui.v2/MainFonts", true}, {"Icon.OMTEX", true},      {"a/Icon.omTex", true},
      {"Badge.omTex", false},    {"Missing.gfx", false},    {"Ico", false},
  };
  for (const auto& c : cases) {
    sui::File* file = opener->OpenFile(c.path, sui::kOpenRead | sui::kOpenBinary, 0666);
    EXPECT_EQ(file != nullptr, c.opens) << c.path;
    // An opened file is a counted object that the caller has to release; TearDown's object count
    // depends on it.
    if (file != nullptr) file->Release();
  }
  sui::File* placeholder = opener->OpenFile("Icon.omtex", 33, 0666);
  ASSERT_NE(placeholder, nullptr);
  // For a texture the opener only confirms that the name exists. The file it returns is valid but
  // holds no bytes to read: Read and Seek both give -1, each with an error code of its own.
  EXPECT_TRUE(placeholder->IsValid());
  uint8_t byte;
  EXPECT_EQ(placeholder->Read(&byte, 1), -1);
  EXPECT_EQ(placeholder->GetErrorCode(), sui::kFileErrorIO);
  EXPECT_EQ(placeholder->Seek(0, 0), -1);
  EXPECT_EQ(placeholder->GetErrorCode(), sui::kFileErrorSeek);
  placeholder->Release();
  // A fallback movie stands in for missing titles.
  opener->SetFallbackMovie(oStringA("MainFonts"));
  // The same path failed in the table above; with the fallback set it now opens and has the length
  // of a real movie.
  sui::File* fallback = opener->OpenFile("Missing.gfx", 33, 0666);
  ASSERT_NE(fallback, nullptr);
  EXPECT_GT(fallback->GetLength(), 0);
  fallback->Release();
}

// Pools take requests with an alignment of exactly 16 and go by size: up to 32 bytes is pool 0, up
// to 48 pool 1, up to 64 pool 2. Size 65, or an alignment of 8 or 32, goes to the heap, reported
// as -1.
TEST(UIKitAllocatorTest, PoolsByClassAndHeapOtherwise) {
  UIKitAllocator allocator;
  ASSERT_TRUE(allocator.Configure(UIKitAllocatorConfig{}));
  // An allocator can be configured once; a second call is refused.
  EXPECT_FALSE(allocator.Configure(UIKitAllocatorConfig{}));
  const struct {
    size_t size, align;
    int32_t pool;
  } cases[] = {{1, 16, 0}, {32, 16, 0}, {33, 16, 1}, {48, 16, 1}, {64, 16, 2}, {65, 16, -1}, {16, 32, -1}, {16, 8, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(UIKitAllocator::PoolFor(c.size, c.align), c.pool) << c.size << " " << c.align;
    void* block = allocator.Alloc(c.size, c.align);
    ASSERT_NE(block, nullptr);
    // Blocks are aligned to at least 16 bytes, so the request for 8 is checked against 16 and the
    // one for 32 against 32.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (c.align > 16 ? c.align : 16), 0u);
    EXPECT_EQ(allocator.OwnerOf(block), c.pool);
    // Free is given the size and alignment of the allocation, the same two values PoolFor uses to
    // choose a pool.
    allocator.Free(block, c.size, c.align);
  }
  // Reallocation across classes keeps the bytes.
  auto* block = static_cast<uint8_t*>(allocator.Alloc(24, 16));
  // Starts at 1 so that a zeroed block cannot pass for a copied one.
  for (int i = 0; i < 24; ++i) block[i] = static_cast<uint8_t>(i + 1);
  // The block walks through the classes: 24 bytes in pool 0, 40 in pool 1, 500 on the heap, then 8
  // in pool 0 again. Each step has to copy the smaller of the old and new sizes.
  block = static_cast<uint8_t*>(allocator.Realloc(block, 24, 40, 16));
  EXPECT_EQ(allocator.OwnerOf(block), 1);
  block = static_cast<uint8_t*>(allocator.Realloc(block, 40, 500, 16));
  EXPECT_EQ(allocator.OwnerOf(block), -1);
  block = static_cast<uint8_t*>(allocator.Realloc(block, 500, 8, 16));
  EXPECT_EQ(allocator.OwnerOf(block), 0);
  // Only 8 bytes are compared, since the last step shrank the block to that size.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], i + 1);
  allocator.Free(block, 8, 16);
}

}  // namespace

namespace {

// A localised string record and its entry bytes in the resource arena.
uintptr_t ArenaString(const std::u16string& text, int32_t countAdjust = 0) {
  std::vector<uint8_t> bytes;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // an address.
  EXPECT_TRUE(LanguageTable::AppendEntry(text.data(), text.size(), &bytes));
  ResourceArena* arena = ResourceArena::Get();
  auto* data = static_cast<uint8_t*>(arena->Allocate(bytes.size()));
  std::memcpy(data, bytes.data(), bytes.size());
  data[0] = static_cast<uint8_t>(data[0] + countAdjust);  // a header that lies about its count
  auto* record = static_cast<UILocalisedStringRecord*>(arena->Allocate(sizeof(UILocalisedStringRecord)));
  record->bytes = data;
  // Always the real size, even when countAdjust has changed the header, so a lookup can notice
  // that count and bytes disagree.
  record->byteCount = static_cast<uint32_t>(bytes.size());
  return reinterpret_cast<uintptr_t>(record);
}

// A stage with one text field showing a token.
std::vector<uint8_t> TextMovie() {
  sui::MovieData d;
  d.width = 320;
  d.height = 200;
  sui::DisplayRecord title;
  title.name = d.Intern("title");
  title.kind = 2;
  // The token nests: the first ";" closes $PILOT and the second closes $HELLO. PILOT's translation
  // becomes the value of "who".
  title.content = d.Intern("$HELLO:#who=$PILOT;;");
  d.displays.push_back(title);
  return sui::WriteMovie(d);
}

// Services whose effects are easy to see in the output, so a test can tell which of them were
// called.
class QuoteServices : public IUIServices {
 public:
  void PostProcessTranslation(oStringW* text) override { text->ReplaceAll(oStringW(u"&quot;"), oStringW(u"\"")); }
  // Writes out what it was given: the value 1234 with the options "int" and "grouped" becomes
  // "1234 as 2 int grouped".
  void FormatParameter(const oStringW& value, const oStringW* options, uint32_t count, oStringW* out) override {
    out->Append(value).AppendCString(u" as ").AppendUInt(count);
    for (uint32_t i = 0; i < count; ++i) out->AppendCString(u" ").Append(options[i]);
  }
  // Returns true so that it differs from the false the translator gives when no services are set.
  bool HandleWordWrapping(sui::LineFormatDesc*) override { return true; }
};

std::string Utf8(const oStringW& text) { return text.ToUtf8().Text(); }

// Covers the lookup first, then token replacement on top of it. A string is found only if its name
// exists and its record checks out, and an empty string counts as found.
TEST_F(UIKitSystemTest, LocalisedStringsResolveThroughTheUIScope) {
  table->Add("HELLO:locstr", ArenaString(u"Hello, $#who;!"));
  table->Add("PILOT:locstr", ArenaString(u"Commander"));
  table->Add("WIDE:locstr", ArenaString(u"\u4e2d\u00e9"));
  table->Add("EMPTY:locstr", ArenaString(u""));
  table->Add("LIAR:locstr", ArenaString(u"abc", 1));  // says 4 characters
  table->Add("QUOTED:locstr", ArenaString(u"&quot;$#n:int:grouped;&quot;"));
  table->Add("OUTSIDE:locstr", 0x1000);  // no record in the arena
  const struct {
    const char* key;
    bool found;
    const char16_t* text;
  } cases[] = {
      {"HELLO", true, u"Hello, $#who;!"},
      {"hello", true, u"Hello, $#who;!"},  // names ignore case
      {"WIDE", true, u"\u4e2d\u00e9"},
      {"EMPTY", true, u""},
      {"LIAR", false, u""},
      {"OUTSIDE", false, u""},
      {"MISSING", false, u""},
      {"", false, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    oStringW text;
    EXPECT_EQ(LanguageTable::Lookup(c.key, &text), c.found);
    // The text is compared only for keys that are found; the table's empty text on the other rows
    // is just a filler.
    if (c.found) {
      EXPECT_EQ(Utf8(text), Utf8(oStringW(c.text)));
    }
    EXPECT_EQ(TextTranslator::HasKey(c.key), c.found);
  }

  // PILOT gives "Commander", which takes the place of "$#who;" in HELLO's text.
  EXPECT_EQ(Utf8(LocTokenTranslator::Translate(oStringW(u"$HELLO:#who=$PILOT;;"))), "Hello, Commander!");
  oStringW out(u"kept");
  // A failed translation returns false and leaves the output as it was, so "kept" survives.
  EXPECT_FALSE(TextTranslator::Translate(oStringW(u"$MISSING;"), &out));
  EXPECT_EQ(Utf8(out), "kept");

  // Without services: options translate plainly and nothing is
  // post-processed; with them, both apply.
  EXPECT_EQ(Utf8(LocTokenTranslator::Translate(oStringW(u"$QUOTED:#n=1234;"))), "&quot;1234&quot;");
  QuoteServices services;
  UIKitSystem::Get()->SetServices(&services);
  // The value is formatted first, giving "1234 as 2 int grouped" between two &quot; marks;
  // post-processing then turns the marks into quotes.
  EXPECT_EQ(Utf8(LocTokenTranslator::Translate(oStringW(u"$QUOTED:#n=1234;"))), "\"1234 as 2 int grouped\"");
  sui::LineFormatDesc line;
  EXPECT_TRUE(UIKitSystem::Get()->Translator()->HandleWordWrapping(&line));
  // The services object is local to this test, so the system must let go of it before the test
  // ends.
  UIKitSystem::Get()->SetServices(nullptr);
  EXPECT_FALSE(UIKitSystem::Get()->Translator()->HandleWordWrapping(&line));
}

TEST_F(UIKitSystemTest, MovieTextsShowTheirTranslation) {
  table->Add("HELLO:locstr", ArenaString(u"Hello, $#who;!"));
  table->Add("PILOT:locstr", ArenaString(u"Commander"));
  table->Add("Texts:gfx", ArenaMovie(TextMovie()));
  std::unique_ptr<UIMovieView> view = UIKitSystem::Get()->CreateMovieView("Texts", 1.0f, 1.0f);
  ASSERT_NE(view, nullptr);
  // The field's text is read after an Advance here and again below, once the new text has been
  // set.
  view->Advance(1.0f / 60.0f);
  sui::Value text;
  ASSERT_TRUE(view->Movie()->GetVariable(&text, "_root.title.text"));
  // ToText wraps a string value in u"...", hence the escaped quotes around the expected words.
  EXPECT_EQ(text.ToText(), "u\"Hello, Commander!\"");
  // A literal text keeps its characters, "&" dropped.
  ASSERT_TRUE(view->Movie()->SetVariable("_root.title.text", sui::Value("&$HELLO;")));
  view->Advance(1.0f / 60.0f);
  ASSERT_TRUE(view->Movie()->GetVariable(&text, "_root.title.text"));
  // The leading "&" stops the lookup: HELLO exists in the table, yet the token's own characters
  // are shown.
  EXPECT_EQ(text.ToText(), "u\"$HELLO;\"");
}

}  // namespace

namespace {

// A texture resource header with one level set in the resource arena.
uintptr_t ArenaTexture(uint8_t format, uint16_t width, uint16_t height, uint8_t levels) {
  ResourceArena* arena = ResourceArena::Get();
  auto* set = static_cast<TextureLevelSet*>(arena->Allocate(sizeof(TextureLevelSet)));
  *set = TextureLevelSet{width, height, levels, 1};
  auto* header = static_cast<TextureResourceHeader*>(arena->Allocate(sizeof(TextureResourceHeader)));
  // Clears the whole header first, so every field not set below is zero.
  std::memset(static_cast<void*>(header), 0, sizeof(TextureResourceHeader));
  // The header only points at the level set, so both blocks must live equally long; both come from
  // the arena.
  header->levelSets = set;
  header->format = format;
  header->kind = 1;
  header->levelSetCount = 1;
  return reinterpret_cast<uintptr_t>(header);
}

// Makes plain kit textures and remembers what it was asked.
class Textures : public sui::TextureManager {
 public:
  // A texture with no device object behind it, so there is nothing for ReleaseHWTextures to free.
  class Plain : public sui::Texture {
   public:
    using sui::Texture::Texture;
    void ReleaseHWTextures() override {}
  };
  sui::Texture* CreateTexture(uint32_t format, uint32_t mips, sui::Size size, uint32_t use, sui::Image*) override {
    ++made;
    // The caller gets the only reference; the tests drop it with SafeRelease.
    return new Plain(format, size, mips, use);
  }
  sui::DepthStencilBuffer* CreateDepthStencilBuffer(sui::Size) override { return nullptr; }
  bool MapTexture(sui::Texture*, uint32_t, uint32_t, sui::MappedTexture*) override { return false; }
  void UnmapTexture(sui::Texture*, sui::MappedTexture*) override {}
  // Counts CreateTexture calls; the tests compare it before and after a step, since it is never
  // reset.
  int made = 0;
};

// A file name and a URL fail differently. LoadImageFile tries the main texture, then "_alt", and
// returns null if neither exists. A "Res" URL tries only the main name but still returns an image,
// with Chosen() 0 and no size, so that a texture can arrive later.
TEST_F(UIKitSystemTest, ImagesComeFromTextureResourcesByName) {
  table->Add("Icon:tex", ArenaTexture(o3dFormat_B8G8R8A8un_In8, 64, 32, 7));
  table->Add("Icon_alt:tex", ArenaTexture(o3dFormat_BC_DXT5, 8, 8, 1));
  table->Add("Badge_alt:tex", ArenaTexture(o3dFormat_BC_DXT5, 16, 16, 5));
  table->Add("Broken:tex", ArenaTexture(o3dFormat_B8G8R8A8un_In8, 0, 32, 1));  // fails its check
  auto* creator = static_cast<UIImageCreator*>(UIKitSystem::Get()->Loader()->GetState(sui::kStateImageCreator));
  ASSERT_NE(creator, nullptr);
  const uint32_t rgba = UIKitFormatOfDeviceFormat(o3dFormat_B8G8R8A8un_In8);
  const uint32_t blocks = UIKitFormatOfDeviceFormat(o3dFormat_BC_DXT5);
  // If the two formats mapped to the same value, the format column could not tell the main texture
  // from its alternative.
  ASSERT_NE(rgba, blocks);
  const struct {
    const char* name;
    // Picks the call: true goes to LoadProtocolImage, false to LoadImageFile.
    bool url;
    bool image;
    int32_t chosen;  // 1 main, 2 alternative
    uint32_t format, width, mips;
  } cases[] = {
      {"ui/icons/Icon.omTex", false, true, 1, rgba, 64, 7},  // the main texture over its alternative
      {"Icon.OMTEX", false, true, 1, rgba, 64, 7},
      {"Badge.omtex", false, true, 2, blocks, 16, 5},  // only "_alt" exists
      {"Missing.omTex", false, false, 0, 0, 0, 0},
      {"Icon.png", false, false, 0, 0, 0, 0},
      {".omTex", false, false, 0, 0, 0, 0},
      {"img://Res:Icon", true, true, 1, rgba, 64, 7},
      {"img://rEs:Icon", true, true, 1, rgba, 64, 7},
      {"img://Res:Badge", true, true, 0, 0, 0, 0},  // a single reference: no "_alt"
      {"img://Res:Broken", true, true, 0, 0, 0, 0},
      {"img://streamed:a/b", true, false, 0, 0, 0, 0},
      {"http://Res:Icon", true, false, 0, 0, 0, 0},
  };
  Textures textures;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "Icon.omTex" has both textures and takes the main one, 64 wide with 7 levels. "Badge.omtex"
    // has only "_alt" and takes that, 16 wide with 5.
    sui::Image* image = c.url ? creator->LoadProtocolImage(c.name) : creator->LoadImageFile(c.name);
    ASSERT_EQ(image != nullptr, c.image);
    if (image == nullptr) continue;
    // The cast relies on this creator giving its images sources of that class.
    auto* source = static_cast<UITextureImageSource*>(image->Source());
    EXPECT_EQ(source->Chosen(), c.chosen);
    EXPECT_EQ(image->GetFormat(), c.format);
    EXPECT_EQ(image->GetSize().width, c.width);
    EXPECT_EQ(image->GetMipmapCount(), c.mips);
    const int before = textures.made;
    sui::Texture* texture = source->CreateTexture(&textures, image);
    // A source without a chosen texture must return null and must not call the texture manager,
    // which the count on the next line confirms.
    EXPECT_EQ(texture != nullptr, c.chosen != 0);
    EXPECT_EQ(textures.made - before, c.chosen != 0 ? 1 : 0);
    sui::SafeRelease(texture);
    image->Release();
  }
  EXPECT_EQ(creator->CachedSources(), 0u);  // every source went with its images
}

TEST_F(UIKitSystemTest, SourcesWithoutTexturesTakeTheDefaultTexture) {
  table->Add("NullTexture:tex", ArenaTexture(o3dFormat_BC_DXT5, 4, 4, 1));
  table->Add("Badge:tex", ArenaTexture(o3dFormat_B8G8R8A8un_In8, 8, 8, 1));
  auto* creator = static_cast<UIImageCreator*>(UIKitSystem::Get()->Loader()->GetState(sui::kStateImageCreator));
  // No such texture exists, but a "Res" URL still gives an image, and its source can take a
  // default.
  sui::Image* missing = creator->LoadProtocolImage("img://Res:Missing");
  ASSERT_NE(missing, nullptr);
  auto* source = static_cast<UITextureImageSource*>(missing->Source());
  EXPECT_EQ(source->Chosen(), 0);  // no default texture yet
  // Resolved by name in the system's scope, so the table entry has to be there already.
  const ResourceRef fallback(oStringA("NullTexture:tex"), UIKitSystem::Get()->ResourceScope());
  UIKitSystem::Get()->SetDefaultTexture(&fallback);
  // 3 stands for the default texture. The source was made before the default was set and still
  // follows it, both here and when it is cleared again below.
  EXPECT_EQ(source->Chosen(), 3);
  EXPECT_EQ(missing->GetFormat(), UIKitFormatOfDeviceFormat(o3dFormat_BC_DXT5));
  EXPECT_EQ(missing->GetSize().width, 4u);
  Textures textures;
  sui::Texture* texture = source->CreateTexture(&textures, missing);
  EXPECT_NE(texture, nullptr);
  sui::SafeRelease(texture);
  UIKitSystem::Get()->SetDefaultTexture(nullptr);
  EXPECT_EQ(source->Chosen(), 0);
  missing->Release();
  // A source with a texture of its own keeps it over the default.
  UIKitSystem::Get()->SetDefaultTexture(&fallback);
  sui::Image* icon = creator->LoadImageFile("Icon.omTex");
  ASSERT_EQ(icon, nullptr);  // neither "Icon" nor "Icon_alt": no file, no image
  sui::Image* badge = creator->LoadImageFile("Badge.omTex");
  ASSERT_NE(badge, nullptr);
  // The default is set at this point, yet the source reports 1, its own main texture.
  EXPECT_EQ(static_cast<UITextureImageSource*>(badge->Source())->Chosen(), 1);
  badge->Release();
  UIKitSystem::Get()->SetDefaultTexture(nullptr);
}

TEST_F(UIKitSystemTest, ImageSourcesAreSharedByName) {
  table->Add("Icon:tex", ArenaTexture(o3dFormat_B8G8R8A8un_In8, 64, 32, 7));
  auto* creator = static_cast<UIImageCreator*>(UIKitSystem::Get()->Loader()->GetState(sui::kStateImageCreator));
  sui::Image* file = creator->LoadImageFile("a/Icon.omTex");
  // Folder and case play no part in the name, so this shares the source of the first image.
  sui::Image* again = creator->LoadImageFile("b/ICON.omtex");
  sui::Image* upper = creator->LoadProtocolImage("img://RES:Icon");
  sui::Image* lower = creator->LoadProtocolImage("img://res:Icon");
  ASSERT_TRUE(file != nullptr && again != nullptr && upper != nullptr && lower != nullptr);
  EXPECT_EQ(file->Source(), again->Source());
  EXPECT_EQ(upper->Source(), lower->Source());
  EXPECT_EQ(file->Source(), upper->Source());  // one texture name, one source
  EXPECT_EQ(creator->CachedSources(), 1u);
  // Three of the four images go and the source stays, because the fourth still uses it; releasing
  // that one empties the cache.
  for (sui::Image* image : {file, again, upper}) image->Release();
  EXPECT_EQ(creator->CachedSources(), 1u);
  lower->Release();
  EXPECT_EQ(creator->CachedSources(), 0u);
  // A texture not there yet: the URL's source takes it once it is bound.
  sui::Image* later = creator->LoadProtocolImage("img://Res:Later");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(static_cast<UITextureImageSource*>(later->Source())->Chosen(), 0);
  table->Add("Later:tex", ArenaTexture(o3dFormat_BC_DXT5, 4, 4, 1));
  later->Release();  // the source goes with its last image
  later = creator->LoadProtocolImage("img://Res:Later");
  EXPECT_EQ(static_cast<UITextureImageSource*>(later->Source())->Chosen(), 1);  // a new source, a new binding
  later->Release();
}

}  // namespace

namespace {

// A stage with three embedded images: two named, one not.
std::vector<uint8_t> ImageMovie() {
  sui::MovieData d;
  d.width = 64;
  d.height = 64;
  for (const char* name : {"Icon", "Nowhere", ""}) {
    sui::ImageRecord image;
    // An image without a name is marked with kNone instead of an interned empty string; the
    // replacement leaves such an image alone.
    image.name = name[0] != 0 ? d.Intern(name) : sui::kNone;
    image.format = sui::kImageR8G8B8A8;
    image.width = 1;
    image.height = 1;
    // One pixel of four bytes, matching the 1 by 1 size and the format.
    image.pixels = {1, 2, 3, 4};
    d.images.push_back(image);
  }
  return sui::WriteMovie(d);
}

TEST_F(UIKitSystemTest, NamedMovieImagesAreReplacedByTexturesOfTheirName) {
  table->Add("Icon:tex", ArenaTexture(o3dFormat_B8G8R8A8un_In8, 64, 32, 7));
  table->Add("Images:gfx", ArenaMovie(ImageMovie()));
  UIKitSystem* system = UIKitSystem::Get();
  sui::MovieDef* def = system->FindMovieDef("Images");
  ASSERT_NE(def, nullptr);
  auto* creator = static_cast<UIImageCreator*>(system->Loader()->GetState(sui::kStateImageCreator));
  // Goes through the definition's images by name. The indices checked below follow the order in
  // ImageMovie: 0 is "Icon", 1 is "Nowhere", 2 has no name.
  creator->ReplaceMovieImages(def);
  sui::Image* icon = def->GetImage(0);
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(icon->Source(), nullptr);
  // The embedded image is 1 pixel wide, so 64 can only come from the texture.
  EXPECT_EQ(icon->GetSize().width, 64u);
  EXPECT_EQ(def->GetImage(1), nullptr);  // no texture of that name: no image
  sui::Image* unnamed = def->GetImage(2);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->Source(), nullptr);  // its own pixels
  // GetImage gives the caller a reference of its own, to be released before the definition goes.
  icon->Release();
  unnamed->Release();
  system->ReleaseMovieDef(def);
  EXPECT_EQ(creator->CachedSources(), 0u);
}

TEST_F(UIKitSystemTest, TheInstalledFormatterServesTheSystemsTextsAndImages) {
  table->Add("NullTexture:tex", ArenaTexture(o3dFormat_BC_DXT5, 4, 4, 1));
  table->Add("PRICE:locstr", ArenaString(u"$#value:currency;"));
  // Leaves out currency_prefix and decimal_separator on purpose: the results further down show
  // those keys in place of the words.
  Table* words = new Table();
  words->Add("block_separator:locstr", ArenaString(u","));
  words->Add("currency_suffix:locstr", ArenaString(u" CR"));
  words->Add("KILOMETERS_SYMBOL:locstr", ArenaString(u" km"));
  UIKitSystem* system = UIKitSystem::Get();
  {
    UINumberFormatter formatter;
    // An unbound texture sets no default.
    const ResourceRef missing(oStringA("Missing:tex"), system->ResourceScope());
    // Install succeeds with a texture that has no data; it becomes the services but leaves the
    // default texture unset.
    ASSERT_TRUE(formatter.Install(words, &missing));
    EXPECT_EQ(system->Services(), &formatter);
    EXPECT_EQ(system->DefaultTextureHeader(), nullptr);
    const ResourceRef blank(oStringA("NullTexture:tex"), system->ResourceScope());
    ASSERT_TRUE(formatter.Install(words, &blank));
    EXPECT_NE(system->DefaultTextureHeader(), nullptr);

    // Words come from the resource list, parameters are formatted through
    // the services, missing words show their keys.
    EXPECT_EQ(Utf8(LocTokenTranslator::Translate(oStringW(u"$PRICE:#value=1234567;"))), "currency_prefix1,234,567 CR");
    // The distance 2500 becomes 2 and 50 with the separator's key between them, then the " km"
    // suffix. The price above is built likewise: a missing prefix shown as its key, 1234567
    // grouped by the "," word, and " CR".
    EXPECT_EQ(Utf8(formatter.FormatDistance(2500)), "2decimal_separator50 km");

    // Image URLs that name no resource go to the scheme's resolver.
    struct Resolver final : IUIImageResolver {
      std::string asked;
      o3dTexture* ResolveImage(std::string_view rest) override {
        // Copied into a string, since the view is only promised for the length of the call.
        asked = std::string(rest);
        return nullptr;
      }
    } resolver;
    formatter.RegisterImageResolver(&resolver, oStringA("streamed"));
    auto* creator = static_cast<UIImageCreator*>(system->Loader()->GetState(sui::kStateImageCreator));
    // The scheme matches without regard to case, and the resolver receives only what follows
    // "Streamed:". Its null answer means no image, so the recorded text is the proof that it was
    // asked.
    EXPECT_EQ(creator->LoadProtocolImage("img://Streamed:ships/badge"), nullptr);
    EXPECT_EQ(resolver.asked, "ships/badge");
    formatter.UnregisterImageResolver(&resolver);
    EXPECT_EQ(formatter.FindImageResolver(oStringA("streamed")), nullptr);
  }
  // The formatter leaves the system when it goes.
  EXPECT_EQ(system->Services(), nullptr);
  // Released twice because Install was called twice with this table.
  system->ReleaseResourceObject(words);
  system->ReleaseResourceObject(words);
  words->Release();
  // The formatter's end removes the services, while the default texture it installed is cleared
  // separately here.
  system->SetDefaultTexture(nullptr);
}

TEST_F(UIKitSystemTest, TheResourceSetGivesTheSystemItsGroupsAndTheBlankTexture) {
  UIKitSystem* system = UIKitSystem::Get();
  Table* movies = new Table();
  movies->Add("Panel:tex", ArenaTexture(o3dFormat_B8G8R8A8un_In8, 8, 8, 1));
  Table* textures = new Table();
  textures->Add("NullTexture:tex", ArenaTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1));
  Table* otherTextures = new Table();
  otherTextures->Add("Badge:tex", ArenaTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1));
  // Makes a new reference for each question, so the answer reflects what the system's scope holds
  // at that moment.
  const auto found = [system](const char* name) {
    return ResourceRef(oStringA(name), system->ResourceScope()).HasData();
  };

  struct Case {
    const char* what;
    Table* textureGroup;
    bool blank;
  };
  const Case cases[] = {
      {"no texture group", nullptr, false},
      {"a texture group without NullTexture", otherTextures, false},
      {"the textures with NullTexture", textures, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared outside the inner block so that it outlives the set installed on it.
    UINumberFormatter formatter;
    {
      UIResourceSet set;
      set.SetGroup(UIResourceSet::kMovies, movies);
      set.SetGroup(UIResourceSet::kTextures, c.textureGroup);
      // The set finds NullTexture in its own group even before it is installed.
      EXPECT_EQ(set.NullTexture().HasData(), c.blank);
      // Filling a group does not reach the system yet; the same name is found only after Install.
      EXPECT_FALSE(found("Panel:tex"));
      ASSERT_TRUE(set.Install(&formatter));
      EXPECT_EQ(system->Services(), &formatter);
      EXPECT_TRUE(found("Panel:tex"));
      // Badge is visible only in the round that uses otherTextures, so groups from an earlier
      // round do not linger.
      EXPECT_EQ(found("Badge:tex"), c.textureGroup == otherTextures);
      EXPECT_EQ(system->DefaultTextureHeader() != nullptr, c.blank);
    }
    // The set's end takes its groups and the blank texture out of the system.
    EXPECT_FALSE(found("Panel:tex"));
    EXPECT_EQ(system->DefaultTextureHeader(), nullptr);
  }
  // A group filled after the set is installed is found too.
  UINumberFormatter formatter;
  UIResourceSet set;
  ASSERT_TRUE(set.Install(&formatter));
  EXPECT_FALSE(found("Panel:tex"));
  // The set is installed already, so the group goes straight into the system, and setting it to
  // null takes it out again.
  set.SetGroup(UIResourceSet::kMovies, movies);
  EXPECT_TRUE(found("Panel:tex"));
  set.SetGroup(UIResourceSet::kMovies, nullptr);
  EXPECT_FALSE(found("Panel:tex"));
  set.Withdraw();
  EXPECT_FALSE(set.IsInstalled());
  // An installation needs a formatter; with null it is refused.
  EXPECT_FALSE(set.Install(nullptr));
  movies->Release();
  textures->Release();
  otherTextures->Release();
}

// An image reference without a group gives a "res" URL, one with a group gives "streamed:"
// followed by group, slash and name. The registry resolves the second kind by splitting the path
// at the slash.
TEST_F(UIKitSystemTest, StreamedImagePathsResolveInTheirGroupsSet) {
  UIImageReference resident{oSymbol(oStringA("Badge")), oSymbol()};
  UIImageReference streamed{oSymbol(oStringA("Badge")), oSymbol(oStringA("Ships"))};
  EXPECT_STREQ(resident.Url().Text(), "img://res:Badge");
  EXPECT_STREQ(streamed.Url().Text(), "img://streamed:Ships/Badge");
  EXPECT_STREQ(streamed.NameText().Text(), "Badge");
  EXPECT_TRUE(UIImageReference{}.NameText().IsEmpty());

  Table* ships = new Table();
  ships->Add("Badge:tex", ArenaTexture(o3dFormat_B8G8R8A8un_In8, 8, 8, 1));
  UINumberFormatter formatter;
  {
    // Registers itself with the formatter under "streamed" when made and leaves when destroyed, so
    // the formatter has to be declared first.
    UIStreamedImageRegistry registry(&formatter);
    EXPECT_EQ(formatter.FindImageResolver(oStringA("STREAMED")), &registry);
    registry.SetGroup(oStringA("Ships"), ships);
    const struct {
      const char* path;
      bool resolved;
      bool hasData;
    } cases[] = {
        {"Ships/Badge", true, true},    {"ships/Badge", true, true},  // groups in any case
        {"Ships/Missing", true, false},                               // the null resource, not a failure
        {"Ships/", true, false},        {"Stations/Badge", false, false}, {"ShipsBadge", false, false},  // no "/"
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      // Null means the path names no known group. A known group with an unknown name gives a
      // reference without data, so the two outcomes are checked apart.
      std::unique_ptr<ResourceRef> resource = registry.ResolveResource(c.path);
      ASSERT_EQ(resource != nullptr, c.resolved);
      if (resource != nullptr) {
        EXPECT_EQ(resource->HasData(), c.hasData);
      }
    }
    // A resource without a device texture gives no image; nor does a scheme
    // no resolver serves.
    EXPECT_EQ(formatter.ImageUrlTexture("streamed:Ships/Badge"), nullptr);
    EXPECT_EQ(formatter.ImageUrlTexture("other:Ships/Badge"), nullptr);
    EXPECT_EQ(formatter.ImageUrlTexture("Ships"), nullptr);
    // A null group removes the entry, and the name matches in any case, so the count falls to 0.
    registry.SetGroup(oStringA("SHIPS"), nullptr);
    EXPECT_EQ(registry.GroupCount(), 0u);
    // Put back so that the registry still holds a group when it is destroyed at the end of the
    // block.
    registry.SetGroup(oStringA("Ships"), ships);
  }
  // The registry leaves the formatter and lets its sets go.
  EXPECT_EQ(formatter.FindImageResolver(oStringA("streamed")), nullptr);
  ships->Release();
}

}  // namespace

namespace {

// What a text field shows for a text, through the running system's translator.
std::string ShownText(const char16_t* text) {
  // Starts empty, which is also what a text with a missing key is expected to show.
  oStringW out;
  UIKitSystem::Get()->Translator()->TranslateText(oStringW(text), &out);
  return out.ToUtf8().Text();
}

// The localised group as the start-up resource manager keeps it (the chosen
// language in slot 0, English in slot 1) put into the UI's resource set: the
// translator answers the chosen language first, then English, and follows
// the node when the language changes.
TEST_F(UIKitSystemTest, TheResourceSetsLocalisedGroupGivesTheChosenLanguageThenEnglish) {
  // English has all three good keys, while French has only the title and a broken entry. Each
  // expected text therefore tells which table answered.
  Table* english = new Table();
  english->Add("MENU_title:locstr", ArenaString(u"Main Menu"));
  english->Add("MENU_back:locstr", ArenaString(u"Back"));
  english->Add("DIALOG_quit_countdown:locstr", ArenaString(u"Leaving in $#seconds; seconds"));
  Table* french = new Table();
  french->Add("MENU_title:locstr", ArenaString(u"Menu principal"));
  french->Add("MENU_broken:locstr", ArenaString(u"abc", 2));  // its header claims 5 characters
  Table* german = new Table();
  german->Add("MENU_title:locstr", ArenaString(u"Hauptmen\u00fc"));
  auto* localised = new ResourceOverlayNode(2);
  // Slot 0 is asked before slot 1: "MENU_title" is in both and gives the French text, "MENU_back"
  // is only in slot 1 and gives the English one.
  localised->SetSlot(0, french);
  localised->SetSlot(1, english);

  UINumberFormatter formatter;
  {
    UIResourceSet set;
    set.SetGroup(UIResourceSet::kLocalised, localised);
    ASSERT_TRUE(set.Install(&formatter));
    const struct {
      const char16_t* text;
      const char* shown;
    } cases[] = {
        {u"$MENU_title;", "Menu principal"},
        {u"$MENU_back;", "Back"},  // not in French: English
        {u"$DIALOG_quit_countdown:#seconds=5;", "Leaving in 5 seconds"},
        // A missing key, or an entry that does not check, empties the text.
        {u"$MENU_back; $MENU_gone;", ""},
        {u"$MENU_broken;", ""},
        // A key without its ";" keeps the "$" and ends the text there.
        {u"$MENU_title", "$"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.shown);
      EXPECT_EQ(ShownText(c.text), c.shown);
    }
    // A language change refills the node's slots; the set follows it.
    localised->SetSlot(0, german);
    // The two escaped bytes are the letter u with two dots in UTF-8. The set was not touched, only
    // the node's slot, and the new language shows at once.
    EXPECT_EQ(ShownText(u"$MENU_title;"), "Hauptmen\xc3\xbc");
    EXPECT_EQ(ShownText(u"$MENU_back;"), "Back");
  }
  // The set's end takes the strings out of the UI's scope.
  EXPECT_EQ(ShownText(u"$MENU_title;"), "");
  // Empties the slots before the test drops its own references to the node and the three tables.
  localised->Clear();
  localised->Release();
  english->Release();
  french->Release();
  german->Release();
}

// At log level 2 every call is logged with its values; a text holding a
// token is followed by what its field shows. The drives are mounted before
// the resource system starts the file system, so the log reaches its file.
class UIKitCallLogTest : public UIKitSystemTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    UIKitSystemTest::SetUp();
    // Opened as "calls" and read back as "calls.log". The last argument is the log level, and 2 is
    // what makes the calls appear.
    LogFile::Instance()->Open(oStringA(folder_.PathOf("calls").c_str()), false, 0, 2);
    ASSERT_TRUE(LogFile::Instance()->HasFile());
  }
  void TearDown() override {
    // The log is closed before the file system it writes through is shut down, and the level goes
    // back to 0 so that later tests do not log their calls.
    LogFile::Instance()->Close();
    LogFile::Instance()->Open(oStringA(), false, 0, 0);
    UIKitSystemTest::TearDown();
    // Last, mirroring SetUp, where the file system was started before everything in the base
    // fixture.
    oFileSystem::ShutDown();
  }
  std::string Log() {
    // Closing first makes sure that everything is in the file before it is read. Calls made after
    // this are not logged to it, so use it once, at the end of a test.
    LogFile::Instance()->Close();
    return test_support::ReadWholeFile(folder_.PathOf("calls.log"));
  }

  test_support::TempFolder folder_{"ui_translated_log_"};
};

TEST_F(UIKitCallLogTest, TheCallLogFollowsEachTokenTextWithWhatItsFieldShows) {
  table->Add("MENU_title:locstr", ArenaString(u"Main Menu"));
  table->Add("DIALOG_quit_countdown:locstr", ArenaString(u"Leaving in $#seconds; seconds"));
  {
    // Declared before the movie interface, which is given a pointer to it, so it is destroyed
    // after it.
    UIMovieDefinition definition;
    definition.name = "BasicMenu";
    UIMovieInterface movie(1, &definition, 0, nullptr);
    // The object has six fields, filled below at indices 0 to 5; the log lists them in that order.
    UIRef<UIDataObject> data = UIDataObject6::Create();
    data->SetStringField(0, "title", "$MENU_title;");
    data->SetStringField(1, "dialog", "$DIALOG_quit_countdown:#seconds=5;");
    data->SetStringField(2, "gone", "$MENU_gone;");
    data->SetStringField(3, "literal", "&$MENU_title;");
    data->SetStringField(4, "plain", "Quit");
    data->SetStringField(5, "cut", "Cost $");
    UIRef<UIValueArray> args = UIValueArray::Create(1);
    args->Append(UIValueRef(data));
    // The array is moved into the call, so args must not be used afterwards.
    movie.Invoke("SetData", std::move(args));
  }
  const std::string log = Log();
  // A text with a "$" is followed by "=" and the shown text: a missing key shows as empty, and
  // "Cost $", which names no key, shows itself. "Quit" has no token and the "&" text is literal,
  // so neither gets a second part.
  EXPECT_NE(log.find("UI BasicMenu.SetData {title: \"$MENU_title;\" = \"Main Menu\", dialog: "
                     "\"$DIALOG_quit_countdown:#seconds=5;\" = \"Leaving in 5 seconds\", gone: \"$MENU_gone;\" = "
                     "\"\", literal: \"&$MENU_title;\", plain: \"Quit\", cut: \"Cost $\" = \"Cost $\"}\r\n"),
            std::string::npos)
      << log;
}

}  // namespace
