/*
 * Runs the commander's download and upload as two polled requests that share one state value. A
 * load goes from RequestCommander through Poll, which has the reply read into a local record, to
 * CompleteCommanderLoad, which hands that record to the subscribers. A save goes the other way:
 * subscribers fill a record, StartSaveUpload sends it, and PollSave collects the result. Nothing
 * advances by itself, so callers must keep polling until an outcome appears.
 */
#include "game/commander/commander_save_component.h"

#include <algorithm>

#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/player_character.h"
#include "game/commander/character_component.h"
#include "game/commander/commander_document.h"
#include "game/commander/commander_requests.h"
#include "game/commander/failure_sink.h"
#include "game/commander/save_blob.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"

namespace {

// The id ~0 means no commander, and the request then goes out without a commander prefix.
oStringA PrefixFor(uint64_t commanderId) {
  return commanderId != ~0ull ? WebRequestParams::CommanderPrefix(commanderId) : oStringA();
}

// The owner's telemetry as the load's failure sink.
class TelemetrySink final : public FailureSink {
 public:
  // Dereferences the pointer without a test, so a sink around a null telemetry must not be used;
  // CompleteCommanderLoad passes no sink in that case.
  explicit TelemetrySink(oWeb::ITelemetry* telemetry) : telemetry_(telemetry) {}
  void Report(uint32_t code, const char* text) override { telemetry_->PostEventCode(code, oStringA(text)); }
  void ReportString(uint32_t code, const oStringA& text) override { telemetry_->PostEventCode(code, text); }

 private:
  oWeb::ITelemetry* telemetry_;
};

}  // namespace

// Both requests exist from the start and are later replaced, not cleared, so the polling code can
// use them without a null check.
CommanderSaveComponent::CommanderSaveComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      commanderRequest_(std::make_unique<CommanderRequest>(this)),
      saveRequest_(std::make_unique<CommanderUpdateRequest>(this)) {}

// Defined here because the header only declares the request classes, and unique_ptr needs the
// complete types to delete them.
CommanderSaveComponent::~CommanderSaveComponent() = default;

void CommanderSaveComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<CommanderSaveComponent>(registry, this, clearing);
  RegisterInterface<ICommanderSave>(registry, this, clearing);
  RegisterInterface<IStoredCommander>(registry, this, clearing);
}

void CommanderSaveComponent::OnActivated() { keptLogin_ = LookupInterface<oWeb::IWebApiLogin>(); }

void CommanderSaveComponent::OnDeactivated() {
  // The local commander that logged in is saved before it logs out.
  const auto* character = LookupInterface<CharacterComponent>();
  // Uses Login() instead of a plain lookup, as the login may no longer be reachable through the
  // owner by now.
  const oWeb::IWebApiLogin* login = Login();
  if (character == nullptr || !character->IsCommanderLoggedIn() || login == nullptr || !login->IsLoggedIn()) return;
  // An upload already under way is left to finish; starting another would replace its request and
  // drop it.
  if (state_ != kSaving) StartSaveUpload();
  ObjectLogFormat(1, "CommanderSaveComponent: save upload at shutdown for commander %llu",
                  static_cast<unsigned long long>(character->GetCommanderId()));
}

// Holds back the dismantling only while a save is running. Each call also drives the upload
// forward, since PollSave updates the request and notifies the subscribers when it ends.
bool CommanderSaveComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  if (state_ != kSaving) return true;
  // Without a session the upload cannot end: nothing more to wait for.
  const oWeb::IWebApiLogin* login = Login();
  // This test must come before PollSave, which answers false without a login and would keep the
  // object waiting. The save-completion subscribers aren't told in this case.
  if (login == nullptr || !login->IsLoggedIn()) {
    state_ = kIdle;
    return true;
  }
  if (PollSave()) return true;
  reporter.AddReasonText("waiting for the commander's save upload");
  return false;
}

const oWeb::IWebApiLogin* CommanderSaveComponent::Login() const {
  const auto* login = LookupInterface<oWeb::IWebApiLogin>();
  return login != nullptr ? login : keptLogin_;
}

