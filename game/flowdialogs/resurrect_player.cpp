/*
 * Runs the dialog shown after the commander's death, standing between the dialog logic, the web
 * requests, the star systems and the movie. Start sends the offer request, and Update steps the
 * dialog, which calls back through IResurrectLink to poll requests, wait for systems, fill the
 * movie and apply the result. Movie events arrive through ChoiceHandlers and go straight to the
 * dialog. The decision's reply text is kept between PollDecision and ApplyResult, so a successful
 * poll has to come first. The adapters turn item records and the wallet into the plain values the
 * dialog reads, with zero or unknown when a service is absent.
 */
#include "game/flowdialogs/resurrect_player.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/activities/code_state_machine.h"
#include "engine/input/control_bindings.h"
#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/system_body.h"
#include "game/commander/character_component.h"
#include "game/frontend/ui_invoice_data.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/module_item_layout.h"
#include "game/ship_modules/loadout_validation.h"

namespace {

// The dialog's methods.
class DeathInsuranceProxy final : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  // The id is drawn on the first call and stays the same for the rest of the run.
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  // The list ends with a null pointer. The names have to match the strings passed to Invoke
  // further down, and IsReadyToStart refuses a movie for which no such proxy can be had.
  static const char* const* Methods() {
    static const char* const names[] = {"Show", "SetInitialData", "SetInvoiceData", nullptr};
    return names;
  }
};

// An unset value, or a kind outside the four, gives null, which BuildInvoiceObject takes as "leave
// this field out".
UIValueRef InvoiceValueRef(const InvoiceValue& value) {
  switch (value.kind) {
    case InvoiceValue::kNumber:
      return UIValue::MakeNumber(value.number);
    case InvoiceValue::kInteger:
      return UIValue::MakeInt(value.integer);
    case InvoiceValue::kBool:
      return UIValue::MakeBool(value.flag);
    case InvoiceValue::kUnset:
      break;
  }
  return nullptr;
}

// A number from the movie as an index; -1 for anything that is not one.
int32_t IndexOf(const UIValueRef& value) {
  // Every unusable input ends as -1, so the dialog has one value to test for "no index". A missing
  // value, another type, NaN, an infinity and numbers below -1 or above 2147483647 all count as
  // unusable.
  if (!value) return -1;
  double number = 0.0;
  switch (value->Type()) {
    case kUIValueInt:
      return value->AsInt() >= -1 ? value->AsInt() : -1;
    case kUIValueUInt:
      // The limit is tested before the cast: 4294967294 would otherwise come out as -2, a negative
      // index other than -1.
      return value->AsUInt() <= 2147483647u ? static_cast<int32_t>(value->AsUInt()) : -1;
    case kUIValueFloat:
      number = value->AsFloat();
      break;
    case kUIValueNumber:
      number = value->AsDouble();
      break;
    default:
      return -1;
  }
  // The range test must come before the cast, because converting a double that does not fit an
  // int32_t is undefined. The cast drops the fraction, so 2.9 gives 2 and -0.5 gives 0.
  if (!std::isfinite(number) || number < -1.0 || number > 2147483647.0) return -1;
  return static_cast<int32_t>(number);
}

}  // namespace

// --- adapters ------------------------------------------------------------------

RebuyItemFacts ItemDatabaseRebuyItems::Find(const oStringA& itemName) const {
  RebuyItemFacts facts;
  if (items_ == nullptr) return facts;
  const ItemHandle item = items_->FindItemByName(itemName);
  if (item.IsEmpty()) return facts;
  // Set once both early exits are passed, so a caller can tell an item that was not found from one
  // whose other facts happen to be empty.
  facts.known = true;
  facts.flags = static_cast<uint32_t>(ModuleItemRecord(item).CategoryMask());
  facts.rules = LoadoutModule::FromItem(item);
  facts.hasShipData = item.GetDefinition11() != nullptr;
  facts.name = item.GetName();
  facts.nameKey = item.GetNameKey();
  return facts;
}

// Looks the wallet up afresh on each call, so a changed commander object is followed at once and
// no pointer is held between calls. Callers have to handle null.
const IMarketStats* MarketStatsFinance::Stats() const {
  if (commanders_ == nullptr) return nullptr;
  return commanders_->GetCommanderObject().GetInterface<IMarketStats>();
}

