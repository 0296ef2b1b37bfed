/*
 * Gives the volumes at the named rig nodes one shared lighting record. The record comes from an
 * item's textures, from the renderer's current textures, or from a capture in two stages. Start
 * finds the nodes and the item; Update then waits for the enable condition and the item's data
 * before it sets up the record and listeners. Captures are submitted from Update and come back
 * through the request object to OnResult, which replaces the record and refreshes the volumes.
 * Release undoes the setup but keeps the nodes and the item, so the activity can set up again when
 * the condition returns.
 */
#include "game/lighting/envmap_activity.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "engine/postfx/envmap_capture.h"
#include "engine/renderer/lighting_record.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/capture_progress.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/envmap_instances_component.h"
#include "game/lighting/location_lighting_component.h"
#include "game/lighting/rig_light_activity.h"
#include "src/core/o3d/o3d_texture.h"

namespace {

// Exchanges the slot's counted reference, taking the new one before dropping the old. Null empties
// the slot, and passing the record already held leaves its count alone.
void HoldRecord(LightingRecord*& slot, LightingRecord* record) {
  if (record == slot) return;
  if (record != nullptr) record->AddRef();
  if (slot != nullptr) slot->Release();
  slot = record;
}

void ToRows(const oMatrix44& m, float out[4][4]) {
  for (int r = 0; r < 4; ++r) m.Row(r).Store(out[r]);
}

}  // namespace

// Stops at the first failed check and returns a reason with no record. The activity keeps that
// null record as its sign of refusal, so Update does nothing for it. Null name slots pass, since
// those names are optional.
CheckedLightDefinition<EnvmapActivityParams> CheckEnvmapActivityParams(const uint32_t* block, uint32_t words,
                                                                       const ActivityDataSpan& data) {
  CheckedLightDefinition<EnvmapActivityParams> checked;
  if (block == nullptr || uint64_t{words} * 4 < sizeof(EnvmapActivityParams)) {
    checked.reason = "the record is shorter than its layout";
    return checked;
  }
  const auto* record = reinterpret_cast<const EnvmapActivityParams*>(block);
  for (const Ptr32<const char>* name :
       {&record->item, &record->textures[0], &record->textures[1], &record->enableCondition}) {
    if (!name->IsNull() && ActivityDataTextAt(data, name->Offset()) == nullptr) {
      checked.reason = "a name leaves the data";
      return checked;
    }
  }
  if (record->nodeCount > EnvmapActivity::kMaxNodes) {
    checked.reason = "too many nodes";
    return checked;
  }
  // With a count of zero the list's offset is not looked at, so it may hold anything.
  if (record->nodeCount != 0) {
    const auto* slots = static_cast<const uint32_t*>(
        ActivityDataAt(data, record->nodeNames, uint64_t{record->nodeCount} * sizeof(uint32_t), alignof(uint32_t)));
    if (slots == nullptr) {
      checked.reason = "the node list leaves the data";
      return checked;
    }
    // The list being inside the data says nothing about the names it points to, so each entry is
    // checked here; Start builds strings from these same entries.
    for (uint32_t i = 0; i < record->nodeCount; ++i) {
      if (ActivityDataTextAt(data, slots[i]) == nullptr) {
        checked.reason = "a node name leaves the data";
        return checked;
      }
    }
  }
  // Size and offset go unchanged to AddInstance, so NaN and infinity are turned away here.
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(record->size[i]) || !std::isfinite(record->offset[i])) {
      checked.reason = "the size or offset is not finite";
      return checked;
    }
  }
  checked.record = record;
  return checked;
}

// The activity's capture request: answers for the activity.
class EnvmapActivity::CaptureRequest final : public EnvmapCaptureRequestBase {
 public:
  explicit CaptureRequest(EnvmapActivity* owner) : owner_(owner) {}
  void SetResult(LightingRecord* const& result) override { owner_->OnResult(result); }
  void OnStatus(uint32_t status, const oVector4&, const oVector4&) override { owner_->OnStatus(status); }
  bool HasTransform() override { return true; }
  oMatrix44 GetTransform() override { return owner_->NodeWorld(); }
  bool WantsFiltering() override { return true; }
  bool UsesViewListener() override { return false; }
  bool WantsHdr() override { return true; }
  bool WantsCompressed() override { return false; }
  const char* GetTextureName() override { return nullptr; }

