/*
 * Runs front-end screens whose texts, items and target states come from the words of a resource
 * record and whose display is a UI movie. When a movie opens, its screen gets a proxy, attaches
 * its event handlers and, except for the credits, builds UI values and passes them to the movie.
 * Events from the movie come back through the handlers and end in GoTo, which asks the state
 * machine for a state named in the record. The basic menu also remembers what it last told the
 * movie, so later updates send differences only. The help screen picks its pages before opening
 * and may leave the movie closed.
 */
#include "game/screens/menu_screens.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/random_event_services.h"
#include "game/interfaces/stats_group.h"
#include "game/screens/screen_records.h"

// The menu movie's methods.
class MenuProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  // The function-local static draws one id on the first call and returns the same id for the rest
  // of the run.
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  // The method names a movie has to offer before GetProxy hands out this proxy; both menu
  // activities rely on that check before they send anything.
  static const char* const* Methods() { return UIMethodLists::kScenarioList; }
  bool SetData(const UIValueRef& data) { return Invoke("SetData", data); }
  bool SetItemSelectability(const UIValueRef& changes) { return Invoke("SetItemSelectability", changes); }
};

namespace {

// The credits movie takes no data: any movie serves.
constexpr const char* kNoMethods[] = {nullptr};
using CreditsProxy = ScreenProxy<kNoMethods>;

// Returns false without a request when the machine or the state is null, so the event methods can
// pass a record's empty state word straight through.
bool GoTo(ICodeStateMachine* machine, const StateRecord* state) {
  return machine != nullptr && state != nullptr && machine->GoToState(state);
}

// {"id", "selectable"}, named from a set made once for the batch.
UIRef<UIDataObject> MakeSelectability(const UIFieldNames& names, int32_t id, bool selectable) {
  // The field indices must follow the order of the caller's name set, 0 for the id and 1 for the
  // flag, because the setters take the name from that position.
  UIRef<UIDataObject> change = UIDataObject2::Create();
  if (change.Get() == nullptr) return change;
  change->SetInt(0, names, id);
  change->SetBool(1, names, selectable);
  return change;
}

}  // namespace

// --- BasicMenuActivity --------------------------------------------------------

BasicMenuActivity::BasicMenuActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr),
      handlers_(static_cast<IUIListEvents*>(this), &UIHandlerSets::AddListHandlers) {
  const uint32_t count = Param(2);
  // The limit is tested before the block is looked up. On either fault itemCount_ stays 0, so the
  // item loops do nothing and ItemAt never reads through items_.
  if (count > kMaxItems) {
    recordFault_ = oStringA::FromFormat("Menu record: %u items, at most %u", count, kMaxItems);
    return;
  }
  items_ = ScreenRecords::Block(Param(1), count, kItemWords);
  if (count > 0 && items_ == nullptr) {
    recordFault_ = oStringA::FromFormat("Menu record: its %u items do not lie in the resource arena", count);
    return;
  }
  // Set last, once the block is known to hold this many items; a count above 0 therefore implies a
  // usable items_ pointer.
  itemCount_ = count;
}

// Covers a menu destroyed while its movie is still open: the handlers were built on a pointer to
// this object and must not outlive it.
BasicMenuActivity::~BasicMenuActivity() { handlers_.Detach(Binding().Interface()); }

BasicMenuActivity::Item BasicMenuActivity::ItemAt(uint32_t index) const {
  // An index past the end gives empty texts, kind 0 and a null state, which GoTo then ignores.
  if (index >= itemCount_) return Item{"", "", 0, "", nullptr};
  // Items lie back to back, five words each: item 2 starts at word 10, so its condition kind is
  // word 12 and its state word 14.
  const uint32_t* item = items_ + static_cast<size_t>(index) * kItemWords;
  return Item{ScreenRecords::Text(item[0]), ScreenRecords::Text(item[1]), item[2], ScreenRecords::Text(item[3]),
              ScreenRecords::State(item[4])};
}

