/*
 * Carries an HMD device from its creation on a service thread to per-frame use by the game. The
 * thread leaves its result in a ServiceThread; the completion pass collects it once and
 * OnServiceInitialised starts the timing, the fade and the two lasting passes, but only for a
 * device that reports a display. From then on the forwarding methods reach the device, and without
 * one they give empty answers. Pose queries also leave their tracking status for Update, which
 * turns it into the flags that steer recentring and the fade.
 */
#include "engine/input/hmd/oculus_component.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/graphics/settings_files.h"
#include "engine/input/hmd/oculus_activities.h"
#include "engine/input/hmd/stereo_extra_display.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/component_type.h"
#include "engine/objects/interface_names.h"
#include "src/core/app/framework_application.h"
#include "src/core/diagnostics/debug_panel.h"
#include "src/core/file/path.h"
#include "src/core/maths/closest_points.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/platform/thread.h"
#include "src/core/window/window_system.h"
#include "src/core/xml/xml_document.h"

namespace {

// Each pass ties one slot member to one method. Subscribing and unsubscribing must name the same
// slot and pass.
const UpdatePass<OculusComponent, &OculusComponent::completionSlot_, float,
                 &OculusComponent::CompleteServiceInitialisation>
    kOculusCompletionPass;
const UpdatePass<OculusComponent, &OculusComponent::updateSlot_, float, &OculusComponent::Update> kOculusUpdatePass;
const UpdatePass<OculusComponent, &OculusComponent::attachSlot_, float, &OculusComponent::AttachWindow>
    kOculusAttachPass;

// The tracking volume: the view frustum of a camera at (0, 0, -2.5) looking
// along +z.
constexpr float kVolumeCameraZ = -2.5f;
// Measured from the camera at z = -2.5, the near face lies at z = -0.075 and the far face at z =
// 7.5.
constexpr float kVolumeNear = 2.425f;
constexpr float kVolumeFar = 10.0f;
constexpr float kVolumeAspect = 1.7396f;
constexpr float kVolumeFov = 0.2074f;  // vertical, radians
// The volume's faces as quadruples of its frustum corners (corner bit 0: +x,
// bit 1: +y, bit 2: far), each walked around its edge.
constexpr int kVolumeFaces[6][4] = {{0, 2, 3, 1}, {0, 4, 6, 2}, {1, 3, 7, 5}, {2, 6, 7, 3}, {0, 1, 5, 4}, {5, 7, 6, 4}};
// Correction mode 1: the position stays behind this plane.
constexpr float kMaxZ = -0.1f;

struct Settings {
  oStringA folder;
  bool set = false;
};

// A function-local static is built on first use, so the folder can be set before any component
// exists.
Settings& SettingsState() {
  static Settings settings;
  return settings;
}

oStringA SettingsPath() {
  oStringA path;
  CombinePath(path, OculusComponent::SettingsFolder(), oStringA(OculusComponent::kSettingsFile), 0);
  return path;
}

// The stored counter; found is false when the file, the element or a valid
// unsigned value is missing (the counter is then 0).
uint32_t ReadMessageCounter(bool* found) {
  *found = false;
  std::vector<uint8_t> bytes;
  XmlDocument document;
  if (!ReadWholeFile(SettingsPath(), bytes, 64u << 10) || bytes.empty() ||
      !document.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), nullptr) ||
      document.Root() == nullptr) {
    return 0;
  }
  XmlElement* counter = nullptr;
  if (!document.Root()->FindChildOut("DirectModeMessageCounter", &counter) || counter == nullptr) return 0;
  bool parsed = false;
  // AsUInt reports through parsed whether the text was a number, which tells a stored 0 from
  // unusable text.
  uint32_t value = counter->GetTextValue().AsUInt(&parsed);
  if (!parsed) return 0;
  *found = true;
  return value;
}

void WriteMessageCounter(uint32_t counter) {
  char text[160];
  // With the largest counter, 4294967295, the text is 148 characters long, so it fits the buffer
  // with its terminator.
  int n = std::snprintf(text, sizeof(text),
                        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<OculusUserSettings>\n"
                        "  <DirectModeMessageCounter>%u</DirectModeMessageCounter>\n</OculusUserSettings>\n",
                        counter);
  if (n > 0) WriteFileReplacing(SettingsPath(), text, static_cast<size_t>(n));  // a failure is ignored
}