 private:
  // The activity owns the request through a unique_ptr, so this plain back pointer does not
  // outlive its target.
  EnvmapActivity* owner_;
};

const UpdatePassInvoker& EnvmapActivity::UpdateKey() {
  static const UpdatePass<EnvmapActivity, &EnvmapActivity::updateSlot_, float, &EnvmapActivity::Update> key;
  return key;
}

EnvmapActivity::EnvmapActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  const CheckedLightDefinition<EnvmapActivityParams> checked = CheckEnvmapActivityParams(block, words, Data());
  params_ = checked.record;
  if (params_ == nullptr) LogRefusedLightDefinition(kClassName, checked);
  if (owner != nullptr) {
    rendering_ = owner->LookupInterface<IRenderingService>();
    instances_ = owner->LookupInterface<IEnvmapInstances>();
    lighting_ = owner->LookupInterface<ILocationLighting>();
    rig_ = owner->LookupInterface<IKinematicRig>();
    generic_ = owner->LookupInterface<GenericParamTable>();
    items_ = owner->LookupInterface<IItemDatabase>();
    progress_ = owner->LookupInterface<ICaptureProgress>();
    auto* graphics = owner->LookupInterface<IGraphicsManager>();
    notifier_ = graphics != nullptr ? graphics->GetValueNotifier() : nullptr;
  }
  // One request object serves the activity's whole life. Its address is both the target of
  // submissions and the key by which CancelAccepted withdraws them.
  request_ = std::make_unique<CaptureRequest>(this);
  updateSlot_.BindHub(&gFrameUpdateHub);
}

EnvmapActivity::~EnvmapActivity() {
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdateKey());
  if (started_) Stop();
  // OnResult stores a record whether or not the activity is started, so one can be held here even
  // when Stop did not run.
  HoldRecord(record_, nullptr);
}

EnvmapCaptureRequestBase* EnvmapActivity::Request() const { return request_.get(); }

std::vector<uint32_t> EnvmapActivity::VolumeIndices() const {
  std::vector<uint32_t> indices;
  for (const Volume& volume : volumes_) indices.push_back(volume.index);
  return indices;
}

bool EnvmapActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (rendering_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound("IRenderingService"));
  if (!rendering_->IsReady()) return ReportText::AppendNamed(reporter, "IRenderingService", nullptr);
  return ReportLightRigReady(*this, rig_, reporter);
}

void EnvmapActivity::Start() {
  volumes_.clear();
  volumesAdded_ = false;
  if (params_ != nullptr && rig_ != nullptr && params_->nodeCount != 0) {
    const auto* slots = static_cast<const uint32_t*>(
        ActivityDataAt(Data(), params_->nodeNames, uint64_t{params_->nodeCount} * sizeof(uint32_t), 4));
    for (uint32_t i = 0; slots != nullptr && i < params_->nodeCount; ++i) {
      oStringA name(DataText(slots[i]));
      // A generic parameter of that name, when asked for, names the node.
      if (params_->namesAreSymbols != 0 && generic_ != nullptr) {
        const ParamValueRef value = generic_->Get(name.Text());
        if (value) name = value->ToText();
      }
      const KinematicOutput* node = rig_->FindOutput(name.Text());
      // Names the rig does not have are skipped, so there may be fewer volumes than names. The
      // index stays kNoVolume until UpdateVolumes adds the instance.
      if (node != nullptr) volumes_.push_back(Volume{node, kNoVolume});
    }
  }
  if (params_ != nullptr && items_ != nullptr && !params_->item.IsNull()) {
    const char* name = DataText(params_->item.Offset());
    if (name != nullptr && name[0] != '\0') {
      item_ = items_->FindItem(name);
      itemData_ = item_.GetDataRef();
    }
  }
  started_ = true;
  SubscriberSlot::SubscribeLocal(updateSlot_, UpdateKey());
}

void EnvmapActivity::Stop() {
  if (!started_) return;
  Release();
  started_ = false;
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdateKey());
  // The item is let go here and not in Release, because a condition that turns off and on again
  // needs it for the next FirstFrame.
  item_.Reset();
  itemData_.Reset();
}