bool BasicMenuActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // A record fault is settled in the constructor and does not change, so it is reported before the
  // base class is asked about the movie.
  if (!recordFault_.IsEmpty()) return reporter.AddReason(recordFault_);
  return UiScreenActivity::IsReadyToStart(reporter);
}

void BasicMenuActivity::OnMovieOpened() {
  // proxy_ doubles as the sign that the movie can take data: while it is null, SendSelectability
  // returns at once.
  proxy_ = Binding().GetProxy<MenuProxy>();
  if (proxy_ == nullptr) return;  // the movie lacks a method: shown without data
  handlers_.Attach(Binding().Interface());

  // Sized again at each open, which also clears the answers left from an earlier one.
  visible_.assign(itemCount_, 0);
  UIRef<UIValueArray> list = UIValueArray::Create(itemCount_);
  const UIFieldNames names{"label", "id", "selectable", "description"};
  for (uint32_t i = 0; i < itemCount_; ++i) {
    const Item item = ItemAt(i);
    // Without a game flow there is nobody to ask, so the item is shown.
    const bool shown = flow_ == nullptr || flow_->IsMenuItemVisible(item.conditionKind, item.conditionName);
    // Noted before the list is checked, so visible_ holds the flow's answer even if no entry can
    // be made for the item.
    visible_[i] = shown ? 1 : 0;
    if (!shown || !list) continue;
    UIRef<UIDataObject> entry = UIDataObject4::Create();
    if (entry.Get() == nullptr) continue;
    entry->SetText(0, names, item.label);
    // The id is the index in the record, not the position on screen. With items 0, 1 and 2 and
    // item 1 hidden, the movie gets ids 0 and 2, and selecting the second entry reports 2, which
    // ItemAt resolves directly.
    entry->SetInt(1, names, static_cast<int32_t>(i));
    entry->SetBool(2, names, true);
    entry->SetText(3, names, item.description);
    list->Append(UIValueRef(entry));
  }
  UIRef<UIDataObject> data = UIDataObject5::Create();
  if (data.Get() != nullptr) {
    data->SetStringField(0, "title", ScreenRecords::Text(Param(0)));
    data->SetObjectField(1, "items", UIValueRef(list));
    data->SetBoolField(2, "hasBack", Param(3) != 0);
    data->SetStringField(3, "backLabel", ScreenRecords::Text(Param(4)));
    data->SetIntField(4, "defaultItem", static_cast<int32_t>(Param(5)));
    proxy_->SetData(UIValueRef(data));
  }
  // The movie has just been told that the shown items are selectable, so this copy is the matching
  // baseline. The pass below then sends only the items the flow refuses.
  selectable_ = visible_;
  // A full pass, because items whose kind is not a condition are skipped by Update and would
  // otherwise keep the initial true.
  SendSelectability(false);
  // Show follows the data and the corrections, so the menu appears with its final content; it is
  // sent even if the data object could not be made.
  proxy_->Show();
}

void BasicMenuActivity::OnMovieClosing() {
  // Detached first, so no event arrives while the proxy is being dropped; clearing the proxy then
  // stops further selectability messages until the next open.
  handlers_.Detach(Binding().Interface());
  proxy_ = nullptr;
}

bool BasicMenuActivity::Update(float seconds) {
  (void)seconds;
  // Limited to conditional kinds, which spares the flow a query per frame for items whose answer
  // is not expected to change.
  SendSelectability(true);
  return false;  // the menu stays in its list while open
}

// Unlike the per-frame pass, this one asks about shown items of every kind.
void BasicMenuActivity::UpdateSelectability() { SendSelectability(false); }

