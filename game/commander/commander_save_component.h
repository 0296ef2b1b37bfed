// CommanderSaveComponent: loads the commander from the server and saves it
// back. RequestCommander sends GET "1.5/vantor/commander" (state 1,
// loading); CompleteCommanderLoad polls it and reads the reply into a
// commander record (outcome 0 loaded, 2 loaded without a save, 1 failed,
// with "type=inactive", "type=connectionlost" or "type=http&code=" and the
// status reported under FailureSink::kRequestEventCode), then hands the
// record to the subscribers of the record-applied event (or, without a
// save, of the no-save event). A save whose place has no body or is not
// finite counts as no save; a record without a save gets the unplaced
// frame (UnplacedTransform), so the next save holds finite values. StartSaveUpload lets the save-capture
// subscribers fill an empty record and sends its upload fields with PUT
// "1.5/vantor/commander" (state 2, saving); PollSave waits for it (state
// 0) and tells the save-completion subscribers whether it succeeded.
//
// Reports go to the owner's telemetry, when there is one.
//
// At shutdown the logged-in local commander is saved once more: the upload
// starts when the component is deactivated (before the character sends its
// logout), and the object is not dismantled before the upload has finished.
// The request's own deadline and the root's shutdown bound keep that wait
// finite.
//
// As the game flow's ICommanderSave: StartLoading requests the commander
// and GetLoadResult polls the download until it has an outcome, which it
// then keeps until the next StartLoading; as its IStoredCommander, Reset
// forgets all of that again (once the commander's save was deleted). The local placeholder character
// (kind 0) has no commander on the server: its load sends nothing and is
// loaded at once, with no record to apply.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/commander_record.h"

class CommanderRequest;
class CommanderUpdateRequest;
class FailureSink;
namespace oWeb {
class IWebApiLogin;
}

// A member of the commander record events.
class ICommanderRecordSubscriber {
 public:
  enum Event : uint32_t { kReapplied = 0, kApplied = 1, kCapture = 2, kNoSave = 3, kEvents = 4 };
  virtual void OnCommanderRecord(Event event, CommanderRecord& record) = 0;
  // The save upload finished (successfully or not).
  virtual void OnSaveCompleted(bool succeeded) { (void)succeeded; }

 protected:
  ~ICommanderRecordSubscriber() = default;
};

class CommanderSaveComponent final : public ComponentBase, public ICommanderSave, public IStoredCommander {
 public:
  static constexpr const char* kInterfaceName = "ICommanderSave";
  static constexpr const char* kClassName = "CommanderSaveComponent";
  static constexpr uint32_t kClassKey = 0x4CD7E598;
  enum State : uint32_t { kIdle = 0, kLoading = 1, kSaving = 2 };
  enum Outcome : int32_t { kNotDone = -1, kLoaded = 0, kFailed = 1, kNoSave = 2 };

  CommanderSaveComponent(GameObject* owner, const void* data);
  ~CommanderSaveComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  bool IsLoading() const { return state_ == kLoading; }
  bool IsSaving() const override { return state_ == kSaving; }
  State GetState() const { return state_; }

  // ICommanderSave.
  void StartLoading() override;
  int32_t GetLoadResult() override;
  void StartSave() override { StartSaveUpload(); }
  // PollSave, with the last upload's success.
  bool GetSaveResult(bool* succeeded) override;

  // IStoredCommander: cancels a load or save still running and forgets the
  // load's outcome and the last upload.
  void Reset() override;

  void RequestCommander();
  // kNotDone while the reply is out; the outcome once it is handled.
  Outcome CompleteCommanderLoad();
  void StartSaveUpload();
  // True once the upload has finished (the state is then idle).
  bool PollSave();

  void Subscribe(ICommanderRecordSubscriber* subscriber);
  void Unsubscribe(ICommanderRecordSubscriber* subscriber);
  void Run(ICommanderRecordSubscriber::Event event, CommanderRecord& record);

  // The largest number of cargo units a ship's saved cargo may hold (the
  // largest cargo capacity of any ship item).
  void SetCargoUnitLimit(uint32_t limit) { cargoUnitLimit_ = limit; }
  // The upload fields of the last save sent (empty before the first).
  const oStringA& LastUploadFields() const { return lastUpload_; }

 private:
  Outcome Poll(CommanderRecord& record, FailureSink* reporter);
  // The owner's login, or the one kept from going live (at shutdown the
  // owner may no longer reach it).
  const oWeb::IWebApiLogin* Login() const;

  State state_ = kIdle;
  Outcome loadResult_ = kNotDone;
  std::unique_ptr<CommanderRequest> commanderRequest_;
  std::unique_ptr<CommanderUpdateRequest> saveRequest_;
  std::vector<ICommanderRecordSubscriber*> subscribers_;
  uint32_t cargoUnitLimit_ = 1u << 16;
  oStringA lastUpload_;
  bool lastSaveSucceeded_ = false;
  const oWeb::IWebApiLogin* keptLogin_ = nullptr;
};