struct OculusModuleState {
  std::unique_ptr<ComponentType<OculusComponent>> type;
  std::unique_ptr<ComponentType<StereoExtraDisplayComponent>> extraDisplay;
  std::unique_ptr<ActivityType<OculusAndStereoTriggerNewTargetState>> stereoTrigger;
  std::unique_ptr<ActivityType<OculusTriggersNewTargetState>> trigger;
  std::unique_ptr<ActivityType<WaitUntilOculusReady>> wait;
  int32_t starts = 0;
};

// One record shared by StartUp and ShutDown; its start count decides when the types are created
// and destroyed.
OculusModuleState& OculusModuleRecord() {
  static OculusModuleState state;
  return state;
}

}  // namespace

void OculusDebugValues::PrintTab(int32_t tab, DebugPanel* panel) const {
  if (tab != 0 || panel == nullptr) return;
  for (const Value& v : values_) DebugPanel::Printf(panel, 0, "%s %.2f", v.name, static_cast<double>(v.value));
}

bool OculusDebugValues::Adjust(int32_t index, int32_t steps) {
  if (index < 0 || index >= kCount) return false;
  // Counted in whole steps so that repeated steps land on the grid exactly.
  long grid = std::lround(values_[index].value / kStep) + steps;
  const long top = std::lround(kMax / kStep);
  if (grid < 0) grid = 0;
  if (grid > top) grid = top;
  values_[index].value = static_cast<float>(grid) * kStep;
  return true;
}

// The service initialisation's thread object: the thread fills the device
// slot, then sets the done flag; the update thread reads the slot only after
// it has seen the flag.
struct OculusComponent::ServiceThread {
  std::atomic<bool> done{false};
  std::unique_ptr<HmdDevice> device;
  std::unique_ptr<oThread> thread;

  static void Run(oThread* thread) {
    auto* self = static_cast<ServiceThread*>(thread->GetArgument());
    auto holder = std::make_unique<HmdDevice>();
    // When Create fails the slot stays null but the flag is still set, so the update thread learns
    // that the attempt is over.
    if (holder->Create(0, 0)) self->device = std::move(holder);
    // Release here pairs with the acquire load in CompleteServiceInitialisation: whoever sees true
    // also sees the finished device slot.
    self->done.store(true, std::memory_order_release);
  }

  ~ServiceThread() {
    if (thread) thread->Stop();  // joins
  }
};

OculusComponent::OculusComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The graphics configuration is looked up at every call instead of being kept, so the fade does
  // nothing while there is none.
  fade_.SetApply([this](const float v[4]) {
    if (IGraphicsConfig* graphics = Graphics()) graphics->SetPictureValues(v);
  });
}

OculusComponent::~OculusComponent() {
  // The passes and the timing use the device, so they stop before it is destroyed. Resetting
  // service_ then waits for a thread that is still running.
  StopPasses();
  if (completionSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(completionSlot_, kOculusCompletionPass);
  completionSubscribed_ = false;
  service_.reset();
  device_.reset();
}

void OculusComponent::SetSettingsFolder(const oStringA& folder) {
  SettingsState().folder = folder;
  SettingsState().set = true;
}

oStringA OculusComponent::SettingsFolder() {
  if (SettingsState().set) return SettingsState().folder;
  return oStringA(ApplicationFolderName(kFolderConfig));
}

void OculusComponent::OnAttached() {
  // A definition too short to hold the record leaves the component idle.
  if (Data() != nullptr && DataBytes() >= sizeof(OculusData)) data_ = *static_cast<const OculusData*>(Data());
}

void OculusComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IOculus>(registry, this, clearing);
}

IGraphicsConfig* OculusComponent::Graphics() const { return LookupInterface<IGraphicsConfig>(); }

bool OculusComponent::ReadinessPhase2(ReadinessReporter& /*reporter*/) {
  // service_ stays set after the hand-over, so a later call of this check does not start a second
  // thread.
  if (data_.startService != 0 && !service_) StartService();
  return true;
}

// Returns to the state without an HMD. With the flags at 0, IsInitialised is false again until
// OnServiceInitialised runs.
bool OculusComponent::ReadinessPhase4(ReadinessReporter& /*reporter*/) {
  device_.reset();
  flags_ = 0;
  return true;
}

