// Every panel call, and a payload of the panel builders with their worked
// values, sent through the real communication manager to the stand-in
// panels movie: after one advance the arguments the movie kept, as its own
// value tree, equal the golden file (field order, value kinds, 64-bit ids
// as {high, low}, undefined members).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/game_services.h"
#include "game/frontend/comms_data.h"
#include "game/frontend/location_texts.h"
#include "game/frontend/panel_movie_calls.h"
#include "game/frontend/ui_panel_data.h"
#include "game/frontend/ui_panel_objects.h"
#include "game/frontend/ui_panel_records.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/frontend/value_keys.h"
#include "game/interfaces/module_rack_records.h"
#include "platform/uikit/sui_heap_allocator.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/text/symbol.h"
#include "tools/uimovie/ui_movie_compiler.h"

namespace standin_panels_golden_test {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A kit value as text: objects {name: value, ...} in member order, arrays
// [...], unsigned integers with "u", texts quoted.
class Dumper final : public sui::ObjectVisitor {
 public:
  explicit Dumper(std::string* out) : out_(out) {}
  // Called back by VisitMembers for each member. The comma goes before every member but the first,
  // so an object ends without a trailing one.
  void Visit(const char* name, const sui::Value& value) override {
    if (!first_) *out_ += ", ";
    first_ = false;
    *out_ += std::string(name) + ": ";
    Dump(value, out_);
  }
  // Static, so array elements can recurse without a visitor; objects go through a new Dumper and
  // come back here by way of Visit.
  static void Dump(const sui::Value& value, std::string* out) {
    char number[64];
    switch (value.Type()) {
      case sui::kValueUndefined:
        *out += "undefined";
        return;
      case sui::kValueNull:
        *out += "null";
        return;
      case sui::kValueBoolean:
        *out += value.GetBool() ? "true" : "false";
        return;
      case sui::kValueInt:
        *out += std::to_string(value.GetInt());
        return;
      // The \"u\" keeps signed and unsigned apart: a 5 that changes from one kind to the other
      // becomes 5u and no longer matches the golden file.
      case sui::kValueUInt:
        *out += std::to_string(value.GetUInt()) + "u";
        return;
      case sui::kValueNumber:
        // Seventeen significant digits identify a double exactly, so a tiny change shows: 0.25
        // prints as 0.25, but 0.1 as 0.10000000000000001. The longest result is far below the 64
        // bytes of the buffer.
        std::snprintf(number, sizeof number, "%.17g", value.GetNumber());
        *out += number;
        return;
      case sui::kValueString:
        *out += "\"" + std::string(value.GetString()) + "\"";
        return;
      case sui::kValueStringW: {
        std::string text;
        // Each 16-bit unit is cut to one char, which keeps ASCII text intact. Wide and narrow
        // texts print alike, so the golden file does not tell these two kinds apart.
        for (const char16_t* c = value.GetStringW(); *c != 0; ++c) text += static_cast<char>(*c);
        *out += "\"" + text + "\"";
        return;
      }
      case sui::kValueArray: {
        *out += "[";
        for (uint32_t i = 0; i < value.GetArraySize(); ++i) {
          sui::Value element;
          if (i) *out += ", ";
          // An element that cannot be read leaves a gap after its comma, so the positions of the
          // others still show.
          if (value.GetElement(i, &element)) Dump(element, out);
        }
        *out += "]";
        return;
      }
      case sui::kValueObject: {
        *out += "{";
        // Each object needs its own Dumper, since first_ belongs to one object; sharing it would
        // put a comma in front of a nested object's first member.
        Dumper members(out);
        value.VisitMembers(&members);
        *out += "}";
        return;
      }
      default:
        *out += "<kind " + std::to_string(static_cast<int>(value.Type())) + ">";
        return;
    }
  }

 private:
  std::string* out_;
  bool first_ = true;
};

// Wraps values as one array argument. An empty list gives an array without elements, as the second
// argument of SetInventory below.
UIValueRef Array(std::vector<UIValueRef> values) {
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(values.size()));
  for (UIValueRef& v : values) list->Append(std::move(v));
  return list;
}

