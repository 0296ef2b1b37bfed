// The front end's stand-in screen movies, compiled from their documents in
// data/standin/ui and played under a movie interface: the game's calls fill
// them, the navigation buttons move their selection and send the screens'
// events.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_input_sources.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_message_adapters.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_heap_allocator.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/text/symbol.h"
#include "tools/uimovie/ui_movie_compiler.h"

namespace standin_screen_movies_test {

std::string ReadDocument(const char* name) {
  std::ifstream file(std::string(STANDIN_UI_SOURCE) + "/" + name + ".xml", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

using HeapAllocator = sui::HeapSysAllocator;

// An event's arguments as text: "ItemSelected(11)", "FloatOptionChanged(7, 0.6)".
std::string Describe(const char* name, const UIValueRef& value) {
  std::string text = std::string(name) + "(";
  UIRef<UIValueArray> list = value ? value->AsArray() : UIRef<UIValueArray>();
  for (uint32_t i = 0; list && i < list->Count(); ++i) {
    const UIValueRef& v = list->At(i);
    if (i > 0) text += ", ";
    if (v->Type() == kUIValueArrayType) {
      text += Describe("", v);
      continue;
    }
    switch (v->Type()) {
      case kUIValueBool:
        text += v->AsBool() ? "true" : "false";
        break;
      case kUIValueInt:
        text += std::to_string(v->AsInt());
        break;
      case kUIValueUInt:
        text += std::to_string(v->AsUInt());
        break;
      case kUIValueFloat:
      case kUIValueNumber: {
        char number[32];
        std::snprintf(number, sizeof number, "%g", v->AsDouble());
        text += number;
        break;
      }
      case kUIValueString:
        text += "\"" + std::string(v->AsStringA().Text()) + "\"";
        break;
      default:
        text += "?";
    }
  }
  return text + ")";
}

// Every event the screens listen for, in the order the movie sent them.
class EventLog final : public UIInterfaceListener {
 public:
  EventLog() { AddAll(std::make_index_sequence<std::size(kNames)>()); }
  const UIHandlerTable* Handlers() const override { return &table_; }
  std::vector<std::string> Take() { return std::move(seen_); }
  // Argument i of the last event as the screens' handlers read an unsigned
  // argument.
  uint32_t LastUInt(uint32_t i) const { return UIMessageAdapter::UIntAt(last_, i); }

 private:
  static constexpr const char* kNames[] = {"ItemSelected",
                                           "BackPressed",
                                           "Save",
                                           "Cancel",
                                           "BoolOptionChanged",
                                           "UintOptionChanged",
                                           "FloatOptionChanged",
                                           "Exit",
                                           "SelectionBoxIndexChanged",
                                           "SendReport",
                                           "BindingOptionSelected",
                                           "AxisOptionSelected",
                                           "TextInputBegin",
                                           "TextInputEnd",
                                           "TextInput",
                                           "SpacePressed",
                                           "OnSelectNameConfirm",
                                           "OnSelectNameCancel",
                                           "OnSelectPackageConfirm",
                                           "OnSelectPackageCancel",
                                           "OnPanel",
                                           "GetFriendsData",
                                           "SetFriendRequestAccept",
                                           "GetFriendOptions",
                                           "SetChosenFriendOption",
                                           "GetFriendSearch",
                                           "SendFriendRequest",
                                           "GetGroupsData",
                                           "GetGroupRoster",
                                           "SetGroupInviteAccept",
                                           "SendGroupJoinRequest",
                                           "SetGroupRequestAccept",
                                           "GetGroupMemberOptions",
                                           "SetChosenGroupMemberOption",
                                           "GetGroupSearch",
                                           "GetBlockedPlayers",
                                           "SetPlayerUnblock",
                                           "SetMessageWindowSelectOk"};
  template <size_t... N>
  void AddAll(std::index_sequence<N...>) {
    (Add<N>(), ...);
  }
  template <size_t N>
  void Add() {
    table_.Register(kNames[N], &EventLog::Seen<N>);
  }
  template <size_t N>
  static void Seen(void* owner, const UIValueRef& value) {
    static_cast<EventLog*>(owner)->seen_.push_back(Describe(kNames[N], value));
    static_cast<EventLog*>(owner)->last_ = value;
  }
  UIHandlerTable table_;
  std::vector<std::string> seen_;
  UIValueRef last_;
};

// The map's messages as the map panels take them (the game's own table of
// map handlers and its argument conversions), each written as
// "Name(arguments)" in the order they came.
class MapEvents final : public UIInterfaceListener, public IUIMapEvents {
 public:
  MapEvents() { UIHandlerSets::AddMapHandlers(&table_); }
  const UIHandlerTable* Handlers() const override { return &table_; }
  void* HandlerOwner() override { return static_cast<UIEventOwner*>(static_cast<IUIMapEvents*>(this)); }
  std::vector<std::string> Take() { return std::move(seen_); }

  void OnButtonStateChanged(int32_t button, int32_t state) override { Note("ButtonStateChanged", button, state); }
  void OnVisualisationChangedTypeNone(int32_t slot, int32_t kind) override {
    Note("OnVisualisationChangedTypeNone", slot, kind);
  }
  void OnVisualisationChangedTypeEnum(int32_t slot, int32_t kind, uint32_t mask) override {
    Note("OnVisualisationChangedTypeEnum", slot, kind, mask);
  }
  void OnVisualisationChangedTypeScalar(int32_t slot, int32_t kind, float low, float high) override {
    Note("OnVisualisationChangedTypeScalar", slot, kind, low, high);
  }
  void OnRealisticViewToggle(bool on) override { Note("OnRealisticViewToggle", on); }
  void OnMouseOver() override { Note("OnMouseOver"); }
  void OnMouseOut() override { Note("OnMouseOut"); }
  void OnSelectLock() override { Note("OnSelectLock"); }
  void OnTextInputBegin() override { Note("TextInputBegin"); }
  void OnTextInputEnd() override { Note("TextInputEnd"); }
  void OnFindSystem(const oStringA& name, bool exact) override {
    seen_.push_back(std::string("FindSystem(\"") + name.Text() + "\", " + (exact ? "exact" : "not exact") + ")");
  }
  void OnExit() override { Note("Exit"); }
  void OnTradeCommodityFilterChange(uint32_t commodity, bool on) override {
    Note("OnTradeCommodityFilterChange", commodity, on);
  }
  void OnTradeCategoryFilterChange(uint32_t category, bool on) override {
    Note("OnTradeCategoryFilterChange", category, on);
  }
  void OnTradeEnabledChange(bool on) override { Note("OnTradeEnabledChange", on); }
  void OnSelectSystemInfoBtn(int32_t button) override { Note("OnSelectSystemInfoBtn", button); }
  void OnCargoSliderChanged(float value) override { Note("CargoSliderChanged", value); }
  void OnShortestStateChanged(int32_t state) override { Note("ShortestStateChanged", state); }
  void OnLowFuelStateChanged(int32_t state) override { Note("LowFuelStateChanged", state); }

 private:
  // Bools as true or false, numbers as the stream writes them.
  template <typename... Values>
  void Note(const char* name, Values... values) {
    std::ostringstream text;
    text << std::boolalpha << name << "(";
    const char* separator = "";
    ((text << separator << values, separator = ", "), ...);
    (void)separator;
    seen_.push_back(text.str() + ")");
  }
  UIHandlerTable table_;
  std::vector<std::string> seen_;
};

class StandInScreenMovies : public ::testing::Test {
 protected:
  void SetUp() override {
    sui::Install(&recorder_);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator_, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(128));
    events_ = std::make_unique<EventLog>();  // its names need the symbol table
  }
  void TearDown() override {
    if (target_) {
      target_->DetachListener(events_.get());
      target_->Unload();
      target_.reset();
    }
    events_.reset();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    EXPECT_TRUE(recorder_.UnexpectedViolations().empty());
    sui::Install(nullptr);
  }

  // The movie compiled from its document, open and ready for the game's calls.
  void Play(const char* movie) {
    sui::MovieData data;
    std::string error;
    ASSERT_TRUE(UIMovieCompiler::Compile(ReadDocument(movie), &data, &error)) << movie << ": " << error;
    sui::LoaderStates states;
    states.scripts = true;
    auto* def = new sui::MovieDef(std::move(data), std::string(movie) + ".suim", states);
    definition_.name = movie;
    target_ = std::make_unique<UIMovieInterface>(1, &definition_, 0, nullptr);
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    def->Release();
    ASSERT_NE(view, nullptr);
    sui::Movie* kit = view->Movie();
    kit_ = kit;
    auto owned = std::make_unique<UICommunicationManager>(target_.get());
    UICommunicationManager* manager = owned.get();
    target_->Load(std::move(view), std::move(owned));
    ASSERT_TRUE(manager->Initialise(kit));
    ASSERT_TRUE(target_->Open());
    for (int frame = 0; frame < 4 && !target_->IsReadyForInvokes(); ++frame) target_->Advance(1 / 60.0f);
    ASSERT_TRUE(target_->IsReadyForInvokes());
    target_->AttachListener(events_.get());
    mark_ = recorder_.Mark();
  }
  void Call(const char* method, UIValueRef argument) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(1);
    arguments->Append(std::move(argument));
    EXPECT_TRUE(target_->Invoke(method, std::move(arguments))) << method;
    Frame();
  }
  // A call with several arguments.
  void CallWith(const char* method, std::initializer_list<UIValueRef> values) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (const UIValueRef& v : values) arguments->Append(v);
    EXPECT_TRUE(target_->Invoke(method, std::move(arguments))) << method;
    Frame();
  }
  void Frame() {
    target_->Advance(1 / 60.0f);
    target_->DeliverGameEvents();
  }
  // Space-separated buttons, each pressed and let go in a frame of its own.
  void Press(const char* buttons) {
    std::istringstream words(buttons);
    std::string word;
    while (words >> word) {
      EXPECT_TRUE(target_->SendInputButton(oSymbol(oStringA(word.c_str())), 1)) << word;
      EXPECT_TRUE(target_->SendInputButton(oSymbol(oStringA(word.c_str())), 2)) << word;
      Frame();
    }
  }
  // Text events for the movie ({3, c} a character, {0, k} a key press),
  // then a frame.
  void Type(const std::vector<UITextEvent>& events) {
    EXPECT_TRUE(target_->SendKeyEvents(events));
    Frame();
  }
  static std::vector<UITextEvent> Characters(const char* text) {
    std::vector<UITextEvent> events;
    for (const char* c = text; *c != 0; ++c) events.push_back({3, static_cast<uint8_t>(*c)});
    return events;
  }
  // A text of the movie's display list ("_root.panel.title.text").
  std::string Shown(const char* path) {
    sui::Value value;
    if (!kit_->GetVariable(&value, path) || value.Type() != sui::kValueStringW) return "<none>";
    std::string text;
    for (const char16_t* c = value.GetStringW(); *c != 0; ++c) text += static_cast<char>(*c);
    return text;
  }
  // A flag of the movie's display list ("_root.panel.visible").
  bool Flag(const char* path) {
    sui::Value value;
    return kit_->GetVariable(&value, path) && value.GetBool();
  }
  // What the movie's scripts reported as faults since it opened.
  std::vector<std::string> Faults() {
    std::vector<std::string> faults;
    for (const std::string& text : recorder_.Texts(mark_, {sui::Entry::Kit})) {
      if (text.rfind("script ", 0) == 0) faults.push_back(text);
    }
    return faults;
  }