void EnvmapActivity::Release() {
  if (instances_ != nullptr) {
    // Only the indices are cleared. The nodes stay in the list, and with volumesAdded_ false the
    // next UpdateVolumes adds the instances anew.
    for (Volume& volume : volumes_) {
      if (volume.index != kNoVolume) instances_->RemoveInstance(volume.index);
      volume.index = kNoVolume;
    }
  }
  volumesAdded_ = false;
  if (initialised_) TellProgress(0);
  CancelAccepted();
  HoldRecord(record_, nullptr);
  recordChanged_ = false;
  if (listening_) {
    listening_ = false;
    if (notifier_ != nullptr) notifier_->RemoveListener(0, this);
    if (rendering_ != nullptr) rendering_->RemoveChangeListener(this);
  }
  initialised_ = false;
  captureState_ = kNothing;
  countdown_ = -1;
}

// A missing table, condition or name counts as enabled, while a null flag counts as disabled.
// Update asks again every frame, so the condition can switch the activity both ways while it runs.
bool EnvmapActivity::Enabled() const {
  if (params_ == nullptr || params_->enableCondition.IsNull() || generic_ == nullptr) return true;
  const char* name = DataText(params_->enableCondition.Offset());
  if (name == nullptr || name[0] == '\0') return true;
  const bool* flag = generic_->GetOrInsertBool(name);
  return flag != nullptr && *flag;
}

o3dTexture* EnvmapActivity::ItemTexture(uint32_t which) const {
  const Ptr32<const char>& slot = params_->textures[which];
  const char* name = slot.IsNull() ? nullptr : DataText(slot.Offset());
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  return LoadedLightingTexture(name, scope);
}

bool EnvmapActivity::FirstFrame() {
  // An item takes precedence over the renderer's textures. With neither, there is no record yet,
  // and the volumes are first added when a capture delivers one.
  if (!item_.IsEmpty()) {
    auto* record = new LightingRecord();
    record->SetTextureA(ItemTexture(0), 1);
    record->SetTextureB(ItemTexture(1), 1);
    SetRecord(record);
    // The item's textures are used as they are until the filtered result arrives through OnResult
    // and replaces the record.
    if (params_->capture == 0) SubmitFilter();
    UpdateVolumes();
  } else if (params_->useRendererTextures != 0 && rendering_ != nullptr) {
    o3dTexture* first = nullptr;
    o3dTexture* second = nullptr;
    rendering_->GetCurrentEnvironmentTextures(&first, &second);
    auto* record = new LightingRecord();
    record->SetTextureA(first, 1);
    record->SetTextureB(second, 1);
    // This only marks the record as changed; the check near the end of Update adds the volumes in
    // the same frame.
    SetRecord(record);
  }
  if (!listening_) {
    listening_ = true;
    if (notifier_ != nullptr) notifier_->AddListener(0, this);
    if (rendering_ != nullptr) rendering_->AddChangeListener(this);
  }
  if (params_->capture != 0) {
    captureState_ = kNothing;
    // Update counts this down in the same call. A value of 3, for example, would submit on the
    // third update, counting this one.
    countdown_ = kCaptureFrames;
    TellProgress(1);
  }
  initialised_ = true;
  return true;
}

bool EnvmapActivity::Update(float) {
  if (!started_ || params_ == nullptr) return false;
  if (!initialised_) {
    if (!Enabled()) return false;
    // ItemTexture looks the textures up in the item's data, so the setup waits until that has
    // loaded.
    if (!item_.IsEmpty() && !itemData_.IsLoaded()) return false;
    FirstFrame();
  }
  if (recapture_ != 0) {
    recapture_ = 0;
    TellProgress(1);
    captureState_ = kNothing;
    countdown_ = kCaptureFrames;
    // A late result from the accepted capture would meet the state kNothing in OnResult and be
    // taken for the final one, so it is withdrawn.
    CancelAccepted();
  }
  if (params_->capture != 0 && captureState_ == kNothing && countdown_ > 0) {
    if (--countdown_ == 0) {
      captureState_ = kFirstSubmitted;
      Submit(nullptr, kFirstFaceSize, kFirstCaptureFlags);
    }
  }
  // OnResult only records the first delivery, and the final capture is submitted from here,
  // outside the renderer's callback.
  if (captureState_ == kFirstDelivered) {
    captureState_ = kFinalSubmitted;
    Submit(nullptr, kFinalFaceSize, kFinalCaptureFlags);
  }
  if (recordChanged_) UpdateVolumes();
  // Release clears initialised_, so later updates stop at the condition check above until it holds
  // again, and then run FirstFrame once more.
  if (!Enabled()) Release();
  return false;
}