void OculusComponent::StartService() {
  service_.reset();  // an earlier thread is joined, with any device it holds
  service_ = std::make_unique<ServiceThread>();
  service_->thread = std::make_unique<oThread>(&ServiceThread::Run, service_.get(), -1, 0);
  service_->thread->SetName("OculusServiceInitialisation");
  service_->thread->Resume();
  // The flag prevents a second subscription when an earlier completion pass is still waiting.
  if (!completionSubscribed_) {
    completionSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(completionSlot_, kOculusCompletionPass) != nullptr;
  }
}

bool OculusComponent::CompleteServiceInitialisation(float /*dt*/) {
  // Polls without blocking: until the thread is done, the pass stays subscribed and tries again
  // next frame.
  if (!service_ || !service_->done.load(std::memory_order_acquire)) return false;
  OnServiceInitialised(std::move(service_->device));
  // Returning true ends the subscription, so the flag has to be cleared as well; otherwise the
  // destructor would unsubscribe a pass that is gone, and StartService would not subscribe a new
  // one.
  completionSubscribed_ = false;
  return true;  // leaves the hub
}

void OculusComponent::OnServiceInitialised(std::unique_ptr<HmdDevice> device) {
  // Set before the device is examined, so it means that the attempt has finished, not that it
  // succeeded. Without this, WaitUntilOculusReady would block for good on a machine with no HMD.
  flags_ |= kInitialised;
  HmdDevice::DisplayInfo display;
  if (!device || !device->GetDisplayInfo(&display)) return;  // the device is destroyed here
  device_ = std::move(device);
  HmdDevice::HmdInfo info;
  device_->GetHmdInfo(&info);
  // Without position tracking neither flag is set: Update then never polls the status, and
  // tracking never counts as lost.
  if (info.hasPositionTracking) flags_ |= kPollTracking | kRecentreOnRecovery;
  if (auto* input = LookupInterface<IInputManager>()) {
    // The request is held in a member until OnDeactivated replaces it with an empty one.
    groupRequest_ = input->RequestGroupEnabled(kControlGroup, 0);
    reset_ = input->GetControl(kResetControl);
  }
  if (!passesSubscribed_) {
    SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kOculusUpdatePass);
    SubscriberSlot::SubscribeFrameUpdate(attachSlot_, kOculusAttachPass);
    passesSubscribed_ = true;
  }
  // The timing gets a plain pointer while device_ keeps ownership, which is why StopPasses stops
  // it before the destructor frees the device.
  timing_.Start(device_.get(), true);
  SetUpTrackingVolume(&trackingVolume_);
  // The order matters to Configure: four picture values for lost tracking, then the fade time,
  // then the prediction scale.
  const float picture[6] = {data_.lostValues[0], data_.lostValues[1], data_.lostValues[2],
                            data_.lostValues[3], data_.fadeTime,      data_.predictionScale};
  fade_.Configure(picture, &timing_);
  // In direct mode the display runtime keeps using the graphics system's
  // factory, so it must outlive the system: one more reference, never
  // released.
  if (!device_->IsExtendedDesktop()) {
    if (o3dSystem* system = o3dSystem::Current()) system->AddFactoryReference();
  }
}

// Can be called repeatedly: OnDeactivated and the destructor both use it, and the flag lets only
// the first call unsubscribe.
void OculusComponent::StopPasses() {
  if (passesSubscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kOculusUpdatePass);
    SubscriberSlot::UnsubscribeFrameUpdate(attachSlot_, kOculusAttachPass);
    passesSubscribed_ = false;
  }
  timing_.Stop();
}

void OculusComponent::OnDeactivated() {
  StopPasses();
  reset_.Reset();
  groupRequest_ = ControlGroupRequestRef();
}