int64_t MarketStatsFinance::Credits() const {
  const IMarketStats* stats = Stats();
  return stats != nullptr ? stats->GetCredits() : 0;
}

int64_t MarketStatsFinance::Loan() const {
  const IMarketStats* stats = Stats();
  return stats != nullptr ? stats->GetDebt() : 0;
}

// A negative kind is answered with 0 before the cast, since -1 would turn into 4294967295 as an
// unsigned constant number.
float MarketStatsFinance::RuleValue(int32_t kind) const {
  const IMarketStats* stats = Stats();
  return stats != nullptr && kind >= 0 ? stats->GetLoanConstant(static_cast<uint32_t>(kind)) : 0.0f;
}

bool MarketStatsFinance::CanPay(int64_t change, int64_t* balanceChange, int64_t* newLoan, int64_t* creditorsCut) const {
  const IMarketStats* stats = Stats();
  // Without a wallet the outputs are still written, so the caller never reads uninitialised
  // amounts next to the false result. Each output pointer may be null here.
  if (stats == nullptr) {
    if (balanceChange != nullptr) *balanceChange = 0;
    if (newLoan != nullptr) *newLoan = 0;
    if (creditorsCut != nullptr) *creditorsCut = 0;
    return false;
  }
  return stats->PlanCreditChange(change, balanceChange, newLoan, creditorsCut, true);
}

// --- the movie's data -------------------------------------------------------------

UIRef<UIDataObject> BuildInitialDataObject(const InsuranceInitialData& data) {
  // A failed creation at any point drops the whole object and returns null. ShowInitialData then
  // sends nothing, so the movie never gets a half-filled list.
  UIRef<UIDataObject> object = UIDataObject5::Create();
  UIRef<UIValueArray> options = UIValueArray::Create(static_cast<uint32_t>(data.options.size()));
  if (!object || !options) return nullptr;
  for (const InsuranceOptionEntry& entry : data.options) {
    UIRef<UIDataObject> option = UIDataObject6::Create();
    if (!option) return nullptr;
    option->SetIntField(0, "optionId", entry.optionId);
    option->SetCountedStringField(1, "optionTitle", entry.title);
    option->SetCountedStringField(2, "optionDescription", entry.description);
    option->SetBoolField(3, "listAvailable", entry.listAvailable);
    option->SetNumberField(4, "price", entry.price);
    option->SetBoolField(5, "selected", entry.selected);
    options->Append(option);
  }
  object->SetObjectField(0, "options", options);
  // The order must match the index order of data.modules: list 0 is sent as weapons, 1 as armour,
  // 2 as modules.
  static const char* const kLists[3] = {"weapons", "armour", "modules"};
  for (uint32_t list = 0; list < 3; ++list) {
    UIRef<UIValueArray> lines = UIValueArray::Create(static_cast<uint32_t>(data.modules[list].size()));
    if (!lines) return nullptr;
    for (const InsuranceModuleEntry& entry : data.modules[list]) {
      UIRef<UIDataObject> line = UIDataObject5::Create();
      if (!line) return nullptr;
      line->SetIntField(0, "itemId", entry.itemId);
      line->SetCountedStringField(1, "hptName", entry.hptName);
      line->SetCountedStringField(2, "itemName", entry.itemName);
      line->SetNumberField(3, "price", entry.price);
      line->SetBoolField(4, "selected", entry.selected);
      lines->Append(line);
    }
    // Slot 0 holds the options, so the lists take slots 1 to 3 (modules: 1 + 2 = 3) and slot 4 is
    // left for confirmAvailable. Another list would need that last slot moved.
    object->SetObjectField(1 + list, kLists[list], lines);
  }
  object->SetBoolField(4, "confirmAvailable", data.confirmAvailable);
  return object;
}

UIRef<UIValueMap> BuildInvoiceObject(const InsuranceInvoice& invoice) {
  UIRef<UIValueMap> map = UIValueMap::Create();
  if (!map) return nullptr;
  // Walks the fields by number and takes each key from InvoiceFieldKey, so the invoice's indices
  // and the key table must stay in step. An invoice with nothing set still gives an empty map, not
  // null, and is sent.
  for (int32_t field = 0; field < kInvoiceFields; ++field) {
    UIValueRef value = InvoiceValueRef(invoice[static_cast<size_t>(field)]);
    if (value) map->Set(UIData::InvoiceFieldKey(field), value);
  }
  return map;
}