// A rack of named slots without module objects (every slot empty).
class EmptyRack final : public IModuleProvider {
 public:
  uint32_t SlotCount() const override { return 2; }
  oStringA SlotName(uint32_t index) const override { return oStringA(index == 0 ? "Hardpoint1" : "PaintJob"); }
  const ModuleSlotDefinition* SlotDefinition(uint32_t index) const override {
    // Every call rewrites the same record, so a pointer from an earlier call then describes the
    // slot asked for last. The member is mutable because this method is const.
    definition_ = ModuleSlotDefinition{};
    definition_.largestClass = index == 0 ? 2 : 0;
    return &definition_;
  }

 private:
  mutable ModuleSlotDefinition definition_{};
};

class StandInPanelsGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder goes in first, so it is in place while everything after it starts. Recorder and
    // allocator are handed over by address and, as fixture members, outlive the shutdown in
    // TearDown.
    sui::Install(&recorder_);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator_, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(512));
  }
  void TearDown() override {
    // The movie goes first, because values it still held would count as live in the pool check
    // below. The pointer is null when Play stopped before creating the interface.
    if (target_ != nullptr) target_->Unload();
    target_.reset();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    // Read after the shutdown steps, so violations they raise count as well. The recorder is then
    // uninstalled before the fixture destroys it.
    EXPECT_TRUE(recorder_.UnexpectedViolations().empty());
    sui::Install(nullptr);
  }
  // The movie compiled, loaded through its manager, open and ready.
  void Play() {
    sui::MovieData data;
    std::string error;
    ASSERT_TRUE(
        UIMovieCompiler::Compile(ReadFile(std::string(STANDIN_UI_SOURCE) + "/StandInPanels.xml"), &data, &error))
        << error;
    sui::LoaderStates states;
    states.scripts = true;
    auto* def = new sui::MovieDef(std::move(data), "StandInPanels.suim", states);
    definition_.name = "StandInPanels";
    target_ = std::make_unique<UIMovieInterface>(1, &definition_, 0, nullptr);
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    // Gives up this function's own reference once the view has been made, and does so before the
    // null check, so a failed Create does not skip it.
    def->Release();
    ASSERT_NE(view, nullptr);
    // The movie and manager pointers are taken now because the two owners are moved into the
    // interface by Load. Neither pointer owns anything, and Initialise is called after Load.
    kit_ = view->Movie();
    auto owned = std::make_unique<UICommunicationManager>(target_.get());
    UICommunicationManager* manager = owned.get();
    target_->Load(std::move(view), std::move(owned));
    ASSERT_TRUE(manager->Initialise(kit_));
    ASSERT_TRUE(target_->Open());
    // Readiness may take some frames; the loop allows four at most, and the check after it fails
    // if they were not enough.
    for (int frame = 0; frame < 4 && !target_->IsReadyForInvokes(); ++frame) target_->Advance(1 / 60.0f);
    ASSERT_TRUE(target_->IsReadyForInvokes());
  }
  // "<method>: <kept argument>" for each method, in the list's order.
  std::string Kept(const std::vector<const char*>& methods) {
    std::string out;
    for (const char* method : methods) {
      sui::Value kept;
      out += std::string(method) + ": ";
      // A method without a kept value gets a \"<not called>\" line, so a lost call shows in the
      // comparison next to the ones that arrived.
      if (kit_->GetVariable(&kept, (std::string("_root.panels.") + method).c_str())) {
        Dumper::Dump(kept, &out);
      } else {
        out += "<not called>";
      }
      out += "\n";
    }
    return out;
  }

  sui::HeapSysAllocator allocator_;
  sui::Recorder recorder_;
  // The interface is given this definition's address; being declared earlier, the definition is
  // also destroyed later.
  UIMovieDefinition definition_;
  std::unique_ptr<UIMovieInterface> target_;
  sui::Movie* kit_ = nullptr;
};