bool OculusComponent::Update(float dt) {
  // reset_ is empty until a device has been taken over and again after OnDeactivated, hence the
  // test before it is read.
  if (HasHmd() && reset_ && reset_->presses > 0 && reset_->down != 0) RecenterPose();

  if ((flags_ & kPollTracking) != 0 && HasHmd()) {
    // GetHeadPose has collected the status bits of all its calls since the last update. Zero means
    // that it gave none, so the device is asked here and the pose itself is thrown away.
    uint32_t status = poseStatus_;
    if (status == 0) {
      double t = timing_.MidFrame();
      // Written as a negated comparison so that a NaN is replaced by the current time too, not
      // just zero and negative times.
      if (!(t > 0.0)) t = device_->GetTime();
      oMatrix44 pose;
      status = device_->PoseAt(t, &pose);
    }
    poseStatus_ = 0;
    bool tracked = (status & 0x02) != 0;
    // Only changes are acted on. An HMD that tracks from the start keeps its recentre flag until
    // tracking is first lost and regained; that recovery recentres once, and later ones do not.
    if (tracked && (flags_ & kTrackingLost) != 0) {
      flags_ = static_cast<uint8_t>(flags_ & ~kTrackingLost);
      if ((flags_ & kRecentreOnRecovery) != 0) {
        flags_ = static_cast<uint8_t>(flags_ & ~kRecentreOnRecovery);
        RecenterPose();
      }
    } else if (!tracked && (flags_ & kTrackingLost) == 0) {
      flags_ |= kTrackingLost;
    }
  }

  IGraphicsConfig* graphics = Graphics();
  // Lost tracking affects the picture only while the HMD renders; otherwise the fade is told so,
  // whatever the tracking flag says.
  int32_t mode = PictureFade::kNotRendering;
  if (graphics != nullptr && graphics->IsHmdRendering()) {
    mode = (flags_ & kTrackingLost) != 0 ? PictureFade::kLost : PictureFade::kTracked;
  }
  fade_.SetMode(mode);
  fade_.Advance(dt);

  int32_t selected = 0;
  // Searched from the top, so mode 2 wins over mode 1 when both are requested. Requests for mode 0
  // change nothing, as 0 is also the result when nothing is requested.
  for (int32_t m = 2; m >= 1; --m) {
    if (correctionRequests_[m] != 0) {
      selected = m;
      break;
    }
  }
  if (selected != selectedMode_) {
    selectedMode_ = selected;
    correctionMode_ = selected;  // the requested correction applies
  }

  if ((flags_ & kMessageShowing) != 0) {
    // Stopping at exactly 0 makes the equality test below reliable. The message ends only when its
    // time has run out and it has been acknowledged; either alone leaves it showing.
    messageTimer_ = messageTimer_ - dt > 0.0f ? messageTimer_ - dt : 0.0f;
    if (messageTimer_ == 0.0f && (flags_ & kMessagePending) == 0) {
      flags_ = static_cast<uint8_t>(flags_ & ~kMessageShowing);
    }
  }
  // False keeps this pass subscribed for the next frame.
  return false;
}

bool OculusComponent::AttachWindow(float /*dt*/) {
  if (!HasHmd()) return false;
  IGraphicsConfig* graphics = Graphics();
  bool renders = graphics != nullptr && graphics->IsHmdRendering();
  if (renders) {
    // An HMD that extends the desktop is never attached to the window. If there is no main window
    // yet, nothing happens and the next frame tries again.
    if (!device_->IsAttached() && !device_->IsExtendedDesktop()) {
      WindowHandle window = WindowSystem::GetMainWindowHandle();
      if (window != 0) device_->AttachToWindow(reinterpret_cast<uintptr_t>(window));
    }
  } else if (device_->IsAttached()) {
    // Handle 0 detaches the HMD once rendering to it has stopped.
    device_->AttachToWindow(0);
  }
  return false;
}

bool OculusComponent::IsExtendedDesktop() const { return HasHmd() && device_->IsExtendedDesktop(); }

IOculus::HealthWarningState OculusComponent::GetHealthWarningState() const {
  HealthWarningState out;
  if (!HasHmd()) return out;
  HmdDevice::HealthWarningState w = device_->GetHealthWarningState();
  out.displayed = w.displayed;
  out.secondsUntilDismissible = w.secondsUntilDismissible;
  return out;
}

bool OculusComponent::DismissHealthWarning() { return HasHmd() && device_->DismissHealthWarning(); }