// --- ResurrectPlayer ----------------------------------------------------------------

ResurrectPlayer::ChoiceHandlers::ChoiceHandlers(ResurrectPlayer* activity) : activity_(activity) {
  // The event names are those the movie raises. A handler gets the pointer returned by
  // HandlerOwner as its owner, which is the activity and not this listener.
  table_.Register("SelectInsuranceOption", &ChoiceHandlers::Select);
  table_.Register("ConfirmInsuranceOption", &ChoiceHandlers::Confirm);
  table_.Register("ConfirmFreeRespawn", &ChoiceHandlers::ConfirmFree);
}

void ResurrectPlayer::ChoiceHandlers::Select(void* owner, const UIValueRef& value) {
  // The cast back from void* is right because HandlerOwner hands out a ResurrectPlayer pointer.
  // Handing out a pointer to one of its base classes instead could give a wrong address here.
  auto* activity = static_cast<ResurrectPlayer*>(owner);
  UIRef<UIValueArray> arguments = value ? value->AsArray() : nullptr;
  int32_t choice = -1;
  std::vector<int32_t> selected;
  // The event comes in two shapes. With arguments [1, [0, 2]] the choice is 1 and the selection
  // {0, 2}; a bare 1 gives choice 1 with an empty selection.
  if (arguments) {
    choice = IndexOf(arguments->At(0));
    const UIValueRef selection = arguments->At(1);
    UIRef<UIValueArray> lines = selection ? selection->AsArray() : nullptr;
    // An entry that is not an index is passed on as -1 instead of being dropped, so the selection
    // keeps the movie's length and order. Without a second array the loop does not run.
    for (uint32_t i = 0; lines && i < lines->Count(); ++i) selected.push_back(IndexOf(lines->At(i)));
  } else {
    choice = IndexOf(value);
  }
  activity->dialog_.SelectOption(choice, selected);
}

void ResurrectPlayer::ChoiceHandlers::Confirm(void* owner, const UIValueRef&) {
  static_cast<ResurrectPlayer*>(owner)->dialog_.ConfirmOption();
}

void ResurrectPlayer::ChoiceHandlers::ConfirmFree(void* owner, const UIValueRef&) {
  static_cast<ResurrectPlayer*>(owner)->dialog_.ConfirmFreeRespawn();
}