  void DialogBoxRound();

  static UIValueRef Item(const char* label, int32_t id, bool selectable) {
    UIRef<UIDataObject> item = UIDataObject4::Create();
    item->SetStringField(0, "label", label);
    item->SetIntField(1, "id", id);
    item->SetBoolField(2, "selectable", selectable);
    item->SetStringField(3, "description", "");
    return UIValueRef(item);
  }
  static UIValueRef List(std::initializer_list<UIValueRef> values) {
    UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (const UIValueRef& v : values) list->Append(v);
    return UIValueRef(list);
  }
  static UIValueRef Menu(UIValueRef items, bool hasBack, int32_t defaultItem) {
    UIRef<UIDataObject> data = UIDataObject5::Create();
    data->SetStringField(0, "title", "$MENU_title;");
    data->SetObjectField(1, "items", std::move(items));
    data->SetBoolField(2, "hasBack", hasBack);
    data->SetStringField(3, "backLabel", "");
    data->SetIntField(4, "defaultItem", defaultItem);
    return UIValueRef(data);
  }
  static UIValueRef Selectability(int32_t id, bool selectable) {
    UIRef<UIDataObject> change = UIDataObject2::Create();
    change->SetIntField(0, "id", id);
    change->SetBoolField(1, "selectable", selectable);
    return UIValueRef(change);
  }
  static UIValueRef Heading(const char* label) {
    UIRef<UIDataObject> row = UIDataObject2::Create();
    row->SetStringField(0, "label", label);
    row->SetIntField(1, "type", -1);
    return UIValueRef(row);
  }
  static UIValueRef Option(int32_t id, const char* label, int32_t type, UIValueRef value, bool selectable = true) {
    UIRef<UIDataObject> row = UIDataObject6::Create();
    row->SetIntField(0, "callbackID", id);
    row->SetStringField(1, "label", label);
    row->SetBoolField(2, "selectable", selectable);
    row->SetIntField(3, "type", type);
    row->SetValue(4, "initialValue", std::move(value));
    row->SetStringField(5, "description", "");
    return UIValueRef(row);
  }
  static UIValueRef Entries(uint32_t count) {
    UIRef<UIValueArray> list = UIValueArray::Create(count);
    for (uint32_t i = 0; i < count; ++i) list->Append(UIValue::MakeText("entry"));
    return UIValueRef(list);
  }

  sui::Recorder recorder_;
  HeapAllocator allocator_;
  UIMovieDefinition definition_;
  std::unique_ptr<UIMovieInterface> target_;
  sui::Movie* kit_ = nullptr;
  std::unique_ptr<EventLog> events_;
  uint64_t mark_ = 0;
};