IOculus::MessageState OculusComponent::GetDirectModeMessageState() {
  // The policy is evaluated once, at the first call. Repeated calls would otherwise advance the
  // stored counter each time the state is read. Without an HMD in direct mode the evaluation still
  // counts as done.
  if ((flags_ & kPolicyEvaluated) == 0) {
    flags_ |= kPolicyEvaluated;
    if (HasHmd() && !device_->IsExtendedDesktop()) {
      bool found = false;
      uint32_t counter = ReadMessageCounter(&found);
      uint32_t next = counter;
      bool show = false;
      uint8_t policy = data_.messagePolicy;
      // An interval of 0 would divide by zero in case 3, so it is treated as policy 1, which shows
      // the message every time.
      if (policy == 3 && data_.messageInterval == 0) policy = 1;
      switch (policy) {
        case 1:
          show = true;
          break;
        case 2:
          // Shown only while the counter is 0; storing 1 silences it in later runs.
          show = counter == 0;
          next = 1;
          break;
        case 3:
          show = counter == 0;
          // With an interval of 3 the counter runs 0, 1, 2, 0, so the message shows at the first
          // evaluation and every third one after it. The sum is made in 64 bits so that the
          // largest counter does not wrap to 0 before the remainder is taken.
          next = static_cast<uint32_t>((static_cast<uint64_t>(counter) + 1) % data_.messageInterval);
          break;
        default:
          break;
      }
      // A missing or unreadable counter is written even when its value stays 0; otherwise the file
      // is only touched when the counter changes.
      if (!found || next != counter) WriteMessageCounter(next);
      if (show) flags_ |= kMessagePending;
    }
  }
  MessageState state;
  state.shown = (flags_ & (kMessagePending | kMessageShowing)) != 0;
  // The first call that finds the message pending starts its timer. Later calls see the showing
  // flag and leave the countdown to Update.
  if ((flags_ & kMessagePending) != 0 && (flags_ & kMessageShowing) == 0) {
    messageTimer_ = data_.messageTime;
    flags_ |= kMessageShowing;
  }
  state.secondsLeft = messageTimer_;
  return state;
}

bool OculusComponent::GetDisplayInfo(HmdDevice::DisplayInfo* out) const {
  if (!HasHmd()) {
    *out = HmdDevice::DisplayInfo();
    return false;
  }
  return device_->GetDisplayInfo(out);
}

void OculusComponent::GetHmdInfo(HmdDevice::HmdInfo* out) const {
  *out = HmdDevice::HmdInfo();
  if (HasHmd()) device_->GetHmdInfo(out);
}

uint32_t OculusComponent::GetHeadPose(oMatrix44* out) {
  if (!HasHmd()) {
    *out = oMatrix44::Identity();
    return 0;
  }
  // The pose is predicted for the middle of the frame; without a usable predicted time the current
  // time is taken.
  double t = timing_.MidFrame();
  if (!(t > 0.0)) t = device_->GetTime();
  uint32_t status = device_->PoseAt(t, out);
  // Bits are gathered, not replaced: if one of several calls in a frame saw the position tracked,
  // Update treats it as tracked.
  poseStatus_ |= status;
  ApplyCorrection(out);
  return status;
}

void OculusComponent::RecenterPose() {
  if (HasHmd()) device_->RecenterPose();
}

HmdDevice::TextureSizes OculusComponent::GetRecommendedTextureSizes() const {
  return HasHmd() ? device_->GetFovTextureSizes(pixelsPerDisplayPixel_) : HmdDevice::TextureSizes();
}

bool OculusComponent::ConfigureRendering(const HmdDevice::RenderSetup& setup) {
  return HasHmd() && device_->ConfigureRendering(setup);
}

void OculusComponent::GetEyePixelsPerTanAngle(int32_t eye, float out[2]) const {
  out[0] = out[1] = 0.0f;
  if (HasHmd()) device_->GetPixelsPerTanAngle(eye, out);
}

void OculusComponent::GetTrackingCameraPose(oMatrix44* out) const {
  *out = oMatrix44::Identity();
  if (HasHmd()) device_->GetCameraPose(out);
}

int32_t OculusComponent::GetRenderingState() const {
  return HasHmd() ? device_->GetRenderingState() : HmdDevice::kNotConfigured;
}

HmdDevice::FrameTiming OculusComponent::EndFrame(const void* const textures[2]) {
  return HasHmd() ? device_->EndFrame(textures) : HmdDevice::FrameTiming();
}