void BasicMenuActivity::SendSelectability(bool conditionalOnly) {
  // Outside an open movie there is no proxy, and before the first open the vectors do not have one
  // element per item; the loop indexes both and needs the sizes to match.
  if (proxy_ == nullptr || visible_.size() != itemCount_ || selectable_.size() != itemCount_) return;
  UIRef<UIValueArray> changes;
  const UIFieldNames names{"id", "selectable"};
  for (uint32_t i = 0; i < itemCount_; ++i) {
    // A hidden item has no entry in the movie, so there is nothing to change.
    if (visible_[i] == 0) continue;
    // Only the condition is read: the other texts are not needed here.
    const uint32_t* item = items_ + static_cast<size_t>(i) * kItemWords;
    const uint32_t kind = item[2];
    if (conditionalOnly && !IsConditional(kind)) continue;
    const bool selectable = flow_ == nullptr || flow_->IsMenuItemSelectable(kind, ScreenRecords::Text(item[3]));
    // Only a difference from the last answer goes on. If selectable_ is {1, 1, 1} and the flow now
    // refuses item 1, one change {1, false} is sent and the vector becomes {1, 0, 1}; the same
    // answer next frame sends nothing.
    if ((selectable_[i] != 0) == selectable) continue;
    selectable_[i] = selectable ? 1 : 0;
    // Made at the first difference, so a frame without changes creates no array and sends no
    // message.
    if (!changes) changes = UIValueArray::Create(4);
    if (changes) changes->Append(UIValueRef(MakeSelectability(names, static_cast<int32_t>(i), selectable)));
  }
  if (changes && changes->Count() > 0) proxy_->SetItemSelectability(UIValueRef(changes));
}

void BasicMenuActivity::OnItemSelected(int32_t item) {
  // The sign is tested before the cast, since -1 would become 4294967295 as an unsigned index.
  if (item < 0 || static_cast<uint32_t>(item) >= itemCount_) return;
  GoTo(StateMachine(), ItemAt(static_cast<uint32_t>(item)).state);
}

void BasicMenuActivity::OnBackPressed() { GoTo(StateMachine(), ParamState(6)); }

// --- PrivateGroupMenuActivity -------------------------------------------------

PrivateGroupMenuActivity::PrivateGroupMenuActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      handlers_(static_cast<IUIListEvents*>(this), &UIHandlerSets::AddListHandlers) {}

PrivateGroupMenuActivity::~PrivateGroupMenuActivity() { handlers_.Detach(Binding().Interface()); }

void PrivateGroupMenuActivity::OnMovieOpened() {
  MenuProxy* proxy = Binding().GetProxy<MenuProxy>();
  if (proxy == nullptr) return;
  handlers_.Attach(Binding().Interface());
  // The commander data may be absent or have no groups; the menu then opens with an empty list,
  // its title and its back entry.
  const PrivateGroups* groups = commanders_ != nullptr ? commanders_->GetPrivateGroups() : nullptr;
  UIRef<UIValueArray> list = UIValueArray::Create(groups != nullptr ? static_cast<uint32_t>(groups->size()) : 0);
  // The conditional yields a temporary, either a copy of the groups or an empty set, and the
  // range-for keeps it alive for the whole loop.
  for (const auto& [id, group] : groups != nullptr ? *groups : PrivateGroups()) {
    UIRef<UIDataObject> entry = UIDataObject4::Create();
    if (entry.Get() == nullptr || !list) continue;
    entry->SetCountedStringField(0, "label", group.name);
    // The id travels through the movie as a signed number and is cast back on selection, which
    // restores the same 32 bits: 3000000000 goes out as -1294967296 and returns as 3000000000.
    entry->SetIntField(1, "id", static_cast<int32_t>(id));
    entry->SetBoolField(2, "selectable", true);
    entry->SetStringField(3, "description", "");
    list->Append(UIValueRef(entry));
  }
  UIRef<UIDataObject> data = UIDataObject5::Create();
  if (data.Get() != nullptr) {
    data->SetStringField(0, "title", ScreenRecords::Text(Param(0)));
    data->SetObjectField(1, "items", UIValueRef(list));
    data->SetBoolField(2, "hasBack", Param(1) != 0);
    data->SetStringField(3, "backLabel", ScreenRecords::Text(Param(2)));
    data->SetIntField(4, "defaultItem", 0);
    proxy->SetData(UIValueRef(data));
  }
  proxy->Show();
}

void PrivateGroupMenuActivity::OnMovieClosing() { handlers_.Detach(Binding().Interface()); }

