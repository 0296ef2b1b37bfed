/*
 * Drives the tutorial's pre-flight check as a component that is its own ship control block. The
 * constructor reads the control descriptions and builds the checklist over that block, only noting
 * a data fault for the first readiness phase to report. The second phase opens the movie, and
 * activation then subscribes the frame pass and the bindings listener. Each pass updates the
 * checklist and hands the resulting frame to the movie and the cockpit sound, until a short timer
 * after the last check leads to Finish.
 */
#include "game/flowdialogs/preflight_check_manager.h"

#include <cstdint>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/preflight_check.h"

// Ties slot_ to Update for the frame hub. Subscribing and unsubscribing must both name this same
// pass.
const UpdatePass<PreFlightCheckManager, &PreFlightCheckManager::slot_, float, &PreFlightCheckManager::Update>
    PreFlightCheckManager::kPass;

namespace {

const char* const kTutorialMethods[] = {"Show", "SetChecklistData", "HighlightItem", "SetControlInfoData", nullptr};
using TutorialProxy = ScreenProxy<kTutorialMethods>;

const char* TextOf(Ptr32<const char> slot) { return slot.Get(); }

// The control descriptions of the data block; false when the block's
// records or texts do not lie in the resource arena.
bool ReadControls(const void* data, uint32_t bytes, std::vector<ControlDescription>* out) {
  // No data block means no descriptions, which is valid. A byte count of 0 skips the size test on
  // the next line.
  if (data == nullptr) return true;
  if (bytes != 0 && bytes < sizeof(PreFlightCheckManagerData)) return false;
  const auto* block = static_cast<const PreFlightCheckManagerData*>(data);
  if (block->count == 0) return true;
  if (block->count > PreFlightCheckManager::kMaxControls) return false;
  const PreFlightControlRecord* records = block->controls.Get();
  // Offset of the last byte of the records, summed in 64 bits so that it cannot wrap: 3 records of
  // 16 bytes at offset 4096 end at 4143. Both the first and the last byte must resolve before a
  // record is read.
  const uint64_t last =
      uint64_t{block->controls.Offset()} + uint64_t{block->count} * sizeof(PreFlightControlRecord) - 1;
  if (records == nullptr || last > UINT32_MAX) return false;
  if (Ptr32<const uint8_t>::FromOffset(static_cast<uint32_t>(last)).Get() == nullptr) return false;
  for (uint32_t i = 0; i < block->count; ++i) {
    const PreFlightControlRecord& r = records[i];
    ControlDescription d;
    d.name = TextOf(r.name);
    d.inputName = TextOf(r.inputName);
    d.kind = r.kind;
    d.description = TextOf(r.description);
    // A set slot that does not reach a text is a fault; a zero slot is none.
    if (d.name == nullptr || (r.inputName.Offset() != 0 && d.inputName == nullptr) ||
        (r.description.Offset() != 0 && d.description == nullptr)) {
      // Descriptions appended before the bad one stay in out, so the caller has to drop them on
      // false.
      return false;
    }
    out->push_back(d);
  }
  return true;
}

}  // namespace

PreFlightCheckManager::PreFlightCheckManager(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      bindings_(LookupInterface<IControlBindings>()),
      input_(LookupInterface<IInputManager>()),
      audioCondition_(LookupInterface<ITargetedObjectCondition>()),
      binding_(LookupInterface<IUserInterface>(), kMovie, kMovie, kMovie) {
  std::vector<ControlDescription> descriptions;
  // A bad block does not stop construction: the checklist is still built, without descriptions, so
  // that Checklist() has an object to return.
  dataFault_ = !ReadControls(data, DataBytes(), &descriptions);
  if (dataFault_) descriptions.clear();
  // The checklist keeps pointers into this object's IShipControl part. As a member it is destroyed
  // before that base, so the pointers stay valid for its whole life.
  checklist_ = std::make_unique<PreFlightChecklist>(*this, bindings_, input_, descriptions);
}

PreFlightCheckManager::~PreFlightCheckManager() {
  // Covers an object destroyed while still active. After OnDeactivated listening_ is false, so the
  // listener is not removed a second time.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  if (listening_ && bindings_ != nullptr) bindings_->RemoveListener(this);
}

void PreFlightCheckManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipControl>(registry, this, clearing);
}

bool PreFlightCheckManager::ReadinessPhase1(ReadinessReporter& reporter) {
  if (dataFault_) {
    return reporter.AddReasonText("PreFlightCheckManager: its control descriptions do not lie in the resource arena");
  }
  return true;
}

bool PreFlightCheckManager::ReadinessPhase2(ReadinessReporter&) {
  if (!binding_.IsReady()) return false;
  binding_.Open();
  return true;
}

// Null means not found so far, since any step of the way may still be missing. A character that is
// still going live is accepted here, while CockpitAudio insists on a live object.
IPreflightCheck* PreFlightCheckManager::FindTutorialProgress() const {
  const auto* players = LookupInterface<ICommanderDataService>();
  if (players == nullptr) return nullptr;
  const GameObjectHandle character = players->GetCommanderObject();
  if (!character.IsGoingLiveOrLater()) return nullptr;
  const GameObject* object = GameObject::FromHandle(character);
  return object != nullptr ? object->ProvideInterface<IPreflightCheck>() : nullptr;
}