TEST_F(StandInPanelsGolden, EveryPanelCallAndBuilderReachesTheMovieAsTheGoldenFileSays) {
  ASSERT_NO_FATAL_FAILURE(Play());
  UIMovieProxy proxy(target_.get());

  // The panel calls.
  EXPECT_TRUE(PanelCalls::SwitchPanel(&proxy, 3));
  EXPECT_TRUE(PanelCalls::SetImage(&proxy, oStringA("StandInPanelIcon")));
  EXPECT_TRUE(PanelCalls::SetNameScreenCancelLabel(&proxy, oStringA("$NAME_SCREEN_back;")));
  EXPECT_TRUE(PanelCalls::SetButtonStates(&proxy, 2, 0, true, false, true, false));
  EXPECT_TRUE(PanelCalls::SetChecklistData(&proxy, {UIData::MakeListItem("$CHECK_fuel;", 0, true)}));
  EXPECT_TRUE(
      PanelCalls::SetControlInfoData(&proxy, oStringA("Key_Space"), oStringA("$Boost;"), oStringA("$Boost_desc;")));
  EXPECT_TRUE(PanelCalls::SetSystemInfoPopupDataAndShow(&proxy, 0.25f, -0.5f, "Sol", "$INFO;", "", {}, true, false));
  PanelCalls::WaitIndicator wait;
  // The indicator remembers what it sent, so the repeat below returns false. SendWaitState is
  // static and has no such memory.
  EXPECT_TRUE(wait.SetWaitState(&proxy, true, true));
  EXPECT_FALSE(wait.SetWaitState(&proxy, true, true));  // unchanged: nothing
  EXPECT_TRUE(PanelCalls::WaitIndicator::SendWaitState(&proxy, false));
  PanelCalls::GameTimeRecord time;
  time.hours = 1;
  time.minutes = 2;
  time.seconds = 3;
  time.day = 14;
  time.month = 11;
  time.year = 2014;
  PanelCalls::DateTimeSender clock;
  // The result is not checked here; the SetTime and SetDate lines of the kept text show what
  // arrived.
  clock.SetDateTime(&proxy, time);
  EXPECT_TRUE(UIData::SetInventory(&proxy, Array({UIData::MakeUidState(1, 0)}), Array({})));
  // 0x80000001 is above the signed 32-bit range: it prints as 2147483649u if it stays unsigned,
  // and as -2147483647 if it is turned into a signed integer.
  EXPECT_TRUE(UIData::SetModuleSelectedData(&proxy, 0x80000001u, true, false, true));
  const EmptyRack rack;
  EXPECT_TRUE(UIData::SetShipLoadoutOrLivery(&proxy, rack, {{0, 1500, 1, 0}}, 0));
  EXPECT_TRUE(UIData::SetShipLoadoutOrLivery(&proxy, rack, {{1, 0, 0, 1}}, 2));
  // The same arguments as the first loadout call except for the last: 0 is accepted and 3 is
  // refused.
  EXPECT_FALSE(UIData::SetShipLoadoutOrLivery(&proxy, rack, {{0, 1500, 1, 0}}, 3));

  // A payload of the builders, one of each family, with worked values.
  LocationInfo place;
  // Fields not set here keep the defaults of LocationInfo, and those defaults are part of what the
  // golden file fixes.
  place.type = 5;
  place.locationName = oStringA("$EXT_PANEL_location_not_scanned;");
  place.systemName = oStringA("$LOCATION_system_name:#name=Sol;");
  place.distance = FormatDistanceKey(true, 2.9e8f);
  place.scanInProgress = true;
  UIData::QuickActions actions;
  // The two offers put the first number above and below the second, 120 and 0 against 100; the
  // remaining actions stay at their defaults.
  actions.refuelAll = UIData::MakeServiceOffer(true, 120, 100);
  actions.repairAll = UIData::MakeServiceOffer(true, 0, 100);
  UIData::ShipyardShip ship;
  ship.id = 7;
  ship.shipModelName = oStringA("Hoopoe");
  ship.cost = FormatPriceKey64(52720);
  const UIData::StatIndicator both{"$A;", "&1", "$B;", "&2"};
  // Differs from the one above in its third text alone, which is null, so the builder is also run
  // with a missing text.
  const UIData::StatIndicator half{"$A;", "&1", nullptr, "&2"};
  // All rows travel as one array in a single call, so their order here is their order in the
  // golden file. Some numbers exceed 32 bits on purpose of coverage: 0x123456789 splits into high
  // 1 and low 591751049, 0x100000002 into high 1 and low 2, and 4294967296.0 is one more than an
  // unsigned 32-bit integer holds.
  EXPECT_TRUE(proxy.Invoke(
      "SetData",
      Array({UIData::MakeLocationInfo(place),
             UIData::MakeModuleStatus(1, 3, 0xBEEF, true, true, 2.5f, 2, 0.75f, true, 4, 1, oStringA("&12/24")),
             UIData::MakeQuickActions(actions),
             UIData::MakeRepairItem(0, oStringA("$Hull;"), 0.5f, 0.25f, 3, false),
             UIData::MakeMunitionsItem(1, oStringA("$Rail;"), 10, 80, 3.5f, 70, 12, true),
             UIData::MakeShipyardShip(ship),
             UIData::MakeStatIndicator(&both),
             UIData::MakeStatIndicator(&half),
             UIData::MakeMissionRow(1, 0x123456789ull, oStringA("$M;"), oStringA("Sol"), oStringA("&1h"), true, false),
             UIData::MakeFineOrVoucherRow(true, 9, oStringA("$FINE;"), oStringA("Sol"), oStringA("")),
             UIData::MakeStatChangeRow(oStringA("$Cargo;"), oStringA("&+2"), false, 2),
             UIData::MakeDestinationMarker(0.5f, -0.25f, 1500.0f, true, 1),
             UIData::MakeOptionItem(4, "$RESPAWN_here;", "$RESPAWN_here_desc;", true, 4294967296.0, false),
             UIData::MakeHeadingRow("$OPTIONS_audio;"),
             UIData::MakeSeparatorRow(),
             UIData::MakeContactListRow(9, 2, FormatDistanceKey(true, 1500.0f), true, false, oStringA("Ann"), 4),
             UIData::MakeListSeparator(oStringA("$COMMS_channel_local;")),
             UIData::MakeCommsLogLine(0, oStringA("Ann"), oStringA("&hello"), 2),
             UIData::MakeSystemLogEntry(oStringA("$CHAT_no_reply_target;")),
             UIData::MakePlayerPopup(4, 0x100000002ull,
                                     Array({UIData::MakePopupEntry(3, "$COMMS_send_friend_request;")})),
             UIData::MakeRankOfKind(1, 8),
             UIData::MakeEmptyModuleSlot(3, oStringA("$Slot_Armour;"), 5, false, true)})));

  target_->Advance(1 / 60.0f);
  // The order of this list is the order of lines in the golden file, and a method missing from it
  // is not compared at all.
  const std::string kept =
      Kept({"SwitchPanel", "SetImage", "SetNameScreenCancelLabel", "SetButtonStates", "SetChecklistData",
            "SetControlInfoData", "SetSystemInfoPopupDataAndShow", "SetTransparantWaitState", "SetWaitState", "SetTime",
            "SetDate", "SetInventory", "SetModuleSelectedData", "SetShipLoadout", "SetShipLivery", "SetData"});
  // A golden file that cannot be opened reads as empty text. The comparison then fails, since Kept
  // writes a line for each method, and the message prints the whole kept text.
  const std::string golden = ReadFile(PANELS_GOLDEN);
  EXPECT_EQ(kept, golden) << "the movie kept:\n" << kept;
}

}  // namespace standin_panels_golden_test