// Subscribers, the cargo limit and the kept login survive a reset.
void CommanderSaveComponent::Reset() {
  // Fresh requests: whatever the old ones still wait for is dropped.
  commanderRequest_ = std::make_unique<CommanderRequest>(this);
  saveRequest_ = std::make_unique<CommanderUpdateRequest>(this);
  state_ = kIdle;
  loadResult_ = kNotDone;
  lastUpload_ = oStringA();
  lastSaveSucceeded_ = false;
}

// GetLoadResult keeps returning its stored outcome until this clears it, so each new load has to
// begin here.
void CommanderSaveComponent::StartLoading() {
  const auto* character = LookupInterface<IPlayerCharacter>();
  if (character != nullptr && character->GetKind() == 0) {
    loadResult_ = kLoaded;
    return;
  }
  RequestCommander();
  loadResult_ = kNotDone;
}

// Once an outcome other than kNotDone is stored, further calls return it without touching the
// request, so the subscribers receive each loaded record just once.
int32_t CommanderSaveComponent::GetLoadResult() {
  if (loadResult_ == kNotDone) loadResult_ = CompleteCommanderLoad();
  return loadResult_;
}

// Null and repeated subscribers are ignored, so one Unsubscribe is enough however often a
// subscriber was added. The pointers aren't owned: a subscriber must unsubscribe before it is
// destroyed.
void CommanderSaveComponent::Subscribe(ICommanderRecordSubscriber* subscriber) {
  if (subscriber != nullptr && std::find(subscribers_.begin(), subscribers_.end(), subscriber) == subscribers_.end()) {
    subscribers_.push_back(subscriber);
  }
}

void CommanderSaveComponent::Unsubscribe(ICommanderRecordSubscriber* subscriber) {
  subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), subscriber), subscribers_.end());
}

void CommanderSaveComponent::Run(ICommanderRecordSubscriber::Event event, CommanderRecord& record) {
  // Walks a copy, so a subscriber may subscribe or unsubscribe others during its callback without
  // breaking the loop. One removed during the round is still called in it and must live until the
  // round ends.
  const std::vector<ICommanderRecordSubscriber*> subscribers = subscribers_;
  for (ICommanderRecordSubscriber* subscriber : subscribers) subscriber->OnCommanderRecord(event, record);
}

// Replaces the request first, which drops a download still running, then asks for the commander
// the data service currently names.
void CommanderSaveComponent::RequestCommander() {
  const auto* host = LookupInterface<ICommanderDataService>();
  const GameObjectHandle character = host != nullptr ? host->GetCommanderObject() : GameObjectHandle();
  commanderRequest_ = std::make_unique<CommanderRequest>(this);
  commanderRequest_->Send(WebRequestParams::WithPrefix(PrefixFor(GetCommanderId(character))));
  state_ = kLoading;
}

// Separates four cases in order: never sent, session lost, still waiting, and finished. Only a
// finished and successful request has its reply read into the record.
CommanderSaveComponent::Outcome CommanderSaveComponent::Poll(CommanderRecord& record, FailureSink* reporter) {
  if (!commanderRequest_->IsPending() && !commanderRequest_->IsFinished()) {
    FailureSink::Send(reporter, FailureSink::kRequestEventCode, "type=inactive");
    return kFailed;
  }
  const auto* login = LookupInterface<oWeb::IWebApiLogin>();
  // The session matters only while the request is pending; a reply that has already arrived is
  // still used after the login is gone.
  if (commanderRequest_->IsPending() && (login == nullptr || !login->IsLoggedIn())) {
    FailureSink::Send(reporter, FailureSink::kRequestEventCode, "type=connectionlost");
    return kFailed;
  }
  if (!commanderRequest_->IsFinished() && !commanderRequest_->Update()) return kNotDone;
  if (!commanderRequest_->Succeeded()) {
    FailureSink::SendString(reporter, FailureSink::kRequestEventCode,
                            oStringA::FromFormat("type=http&code=%u", commanderRequest_->GetHttpStatus()));
    return kFailed;
  }
  const oStringA reply = commanderRequest_->GetReplyText();
  bool saveMissing = false;
  if (ReadCommanderDocument(record, reply.Text(), static_cast<size_t>(reply.Length()), &saveMissing, reporter,
                            cargoUnitLimit_)) {
    return kLoaded;
  }
  // A false result from the reader is a failure unless it flagged an empty save, in which case the
  // record holds the rest of the commander's data.
  return saveMissing ? kNoSave : kFailed;
}

