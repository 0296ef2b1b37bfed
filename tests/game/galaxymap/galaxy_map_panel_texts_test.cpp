// The galaxy map popup's texts as the player reads them: every label the
// popup's builder makes, in each of its states, translated through the
// stand-in strings with its parameters put in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_translator.h"
#include "game/galaxymap/galaxy_map_panels.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_startup/startup_pack.h"

namespace {

// Reads in binary so the bytes reach the string unchanged, with no line-ending translation. A file
// that can't be opened gives an empty string, not an error of its own.
std::string WholeFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The stand-in strings written as the localised overlay and loaded into the
// UI kit system, whose translator reads them.
class GalaxyMapPanelTexts : public ::testing::Test {
 protected:
  // The order matters: the file system, symbol table and resource system come up first, the root
  // folder and the language table type are set before the overlay is opened, and the UI kit must
  // exist before it is given the overlay. A failed ASSERT returns from here at once and the test
  // body is then skipped, though TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ResourceSystem::Init(64));
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    // The overlay is written to disk under the temp folder but opened by its relative path, so the
    // root has to be that same folder.
    ResourceManager::Get()->rootFolder = root;
    LanguageTable::RegisterResourceType();
    UIKitSystem::Initialise(params_);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
    std::vector<StartupItem> items;
    std::string error;
    ASSERT_TRUE(StartupPack::LocalisedStrings(WholeFile(STANDIN_UI_STRINGS), &items, &error)) << error;
    const std::string path = "Win32/Global/Localised/English/UK";
    // Only the parent is created, because the last part of the path, UK, is the overlay file
    // itself.
    std::filesystem::create_directories(std::filesystem::path(temp_.Path() + "/" + path).parent_path());
    ASSERT_TRUE(StartupPack::WriteOverlay(temp_.Path() + "/" + path, items, &error)) << error;
    overlay_ = ResourceSystem::OpenOverlay(oStringA(path.c_str()), nullptr);
    ASSERT_NE(overlay_, nullptr);
    ASSERT_TRUE(overlay_->RequestLoad(-1.0f));
    // The load advances as the queue is processed. The turn limit makes a load that stays in state
    // 1 fail the next assertion instead of hanging the test.
    for (int i = 0; i < 1000 && overlay_->GetLoadState() == 1; ++i) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay_->GetLoadState(), 2);
    UIKitSystem::Get()->AddResourceObject(overlay_);
  }
  // Undoes SetUp in roughly reverse order. It also runs after a SetUp that stopped early, hence
  // the null checks; a non-null overlay_ means the UI kit had already been found to exist.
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

  // The text as shown; false when a key of it has no string.
  static bool Shown(const oStringA& text, std::string* shown) {
    oStringW out;
    // The result is kept until the text has been copied out, so a caller gets both the failure and
    // whatever text was produced.
    const bool ok = UIKitSystem::Get()->Translator()->TranslateText(oStringW::FromUtf8(text), &out);
    *shown = out.ToUtf8().Text();
    return ok;
  }

  test_support::TempFolder temp_{"galaxy_map_texts_"};
  UIKitStartParams params_;
  ResourceOverlay* overlay_ = nullptr;
};

TEST_F(GalaxyMapPanelTexts, EveryPopupButtonReadsInTheStandInStrings) {
  const std::vector<uint16_t> none;
  map_panels::PopupFacts free;  // no permit needed, offers listed
  free.resolved = free.accepted = true;
  free.routePlottable = true;
  free.hasSystemMapData = true;
  free.dataServices = true;
  free.distance = 8.6f;
  free.credits = 5000;
  free.offerListComplete = true;
  free.offered = true;
  free.explorationPrice = 250;
  free.hasTradeRouteData = true;
  free.primaryEconomy = 3;
  free.tradePrice = 100;

  map_panels::PopupFacts named = free;  // a named system permit not held
  named.systemPermit = 7;
  // Points at the empty list, so permit 7 counts as not held. The facts copied from this one share
  // the pointer, and the list must outlive them all.
  named.heldSystemPermits = &none;
  named.heldRegionPermits = &none;
  named.systemPermitName = "Sirius Permit";
  named.hasSystemMapData = false;
  named.purchaseState = 1;
  named.tradeOwned = true;
  named.tradeAge = 3600;

  // Still needs permit 7 but has no name to show, so the expected label is the general "Needs a
  // system permit".
  map_panels::PopupFacts unnamed = named;  // a permit without a record
  unnamed.systemPermitName = nullptr;
  unnamed.highlightedIsSelected = true;
  unnamed.purchaseState = 2;
  // tradeOwned and the age of 3600 are still set from the copy, yet the expected label becomes "No
  // trade data".
  unnamed.primaryEconomy = 1;

  // The permit name copied from named stays set, but with systemPermit 0 and regionPermit 3 the
  // label must speak of a region permit and not of Sirius.
  map_panels::PopupFacts region = named;  // the region's permit is missing
  region.systemPermit = 0;
  region.regionPermit = 3;
  region.purchaseState = 0;
  region.offered = false;

  // Expects four buttons where free has five: the route button stays with another text, while
  // purchaseState 3 leaves no exploration button at all.
  map_panels::PopupFacts outOfRange = free;  // no route; the data's address pending
  outOfRange.routePlottable = false;
  outOfRange.purchaseState = 3;

  // The texts are listed in the order the builder returns the buttons. The three permit cases list
  // no route button, although routePlottable is still true in them.
  const struct {
    const char* name;
    const map_panels::PopupFacts* facts;
    std::vector<std::string> shown;
  } cases[] = {
      {"free",
       &free,
       {"Select as destination", "Plot route", "View system", "Buy exploration data: 250 credits",
        "Buy trade data: 100 credits"}},
      {"named permit",
       &named,
       {"Select as destination (needs Sirius Permit)", "No system data", "Fetching exploration data",
        "Trade data held, 3600 s old"}},
      {"unnamed permit, selected",
       &unnamed,
       {"Needs a system permit", "No system data", "Fetching exploration data", "No trade data"}},
      {"region permit",
       &region,
       {"Select as destination (needs a region permit)", "No system data", "No exploration data",
        "Trade data held, 3600 s old"}},
      {"out of range",
       &outOfRange,
       {"Select as destination", "No route in range", "View system", "Buy trade data: 100 credits"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> shown;
    for (const map_panels::PopupButton& button : map_panels::BuildPopupButtons(*c.facts)) {
      std::string text;
      EXPECT_TRUE(Shown(button.label, &text)) << button.label.Text();
      shown.push_back(text);
    }
    // Comparing whole lists also catches a button that is extra, missing or out of order.
    EXPECT_EQ(shown, c.shown);
  }
  std::string distance;
  EXPECT_TRUE(Shown(map_panels::DistanceInfo(19.9f), &distance));
  // The number's own formatting is the movie's; the words are the strings'.
  EXPECT_EQ(distance.rfind("Distance: 19.9", 0), 0u) << distance;
  EXPECT_EQ(distance.substr(distance.size() - 3), " ly") << distance;
}

}  // namespace
