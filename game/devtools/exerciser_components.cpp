/*
 * Drives two components from the frame-update hub and registers them together with the exerciser
 * activity. Both subscribe their slot on activation and give it up on deactivation, and again in
 * the destructor. The replication test caches whether it has authority, and that flag decides
 * whether a frame advances the replicated time. The bandwidth display polls an input control, and
 * copies transport totals to a status line it creates when first shown.
 */
#include "game/devtools/exerciser_components.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/input/input_manager_interface.h"
#include "engine/net/transport.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/module_types.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/replication_stream.h"
#include "game/devtools/server_exerciser.h"
#include "src/core/app/status_lines.h"
#include "src/core/memory/ptr32.h"

namespace {

// The same pass object goes to the subscribe and the unsubscribe calls; it ties the slot member to
// the Update that the hub runs.
const UpdatePass<ExerciserReplicationTest, &ExerciserReplicationTest::slot_, float, &ExerciserReplicationTest::Update>
    kReplicationTestPass;
const UpdatePass<BandwidthDisplay, &BandwidthDisplay::slot_, float, &BandwidthDisplay::Update> kBandwidthPass;

}  // namespace

// --- ExerciserReplicationTest --------------------------------------------------------

ExerciserReplicationTest::ExerciserReplicationTest(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Covers destruction without a preceding deactivation, which would leave the hub with a slot
// inside a dead object. After a normal deactivation this is a second unsubscribe.
ExerciserReplicationTest::~ExerciserReplicationTest() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kReplicationTestPass);
}

// The addresses of the two members identify the variables later, when changes are marked. Both
// handlers capture this, so they must not run once the component is gone. Until this hook has run
// the method pointers are null, which is why the senders below test them.
void ExerciserReplicationTest::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(&replicatedTime_);
  dispatcher.AddVariable(&replicatedName_);
  textMethod_ = dispatcher.AddRemoteHandler<oStringA>(
      0, kTextRoute, std::function<void(const oStringA&)>([this](const oStringA& text) { OnText(text); }));
  authorityMethod_ =
      dispatcher.AddRemoteHandler<>(0, kAuthorityRoute, std::function<void()>([this] { OnAuthorityRequest(); }));
}

void ExerciserReplicationTest::OnAttached() {
  // The name is read once the block's size is known (from this hook on).
  if (Data() != nullptr && DataBytes() >= 12) {
    // Index 2 counts 32-bit words, so this reads bytes 8 to 11, just inside the 12 bytes tested
    // above. If the slot yields no text, the name stays as it was.
    const uint32_t slot = static_cast<const uint32_t*>(Data())[2];
    if (const char* name = SlotText(Ptr32<const char>::FromOffset(slot), kNameBound)) replicatedName_ = name;
  }
  // Gives the cached flag its first value; after this only the authority hooks change it.
  RecomputeAuthority();
}

void ExerciserReplicationTest::OnActivated() {
  SubscriberSlot::SubscribeFrameUpdate(slot_, kReplicationTestPass);
  subscribed_ = true;
}

void ExerciserReplicationTest::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kReplicationTestPass);
  subscribed_ = false;
}

// Marks both variables at every call, without comparing them with earlier values.
void ExerciserReplicationTest::GatherChangesAsAuthority() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) {
    dispatcher->MarkChanged(&replicatedTime_);
    dispatcher->MarkChanged(&replicatedName_);
  }
}

void ExerciserReplicationTest::OnAuthorityGained() { RecomputeAuthority(); }

// Set directly and not asked of the handle, so the result does not depend on when the handle
// starts to report the loss.
void ExerciserReplicationTest::OnAuthorityLost() { authority_ = false; }

void ExerciserReplicationTest::RecomputeAuthority() { authority_ = GetOwnerHandle().HasLocalAuthority(); }

bool ExerciserReplicationTest::Update(float dt) {
  localTime_ += dt;
  if (authority_) {
    replicatedTime_ += dt;
    if (oNetObject* object = GetOwnerHandle().GetObject()) object->AddReplicationUrgency(kUrgencyPerSecond * dt, 1.0f);
  }
  return false;
}

void ExerciserReplicationTest::SendLastTextTo(const oNet2::MachineHandle& machine) const {
  if (textMethod_ != nullptr && machine) textMethod_->SendToAny(machine, lastText_);
}

// OnText runs directly when no method is registered or when Call answers true; otherwise the last
// text here is unchanged.
void ExerciserReplicationTest::SendText(const oStringA& text) {
  if (textMethod_ == nullptr || textMethod_->Call(text)) OnText(text);
}