CommanderSaveComponent::Outcome CommanderSaveComponent::CompleteCommanderLoad() {
  CommanderRecord record;
  auto* telemetry = LookupInterface<oWeb::ITelemetry>();
  TelemetrySink sink(telemetry);
  Outcome outcome = Poll(record, telemetry != nullptr ? &sink : nullptr);
  if (outcome == kNotDone) return kNotDone;
  // A finished request is spent: a later poll reports it inactive.
  commanderRequest_ = std::make_unique<CommanderRequest>(this);
  // A blob without a place (no body, or values that are not finite) is a
  // commander without a saved position, as one without a save is.
  if (outcome == kLoaded && (record.transform.frameKey == 0 || !IsFiniteTransform(record.transform))) {
    outcome = kNoSave;
  }
  // Without a save the commander has no place yet: the unplaced frame, not
  // the NaN origin of a fresh record, is what a later save writes.
  if (outcome == kNoSave) record.transform = UnplacedTransform();
  const double* origin = record.transform.matrix.rows[3];
  ObjectLogFormat(1,
                  "CommanderSaveComponent: commander document, outcome %d: credits %lld, hull %s, position (%.1f, "
                  "%.1f, %.1f), start-up stage 0x%08X",
                  static_cast<int>(outcome), static_cast<long long>(record.credits),
                  record.currentShip != nullptr ? record.currentShip->hullName.Text() : "-", origin[0], origin[1],
                  origin[2], record.startupState);
  // At most one event runs, and a failed load runs none, so subscribers never see a partly read
  // record from a failure. The state changes only afterwards: during these callbacks a load begun
  // by RequestCommander still counts as loading.
  if (outcome == kLoaded) Run(ICommanderRecordSubscriber::kApplied, record);
  if (outcome == kNoSave) Run(ICommanderRecordSubscriber::kNoSave, record);
  state_ = kIdle;
  return outcome;
}

void CommanderSaveComponent::StartSaveUpload() {
  CommanderRecord record;
  // The capture has to come first, because both the upload fields and the id for the query's
  // prefix are taken from the record the subscribers fill.
  Run(ICommanderRecordSubscriber::kCapture, record);
  lastUpload_ = BuildSaveUploadFields(record);
  WebRequestParams::WebApiQuery query;
  query.query = PrefixFor(record.id);
  query.body = lastUpload_;
  // Replacing the request abandons an upload still in progress, along with its result.
  saveRequest_ = std::make_unique<CommanderUpdateRequest>(this);
  saveRequest_->Send(query);
  state_ = kSaving;
}

// Writes to succeeded only when it returns true. If no upload was ever started it returns true at
// once and reports false as the success.
bool CommanderSaveComponent::GetSaveResult(bool* succeeded) {
  if (!PollSave()) return false;
  *succeeded = lastSaveSucceeded_;
  return true;
}

bool CommanderSaveComponent::PollSave() {
  if (state_ != kSaving) return true;
  const oWeb::IWebApiLogin* login = Login();
  // A lost session leaves the state at saving, so the same upload is polled again once a login is
  // back.
  if (login == nullptr || !login->IsLoggedIn()) return false;
  if (!saveRequest_->IsFinished() && !saveRequest_->Update()) return false;
  // The state and the result are stored before the callbacks, so a subscriber that asks sees the
  // finished save, and one that starts a new save from its callback doesn't have its state
  // overwritten.
  state_ = kIdle;
  const bool succeeded = saveRequest_->Succeeded();
  lastSaveSucceeded_ = succeeded;
  const std::vector<ICommanderRecordSubscriber*> subscribers = subscribers_;
  for (ICommanderRecordSubscriber* subscriber : subscribers) subscriber->OnSaveCompleted(succeeded);
  return true;
}