void PrivateGroupMenuActivity::OnItemSelected(int32_t item) {
  // The group is set before the state change is requested, so whatever the new state starts can
  // already read it.
  if (flow_ != nullptr) flow_->SetMatchMakingGroup(static_cast<uint32_t>(item));
  GoTo(StateMachine(), ParamState(3));
}

void PrivateGroupMenuActivity::OnBackPressed() { GoTo(StateMachine(), ParamState(4)); }

// --- HelpActivity -------------------------------------------------------------

HelpActivity::HelpActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr),
      scenario_(owner != nullptr ? owner->LookupInterface<IScenarioService>() : nullptr),
      handlers_(static_cast<IUIBackEvents*>(this), &UIHandlerSets::AddBackHandler) {}

HelpActivity::~HelpActivity() { handlers_.Detach(Binding().Interface()); }

bool HelpActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // The base class comes first: the cursor movie is not requested until the screen's own
  // conditions are met.
  if (!UiScreenActivity::IsReadyToStart(reporter)) return false;
  IUserInterface* ui = UserInterface();
  if (ui == nullptr) return reporter.AddReason(Reason::InterfaceNotBound("IUserInterface"));
  // Readiness is asked for repeatedly, so this request is repeated on each check until the cursor
  // movie reports ready.
  ui->ShowMouseCursorMovie();
  if (ui->IsMouseCursorMovieReady()) return true;
  // The owner's object only serves to make the reason more specific; without one the general
  // reason is used.
  const GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  return reporter.AddReason(object != nullptr ? Reason::InterfaceOnObject("IUserInterface", object->Name().Text())
                                              : Reason::InterfaceNotBound("IUserInterface"));
}

// Looks the block up on each call and returns null both for a block outside the arena and for an
// index at or past the page count.
const uint32_t* HelpActivity::Page(uint32_t index) const {
  const uint32_t* pages = ScreenRecords::Block(Param(2), Param(3), kPageWords);
  return pages != nullptr && index < Param(3) ? pages + static_cast<size_t>(index) * kPageWords : nullptr;
}

void HelpActivity::ListPages() {
  pages_.clear();
  oStringA current;
  const bool running = scenario_ != nullptr && scenario_->GetCurrentScenarioName(&current);
  const bool all = Param(1) != 0;
  for (uint32_t i = 0; i < Param(3); ++i) {
    const uint32_t* page = Page(i);
    // Within the count, a null page means the whole block is unusable, so the later pages would
    // fail too.
    if (page == nullptr) break;
    if (all) {
      pages_.push_back(i);
      continue;
    }
    // With no scenario running there is no name to compare, so a record that does not show all
    // pages lists none.
    if (!running) continue;
    const uint32_t* names = ScreenRecords::Block(page[2], page[3], 1);
    for (uint32_t n = 0; names != nullptr && n < page[3]; ++n) {
      // The search goes on after a match: with "trade" running, a page naming both "Trade" and
      // "TRADE" is listed twice.
      if (oStringA::EqualsNoCase(oStringA(ScreenRecords::Text(names[n])), current)) pages_.push_back(i);
    }
  }
}

void HelpActivity::Start() {
  // Cleared before the base class starts, so an open that follows from it can post the exit event
  // again.
  exitPosted_ = false;
  UiScreenActivity::Start();
}

void HelpActivity::OpenMovie() {
  // Listed afresh at each open, because the running scenario may have changed since the last one.
  ListPages();
  if (pages_.empty()) {
    // Nothing to show: as if the player had left at once.
    const char* exitEvent = ScreenRecords::Text(Param(4));
    if (!exitPosted_ && exitEvent[0] != '\0' && flow_ != nullptr) flow_->PostFlowEvent(exitEvent);
    // Set even when there was no event or no flow, so a repeated open within the same start stays
    // silent.
    exitPosted_ = true;
    return;
  }
  UiScreenActivity::OpenMovie();
}

