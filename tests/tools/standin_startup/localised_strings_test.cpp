/*
 * Turns XML strings into startup items, writes them as a localised overlay in a temporary folder,
 * loads that overlay and checks what the translator makes of texts that name its keys. Malformed
 * documents are checked on StartupPack::LocalisedStrings alone, with no engine running. For the
 * rest, the fixture starts the engine systems in order, Mount carries the items from memory to a
 * loaded resource, and TearDown takes everything down again. Those systems are reached through
 * static calls, so a test must not leave them running for the next one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_translator.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_startup/startup_pack.h"

namespace {

// Binary mode hands the parser the file's bytes unchanged. A file that cannot be opened gives an
// empty string, not an error here.
std::string ReadText(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(LocalisedStrings, MalformedDocumentsAreRefused) {
  const struct {
    const char* name;
    std::string xml;
    const char* error;
  } cases[] = {
      {"not XML", "<Strings><String key='a'>x</Strings>", "XML: "},
      {"other root", "<Texts/>", "the root element is not <Strings>"},
      {"no key", "<Strings><String>x</String></Strings>", "a <String> without a key"},
      {"key twice", "<Strings><String key='A'>x</String><String key='A'>y</String></Strings>", "key \"A\" given twice"},
      {"too long", "<Strings><String key='L'>" + std::string(0x8000, 'a') + "</String></Strings>",
       "key \"L\": the text is too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StartupItem> items;
    std::string error;
    EXPECT_FALSE(StartupPack::LocalisedStrings(c.xml, &items, &error));
    // rfind from position 0 can match only at the start, so this is a prefix test: "XML: " may be
    // followed by the parser's own detail.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// The stand-in strings written as the localised overlay, loaded, and read
// through the UI kit system's scope and translator.
class LocalisedOverlay : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs, so TearDown has to cope
  // with a start that stopped halfway.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ResourceSystem::Init(64));
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    // The root makes the relative path that Mount opens resolve inside the temporary folder, where
    // Mount has written the file.
    ResourceManager::Get()->rootFolder = root;
    LanguageTable::RegisterResourceType();
    UIKitSystem::Initialise(params_);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
  }
  // Roughly the reverse of SetUp. The overlay leaves the UI kit before the fixture drops its own
  // reference, and both happen while the UI kit and resource systems still run.
  void TearDown() override {
    if (overlay_ != nullptr) {
      UIKitSystem::Get()->ReleaseResourceObject(overlay_);
      overlay_->Release();
    }
    UIKitSystem::Shutdown();
    if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    ResourceSystem::Shutdown();
    LanguageTable::UnregisterResourceType();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
  }

  void Mount(const std::vector<StartupItem>& items) {
    const std::string path = "Win32/Global/Localised/English/UK";
    std::filesystem::create_directories(std::filesystem::path(temp_.Path() + "/" + path).parent_path());
    std::string error;
    ASSERT_TRUE(StartupPack::WriteOverlay(temp_.Path() + "/" + path, items, &error)) << error;
    overlay_ = ResourceSystem::OpenOverlay(oStringA(path.c_str()), nullptr);
    ASSERT_NE(overlay_, nullptr);
    ASSERT_TRUE(overlay_->RequestLoad(-1.0f));
    // Loading advances only as the queue is processed. State 1 is still loading and state 2 is
    // loaded; the limit of 1000 rounds turns a load that never ends into a failure instead of a
    // hang.
    for (int i = 0; i < 1000 && overlay_->GetLoadState() == 1; ++i) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay_->GetLoadState(), 2);
    UIKitSystem::Get()->AddResourceObject(overlay_);
  }

  test_support::TempFolder temp_{"localised_overlay_"};
  UIKitStartParams params_;
  ResourceOverlay* overlay_ = nullptr;
};

TEST_F(LocalisedOverlay, StandInStringsTranslateFromTheLoadedOverlay) {
  std::vector<StartupItem> items;
  std::string error;
  ASSERT_TRUE(StartupPack::LocalisedStrings(ReadText(STANDIN_UI_STRINGS), &items, &error)) << error;
  // A string with characters beyond one byte is stored 16-bit.
  ASSERT_TRUE(StartupPack::LocalisedStrings("<Strings><String key='Wide'>\xe4\xb8\xad \xc3\xa9</String></Strings>",
                                            &items, &error));
  // Both calls above add to the same list, so one overlay holds the file's strings and the wide
  // one.
  Mount(items);

  const struct {
    const char16_t* text;
    const char* shown;
    bool ok;
  } cases[] = {
      {u"$StandInHello_Greeting;", "Hello, Commander!", true},
      {u"$StandInHello_Credits:#amount=250;", "250 credits", true},
      {u"$StandInHello_Status;", "<font color='#80ff80'>Docking granted</font>", true},
      {u"$Wide;", "\xe4\xb8\xad \xc3\xa9", true},
      // The front end's texts.
      {u"$MENU_title;", "Main Menu", true},
      {u"$DIALOG_quit_countdown:#seconds=5;", "Leaving in 5 seconds", true},
      {u"$LanguageName_English (stand-in);", "English (UK)", true},
      {u"$MENU_audio_voice_volume_desc;", "The loudness of the ship's voice", true},
      {u"$StandInHello_Missing;", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    oStringW out;
    // A missing key must return false and leave the output empty, as the last case expects.
    EXPECT_EQ(UIKitSystem::Get()->Translator()->TranslateText(oStringW(c.text), &out), c.ok);
    EXPECT_STREQ(out.ToUtf8().Text(), c.shown);
  }
  EXPECT_TRUE(TextTranslator::HasKey("standinhello_pilot"));
}

}  // namespace