ResurrectPlayer::ResurrectPlayer(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      items_(owner != nullptr ? owner->LookupInterface<IItemDatabase>() : nullptr),
      finance_(commanders_),
      dialog_(*this, items_, finance_),
      handlers_(this) {
  // The requests are made after the member initialisers, so both pointers are still null while
  // dialog_ is being constructed with this object as its link. The dialog must not poll or send
  // from its constructor.
  const WebRequestContext context(owner);
  offer_ = std::make_unique<GameWebRequest>(context, GameEndpoint::kResurrectQuote);
  decision_ = std::make_unique<GameWebRequest>(context, GameEndpoint::kResurrectChoice);
}

ResurrectPlayer::~ResurrectPlayer() {
  // handlers_ is a member and dies with the activity, so the interface must let go of it first.
  // After OnMovieClosing the flag is already clear and nothing is detached twice.
  if (listening_ && Binding().Interface() != nullptr) Binding().Interface()->DetachListener(&handlers_);
}

bool ResurrectPlayer::IsReadyToStart(ReadinessReporter& reporter) {
  if (!UiScreenActivity::IsReadyToStart(reporter)) return false;
  if (Binding().GetProxy<DeathInsuranceProxy>() != nullptr) return true;
  reporter.AppendFormat("movie %s lacks its panel methods", kMovie);
  return false;
}

void ResurrectPlayer::Start() {
  UiScreenActivity::Start();
  // A second Start runs the base class part and stops here, so the death is not reported again and
  // the offer is not asked for twice.
  if (offerSent_) return;
  offerSent_ = true;
  if (commanders_ == nullptr) missing_.Say(kClassName, "CommanderDataService");
  // The commander died: the bounties and fines held against it so far
  // become inactive.
  if (auto* character = Commander().GetInterface<IPlayerCharacter>()) character->ClearOnDeath();
  SendWithPrefix(*offer_);
}

void ResurrectPlayer::OnMovieOpened() {
  DeathInsuranceProxy* proxy = Binding().GetProxy<DeathInsuranceProxy>();
  if (proxy == nullptr) return;
  // The flag keeps a repeated opening from attaching the same listener again. Attaching comes
  // before Show, so an event the movie raises in answer to Show already finds its handlers.
  if (!listening_) {
    Binding().Interface()->AttachListener(&handlers_);
    listening_ = true;
  }
  proxy->Show();
}

bool ResurrectPlayer::Update(float) {
  dialog_.Update();
  return false;
}

void ResurrectPlayer::OnMovieClosing() {
  if (listening_ && Binding().Interface() != nullptr) Binding().Interface()->DetachListener(&handlers_);
  // Cleared even when the interface is already gone, so that the next opening attaches again.
  listening_ = false;
}

GameObjectHandle ResurrectPlayer::Commander() const {
  return commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
}

IResurrectLink::Poll ResurrectPlayer::PollRequest(GameWebRequest& request, oStringA* reply, int32_t* httpStatus) {
  // A finished request is not updated again; one still running is stepped here, so polling is also
  // what drives it. While it runs neither output is written. On failure the status is set but the
  // reply keeps its old content.
  if (!request.IsFinished() && !request.Update()) return kRunning;
  *httpStatus = static_cast<int32_t>(request.GetHttpStatus());
  if (!request.Succeeded()) return kFailed;
  *reply = request.GetReplyText();
  return kSucceeded;
}

IResurrectLink::Poll ResurrectPlayer::PollOffer(oStringA* reply, int32_t* httpStatus) {
  return PollRequest(*offer_, reply, httpStatus);
}

void ResurrectPlayer::SendDecision(const oStringA& query, const oStringA& body) {
  WebRequestParams::WebApiQuery send;
  // The commander prefix must come first, as the dialog's own query is appended to it. The body
  // travels separately.
  send.query = BuildCommanderPrefix(decision_->Context());
  send.query.Append(query);
  send.body = body;
  decision_->Send(send);
}

IResurrectLink::Poll ResurrectPlayer::PollDecision(oStringA* reply, int32_t* httpStatus) {
  const Poll poll = PollRequest(*decision_, reply, httpStatus);
  // Kept because ApplyResult is given just the parsed result, while the wallet reads its balance
  // from the raw reply text.
  if (poll == kSucceeded) decisionReply_ = *reply;
  return poll;
}

bool ResurrectPlayer::SystemsReady(const ResurrectOffer& offer) {
  auto* kilnstar = FindFlowService<IKilnstar>(Owner());
  if (kilnstar == nullptr) {
    missing_.Say(kClassName, IKilnstar::kInterfaceName);
    // Answering "ready" lets the dialog go on instead of waiting for systems that can never
    // arrive. systems_ stays empty, so FillLocations then leaves the names untouched.
    return true;
  }
  bool ready = true;
  for (int i = 0; i < 2; ++i) {
    const RespawnOption& option = offer.options[i];
    // A system already held is not requested again on later polls; one that came back empty is
    // asked for again. The loop does not stop at the first system that is not ready, so both load
    // side by side.
    if (!systems_[i]) {
      // The 64-bit key is passed as two words, low one first: 0x0000000500000002 goes in as 2 and
      // 5.
      systems_[i] =
          kilnstar->GetStarSystem(SystemAddress(option.systemAddress), 2, static_cast<uint32_t>(option.systemKey),
                                  static_cast<uint32_t>(option.systemKey >> 32));
    }
    if (!systems_[i] || systems_[i]->GetState() != StarSystem::kReady) ready = false;
  }
  return ready;
}

void ResurrectPlayer::FillLocations(ResurrectOffer* offer) {
  for (int i = 0; i < 2; ++i) {
    if (!systems_[i]) continue;
    RespawnOption& option = offer->options[i];
    option.systemName = systems_[i]->Name();
    // The station is the system's body of the market's id.
    if (option.marketId <= BodyAddress::kMaxBodyId) {
      // The cast keeps the low 32 bits, which would turn 4294967301 into 5, so ids above
      // kMaxBodyId are kept out by the test before it. When no body is found the station name
      // stays as it was.
      const SystemBodyRef body = systems_[i]->FindBody(
          BodyAddress::Make(SystemAddress(option.systemAddress), static_cast<uint32_t>(option.marketId)));
      if (body.Get() != nullptr) option.stationName = body->name;
    }
  }
}

void ResurrectPlayer::ShowInitialData(const InsuranceInitialData& data) {
  DeathInsuranceProxy* proxy = Binding().GetProxy<DeathInsuranceProxy>();
  if (proxy == nullptr) return;
  UIRef<UIDataObject> object = BuildInitialDataObject(data);
  if (object) proxy->Invoke("SetInitialData", object);
}

void ResurrectPlayer::ShowInvoice(const InsuranceInvoice& invoice) {
  DeathInsuranceProxy* proxy = Binding().GetProxy<DeathInsuranceProxy>();
  if (proxy == nullptr) return;
  UIRef<UIValueMap> object = BuildInvoiceObject(invoice);
  if (object) proxy->Invoke("SetInvoiceData", object);
}

// Each part looks up its own service and is skipped alone when that is absent, so a missing
// character does not stop the balance from being read. It relies on decisionReply_, which
// PollDecision fills on success.
void ResurrectPlayer::ApplyResult(const ResurrectResult& result) {
  GameObject* commander = GameObject::FromHandle(Commander());
  auto* character =
      commander != nullptr
          ? static_cast<CharacterComponent*>(commander->QueryInterface(InterfaceIdFor<CharacterComponent>()))
          : nullptr;
  if (character != nullptr) {
    character->SetShipRecord(result.ship);
    character->SetLocationToBody(result.lastSystemAddress, result.systemKey, result.lastStationId, true, nullptr);
  } else {
    missing_.Say(kClassName, CharacterComponent::kInterfaceName);
  }
  // Coming back at the last location settles what its faction held against
  // the commander before the death.
  if (auto* player = Commander().GetInterface<IPlayerCharacter>()) {
    // Works together with Start: ClearOnDeath made the entries inactive there, and here those of
    // this one faction are removed.
    player->RemoveBounty(result.factionId, false);
    player->RemoveFine(result.factionId, false);
  }
  if (auto* stats = Commander().GetInterface<IMarketStats>()) {
    stats->ReadBalanceReply(decisionReply_);
  } else {
    missing_.Say(kClassName, IMarketStats::kInterfaceName);
  }
  if (auto* bindings = FindFlowService<IControlBindings>(Owner())) {
    bindings->SetToggleState(kFlightAssist, false);
  } else {
    missing_.Say(kClassName, IControlBindings::kInterfaceName);
  }
}

bool ResurrectPlayer::PlayerReady() {
  const auto* character = Commander().GetInterface<IPlayerCharacter>();
  // A commander without the character interface counts as ready, since there is nothing whose
  // state could change later.
  return character == nullptr || character->IsReady();
}

void ResurrectPlayer::RequestFlowState(bool success) {
  // The index counts from 0, so success takes the activity's first parameter and failure its
  // second. A parameter that names no state leaves the flow where it is.
  const StateRecord* state = ParamState(success ? 0 : 1);
  if (state == nullptr) return;
  if (StateMachine() == nullptr) {
    missing_.Say(kClassName, "ICodeStateMachine");
    return;
  }
  StateMachine()->GoToState(state);
}

void ResurrectPlayer::ShowRequestError(int32_t httpStatus) {
  ObjectLogFormat(0, "%s: request failed, status %d", kClassName, httpStatus);
}

void ResurrectPlayer::Close() { Deactivate(); }

void ResurrectPlayer::PostTelemetry(uint32_t code, const char* parameters) {
  // A missing owner and a missing telemetry service both end as null here, and the event is then
  // dropped without a note.
  if (auto* telemetry = Owner() != nullptr ? Owner()->LookupInterface<oWeb::ITelemetry>() : nullptr) {
    telemetry->PostEventCode(code, oStringA(parameters));
  }
}