void HelpActivity::OnMovieOpened() {
  // The cursor is requested before the proxy check, so it is held even when no proxy is available;
  // OnMovieClosing gives it back.
  cursor_.Set(UserInterface());
  // This proxy demands no methods of the movie, which is why SetData is invoked by name below.
  UIMovieProxy* proxy = Binding().GetProxy<CreditsProxy>();
  if (proxy == nullptr) return;
  handlers_.Attach(Binding().Interface());
  UIRef<UIValueArray> items = UIValueArray::Create(static_cast<uint32_t>(pages_.size()));
  for (const uint32_t index : pages_) {
    const uint32_t* page = Page(index);
    UIRef<UIDataObject> topic = UIDataObject2::Create();
    if (page == nullptr || topic.Get() == nullptr || !items) continue;
    topic->SetStringField(0, "title", ScreenRecords::Text(page[0]));
    topic->SetStringField(1, "id", ScreenRecords::Text(page[1]));
    items->Append(UIValueRef(topic));
  }
  UIRef<UIDataObject> data = UIDataObject1::Create();
  if (data.Get() == nullptr) return;
  data->SetObjectField(0, "items", UIValueRef(items));
  proxy->Invoke("SetData", UIValueRef(data));
}

void HelpActivity::OnMovieClosing() {
  handlers_.Detach(Binding().Interface());
  cursor_.Set(nullptr);
}

void HelpActivity::OnBackPressed() { GoTo(StateMachine(), ParamState(0)); }

// --- CreditsActivity ----------------------------------------------------------

CreditsActivity::CreditsActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      handlers_(static_cast<IUIExitEvents*>(this), &UIHandlerSets::AddExitHandler) {}

CreditsActivity::~CreditsActivity() { handlers_.Detach(Binding().Interface()); }

void CreditsActivity::OnMovieOpened() {
  // The proxy serves only as a test that a movie is there; nothing is sent to it.
  if (Binding().GetProxy<CreditsProxy>() == nullptr) return;
  handlers_.Attach(Binding().Interface());
}

void CreditsActivity::OnMovieClosing() { handlers_.Detach(Binding().Interface()); }

void CreditsActivity::OnExit() { GoTo(StateMachine(), ParamState(0)); }

// --- MultiplayerStatisticsActivity --------------------------------------------

namespace {

constexpr const char* kStatisticsMethods[] = {"SetData", nullptr};
using StatisticsProxy = ScreenProxy<kStatisticsMethods>;

// A statistics row: a heading {"type" 0, "label"} without a tally, else a
// counter {"type" 1, "label", "tally"}.
UIValueRef StatisticsRow(const char* label, const oStringA* tally) {
  // The pointer picks the row's form: null gives a two-field heading, while a non-null tally gives
  // a counter even if its text is empty.
  if (tally == nullptr) {
    UIRef<UIDataObject> row = UIDataObject2::Create();
    if (row.Get() == nullptr) return nullptr;
    row->SetUIntField(0, "type", 0);
    row->SetStringField(1, "label", label);
    return UIValueRef(row);
  }
  UIRef<UIDataObject> row = UIDataObject3::Create();
  if (row.Get() == nullptr) return nullptr;
  row->SetUIntField(0, "type", 1);
  row->SetStringField(1, "label", label);
  row->SetStringField(2, "tally", tally->Text());
  return UIValueRef(row);
}

}  // namespace