void ExerciserReplicationTest::RequestAuthority() const {
  if (authorityMethod_ != nullptr) authorityMethod_->Call();
}

void ExerciserReplicationTest::OnText(const oStringA& text) { lastText_ = text; }

void ExerciserReplicationTest::OnAuthorityRequest() {
  // Only a received call names a machine to hand the object to.
  const ReplicationReader* call = CurrentCallReader();
  // Without a reader, or with an empty sender handle, authority stays where it is.
  if (call == nullptr || !call->SenderHandle()) return;
  GetOwnerHandle().ClaimAuthority(call->SenderHandle());
}

// --- BandwidthDisplay ------------------------------------------------------------------

BandwidthDisplay::~BandwidthDisplay() { Leave(); }

// Either lookup may come back null, so later uses of both pointers are guarded. The control is
// fetched once here and then polled by Update.
void BandwidthDisplay::OnAttached() {
  input_ = LookupInterface<IInputManager>();
  lines_ = static_cast<StatusLineBoard*>(LookupInterface(InterfaceIdOf<StatusLineBoard>()));
  if (input_ != nullptr) control_ = input_->GetControl(kControl);
}

void BandwidthDisplay::OnActivated() {
  SubscriberSlot::SubscribeFrameUpdate(slot_, kBandwidthPass);
  subscribed_ = true;
}

void BandwidthDisplay::OnDeactivated() { Leave(); }

// Shared by deactivation and the destructor, so it can run twice; zeroing line_ keeps the second
// run from removing the line again.
void BandwidthDisplay::Leave() {
  control_.Reset();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kBandwidthPass);
  subscribed_ = false;
  // The line goes with the display, not left behind with its last rates.
  if (line_ != 0 && lines_ != nullptr) lines_->RemoveLine(line_);
  line_ = 0;
}

bool BandwidthDisplay::Update(float) {
  if (control_ && control_->presses > 0) {
    shown_ = !shown_;
    // Hiding only blanks the text and keeps the line's id, so the next showing reuses it. The line
    // then stays blank until a new sample arrives.
    if (!shown_ && line_ != 0 && lines_ != nullptr) lines_->SetLine(line_, oStringA());
    if (shown_ && line_ == 0 && lines_ != nullptr) {
      const uint32_t id = lines_->AddLine(oStringA());
      // Zero is this class's own mark for having no line. If adding fails, line_ stays 0 and the
      // next press that shows the display tries again.
      line_ = id != StatusLineBoard::kNoLine ? id : 0;
    }
  }
  if (!shown_ || line_ == 0 || lines_ == nullptr) return false;
  oNetObjectContext* context = GetOwnerHandle().GetContextLink();
  const oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
  if (transport == nullptr) return false;
  const uint32_t sample = transport->SentTotals().slot;
  // Skips formatting while the sample slot is unchanged. lastSample_ starts at 0, so nothing is
  // written until the slot first differs from 0.
  if (sample == lastSample_) return false;
  lastSample_ = sample;
  // The casts match %d, and the width of 4 pads small rates: 512 and 64 give "send= 512 recv=  64
  // B/s".
  lines_->SetLine(line_, oStringA::FromFormat("Bandwidth: send=%4d recv=%4d B/s",
                                              static_cast<int>(transport->SentTotals().AverageLast(2)),
                                              static_cast<int>(transport->ReceivedTotals().AverageLast(2))));
  return false;
}

// --- the module ------------------------------------------------------------------------

namespace {

ModuleTypes& ExerciserTypes() {
  static ModuleTypes types;
  return types;
}

}  // namespace

// The activity type is allocated here and handed over through Own, while the list itself makes the
// two component types from their factory keys. Nothing is added when Start() answers false.
void RegisterServerExerciserTypes() {
  ModuleTypes& types = ExerciserTypes();
  if (!types.Start()) return;
  types.Own(new (std::nothrow) ActivityType<ServerExerciser>(ServerExerciser::kClassName, 1,
                                                             FixedPool::kUnlimitedBlocks, ServerExerciser::kClassKey));
  types.MakeComponentType<ExerciserReplicationTest>(20, ExerciserReplicationTest::kFactoryKey);
  types.MakeComponentType<BandwidthDisplay>(20, BandwidthDisplay::kFactoryKey);
}

void UnregisterServerExerciserTypes() { ExerciserTypes().Stop(); }

bool AreServerExerciserTypesRegistered() { return ExerciserTypes().IsStarted(); }