uint32_t OculusComponent::GetEyePose(int32_t eye, bool store, oMatrix44* out) {
  *out = oMatrix44::Identity();
  if (!HasHmd()) return 0;
  // The rendering state decides who times the pose. When the runtime renders, it predicts the pose
  // itself and the status is reported as 3, both bits set; otherwise the component supplies the
  // eye's predicted time. The status is not added to poseStatus_, so only GetHeadPose feeds
  // Update.
  switch (device_->GetRenderingState()) {
    case HmdDevice::kRuntimeRenders:
      device_->RuntimeEyePose(eye, store, out);
      ApplyCorrection(out);
      return 3;
    case HmdDevice::kNotConfigured:
    case HmdDevice::kConfigured: {
      double t = timing_.EyeTime(eye == 0 ? 0 : 1);
      if (!(t > 0.0)) t = device_->GetTime();
      uint32_t status = device_->EyePoseAt(eye, t, out);
      ApplyCorrection(out);
      return status;
    }
    default:
      return 0;
  }
}

void OculusComponent::GetEyeProjection(int32_t eye, float nearZ, float farZ, oMatrix44* out) const {
  *out = oMatrix44::Identity();
  if (HasHmd()) device_->EyeProjection(eye, nearZ, farZ, out);
}

void OculusComponent::GetEyeOrthoProjection(int32_t eye, float scaleX, float scaleY, float distance,
                                            oMatrix44* out) const {
  *out = oMatrix44::Identity();
  if (HasHmd()) device_->EyeOrthoProjection(eye, scaleX, scaleY, distance, out);
}

void OculusComponent::GetEyeTimewarpMatrices(int32_t eye, const oMatrix44& renderPose, oMatrix44 out[2]) const {
  out[0] = out[1] = oMatrix44::Identity();
  if (!HasHmd()) return;
  // Any eye other than 0 is taken as 1, which keeps the index valid for the timing and the device
  // alike.
  const int32_t e = eye == 0 ? 0 : 1;
  double start = timing_.ScanOutStart(e);
  double end = timing_.ScanOutEnd(e);
  if (!(start > 0.0)) start = device_->GetTime();
  if (!(end > 0.0)) end = device_->GetTime();
  device_->TimewarpMatrices(e, renderPose, start, end, out);
}

HmdDevice::Constants OculusComponent::GetDeviceConstants() const {
  return HasHmd() ? device_->GetConstants() : HmdDevice::Constants();
}

void OculusComponent::AddCorrectionRequest(int32_t mode) {
  if (mode >= 0 && mode <= 2) ++correctionRequests_[mode];
}

void OculusComponent::RemoveCorrectionRequest(int32_t mode) {
  // A count at 0 stays there, so a removal without a matching request cannot wrap it to a huge
  // value that would hold the mode on.
  if (mode >= 0 && mode <= 2 && correctionRequests_[mode] != 0) --correctionRequests_[mode];
}

// Changes only the translation; the rotation stays as the device gave it. Mode 0 leaves the whole
// pose untouched.
void OculusComponent::ApplyCorrection(oMatrix44* pose) const {
  if (correctionMode_ == 0) return;
  float p[4];
  pose->translation.Store(p);
  CorrectPosition(correctionMode_, trackingVolume_, p);
  pose->translation = oVector4(p[0], p[1], p[2], 1.0f);
}

void OculusComponent::SetUpTrackingVolume(RenderCamera* camera) {
  camera->transform = oMatrix44::Identity();  // looking along +z
  camera->transform.translation = oVector4(0.0f, 0.0f, kVolumeCameraZ, 1.0f);
  camera->projectionKind = RenderCamera::kPerspective;
  camera->nearDistance = kVolumeNear;
  camera->farDistance = kVolumeFar;
  camera->aspectRatio = kVolumeAspect;
  camera->fieldOfView = kVolumeFov;
  camera->dirty = RenderCamera::kDirtyAll;
  // The fields above must be complete first, since CorrectPosition works on the corners and planes
  // built from them here.
  camera->UpdateFrustum();
}