MultiplayerStatisticsActivity::MultiplayerStatisticsActivity(IActivityOwner* owner, const uint32_t* block,
                                                             uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      handlers_(static_cast<IUIBackEvents*>(this), &UIHandlerSets::AddBackHandler) {}

MultiplayerStatisticsActivity::~MultiplayerStatisticsActivity() { handlers_.Detach(Binding().Interface()); }

void MultiplayerStatisticsActivity::OnMovieOpened() {
  StatisticsProxy* proxy = Binding().GetProxy<StatisticsProxy>();
  if (proxy == nullptr) return;
  // Attached before the statistics are looked up, so the back button works even when there is
  // nothing to show.
  handlers_.Attach(Binding().Interface());
  const GameObjectHandle player = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
  const ICharacterStats* character = player.GetInterface<ICharacterStats>();
  const ICombatStats* combat = player.GetInterface<ICombatStats>();
  const ICreditsStats* credits = player.GetInterface<ICreditsStats>();
  // All three groups are needed, since the rows are sent as one complete table.
  if (character == nullptr || combat == nullptr || credits == nullptr) return;  // the movie keeps its content

  auto count = [](const IStatsGroup* group, uint32_t index) {
    return oStringA::FromFormat("%d", group->GetCount(index));
  };
  // The crime counts are read once because each is used twice, in its own row and in the total: 2
  // assaults, 1 murder and 3 thefts give a total of 6.
  const int32_t assaults = character->GetCount(ICharacterStats::kNumAssaultsCommitted);
  const int32_t murders = character->GetCount(ICharacterStats::kNumMurdersCommitted);
  const int32_t thefts = character->GetCount(ICharacterStats::kNumTheftsCommitted);
  const float seconds = character->GetTime(ICharacterStats::kMultiplayerTimeElapsed);
  struct Line {
    const char* label;
    oStringA tally;
    bool heading;
  };
  // The order here is the order on screen, each heading followed by its counters. The minutes are
  // cut, not rounded: 150 seconds is 2.5 minutes and shows as 2.
  const Line lines[] = {
      {"$MULIPLAYER_STATISTICS_TOTAL_CREDITS_EARNED;",
       oStringA::FromFormat("%lld", static_cast<long long>(credits->GetTotalCreditsEarned())), false},
      {"$MULIPLAYER_STATISTICS_TIME_PLAYED_MINS;",
       oStringA::FromFormat("%d", static_cast<int32_t>(seconds * 0.016666668f)), false},
      {"$MULIPLAYER_STATISTICS_KILLS;", oStringA(), true},
      {"$MULIPLAYER_STATISTICS_TOTAL_DEATHS;", oStringA::FromFormat("%u", static_cast<uint32_t>(combat->TotalDeaths())),
       false},
      {"$MULIPLAYER_STATISTICS_TOTAL_KILLS;", oStringA::FromFormat("%u", static_cast<uint32_t>(combat->TotalKills())),
       false},
      {"$MULIPLAYER_STATISTICS_HUMAN_KILLS;", count(combat, ICombatStats::kNumHumanKills), false},
      {"$MULIPLAYER_STATISTICS_NPC_KILLS;", count(combat, ICombatStats::kNumNPCKills), false},
      {"$MULIPLAYER_STATISTICS_BOUNTIES;", oStringA(), true},
      {"$MULIPLAYER_STATISTICS_BOUNTIES_CLAIMED;", count(character, ICharacterStats::kNumBountiesCollected), false},
      {"$MULIPLAYER_STATISTICS_CASHED_IN_CANISTERS;", count(character, ICharacterStats::kNumCanisterRewardsCollected),
       false},
      {"$MULIPLAYER_STATISTICS_CRIMES_PERPETRATED;", oStringA(), true},
      {"$MULIPLAYER_STATISTICS_TOTAL_CRIMES;", oStringA::FromFormat("%d", assaults + murders + thefts), false},
      {"$MULIPLAYER_STATISTICS_ATTEMPTED_MURDERS;", oStringA::FromFormat("%d", assaults), false},
      {"$MULIPLAYER_STATISTICS_MURDERS;", oStringA::FromFormat("%d", murders), false},
      {"$MULIPLAYER_STATISTICS_THIEFTS;", oStringA::FromFormat("%d", thefts), false},
  };
  // Three headings and twelve counters; keep the number in step with the table above.
  UIRef<UIValueArray> rows = UIValueArray::Create(15);
  for (const Line& line : lines) {
    // A heading passes null instead of its empty tally, which is what makes StatisticsRow choose
    // the heading form.
    if (rows) rows->Append(StatisticsRow(line.label, line.heading ? nullptr : &line.tally));
  }
  proxy->Invoke("SetData", UIValueRef(rows));
}

void MultiplayerStatisticsActivity::OnMovieClosing() { handlers_.Detach(Binding().Interface()); }

void MultiplayerStatisticsActivity::OnBackPressed() { GoTo(StateMachine(), ParamState(0)); }