// The menu starts at its default item (an id, not a place), wraps round,
// sends the selected item's id, passes over an item marked unselectable and
// takes it again once marked selectable; releases and other buttons do
// nothing.
TEST_F(StandInScreenMovies, TheMenuSelectsByIdFromItsDefaultAndHonoursSelectability) {
  ASSERT_NO_FATAL_FAILURE(Play("BasicMenu"));
  Call("SetData",
       Menu(List({Item("$MENU_play;", 0, true), Item("$MENU_options;", 2, true), Item("$MENU_quit;", 5, true)}), true,
            2));
  Call("Show", nullptr);
  EXPECT_EQ(Shown("_root.panel.title.text"), "$MENU_title;");
  EXPECT_EQ(Shown("_root.panel.row2.text"), "$MENU_quit;");
  EXPECT_EQ(Shown("_root.panel.row3.text"), "");
  Press("Select Down Select Down Select Up Up Select Left Right Confirm Select");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"ItemSelected(2)", "ItemSelected(5)", "ItemSelected(0)",
                                                       "ItemSelected(2)", "ItemSelected(2)"}));
  Call("SetItemSelectability", List({Selectability(5, false), Selectability(9, true)}));
  Press("Down Select Down Select");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"ItemSelected(0)"}));
  Call("SetItemSelectability", List({Selectability(5, true)}));
  Press("Up Select Back");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"ItemSelected(5)", "BackPressed()"}));
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// Without a back entry "Back" sends nothing; a menu without items and a
// default id that no item has leave the selection at the first item; a
// ninth item is selectable though only eight rows are drawn.
TEST_F(StandInScreenMovies, TheMenuCopesWithNoBackNoItemsAndMoreItemsThanRows) {
  ASSERT_NO_FATAL_FAILURE(Play("BasicMenu"));
  Press("Select Down Back");
  Call("SetData", Menu(List({}), false, 3));
  Press("Up Down Select Back");
  EXPECT_TRUE(events_->Take().empty());
  Call("SetData", Menu(List({Item("a", 10, true), Item("b", 11, true), Item("c", 12, true), Item("d", 13, true),
                             Item("e", 14, true), Item("f", 15, true), Item("g", 16, true), Item("h", 17, true),
                             Item("i", 18, true)}),
                       false, 99));
  EXPECT_EQ(Shown("_root.panel.row7.text"), "h");
  Press("Select Up Select Back");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"ItemSelected(10)", "ItemSelected(18)"}));
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The dialog box, in either style, shows its text and countdown (none
// below 0) and sends its buttons' ids; it has no back entry.
TEST_F(StandInScreenMovies, TheDialogBoxShowsItsTextAndCountdownAndSendsItsButtons) {
  for (const char* movie : {"DialogBox", "StationDialogBox"}) {
    SCOPED_TRACE(movie);
    ASSERT_NO_FATAL_FAILURE(Play(movie));
    DialogBoxRound();
    target_->DetachListener(events_.get());
    target_->Unload();
    target_.reset();
  }
}

void StandInScreenMovies::DialogBoxRound() {
  Call("SetData", UIData::MakeListDialog("$DIALOG_TITLE_quit;", "$DIALOG_quit;", 1, false,
                                         List({Item("$DIALOG_No;", 0, true), Item("$DIALOG_Yes;", 1, true)}), false));
  Call("Show", nullptr);
  EXPECT_EQ(Shown("_root.panel.dialog.text"), "$DIALOG_quit;");
  Call("SetCountdownTime", UIValue::MakeInt(9));
  EXPECT_EQ(Shown("_root.panel.countdown.text"), "9");
  Call("SetCountdownTime", UIValue::MakeInt(-1));
  EXPECT_EQ(Shown("_root.panel.countdown.text"), "");
  Press("Select Back Down Select");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"ItemSelected(1)", "ItemSelected(0)"}));
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// Left and right change the selected row as its type says and send the
// new value: a bool flips, a float steps by 0.1 and stops at 0 and 1, a
// combo steps through its entries and stops at either end; headings and
// unselectable rows send nothing. "UpdateOption" and "UpdateData" replace
// a row's value, so the next step starts from it. Confirm saves, Back
// cancels.
TEST_F(StandInScreenMovies, TheOptionsScreenStepsEachRowKindAndSendsItsMessages) {
  ASSERT_NO_FATAL_FAILURE(Play("OptionsScreen"));
  UIRef<UIDataObject> data = UIDataObject2::Create();
  data->SetStringField(0, "title", "$OPTIONS_graphics;");
  data->SetValue(1, "optionsList",
                 List({Heading("$OPTIONS_display;"), Option(5, "bloom", 0, UIValue::MakeBool(false)),
                       Option(7, "gamma", 1, UIValue::MakeNumber(0.85)),
                       UIData::MakeOptionRow(17, "preset", true, 1, Entries(3), ""),
                       Option(9, "locked", 0, UIValue::MakeBool(true), false)}));
  Call("SetData", UIValueRef(data));
  EXPECT_EQ(Shown("_root.panel.row3.text"), "preset");
  Press("Left Right Down Right Left Down Right Right Left Down Left Left Right Right Right Down Right Confirm Back");
  EXPECT_EQ(
      events_->Take(),
      (std::vector<std::string>{"BoolOptionChanged(5, true)", "BoolOptionChanged(5, false)",
                                "FloatOptionChanged(7, 0.95)", "FloatOptionChanged(7, 1)", "FloatOptionChanged(7, 0.9)",
                                "UintOptionChanged(17, 0)", "UintOptionChanged(17, 0)", "UintOptionChanged(17, 1)",
                                "UintOptionChanged(17, 2)", "UintOptionChanged(17, 2)", "Save()", "Cancel()"}));

  Call("UpdateOption", UIData::MakeOptionRow(17, "preset", true, 0, Entries(3), ""));
  Call("UpdateData",
       List({Option(7, "gamma", 1, UIValue::MakeNumber(0.05)), Option(42, "absent", 0, UIValue::MakeBool(true))}));
  Press("Up Right");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"UintOptionChanged(17, 1)"}));
  // The entry as the option screens read an unsigned argument.
  EXPECT_EQ(events_->LastUInt(1), 1u);
  Press("Up Left Left");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"FloatOptionChanged(7, 0)", "FloatOptionChanged(7, 0)"}));
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// Select on a key binding row asks for its primary binding, on an axis
// row for the axis; on other rows it sends nothing. "DisplayInfo" shows its
// text under the rows.
TEST_F(StandInScreenMovies, TheOptionsScreenAsksForABindingOnItsBindingRows) {
  ASSERT_NO_FATAL_FAILURE(Play("OptionsScreen"));
  UIRef<UIDataObject> data = UIDataObject2::Create();
  data->SetStringField(0, "title", "$MENU_options_controls;");
  data->SetValue(1, "optionsList",
                 List({Heading("$Flight;"),
                       UIData::MakeButtonBindingRow(1, oStringA("$ThrottleUp;"), true, oStringW(u"&R"), oStringW(),
                                                    false, false, ""),
                       UIData::MakeAxisBindingRow(2, oStringA("$YawAxis;"), true, oStringW(), false, 0.25f, false, ""),
                       Option(3, "gear", 0, UIValue::MakeBool(false))}));
  Call("SetData", UIValueRef(data));
  Press("Select Down Select Down Select Down Select");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"BindingOptionSelected(1, 0)", "AxisOptionSelected(2)"}));
  Call("DisplayInfo", UIValue::MakeText("$UNASSIGNED_MESSAGE:#button=&R:#sematic=\"ThrottleUp\";"));
  EXPECT_EQ(Shown("_root.panel.info.text"), "$UNASSIGNED_MESSAGE:#button=&R:#sematic=\"ThrottleUp\";");
  Call("ReleaseBindingLock", nullptr);
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// Every screen movie says "UIOpened" when the game opens it and "UIClosed"
// once the game's "Close" has reached it, so that a closing screen stays
// drawn until then and a screen on the same movie waits for it.
TEST_F(StandInScreenMovies, EveryScreenSaysWhenItIsOpenedAndWhenItHasClosed) {
  for (const char* movie :
       {"BasicMenu", "DialogBox", "StationDialogBox", "OptionsScreen", "Credits", "Help", "Vignette",
        "MultiplayerStatistics", "TextDisplay", "MultiplayerOptions", "ChatWindow", "ReportPlayerDialog",
        "CockpitChatPanel", "NewCommanderScreen", "FriendsManagement", "GalaxyMapUI"}) {
    SCOPED_TRACE(movie);
    ASSERT_NO_FATAL_FAILURE(Play(movie));
    EXPECT_FALSE(target_->IsShown());  // "Open" waits for the movie's next frame
    Frame();
    EXPECT_TRUE(target_->IsShown());
    EXPECT_TRUE(target_->Close());
    EXPECT_TRUE(target_->IsDisplayed());  // closed, not yet gone
    Frame();
    EXPECT_FALSE(target_->IsShown());
    EXPECT_FALSE(target_->IsDisplayed());
    EXPECT_TRUE(Faults().empty()) << Faults()[0];
    target_->DetachListener(events_.get());
    target_->Unload();
    target_.reset();
  }
}