// Looked up afresh on each use and not stored, so the sound object may come and go between frames;
// callers test for null.
IAudioCockpitControl* PreFlightCheckManager::CockpitAudio() const {
  if (audioCondition_ == nullptr) return nullptr;
  const GameObjectHandle audio = audioCondition_->GetCockpitAudioObject();
  if (!audio.IsLive()) return nullptr;
  const GameObject* object = GameObject::FromHandle(audio);
  return object != nullptr ? object->ProvideInterface<IAudioCockpitControl>() : nullptr;
}

void PreFlightCheckManager::OnActivated() {
  tutorial_ = FindTutorialProgress();
  if (IAudioCockpitControl* audio = CockpitAudio()) audio->BeginPreFlightCheck();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  if (auto* proxy = binding_.GetProxy<TutorialProxy>()) proxy->Show();
  // The flag keeps a repeated activation from adding the listener twice. The first list does not
  // depend on the listener, because resend_ starts out true.
  if (bindings_ != nullptr && !listening_) {
    bindings_->AddListener(this);
    listening_ = true;
  }
}

void PreFlightCheckManager::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  binding_.Close();
  if (listening_ && bindings_ != nullptr) bindings_->RemoveListener(this);
  listening_ = false;
  if (IAudioCockpitControl* audio = CockpitAudio()) audio->EndPreFlightCheck();
}

bool PreFlightCheckManager::Update(float dt) {
  if (finished_) return false;
  // From here on the checklist is no longer updated and nothing more is sent. The test is strict:
  // at 0.25 s a frame the timer reads 1.0 after four passes, and Finish runs on the fifth.
  if (allDone_) {
    finishTimer_ += dt;
    if (finishTimer_ > kFinishSeconds) Finish();
    return false;
  }
  const PreFlightFrame frame = checklist_->Update(dt, resend_);
  // Sent before allDone_ takes effect, so the tick and highlight of the last check still go out.
  Send(frame);
  // A requested resend makes the checklist set sendChecklist, so the request is used up by the
  // same pass.
  if (frame.sendChecklist) resend_ = false;
  if (frame.allDone) allDone_ = true;
  if (IAudioCockpitControl* audio = CockpitAudio())
    audio->SetPreFlightCheckFlags(frame.anyInProgress, frame.anyJustDone);
  return false;
}

void PreFlightCheckManager::Send(const PreFlightFrame& frame) {
  auto* proxy = binding_.GetProxy<TutorialProxy>();
  if (proxy == nullptr) return;
  if (frame.sendChecklist) {
    UIRef<UIValueArray> items = UIValueArray::Create(static_cast<uint32_t>(frame.items.size()));
    for (const PreFlightChecklistItem& item : frame.items) {
      if (!items) break;
      // The object's size has to match the fields set below. A category has four; a check puts
      // bindingLabel at index 2, which moves state from 2 to 3 and type from 3 to 4.
      UIRef<UIDataObject> entry = item.type == 0 ? UIDataObject4::Create() : UIDataObject5::Create();
      if (!entry) continue;
      uint32_t field = 0;
      entry->SetIntField(field++, "uid", static_cast<int32_t>(item.uid));
      entry->SetCountedStringField(field++, "label", item.label);
      if (item.type != 0) entry->SetCountedStringField(field++, "bindingLabel", item.bindingLabel);
      entry->SetIntField(field++, "state", item.state);
      entry->SetIntField(field++, "type", item.type);
      items->Append(UIValueRef(entry));
    }
    proxy->Invoke("SetChecklistData", UIValueRef(items));
  }
  // Comes after the list because the uids refer to its entries; a frame with highlights carries
  // the list as well.
  for (uint32_t uid : frame.highlights) proxy->Invoke("HighlightItem", UIValue::MakeInt(static_cast<int32_t>(uid)));
  for (const PreFlightControlInfo& info : frame.controlInfo) {
    UIRef<UIDataObject> data = UIDataObject3::Create();
    if (!data) continue;
    data->SetCountedStringField(0, "inputName", info.inputName);
    data->SetCountedStringField(1, "inputSemantic", info.inputSemantic);
    data->SetCountedStringField(2, "description", info.description);
    proxy->Invoke("SetControlInfoData", UIValueRef(data));
  }
}

void PreFlightCheckManager::Finish() {
  // Set before anything else, so a pass that still runs after this returns at once.
  finished_ = true;
  if (tutorial_ == nullptr) tutorial_ = FindTutorialProgress();
  if (tutorial_ != nullptr) {
    tutorial_->FinishPreflight(true);
  } else {
    // Once per object: the finish runs once.
    ObjectLogFormat(0, "PreFlightCheckManager: no tutorial progress to report the finish to");
  }
  GetOwnerHandle().KillObject(0);
}
