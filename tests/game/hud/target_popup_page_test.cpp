#include "game/hud/target_popup_page.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/ship_control.h"
#include "game/frontend/contact_texts.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/hud/hud_fixture.h"

namespace target_popup_page_test {

// A contact's ship control block: its name and whether it takes docking.
class ContactControl final : public ComponentBase, public IShipControl {
 public:
  ContactControl(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
};

struct OwnControl final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};

struct Contacts final : ISensorContacts {
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &map; }
  RadarContactMap map;
};

struct Docking final : IShipDocking {
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return state; }
  int32_t state = 0;
};

class TargetPopupPageTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    const char byte = 0;
    prototype_ = std::make_unique<ObjectPrototype>("Contact");
    ASSERT_TRUE(prototype_->AddComponent("ContactControl", &byte, 1));
    station_ = MakeContact("Jarrett Hub", true);
    ship_ = MakeContact("Vireo;#x", false);
    Open("ExternalDataPanel");
    external_ = GetHudPanelProxies(*this).external;
    ASSERT_NE(external_, nullptr);
    page_ = std::make_unique<TargetPopupPage>(&records_, &own_, &contacts_, &docking_);
    page_->SetMovie(external_);
  }
  void TearDown() override {
    page_.reset();
    contacts_.map.ClearReleasingKeys();
    station_ = ship_ = GameObjectHandle();
    prototype_.reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
    HudTest::TearDown();
  }
  GameObjectHandle MakeContact(const char* name, bool dockable) {
    const GameObjectHandle handle = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject::FromHandle(handle)->GoLive();
    for (int i = 0; i < 20 && !handle.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(handle.IsLive());
    auto* control = handle.GetInterface<IShipControl>();
    control->SetName(oStringA(name));
    control->dockable = dockable;
    contacts_.map.FindOrInsert(handle);
    return handle;
  }
  static uint32_t High(const GameObjectHandle& h) { return static_cast<uint32_t>(h.GetId() >> 32); }
  static uint32_t Low(const GameObjectHandle& h) { return static_cast<uint32_t>(h.GetId()); }

  ComponentType<ContactControl> controlType_{"ContactControl", 4};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObjectHandle station_, ship_;
  TargetPageRecords records_;
  OwnControl own_;
  Contacts contacts_;
  Docking docking_;
  ExternalDataPanelProxy* external_ = nullptr;
  std::unique_ptr<TargetPopupPage> page_;
};

TEST_F(TargetPopupPageTest, AShipIsSelectedAtOnceAStationFirstRaisesThePopup) {
  page_->OnTargetSelected(High(ship_), Low(ship_));
  EXPECT_TRUE(own_.contactSelect.flag);
  EXPECT_EQ(own_.contactSelect.id, ship_.GetId());
  EXPECT_EQ(records_.popupContact, 0u);

  // Unknown ids are selected directly too.
  page_->OnTargetSelected(0, 77);
  EXPECT_EQ(own_.contactSelect.id, 77u);

  own_.contactSelect = IShipControl::IdRequest();
  page_->OnTargetSelected(High(station_), Low(station_));
  EXPECT_FALSE(own_.contactSelect.flag);
  EXPECT_EQ(records_.popupContact, station_.GetId());
  EXPECT_EQ(Calls(1),
            (std::vector<std::string>{"ExternalDataPanel.ShowPopup({title: \"&Jarrett Hub\", buttons: ["
                                      "{id: 0, label: \"$EXT_PANEL_popup_lock_target;\", type: 2, sourcePanel: 1}, "
                                      "{id: 1, label: \"$EXT_PANEL_popup_request_docking;\", type: 2, sourcePanel: 1}, "
                                      "{id: 3, label: \"$EXT_PANEL_back;\", type: 2, sourcePanel: 1}], state: 3})"}));
}

TEST_F(TargetPopupPageTest, WhileDockingIsUnderWayThePopupOffersCancel) {
  for (int32_t state : {1, 2, 3, 4, 0}) {
    SCOPED_TRACE(state);
    docking_.state = state;
    page_->OnTargetSelected(High(station_), Low(station_));
    const std::vector<std::string> calls = Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    const bool cancel = calls[0].find("$EXT_PANEL_popup_cancel_docking;") != std::string::npos;
    EXPECT_EQ(cancel, state >= 1 && state <= 3);
    EXPECT_EQ(calls[0].find("{id: 2, label: \"$EXT_PANEL_popup_cancel_docking;\"") != std::string::npos, cancel);
  }
}