void EnvmapActivity::Submit(o3dTexture* source, uint32_t faceSize, uint8_t flags) {
  if (rendering_ == nullptr) return;
  EnvmapCaptureRequest submission;
  submission.target = request_.get();
  submission.secondTarget = source;
  // The field is an integer, so it carries the bit pattern of the float 1.0, not the number 1.
  submission.value = std::bit_cast<uint32_t>(1.0f);
  submission.size = faceSize;
  // Bit n sets switch n: flags of 5 (binary 101) turn on switches 0 and 2. The eighth bit is
  // ignored.
  for (uint32_t bit = 0; bit < 7; ++bit) submission.switches[bit] = (flags & (1u << bit)) != 0;
  rendering_->SubmitEnvmapCapture(submission);
}

void EnvmapActivity::SubmitFilter() {
  if (params_ == nullptr || params_->textures[1].IsNull()) return;
  if (o3dTexture* second = ItemTexture(1)) Submit(second, kFinalFaceSize, kFilterFlags);
}

void EnvmapActivity::SetRecord(LightingRecord* record) {
  HoldRecord(record_, record);
  recordChanged_ = true;
}

void EnvmapActivity::UpdateVolumes() {
  recordChanged_ = false;
  if (instances_ == nullptr || params_ == nullptr) return;
  for (Volume& volume : volumes_) {
    float transform[4][4];
    ToRows(LightNodeWorld(*volume.node), transform);
    // The first pass adds the instances and later ones refresh them. The node's transform is read
    // only here, so a moved node reaches its volume with the next record change, not every frame.
    if (!volumesAdded_) {
      volume.index = instances_->AddInstance(params_->size, params_->offset, transform, record_, params_->priority,
                                             params_->shape);
    } else if (volume.index != kNoVolume) {
      instances_->SetInstanceEnvmap(volume.index, record_);
      instances_->SetInstanceTransform(volume.index, transform);
    }
  }
  volumesAdded_ = true;
}

void EnvmapActivity::TellProgress(uint32_t pending) {
  if (progress_ != nullptr) progress_->SetCapturePending(pending);
}

void EnvmapActivity::CancelAccepted() {
  // Only a request whose last reported status is accepted is withdrawn; OnStatus supplies that
  // status.
  if (status_ == EnvmapCaptureRequestBase::kAccepted && rendering_ != nullptr) {
    rendering_->CancelEnvmapCaptureOf(request_.get());
  }
}

void EnvmapActivity::OnResult(LightingRecord* record) {
  if (params_ != nullptr && params_->capture != 0) {
    // The first result moves the state on to the final stage, and a later one ends the capture and
    // clears the pending mark once. Both go to the volumes below, so the first already lights them
    // while the final is prepared.
    if (captureState_ == kFirstSubmitted) {
      captureState_ = kFirstDelivered;
    } else if (captureState_ != kFinalDelivered) {
      captureState_ = kFinalDelivered;
      TellProgress(0);
    }
  }
  SetRecord(record);
  UpdateVolumes();
}

void EnvmapActivity::OnStatus(uint32_t status) {
  // Stored before the early return, so that CancelAccepted knows the status even when there is no
  // location lighting.
  status_ = status;
  if (lighting_ == nullptr || rendering_ == nullptr) return;
  // The location's object lights stay out of its own capture.
  lighting_->SetViewMask(rendering_->GetCaptureViewMask(), status != EnvmapCaptureRequestBase::kAccepted);
}

void EnvmapActivity::RendererNotification() {
  if (!initialised_ || params_ == nullptr) return;
  // A countdown already under way is left alone, so a burst of notifications does not keep pushing
  // the capture back. In the other states the capture starts over from the first stage.
  const bool countingDown = captureState_ == kNothing && countdown_ > 0;
  if (params_->capture != 0 && !countingDown) {
    captureState_ = kNothing;
    countdown_ = kCaptureFrames;
    TellProgress(1);
  }
  if (params_->capture == 0) SubmitFilter();
}

// Captures are taken from the first node found, even when several volumes share the result. With
// no node the identity is returned, which places the capture at the origin.
oMatrix44 EnvmapActivity::NodeWorld() const {
  if (volumes_.empty() || volumes_[0].node == nullptr) return oMatrix44::Identity();
  return LightNodeWorld(*volumes_[0].node);
}
