#include "game/screens/options_screens.h"

#include <gtest/gtest.h>

#include "engine/startup_resources/stellar_resource_manager.h"
#include "engine/ui/ui_movie_interface.h"
#include "screen_test_fixture.h"

namespace {

using screens_test::ScreenTest;

struct Groups final : IStellarResourceGroups {
  bool IsStarted() const override { return true; }
  bool IsReleased() const override { return false; }
  ResourceOverlayNode* GetGroup(uint32_t) const override { return nullptr; }
  const char* GetGroupName(uint32_t) const override { return ""; }
  bool AllGroupsLoaded() const override { return true; }
  const oArray<StartupLanguagePair>& GetMainList() const override { return list; }
  void SetLanguage(const oStringA&) override {}
  bool IsLanguageLoaded() const override { return true; }
  oArray<StartupLanguagePair> list;
};

class LanguageOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IStellarResourceGroups>()) return groups;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  IActivityOwner* inner = nullptr;
  IStellarResourceGroups* groups = nullptr;
};

class OptionsScreensTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("OptionsScreen");
    loader.log.members = {"DisplayInfo", "ReleaseBindingLock", "SetData",     "SetItemSelectable",
                          "Show",        "UpdateData",         "UpdateOption"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    owner.params = &params;
    owner.commanders = &commanders;
    for (const char* name : {"English/UK", "Deutsch"}) {
      StartupLanguagePair pair;
      pair.name = oStringA(name);
      pair.folder = oStringA(name);
      groups.list.Append(pair);
    }
    languageOwner.inner = &owner;
    languageOwner.groups = &groups;
  }
  void TearDown() override {
    const GenericParamTable empty;
    params.Assign(empty);
    groups.list.Clear();
    ScreenTest::TearDown();
  }
  void Deliver(UiScreenActivity& screen, const char* message, std::initializer_list<UIValueRef> values) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (const UIValueRef& v : values) arguments->Append(v);
    screen.Binding().Interface()->QueueGameEvent(oSymbol(oStringA(message)), UIValueRef(arguments));
    screen.Binding().Interface()->DeliverGameEvents();
  }

  GenericParamTable params;
  screens_test::Commanders commanders;
  Groups groups;
  LanguageOwner languageOwner;
};

// The chosen language goes to the commander and the flow changes language;
// a choice past the list changes nothing; "Cancel" goes back by name.
TEST_F(OptionsScreensTest, TheLanguageScreenSavesTheChosenLanguageAndCancelReturns) {
  LocalisationOptionsScreenActivity screen(&languageOwner, nullptr, 0);
  ASSERT_NO_FATAL_FAILURE(WaitReady(screen));
  screen.StartAll();
  EXPECT_TRUE(screen.Listening());
  Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(3), UIValue::MakeUInt(5)});
  EXPECT_EQ(screen.SelectedLanguage(), 5u);
  Deliver(screen, "Save", {});
  EXPECT_TRUE(commanders.languages.empty());
  EXPECT_TRUE(machine.byName.empty());
  Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(0), UIValue::MakeUInt(1)});
  Deliver(screen, "Save", {});
  EXPECT_EQ(commanders.languages, (std::vector<std::string>{"Deutsch"}));
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Change Language"}));

  // Without "OptionsBackState" the screen stays; with it, it goes there.
  machine.byName.clear();
  Deliver(screen, "Cancel", {});
  EXPECT_TRUE(machine.byName.empty());
  *params.GetOrInsertText("OptionsBackState") = oStringA("Title");
  Deliver(screen, "Cancel", {});
  Deliver(screen, "BoolOptionChanged", {UIValue::MakeInt(4), UIValue::MakeBool(true)});  // not handled here
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"Title"}));
  screen.StopAll();
  EXPECT_FALSE(screen.Listening());
}

}  // namespace