TEST_F(TargetPopupPageTest, PopupRowsMakeTheirRequestsOnceAndOnlyForTheirKind) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t row;
    bool select;
    bool request;
    bool cancel;
    bool cleared;
  };
  const Case cases[] = {
      {"lock", 3, 0, true, false, false, true},         {"request", 3, 1, true, true, false, true},
      {"cancel", 3, 2, true, false, true, true},        {"back", 3, 3, false, false, false, true},
      {"kind 1 row 0", 1, 0, true, false, false, true}, {"kind 1 row 2", 1, 2, false, false, false, true},
      {"other kind", 2, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    own_.contactSelect = IShipControl::IdRequest();
    own_.dockingRequest = own_.dockingCancel = false;
    page_->OnTargetSelected(High(station_), Low(station_));
    page_->OnExternalOnPopup(c.kind);
    page_->OnExternalPopupRowSelected(c.row);
    EXPECT_EQ(own_.contactSelect.flag, c.select);
    if (c.select) {
      EXPECT_EQ(own_.contactSelect.id, station_.GetId());
    }
    EXPECT_EQ(own_.dockingRequest, c.request);
    EXPECT_EQ(own_.dockingCancel, c.cancel);
    EXPECT_EQ(records_.popupContact == 0, c.cleared);
    // A second choice without a new popup does nothing.
    own_.contactSelect = IShipControl::IdRequest();
    if (c.cleared) {
      page_->OnExternalPopupRowSelected(c.row);
      EXPECT_FALSE(own_.contactSelect.flag);
    }
    records_.popupContact = 0;
  }
  Calls(0);
}

TEST_F(TargetPopupPageTest, HighlightsModulesTabsAndDetailRequestsGoToTheirRecords) {
  page_->OnTargetHighlighted(1, 2);
  EXPECT_TRUE(own_.contactHighlight.flag);
  EXPECT_EQ(own_.contactHighlight.id, (uint64_t{1} << 32) | 2);
  page_->OnTargetModuleHighlighted(4);
  page_->OnTargetModuleSelected(5);
  EXPECT_EQ(own_.subTargetHighlight.index, 4u);
  EXPECT_TRUE(own_.subTargetSelect.flag);
  EXPECT_EQ(own_.subTargetSelect.index, 5u);
  page_->OnRequestFullTargetDetails(0, 9);
  EXPECT_EQ(records_.requestedContact, 9u);
  page_->OnExternalOnPanel(2);
  EXPECT_EQ(records_.currentTab, 2);
  EXPECT_TRUE(records_.tabChanged);

  // Without a control block nothing is requested and nothing breaks.
  TargetPopupPage bare(&records_, nullptr, nullptr, nullptr);
  bare.OnTargetSelected(High(station_), Low(station_));
  bare.OnTargetHighlighted(1, 1);
  EXPECT_EQ(bare.FindContact(station_.GetId()), GameObjectHandle());
}

TEST_F(TargetPopupPageTest, RelationshipsGoByTheRecordedRelation) {
  struct Case {
    const char* name;
    float relation;
    ContactKind kind;
    int32_t expected;
  };
  const Case cases[] = {
      {"hostile", -80.0f, ContactKind::kShip, 2},     {"unfriendly", -79.9f, ContactKind::kShip, 1},
      {"friendly", 80.0f, ContactKind::kShip, 1},     {"allied", 80.1f, ContactKind::kShip, 0},
      {"unresolved", FLT_MAX, ContactKind::kShip, 3}, {"not a ship", -100.0f, ContactKind::kMissile, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RadarContact contact;
    contact.relation = c.relation;
    contact.kind = c.kind;
    contacts_.map.FindOrInsert(ship_)->value = contact;
    EXPECT_EQ(ContactRelationship(&contacts_, ship_), c.expected);
  }
  EXPECT_EQ(ContactRelationship(&contacts_, GameObjectHandle()), 3);
  EXPECT_EQ(ContactRelationship(nullptr, ship_), 3);
  contacts_.map.Erase(ship_);
  EXPECT_EQ(ContactRelationship(&contacts_, ship_), 3);
}

TEST_F(TargetPopupPageTest, APopupAboutALostContactIsHiddenByTheNextCheck) {
  page_->OnTargetSelected(High(station_), Low(station_));
  page_->OnExternalOnPopup(3);
  Calls(1);
  UpdateTargetPopup(&records_, &contacts_, external_);
  EXPECT_EQ(records_.popupContact, station_.GetId());  // still listed: kept
  contacts_.map.Erase(station_);
  UpdateTargetPopup(&records_, &contacts_, external_);
  EXPECT_EQ(records_.popupContact, 0u);
  EXPECT_EQ(Calls(1), std::vector<std::string>{"ExternalDataPanel.HidePopup()"});
  // Popups of other kinds are never closed here.
  records_.popupKind = 2;
  records_.popupContact = 5;
  UpdateTargetPopup(&records_, &contacts_, external_);
  EXPECT_EQ(records_.popupContact, 5u);
  EXPECT_TRUE(Calls(0).empty());
}

TEST(ContactTextsName, PeerNamesAreCutAndCannotEndATokenParameter) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"Jarrett", "Jarrett"},
      {"a;b#c", "a_b_c"},
      {std::string(70, 'x'), std::string(63, 'x')},
      {"", ""},
  };
  for (const Case& c : cases) {
    const oStringA made = ContactTexts::SanitisedName(oStringA(c.name.c_str()));
    EXPECT_EQ(std::string(made.Text() != nullptr ? made.Text() : ""), c.expected);
  }
}

}  // namespace target_popup_page_test