void OculusComponent::CorrectPosition(int32_t mode, const RenderCamera& volume, float position[3]) {
  if (mode == 1) {
    // For example z = 0.3 becomes -0.1, while z = -0.5 is kept; x and y are never changed.
    if (position[2] - kMaxZ > 0.0f) position[2] = kMaxZ;
    return;
  }
  if (mode != 2) return;
  const FrustumPlanes& frustum = volume.frustum;
  // The face table indexes corners 0 to 7, so a frustum with fewer leaves the position as it is.
  if (frustum.cornerCount < 8) return;
  const oVector4 p(position[0], position[1], position[2], 0.0f);
  if (frustum.ContainsPoint(p) > 0) return;
  // Outside a convex volume the nearest point lies on its boundary: the
  // nearest of the faces' nearest points. On a face that is the point's
  // projection onto the face's plane when that falls inside the face, else
  // the nearest point of its edges.
  const oVector4* c = frustum.corners;
  oVector4 best = p;
  // A negative distance marks that no candidate has been seen, so the first one is always taken.
  // Of equally near candidates the earlier stays.
  float bestDistance = -1.0f;
  auto consider = [&](oVector4 candidate) {
    const float d = Length3f(candidate - p);
    if (bestDistance < 0.0f || d < bestDistance) {
      bestDistance = d;
      best = candidate;
    }
  };
  for (const auto& face : kVolumeFaces) {
    const oVector4 a = ClearW(c[face[0]]), b = ClearW(c[face[1]]), d = ClearW(c[face[2]]);
    const oVector4 n = Normalise3(Cross3(b - a, d - a));
    // For p = (0, 0, -1) and the near face, n is (0, 0, -1) and the signed distance is 0.925, so q
    // becomes (0, 0, -0.075), a point on that face.
    const oVector4 q = p - Dot3f(p - a, n) * n;
    bool insideFace = true;
    for (int e = 0; e < 4 && insideFace; ++e) {
      const oVector4 from = ClearW(c[face[e]]), to = ClearW(c[face[(e + 1) % 4]]);
      // The normal comes from the same walk around the face as the edges, so an inner point lies
      // on the non-negative side of all four, whichever way the face is wound. A point exactly on
      // an edge counts as inside.
      insideFace = Dot3f(Cross3(to - from, q - from), n) >= 0.0f;
    }
    if (insideFace) {
      consider(q);
      continue;
    }
    for (int e = 0; e < 4; ++e) {
      oVector4 onEdge;
      ClosestPointOnSegment(ClearW(c[face[e]]), ClearW(c[face[(e + 1) % 4]]), p, &onEdge);
      consider(onEdge);
    }
  }
  float out[4];
  best.Store(out);
  for (int k = 0; k < 3; ++k) position[k] = out[k];
}

namespace OculusModule {

void StartUp() {
  OculusModuleState& state = OculusModuleRecord();
  // Only the first start creates the types; further ones just raise the count and need a ShutDown
  // each.
  if (state.starts++ != 0) return;
  state.type = std::make_unique<ComponentType<OculusComponent>>(
      OculusComponent::kClassName, 1, FixedPool::kUnlimitedBlocks, OculusComponent::kClassKey);
  state.extraDisplay = std::make_unique<ComponentType<StereoExtraDisplayComponent>>(
      StereoExtraDisplayComponent::kClassName, 1, FixedPool::kUnlimitedBlocks, StereoExtraDisplayComponent::kClassKey);
  state.stereoTrigger = std::make_unique<ActivityType<OculusAndStereoTriggerNewTargetState>>(
      "OculusAndStereoTriggerNewTargetState", OculusAndStereoTriggerNewTargetState::kPoolBlock,
      FixedPool::kUnlimitedBlocks, OculusAndStereoTriggerNewTargetState::kClassKey);
  state.trigger = std::make_unique<ActivityType<OculusTriggersNewTargetState>>(
      "OculusTriggersNewTargetState", OculusTriggersNewTargetState::kPoolBlock, FixedPool::kUnlimitedBlocks,
      OculusTriggersNewTargetState::kClassKey);
  state.wait = std::make_unique<ActivityType<WaitUntilOculusReady>>(
      "WaitUntilOculusReady", WaitUntilOculusReady::kPoolBlock, FixedPool::kUnlimitedBlocks,
      WaitUntilOculusReady::kClassKey);
}

void ShutDown() {
  OculusModuleState& state = OculusModuleRecord();
  // A call without a matching start is ignored, so the count cannot go negative. The last one
  // destroys the types in the reverse of their creation order.
  if (state.starts == 0 || --state.starts != 0) return;
  state.wait.reset();
  state.trigger.reset();
  state.stereoTrigger.reset();
  state.extraDisplay.reset();
  state.type.reset();
}

}  // namespace OculusModule