// The map panel movie offers every call of the galaxy map's panels and of
// the orrery, keeps each call's arguments and shows the route's ends and
// the popup's label; its script sends each step's map message with the
// step's arguments, which reach the map's handlers with their values.
TEST_F(StandInScreenMovies, TheMapPanelOffersTheMapsCallsAndPlaysItsScriptOfMapMessages) {
  ASSERT_NO_FATAL_FAILURE(Play("GalaxyMapUI"));
  for (const char* const* list : {UIMethodLists::kGalaxyMapPanel, UIMethodLists::kSystemMap}) {
    for (uint32_t i = 0; list[i] != nullptr; ++i) {
      EXPECT_TRUE(target_->HasMember(oSymbol(oStringA(list[i])))) << list[i];
    }
  }
  MapEvents map;
  target_->AttachListener(&map);

  UIRef<UIDataObject> ends = UIDataObject2::Create();
  ends->SetStringField(0, "current", "Sol");
  ends->SetStringField(1, "destination", "Sirius");
  Call("SetRouteData", ends);
  EXPECT_EQ(Shown("_root.panel.origin.text"), "Sol");
  EXPECT_EQ(Shown("_root.panel.destination.text"), "Sirius");
  UIRef<UIDataObject> popup = UIDataObject1::Create();
  popup->SetStringField(0, "label", "Sirius");
  Call("SetSystemInfoPopupDataAndShow", popup);
  EXPECT_EQ(Shown("_root.panel.popup.text"), "Sirius");
  CallWith("HideSystemInfoPopup", {});
  EXPECT_EQ(Shown("_root.panel.popup.text"), "");
  CallWith("SetDataFields", {UIValue::MakeInt(3), UIValue::MakeBool(true)});
  sui::Value kept;
  ASSERT_TRUE(kit_->GetVariable(&kept, "_root.hud.SetDataFields"));
  ASSERT_TRUE(kept.IsArray());
  EXPECT_EQ(kept.GetArraySize(), 2u);

  // A script: find Sirius, press the popup's buttons 4 and 5, an option, a
  // filter of each kind, the cargo slider, then leave.
  struct Step {
    const char* message;
    std::vector<UIValueRef> args;
  };
  const std::vector<Step> steps = {
      {"FindSystem", {UIValue::MakeText("Sirius"), UIValue::MakeBool(true)}},
      {"OnSelectSystemInfoBtn", {UIValue::MakeInt(4)}},
      {"OnSelectSystemInfoBtn", {UIValue::MakeInt(5)}},
      {"ButtonStateChanged", {UIValue::MakeInt(4), UIValue::MakeInt(1)}},
      {"OnVisualisationChangedTypeEnum", {UIValue::MakeInt(0), UIValue::MakeInt(3), UIValue::MakeUInt(6)}},
      {"OnVisualisationChangedTypeScalar",
       {UIValue::MakeInt(1), UIValue::MakeInt(1), UIValue::MakeFloat(0.5f), UIValue::MakeFloat(2.5f)}},
      {"CargoSliderChanged", {UIValue::MakeFloat(12.5f)}},
      {"Exit", {}},
  };
  UIRef<UIValueArray> script = UIValueArray::Create(static_cast<uint32_t>(steps.size()));
  for (const Step& step : steps) {
    UIRef<UIValueArray> args = UIValueArray::Create(static_cast<uint32_t>(step.args.size()));
    for (const UIValueRef& arg : step.args) args->Append(arg);
    UIRef<UIDataObject> row = UIDataObject2::Create();
    row->SetStringField(0, "message", step.message);
    row->SetValue(1, "args", args);
    script->Append(row);
  }
  Call("StandInPlayScript", script);
  EXPECT_EQ(map.Take(), (std::vector<std::string>{
                            "FindSystem(\"Sirius\", exact)", "OnSelectSystemInfoBtn(4)", "OnSelectSystemInfoBtn(5)",
                            "ButtonStateChanged(4, 1)", "OnVisualisationChangedTypeEnum(0, 3, 6)",
                            "OnVisualisationChangedTypeScalar(1, 1, 0.5, 2.5)", "CargoSliderChanged(12.5)", "Exit()"}));
  // An empty script, a number in place of the list and a step without a
  // message send nothing (and the movie goes on).
  UIRef<UIValueArray> blank = UIValueArray::Create(1);
  blank->Append(UIDataObject1::Create());
  Call("StandInPlayScript", UIValueArray::Create(0));
  Call("StandInPlayScript", UIValue::MakeInt(3));
  Call("StandInPlayScript", blank);
  EXPECT_TRUE(map.Take().empty());
  Call("SetRouteData", ends);
  EXPECT_EQ(Shown("_root.panel.destination.text"), "Sirius");
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
  target_->DetachListener(&map);
}

// The new commander screen stays hidden until the game asks for the name
// screen; left and right step the name (stopping at either end), "Select"
// confirms the name and then the package, "Back" on the package goes back
// to the name and on the name cancels; a message stays until the next
// "Select".
TEST_F(StandInScreenMovies, TheNewCommanderScreenChoosesANameAndSendsItWithThePackage) {
  ASSERT_NO_FATAL_FAILURE(Play("NewCommanderScreen"));
  Call("SetExitText", UIValue::MakeText("$NEW_COMMANDER_SCREEN_Exit;"));
  EXPECT_EQ(Shown("_root.panel.exit.text"), "$NEW_COMMANDER_SCREEN_Exit;");
  EXPECT_FALSE(Flag("_root.panel.visible"));
  Press("Select");
  EXPECT_TRUE(events_->Take().empty());  // not shown yet: nothing to send
  EXPECT_TRUE(target_->Invoke("ShowNameScreen", UIRef<UIValueArray>()));
  Frame();
  EXPECT_TRUE(Flag("_root.panel.visible"));
  EXPECT_EQ(Shown("_root.panel.commander.text"), "STAND-IN-ROOKIE");
  EXPECT_FALSE(Flag("_root.panel.package.visible"));
  Press("Left");
  EXPECT_EQ(Shown("_root.panel.commander.text"), "STAND-IN-ROOKIE");
  Press("Right Right Right");
  EXPECT_EQ(Shown("_root.panel.commander.text"), "ADMIN");
  Press("Select");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"OnSelectNameConfirm(\"ADMIN\")"}));
  EXPECT_TRUE(Flag("_root.panel.package.visible"));
  Press("Left Back");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"OnSelectPackageCancel()"}));
  EXPECT_FALSE(Flag("_root.panel.package.visible"));
  EXPECT_EQ(Shown("_root.panel.commander.text"), "ADMIN");
  Press("Left Select Select");
  EXPECT_EQ(events_->Take(),
            (std::vector<std::string>{"OnSelectNameConfirm(\"STAND-IN-WINGMAN\")", "OnSelectPackageConfirm(0)"}));
  // The game's refusal: the message and the name screen again.
  Call("SetMessage", UIValue::MakeText("CommanderNameTaken"));
  EXPECT_TRUE(target_->Invoke("ShowNameScreen", UIRef<UIValueArray>()));
  Frame();
  EXPECT_EQ(Shown("_root.panel.message.text"), "CommanderNameTaken");
  EXPECT_FALSE(Flag("_root.panel.package.visible"));
  Press("Select");
  EXPECT_EQ(Shown("_root.panel.message.text"), "");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"OnSelectNameConfirm(\"STAND-IN-WINGMAN\")"}));
  Press("Back Back");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"OnSelectPackageCancel()", "OnSelectNameCancel()"}));
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The friends screen stays still until the game shows it; each panel asks
// the game for its lists, shows them as rows (the first eight) and sends
// the selected row's action; the options of a friend or a member stand in
// place of the rows until one is chosen or "Back"; lists that come
// meanwhile are kept for then.
TEST_F(StandInScreenMovies, TheFriendsScreenShowsEachPanelsRowsAndSendsTheirActions) {
  const auto user = [](uint32_t id, const char* name) {
    UIRef<UIDataObject> item = UIDataObject2::Create();
    item->SetUIntField(0, "id", id);
    item->SetStringField(1, "name", name);
    return UIValueRef(item);
  };
  const auto options = [](uint32_t id, bool canIgnore, bool canInvite, bool canRemove) {
    UIRef<UIDataObject> item = UIDataObject5::Create();
    item->SetUIntField(0, "id", id);
    item->SetBoolField(1, "isFriend", false);
    item->SetBoolField(2, "canIgnore", canIgnore);
    item->SetBoolField(3, "canInvite", canInvite);
    item->SetBoolField(4, "canRemove", canRemove);
    return UIValueRef(item);
  };
  const auto rows = [&] {
    std::vector<std::string> shown;
    for (int i = 0; i < 8; ++i) shown.push_back(Shown(("_root.panel.rows.row" + std::to_string(i) + ".text").c_str()));
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    return shown;
  };
  using Rows = std::vector<std::string>;
  using Events = std::vector<std::string>;
  ASSERT_NO_FATAL_FAILURE(Play("FriendsManagement"));
  Press("Select CycleNextPanel Back");
  EXPECT_TRUE(events_->Take().empty());  // not shown yet
  CallWith("SetInitData", {UIValue::MakeUInt(7), UIValue::MakeText("Stand-in Player")});
  EXPECT_EQ(Shown("_root.panel.group.text"), "Stand-in Player");
  EXPECT_TRUE(target_->Invoke("Show", UIRef<UIValueArray>()));
  Frame();
  EXPECT_TRUE(Flag("_root.panel.visible"));
  EXPECT_EQ(Shown("_root.panel.title.text"), "FRIENDS");
  EXPECT_EQ(events_->Take(), (Events{"OnPanel(1)", "GetFriendsData()"}));

  // Friends: a request accepted, a friend's options; a list that comes
  // while they show waits for them to go.
  CallWith("SetFriendsData", {List({user(9, "Stand-in Trader")}), List({user(8, "Stand-in Wingmate")}),
                              List({user(11, "Stand-in Rival")})});
  EXPECT_EQ(rows(), (Rows{"Stand-in Trader", "Stand-in Wingmate", "Stand-in Rival"}));
  Press("Select Down Select");
  EXPECT_EQ(events_->Take(), (Events{"SetFriendRequestAccept(9, true)", "GetFriendOptions(8)"}));
  Call("SetFriendOptions", options(8, true, false, false));
  EXPECT_EQ(rows(), (Rows{"remove", "ignore"}));
  CallWith("SetFriendsData", {List({}), List({user(8, "Stand-in Wingmate"), user(9, "Stand-in Trader")}), List({})});
  EXPECT_EQ(rows(), (Rows{"remove", "ignore"}));
  Press("Down Select");
  EXPECT_EQ(events_->Take(), (Events{"SetChosenFriendOption(8, 2)"}));
  EXPECT_EQ(events_->LastUInt(1), 2u);  // as the screen reads the option
  EXPECT_EQ(rows(), (Rows{"Stand-in Wingmate", "Stand-in Trader"}));

  // The player search: left and right step the search row's text
  // (stopping at the last), a found player is sent a request.
  Press("CycleNextPanel");
  EXPECT_EQ(events_->Take(), (Events{"OnPanel(2)"}));
  EXPECT_EQ(events_->LastUInt(0), 2u);
  EXPECT_EQ(rows(), (Rows{"stand-in"}));
  Press("Right Right Right Select");
  EXPECT_EQ(events_->Take(), (Events{"GetFriendSearch(\"stranger\")"}));
  CallWith("SetFriendSearchData", {List({user(10, "Stand-in Stranger")}), UIValue::MakeUInt(1)});
  EXPECT_EQ(rows(), (Rows{"stranger", "Stand-in Stranger"}));
  Press("Down Left Select");  // left off the search row changes nothing
  EXPECT_EQ(rows(), (Rows{"stranger", "Stand-in Stranger"}));
  EXPECT_EQ(events_->Take(), (Events{"SendFriendRequest(10)"}));

  // Groups: an invitation accepted, a group's roster with a member's
  // options, back to the rows and back to the groups.
  Press("CycleNextPanel");
  EXPECT_EQ(events_->Take(), (Events{"OnPanel(3)", "GetGroupsData()"}));
  CallWith("SetGroupsData", {List({user(8, "Stand-in Wingmate")}), List({user(12, "Stand-in Escort")})});
  Press("Down Select Up Select");
  EXPECT_EQ(events_->Take(), (Events{"SetGroupInviteAccept(12, true)", "OnPanel(5)", "GetGroupRoster(8)"}));
  EXPECT_EQ(Shown("_root.panel.title.text"), "ROSTER");
  EXPECT_TRUE(rows().empty());
  UIRef<UIDataObject> roster = UIDataObject6::Create();
  roster->SetUIntField(0, "id", 8);
  roster->SetStringField(1, "name", "Stand-in Wingmate");
  roster->SetBoolField(2, "own", false);
  roster->SetObjectField(3, "requests", List({user(13, "Stand-in Asker")}));
  roster->SetObjectField(4, "online", List({}));
  roster->SetObjectField(5, "others", List({user(9, "Stand-in Trader")}));
  Call("SetGroupRosterData", UIValueRef(roster));
  EXPECT_EQ(Shown("_root.panel.heading.text"), "Stand-in Wingmate");
  EXPECT_EQ(rows(), (Rows{"Stand-in Asker", "Stand-in Trader"}));
  Press("Select Down Select");
  EXPECT_EQ(events_->Take(), (Events{"SetGroupRequestAccept(13, true)", "GetGroupMemberOptions(9)"}));
  Call("SetGroupMemberOptions", options(9, true, false, true));
  EXPECT_EQ(rows(), (Rows{"ignore", "remove"}));
  Press("Back");
  EXPECT_EQ(rows(), (Rows{"Stand-in Asker", "Stand-in Trader"}));
  Press("Down Select");
  Call("SetGroupMemberOptions", options(9, false, true, true));
  EXPECT_EQ(rows(), (Rows{"invite", "remove"}));
  Press("Down Select Back");
  EXPECT_EQ(events_->Take(),
            (Events{"GetGroupMemberOptions(9)", "SetChosenGroupMemberOption(9, 4)", "OnPanel(3)", "GetGroupsData()"}));
  EXPECT_EQ(Shown("_root.panel.heading.text"), "");

  // The group search (the search row keeps its text), then on to the
  // blocked players: the first eight rows, an empty panel that does
  // nothing.
  Press("CycleNextPanel Select");
  CallWith("SetGroupSearchData", {List({user(8, "Stand-in Wingmate")})});
  Press("Down Select");
  EXPECT_EQ(events_->Take(), (Events{"OnPanel(4)", "GetGroupSearch(\"stranger\")", "SendGroupJoinRequest(8)"}));
  Press("CycleNextPanel Up Down Select");
  EXPECT_EQ(events_->Take(), (Events{"OnPanel(7)", "GetBlockedPlayers()"}));
  std::vector<UIValueRef> blocked;
  for (uint32_t id = 20; id < 30; ++id) blocked.push_back(user(id, ("Blocked" + std::to_string(id)).c_str()));
  UIRef<UIValueArray> many = UIValueArray::Create(10);
  for (const UIValueRef& b : blocked) many->Append(b);
  Call("SetBlockedData", UIValueRef(many));
  EXPECT_EQ(rows().size(), 8u);
  EXPECT_EQ(rows().back(), "Blocked27");
  Press("Up Select");  // round to the last row
  EXPECT_EQ(events_->Take(), (Events{"SetPlayerUnblock(27)"}));
  Press("CycleNextPanel CyclePreviousPanel CyclePreviousPanel");
  EXPECT_EQ(events_->Take(),
            (Events{"OnPanel(1)", "GetFriendsData()", "OnPanel(7)", "GetBlockedPlayers()", "OnPanel(4)"}));

  // A message stands until the player confirms it with "Select", which
  // does nothing else; a notice shows its code.
  Call("SetMessage", UIValue::MakeText("$DIALOG_Server_Error_Text; 503"));
  CallWith("SetUpdateNotify", {UIValueRef(), UIValue::MakeInt(6)});
  EXPECT_EQ(Shown("_root.panel.message.text"), "$DIALOG_Server_Error_Text; 503");
  EXPECT_EQ(Shown("_root.panel.notice.text"), "6");
  Press("Down Select");
  EXPECT_EQ(Shown("_root.panel.message.text"), "");
  EXPECT_EQ(events_->Take(), (Events{"SetMessageWindowSelectOk()"}));
  Press("Up Select Back");
  EXPECT_EQ(events_->Take(), (Events{"GetGroupSearch(\"stranger\")", "Exit()"}));
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The credits show their rows from the start; "Select" and "Back" leave with
// "Exit", the other buttons and the releases do nothing.
TEST_F(StandInScreenMovies, TheCreditsShowTheirRowsAndLeaveOnSelectOrBack) {
  ASSERT_NO_FATAL_FAILURE(Play("Credits"));
  EXPECT_EQ(Shown("_root.panel.title.text"), "$CREDITS_title;");
  EXPECT_EQ(Shown("_root.panel.row1.text"), "$CREDITS_programming_names;");
  Press("Up Down Left Right Confirm");
  EXPECT_TRUE(events_->Take().empty());
  Press("Select Back");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"Exit()", "Exit()"}));
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The help lists its pages' titles; up and down move round them without a
// word to the game, "Back" sends "BackPressed", "Select" nothing.
TEST_F(StandInScreenMovies, TheHelpListsItsPagesAndGoesBack) {
  ASSERT_NO_FATAL_FAILURE(Play("Help"));
  const auto page = [](const char* title, const char* id) {
    UIRef<UIDataObject> topic = UIDataObject2::Create();
    topic->SetStringField(0, "title", title);
    topic->SetStringField(1, "id", id);
    return UIValueRef(topic);
  };
  UIRef<UIDataObject> data = UIDataObject1::Create();
  data->SetObjectField(0, "items", List({page("$HELP_flight;", "flight"), page("$HELP_docking;", "docking")}));
  Call("SetData", UIValueRef(data));
  EXPECT_EQ(Shown("_root.panel.row1.text"), "$HELP_docking;");
  EXPECT_EQ(Shown("_root.panel.row2.text"), "");
  Press("Up Down Down Select Left");
  EXPECT_TRUE(events_->Take().empty());
  Press("Back");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"BackPressed()"}));
  UIRef<UIDataObject> none = UIDataObject1::Create();
  none->SetObjectField(0, "items", List({}));
  Call("SetData", UIValueRef(none));
  EXPECT_EQ(Shown("_root.panel.row0.text"), "");
  Press("Up Down Back");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"BackPressed()"}));
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The statistics show each row's label and a counter's tally beside it (a
// heading has none); a second "SetData" with fewer rows clears the rest;
// "Back" sends "BackPressed", the other buttons nothing.
TEST_F(StandInScreenMovies, TheStatisticsShowHeadingsAndTalliesAndGoBack) {
  ASSERT_NO_FATAL_FAILURE(Play("MultiplayerStatistics"));
  const auto row = [](const char* label, const char* tally) {
    UIRef<UIDataObject> entry = tally != nullptr ? UIDataObject3::Create() : UIDataObject2::Create();
    entry->SetIntField(0, "type", tally != nullptr ? 1 : 0);
    entry->SetStringField(1, "label", label);
    if (tally != nullptr) entry->SetStringField(2, "tally", tally);
    return UIValueRef(entry);
  };
  Call("SetData", List({row("$KILLS;", nullptr), row("$DEATHS;", "3"), row("$HUMAN_KILLS;", "12")}));
  EXPECT_EQ(Shown("_root.panel.label0.text"), "$KILLS;");
  EXPECT_EQ(Shown("_root.panel.tally0.text"), "");
  EXPECT_EQ(Shown("_root.panel.label2.text"), "$HUMAN_KILLS;");
  EXPECT_EQ(Shown("_root.panel.tally2.text"), "12");
  Call("SetData", List({row("$CRIMES;", "1")}));
  EXPECT_EQ(Shown("_root.panel.tally0.text"), "1");
  EXPECT_EQ(Shown("_root.panel.label2.text"), "");
  EXPECT_EQ(Shown("_root.panel.tally2.text"), "");
  Press("Up Down Select Back");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"BackPressed()"}));
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The vignette shows nothing until "Show", which gives its kind.
TEST_F(StandInScreenMovies, TheVignetteShowsItsKindOnShow) {
  ASSERT_NO_FATAL_FAILURE(Play("Vignette"));
  Frame();
  EXPECT_EQ(Shown("_root.frame.kind.text"), "");
  Call("Show", UIValue::MakeInt(2));
  EXPECT_EQ(Shown("_root.frame.kind.text"), "2");
  Press("Select Back");
  EXPECT_TRUE(events_->Take().empty());
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The text display's areas each have the row of their id modulo 8: made
// empty, filled by "SetText", emptied by "DestroyTextArea"; an id eight
// past another takes its row; placements and alignments are kept.
TEST_F(StandInScreenMovies, TheTextDisplayFillsTheRowsOfItsAreasByTheirIds) {
  ASSERT_NO_FATAL_FAILURE(Play("TextDisplay"));
  const auto id = [](uint32_t value) { return UIValue::MakeUInt(value); };
  Call("CreateTextArea", id(0));
  Call("CreateTextArea", id(3));
  CallWith("SetTransform", {id(3), UIValue::MakeNumber(0.1), UIValue::MakeNumber(0.2), UIValue::MakeNumber(0.5),
                            UIValue::MakeNumber(0.1)});
  CallWith("SetText", {id(0), UIValue::MakeText("$SCENARIO_goal;")});
  CallWith("SetText", {id(3), UIValue::MakeText("$SCENARIO_hint;")});
  CallWith("SetAlign", {id(3), id(1), id(2)});
  Call("CreateTextArea", id(255));
  CallWith("SetText", {id(255), UIValue::MakeText("last")});
  EXPECT_EQ(Shown("_root.area0.text"), "$SCENARIO_goal;");
  EXPECT_EQ(Shown("_root.area3.text"), "$SCENARIO_hint;");
  EXPECT_EQ(Shown("_root.area7.text"), "last");
  EXPECT_EQ(Shown("_root.area1.text"), "");
  Call("DestroyTextArea", id(0));
  EXPECT_EQ(Shown("_root.area0.text"), "");
  Call("CreateTextArea", id(11));  // row 3 again
  EXPECT_EQ(Shown("_root.area3.text"), "");
  CallWith("SetText", {id(11), UIValue::MakeText("again")});
  EXPECT_EQ(Shown("_root.area3.text"), "again");
  Press("Select Back");
  EXPECT_TRUE(events_->Take().empty());
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The map's label texture writes each kind's list into its cells in order
// (star and region entries by their label, grid entries as texts), empties
// the cells past a shorter list and leaves entries past its cells out.
TEST_F(StandInScreenMovies, TheMapLabelsWriteEachListIntoItsKindsCells) {
  ASSERT_NO_FATAL_FAILURE(Play("GalaxyMapLabels"));
  const auto label = [](const char* text) {
    UIRef<UIDataObject> entry = UIDataObject2::Create();
    entry->SetStringField(0, "label", text);
    entry->SetFloatField(1, "alpha", 1.0f);
    return UIValueRef(entry);
  };
  Call("SetStarNames", List({label("Sol"), label("Sirius"), label("Procyon")}));
  Call("SetRegionNames", List({label("Inner Orion Spur")}));
  Call("SetGridLabels", List({UIValue::MakeText("x 0"), UIValue::MakeText("x 1000")}));
  EXPECT_EQ(Shown("_root.star0.text"), "Sol");
  EXPECT_EQ(Shown("_root.star2.text"), "Procyon");
  EXPECT_EQ(Shown("_root.star3.text"), "");
  EXPECT_EQ(Shown("_root.region0.text"), "Inner Orion Spur");
  EXPECT_EQ(Shown("_root.grid1.text"), "x 1000");
  // A shorter list empties the cells after it; nothing else moves.
  Call("SetStarNames", List({label("Altair")}));
  EXPECT_EQ(Shown("_root.star0.text"), "Altair");
  EXPECT_EQ(Shown("_root.star1.text"), "");
  EXPECT_EQ(Shown("_root.star2.text"), "");
  EXPECT_EQ(Shown("_root.region0.text"), "Inner Orion Spur");
  // 41 names fill the 40 star cells; the last is left out.
  UIRef<UIValueArray> many = UIValueArray::Create(41);
  for (int i = 0; i < 41; ++i) many->Append(label(("Star " + std::to_string(i)).c_str()));
  Call("SetStarNames", UIValueRef(many));
  EXPECT_EQ(Shown("_root.star39.text"), "Star 39");
  EXPECT_EQ(Shown("_root.region0.text"), "Inner Orion Spur");
  // An empty list empties every cell of its kind.
  Call("SetGridLabels", List({}));
  EXPECT_EQ(Shown("_root.grid0.text"), "");
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The ship and scenario choice shows the entry at each box's index (an
// index past the list held at its last entry), steps the box in focus and
// stops at either end, saying each step, and sends both indices on
// "Select"; with empty lists it stays at 0 without a fault.
// The report screen shows the name it is given and its outcome; left and
// right step the reason or the kind in focus, stopping at either end;
// "Select" sends the report with the date it was given, "Back" "Exit".
TEST_F(StandInScreenMovies, TheReportScreenStepsReasonAndKindAndSendsTheReport) {
  ASSERT_NO_FATAL_FAILURE(Play("ReportPlayerDialog"));
  UIRef<UIDataObject> data = UIDataObject7::Create();
  const char* const fields[] = {"year", "month", "day", "hour", "minute"};
  const uint32_t date[] = {2015, 7, 3, 9, 5};
  for (uint32_t i = 0; i < 5; ++i) data->SetUIntField(i, fields[i], date[i]);
  data->SetStringField(5, "playerName", "Cmdr Nuisance");
  data->SetBoolField(6, "audioAvailable", false);
  Call("SetData", UIValueRef(data));
  EXPECT_EQ(Shown("_root.panel.player.text"), "Cmdr Nuisance");
  EXPECT_EQ(Shown("_root.panel.reason.text"), "$REPORT_PLAYER_spamming;");
  EXPECT_EQ(Shown("_root.panel.kind.text"), "$REPORT_PLAYER_text;");
  struct Case {
    const char* buttons;
    const char* reason;
    const char* kind;
    const char* sent;
  };
  const std::vector<Case> cases = {
      {"Up Down", "$REPORT_PLAYER_spamming;", "$REPORT_PLAYER_text;",
       "SendReport(0, \"Cmdr Nuisance\", 0, 0, \"\", false, (2015, 7, 3, 9, 5))"},
      {"Left Right Right", "$REPORT_PLAYER_abusive;", "$REPORT_PLAYER_text;",
       "SendReport(0, \"Cmdr Nuisance\", 2, 0, \"\", false, (2015, 7, 3, 9, 5))"},
      {"Right Right Right Right Right", "$REPORT_PLAYER_other;", "$REPORT_PLAYER_text;",
       "SendReport(0, \"Cmdr Nuisance\", 5, 0, \"\", false, (2015, 7, 3, 9, 5))"},
      {"Down Right Right Right", "$REPORT_PLAYER_other;", "$REPORT_PLAYER_other;",
       "SendReport(0, \"Cmdr Nuisance\", 5, 2, \"\", false, (2015, 7, 3, 9, 5))"},
      {"Left Up Left", "$REPORT_PLAYER_hacking;", "$REPORT_PLAYER_voice;",
       "SendReport(0, \"Cmdr Nuisance\", 4, 1, \"\", false, (2015, 7, 3, 9, 5))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons);
    Press(c.buttons);
    EXPECT_EQ(Shown("_root.panel.reason.text"), c.reason);
    EXPECT_EQ(Shown("_root.panel.kind.text"), c.kind);
    EXPECT_TRUE(events_->Take().empty());
    Press("Select");
    EXPECT_EQ(events_->Take(), (std::vector<std::string>{c.sent}));
    // The reason and the kind as the report screen reads them.
    EXPECT_EQ(c.sent, "SendReport(0, \"Cmdr Nuisance\", " + std::to_string(events_->LastUInt(2)) + ", " +
                          std::to_string(events_->LastUInt(3)) + ", \"\", false, (2015, 7, 3, 9, 5))");
  }
  Call("SetMessage", UIValue::MakeText("error 500"));
  EXPECT_EQ(Shown("_root.panel.message.text"), "error 500");
  Press("Confirm Back");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"Exit()"}));
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

TEST_F(StandInScreenMovies, TheShipAndScenarioChoiceStepsEachBoxAndSendsBothIndices) {
  ASSERT_NO_FATAL_FAILURE(Play("MultiplayerOptions"));
  const auto ship = [](const char* label, int32_t cost) {
    UIRef<UIDataObject> entry = UIDataObject4::Create();
    entry->SetStringField(0, "label", label);
    entry->SetStringField(1, "description", "$SHIP_desc;");
    entry->SetStringField(2, "icon", "");
    entry->SetIntField(3, "cost", cost);
    return UIValueRef(entry);
  };
  const auto scenario = [](const char* label) {
    UIRef<UIDataObject> entry = UIDataObject3::Create();
    entry->SetStringField(0, "label", label);
    entry->SetStringField(1, "description", "$SCENARIO_desc;");
    entry->SetStringField(2, "icon", "");
    return UIValueRef(entry);
  };
  const auto choice = [](UIValueRef ships, UIValueRef scenarios, int32_t shipsIndex, int32_t scenariosIndex) {
    UIRef<UIDataObject> data = UIDataObject6::Create();
    data->SetObjectField(0, "ships", std::move(ships));
    data->SetObjectField(1, "scenarios", std::move(scenarios));
    data->SetStringField(2, "name", "Jarrett");
    data->SetIntField(3, "credits", 9999999);
    data->SetIntField(4, "shipsIndex", shipsIndex);
    data->SetIntField(5, "scenariosIndex", scenariosIndex);
    return UIValueRef(data);
  };
  Call("SetData", choice(List({ship("Shearwater", 0), ship("Egret", 7500), ship("Crane", 350000)}),
                         List({scenario("Combat"), scenario("Trade")}), 1, 7));
  EXPECT_EQ(Shown("_root.panel.commander.text"), "Jarrett");
  EXPECT_EQ(Shown("_root.panel.shipLabel.text"), "Egret");
  EXPECT_EQ(Shown("_root.panel.shipCost.text"), "7500");
  EXPECT_EQ(Shown("_root.panel.scenarioLabel.text"), "Trade");
  Press("Right Right Down Left Left Select Up Left Confirm Back");
  EXPECT_EQ(events_->Take(),
            (std::vector<std::string>{
                "SelectionBoxIndexChanged(\"ShipSelect\", 2)", "SelectionBoxIndexChanged(\"ShipSelect\", 2)",
                "SelectionBoxIndexChanged(\"ScenarioSelect\", 0)", "SelectionBoxIndexChanged(\"ScenarioSelect\", 0)",
                "ItemSelected(2, 0)", "SelectionBoxIndexChanged(\"ShipSelect\", 1)", "BackPressed()"}));
  EXPECT_EQ(Shown("_root.panel.shipLabel.text"), "Egret");
  EXPECT_EQ(Shown("_root.panel.scenarioLabel.text"), "Combat");

  Call("SetData", choice(List({}), List({}), -3, 4));
  EXPECT_EQ(Shown("_root.panel.shipLabel.text"), "");
  EXPECT_EQ(Shown("_root.panel.scenarioLabel.text"), "");
  Press("Left Right Down Right Select");
  EXPECT_EQ(events_->Take(), (std::vector<std::string>{"ItemSelected(0, 0)"}));
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The chat window lists the groups' labels and puts each log line at the
// foot of its log, the older lines moving up and the oldest going; a system
// line has no target. It takes no navigation.
TEST_F(StandInScreenMovies, TheChatWindowListsTheGroupsAndScrollsItsLog) {
  ASSERT_NO_FATAL_FAILURE(Play("ChatWindow"));
  const auto row = [](const char* label) {
    UIRef<UIDataObject> entry = UIDataObject2::Create();
    entry->SetStringField(0, "label", label);
    entry->SetBoolField(1, "hasOptions", true);
    return UIValueRef(entry);
  };
  const auto chat = [](const char* target, const char* message) {
    UIRef<UIDataObject> line = UIDataObject4::Create();
    line->SetIntField(0, "type", 1);
    line->SetStringField(1, "target", target);
    line->SetStringField(2, "message", message);
    line->SetIntField(3, "group", 0);
    return UIValueRef(line);
  };
  const auto system = [](const char* message) {
    UIRef<UIDataObject> line = UIDataObject2::Create();
    line->SetIntField(0, "type", 2);
    line->SetStringField(1, "message", message);
    return UIValueRef(line);
  };
  Call("SetGroupList", List({row("$COMMS_channel_local;"), row("Cmdr A")}));
  EXPECT_EQ(Shown("_root.panel.group1.text"), "Cmdr A");
  EXPECT_EQ(Shown("_root.panel.group2.text"), "");
  Call("PushMultipleMessagesToLog", List({chat("Cmdr A", "&o7"), system("$COMMS_channel_open;")}));
  EXPECT_EQ(Shown("_root.panel.target4.text"), "Cmdr A");
  EXPECT_EQ(Shown("_root.panel.message4.text"), "&o7");
  EXPECT_EQ(Shown("_root.panel.target5.text"), "");
  EXPECT_EQ(Shown("_root.panel.message5.text"), "$COMMS_channel_open;");
  for (const char* text : {"&1", "&2", "&3", "&4", "&5"}) Call("PushMessageToLog", chat("Cmdr B", text));
  EXPECT_EQ(Shown("_root.panel.message0.text"), "$COMMS_channel_open;");
  EXPECT_EQ(Shown("_root.panel.target0.text"), "");
  EXPECT_EQ(Shown("_root.panel.target1.text"), "Cmdr B");
  EXPECT_EQ(Shown("_root.panel.message5.text"), "&5");
  Call("PushMultipleMessagesToLog", List({}));
  EXPECT_EQ(Shown("_root.panel.message5.text"), "&5");
  Call("SetGroupList", List({}));
  EXPECT_EQ(Shown("_root.panel.group0.text"), "");
  Call("SetLeaderField", UIValue::MakeText("Cmdr B:"));
  EXPECT_EQ(Shown("_root.panel.prompt.text"), "Cmdr B:");
  Press("Up Down Select Back");
  EXPECT_TRUE(events_->Take().empty());
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The cockpit chat panel shows the latest log line (a system line without
// a target), the first group label, the prompt and the input line.
TEST_F(StandInScreenMovies, TheCockpitChatPanelShowsTheLatestLine) {
  ASSERT_NO_FATAL_FAILURE(Play("CockpitChatPanel"));
  const auto line = [](int32_t type, const char* target, const char* message) {
    UIRef<UIDataObject> entry = UIDataObject4::Create();
    entry->SetIntField(0, "type", type);
    entry->SetStringField(1, "target", target);
    entry->SetStringField(2, "message", message);
    entry->SetIntField(3, "group", 2);
    return UIValueRef(entry);
  };
  const auto label = [](const char* text) {
    UIRef<UIDataObject> entry = UIDataObject2::Create();
    entry->SetStringField(0, "label", text);
    entry->SetBoolField(1, "hasOptions", true);
    return UIValueRef(entry);
  };
  Call("PushMessageToLog", line(0, "Cmdr A", "&hello"));
  EXPECT_EQ(Shown("_root.strip.target.text"), "Cmdr A");
  EXPECT_EQ(Shown("_root.strip.message.text"), "&hello");
  Call("PushMultipleMessagesToLog", List({line(1, "Cmdr B", "&one"), line(2, "", "$CHAT_no_reply_target;")}));
  EXPECT_EQ(Shown("_root.strip.target.text"), "");
  EXPECT_EQ(Shown("_root.strip.message.text"), "$CHAT_no_reply_target;");
  Call("SetGroupList", List({label("$COMMS_channel_local;")}));
  EXPECT_EQ(Shown("_root.strip.group.text"), "$COMMS_channel_local;");
  Call("SetLeaderField", UIValue::MakeText("To Cmdr A:"));
  EXPECT_EQ(Shown("_root.strip.prompt.text"), "To Cmdr A:");
  Call("ShowPopup", label("popup"));
  Call("HidePopup", nullptr);
  Call("FocusOn", UIValue::MakeInt(1));
  Call("RemoveTextFromInputField", UIValue::MakeText("/r"));
  EXPECT_EQ(Shown("_root.strip.typed.text"), "");
  EXPECT_TRUE(Faults().empty()) << Faults()[0];
}

// The two chat movies (the cockpit panel and the front end's window) take
// typed keys only while their input line is shown: characters join the
// typed text (control characters do not), a space also says
// "SpacePressed" with the text so far, backspace takes the last character
// off, return says "TextInput" with the line and empties it;
// "RemoveTextFromInputField" takes a command off the front only.
TEST_F(StandInScreenMovies, TheChatMoviesTakeTypedKeysWhileTheirInputLineIsShown) {
  for (const auto& [movie, typed] :
       {std::pair{"CockpitChatPanel", "_root.strip.typed.text"}, std::pair{"ChatWindow", "_root.panel.typed.text"}}) {
    SCOPED_TRACE(movie);
    ASSERT_NO_FATAL_FAILURE(Play(movie));
    Type({{3, 'h'}, {3, 'i'}, {0, 13}});
    EXPECT_TRUE(events_->Take().empty());
    EXPECT_EQ(Shown(typed), "");
    Call("FocusOn", UIValue::MakeInt(1));
    EXPECT_EQ(events_->Take(), (std::vector<std::string>{"TextInputBegin()"}));
    Type(Characters("/t Bo"));
    Type({{3, '\t'}, {3, ' '}, {3, 'h'}, {3, 'x'}, {0, 8}, {3, 'i'}});
    EXPECT_EQ(Shown(typed), "/t Bo hi");
    EXPECT_EQ(events_->Take(), (std::vector<std::string>{"SpacePressed(\"/t \")", "SpacePressed(\"/t Bo \")"}));
    Type({{0, 13}});
    EXPECT_EQ(events_->Take(), (std::vector<std::string>{"TextInput(\"/t Bo hi\")"}));
    EXPECT_EQ(Shown(typed), "");
    // Backspace on an empty line, return on an empty line.
    Type({{0, 8}, {0, 13}});
    EXPECT_EQ(events_->Take(), (std::vector<std::string>{"TextInput(\"\")"}));
    Type(Characters("/r"));
    Type({{3, ' '}, {3, 0xE9}});
    events_->Take();
    CallWith("RemoveTextFromInputField", {UIValue::MakeText("/x "), UIValue::MakeBool(true)});
    CallWith("RemoveTextFromInputField", {UIValue::MakeText("r "), UIValue::MakeBool(true)});
    EXPECT_EQ(Shown(typed), "/r \xE9");
    CallWith("RemoveTextFromInputField", {UIValue::MakeText("/r "), UIValue::MakeBool(true)});
    Type({{0, 13}});
    EXPECT_EQ(events_->Take(), (std::vector<std::string>{"TextInput(\"\xC3\xA9\")"}));
    Call("FocusOff", UIValue::MakeInt(1));
    EXPECT_EQ(events_->Take(), (std::vector<std::string>{"TextInputEnd()"}));
    Type({{3, 'a'}, {0, 13}});
    EXPECT_TRUE(events_->Take().empty());
    EXPECT_EQ(Shown(typed), "");
    EXPECT_TRUE(Faults().empty()) << Faults()[0];
    target_->DetachListener(events_.get());
    target_->Unload();
    target_.reset();
  }
}

}  // namespace standin_screen_movies_test
