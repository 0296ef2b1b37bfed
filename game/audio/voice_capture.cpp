/*
 * Carries microphone sound from PortAudio's callback to the voice transport in two halves that
 * meet at a locked queue. On the callback thread a buffer is copied, measured and scaled by the
 * gate, then encoded and queued unless the gate is silent or the stream is muted. On the game's
 * update the service drains that queue, reports changes in talking and watches the time of the
 * last callback. While no stream exists, the same update drives PortAudio through termination and
 * initialisation by setting a state that a helper thread acts on. A stream is destroyed before
 * PortAudio is asked to terminate on the update and destructor paths.
 */
#include "game/audio/voice_capture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/audio_service.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/thread.h"
#include "src/core/platform/time.h"

namespace {

// The id serves as both lookup key and resolved mark, so it is overwritten only after the lookup
// succeeds. A failed lookup leaves the reference as it was, and a later call can try again.
void BindOne(const ServiceFinder& finder, ServiceRef& ref) {
  if (ref.IsResolved()) return;
  if (void* found = finder.FindNewest(ref.id)) {
    ref.pointer = found;
    ref.id = ServiceRef::kResolved;
  }
}

// The designs below take tan(pi * cutoff / rate), which has its pole at half the rate. At 48000 Hz
// a cut-off of 24000 becomes 21600, while 23000 passes unchanged.
float ClampedCutoff(float cutoff, float sampleRate) {
  return cutoff >= 0.5f * sampleRate ? 0.45f * sampleRate : cutoff;
}

// Sums in double so that many small squares keep their precision. Samples 0.3 and 0.4 give
// sqrt(0.25 / 2), about 0.354; an empty buffer gives 0 instead of dividing by zero.
float Rms(const float* samples, uint32_t count) {
  if (count == 0) return 0.0f;
  double sum = 0.0;
  for (uint32_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return static_cast<float>(std::sqrt(sum / count));
}

}  // namespace

// --- BiquadFilter ---------------------------------------------------------------------------------

void BiquadFilter::DesignHighPass(float cut, float rate) {
  // Bilinear design with the cut-off prewarped by the tangent. The b terms sum to zero, so a
  // constant offset is removed, and the gain reaches 1 at half the sample rate. Only coefficients
  // change here; the delay values x1 to y2 are kept.
  cutoff = ClampedCutoff(cut, rate);
  sampleRate = rate;
  const float k = std::tan(std::numbers::pi_v<float> * cutoff / sampleRate);
  const float n = 1.0f / (1.0f + std::numbers::sqrt2_v<float> * k + k * k);
  b0 = n;
  b1 = -2.0f * n;
  b2 = n;
  a1 = 2.0f * n * (k * k - 1.0f);
  a2 = n * (1.0f - std::numbers::sqrt2_v<float> * k + k * k);
}

// Uses the reciprocal tangent, which makes the gain exactly 1 at zero frequency. With the cut-off
// at a quarter of the rate, c is 1, n about 0.293, a1 is 0 and a2 about 0.172; the b terms then
// sum to 1.172, the same as 1 + a1 + a2.
void BiquadFilter::DesignLowPass(float cut, float rate) {
  cutoff = ClampedCutoff(cut, rate);
  sampleRate = rate;
  const float c = 1.0f / std::tan(std::numbers::pi_v<float> * cutoff / sampleRate);
  const float n = 1.0f / (1.0f + std::numbers::sqrt2_v<float> * c + c * c);
  b0 = n;
  b1 = 2.0f * n;
  b2 = n;
  a1 = 2.0f * n * (1.0f - c * c);
  a2 = n * (1.0f - std::numbers::sqrt2_v<float> * c + c * c);
}

float BiquadFilter::Process(float x) {
  // The feedback terms are subtracted, so a1 and a2 must carry the signs the design methods give
  // them. The older delay values are shifted before the newer ones are overwritten.
  const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}

// --- VoiceGate ------------------------------------------------------------------------------------

VoiceGate::VoiceGate() : lowest_(FLT_MAX) { curve_.Set(kCurveParameter); }

// A closed gate with its timer at the release time counts as silent, so nothing is encoded before
// the level first reaches the threshold.
void VoiceGate::Configure(float threshold, float attackTime, float releaseTime) {
  threshold_ = threshold;
  attack_ = attackTime;
  release_ = releaseTime;
  timer_.store(releaseTime, std::memory_order_relaxed);
  open_.store(false, std::memory_order_relaxed);
  gain_.store(0.0f, std::memory_order_relaxed);
}

void VoiceGate::DesignFilters(float lowPassCutoff, float highPassCutoff, float sampleRate) {
  lowPass_.DesignLowPass(lowPassCutoff, sampleRate);
  highPass_.DesignHighPass(highPassCutoff, sampleRate);
}

void VoiceGate::Process(float* samples, uint32_t count, float dt) {
  if (filterEnabled_) {
    // Filters a copy, so the gate can judge the voice band while the caller's samples stay
    // unfiltered. The filters carry state from one buffer to the next, so they run on closed
    // buffers too.
    filtered_.assign(samples, samples + count);
    for (float& x : filtered_) x = highPass_.Process(lowPass_.Process(x));
    level_ = Rms(filtered_.data(), count);
  } else {
    level_ = Rms(samples, count);
  }
  highest_ = std::max(highest_, level_);
  lowest_ = std::min(lowest_, level_);

  const bool wasOpen = IsOpen();
  float gain = Gain();
  float timer = Timer();
  bool open = wasOpen;
  if (wasOpen) {
    if (level_ < threshold_) {
      open = false;
      // Starts the release ramp at the point that matches the present gain, which avoids a jump.
      // From gain 1 with a release of 0.4 s the timer starts at 0; after a 0.02 s buffer the gain
      // is 1 - 0.02 / 0.4 = 0.95.
      timer = (1.0f - gain) * release_;
    }
  } else if (level_ >= threshold_) {
    open = true;
    // The attack likewise resumes from the present gain. At gain 0.5 with an attack of 0.1 s the
    // timer starts at 0.05; a 0.02 s buffer brings it to 0.07 and the gain to 0.7.
    timer = gain * attack_;
  }
  timer = std::min(timer + dt, wasOpen ? attack_ : release_);
  if (open)
    gain = attack_ == 0.0f ? 1.0f : timer / attack_;
  else
    gain = release_ == 0.0f ? 0.0f : 1.0f - timer / release_;
  gain = std::clamp(gain, 0.0f, 1.0f);
  open_.store(open, std::memory_order_relaxed);
  timer_.store(timer, std::memory_order_relaxed);
  gain_.store(gain, std::memory_order_relaxed);

  // The curve shapes only the samples. The stored gain stays linear, because the next ramp start
  // is computed from it.
  const float m = curve_.Apply(gain);
  if (filterEnabled_ && filteredOutput_) {
    for (uint32_t i = 0; i < count; ++i) samples[i] = filtered_[i] * m;
  } else {
    for (uint32_t i = 0; i < count; ++i) samples[i] *= m;
  }
}

// --- VoiceCaptureStream ---------------------------------------------------------------------------

VoiceCaptureStream::VoiceCaptureStream(const VoiceCaptureSettings& settings, const PortAudioDevice& device,
                                       oNet2::VoiceEncoderRef encoder, Clock clock)
    : PortAudioInputStream(1, settings.sampleRate, settings.framesPerBuffer, device),
      encoder_(std::move(encoder)),
      framesPerBuffer_(settings.framesPerBuffer),
      clock_(clock != nullptr ? clock : &GetPerformanceCounter) {
  samples_.assign(settings.framesPerBuffer, 0.0f);
  gate_.Configure(settings.threshold, settings.attackTime, settings.releaseTime);
  gate_.DesignFilters(settings.lowPassCutoff, settings.highPassCutoff, static_cast<float>(settings.sampleRate));
  // At 48000 Hz and 960 frames this keeps 30 * 48000 / 960 = 1500 packets. The test avoids a
  // division by zero.
  if (settings.framesPerBuffer != 0)
    historyLimit_ = static_cast<uint32_t>(30.0 * settings.sampleRate / settings.framesPerBuffer);
}

VoiceCaptureStream::~VoiceCaptureStream() {
  // PortAudio's thread must be done with this object before its members go.
  Stop();
}

void VoiceCaptureStream::Process(const PortAudioBuffers& buffers) {
  OnPortAudioCallback(static_cast<const float*>(buffers.input), buffers.frames);
}

void VoiceCaptureStream::OnPortAudioCallback(const float* input, unsigned long frames) {
  const int64_t now = clock_();
  if (!TimingStarted()) {
    // The time is stored before the flag is released, so an update that sees timing started also
    // reads a real callback time. It also makes dt zero for the first buffer.
    lastCallback_.store(now, std::memory_order_release);
    timingStarted_.store(true, std::memory_order_release);
  }
  if (input != nullptr) {
    // The copy is bounded by the buffer sized at construction, so a larger callback cannot write
    // past it.
    const size_t copied = std::min<size_t>(frames, samples_.size());
    std::memcpy(samples_.data(), input, copied * sizeof(float));
  }
  const float dt = static_cast<float>(TicksToSeconds(now - LastCallback()));
  gate_.Process(samples_.data(), static_cast<uint32_t>(samples_.size()), dt);

  // The gate has already run by now, so muting stops packets but not the level, the gain or the
  // talking state.
  if (!gate_.IsSilent() && !muted_.load(std::memory_order_relaxed) && encoder_.Get() != nullptr) {
    oNet2::VoiceFrame frame;
    frame.count = framesPerBuffer_;
    frame.samples = samples_.data();
    oStringA bytes = encoder_->Encode(frame);
    // An encoder error gives no packet at all.
    if (bytes.Length() != 0) {
      // The queue and the history share one immutable packet, so keeping history costs no second
      // copy of the bytes. Encoding happens before the lock is taken, which keeps the update's
      // wait short.
      auto packet = std::make_shared<const oStringA>(std::move(bytes));
      oScopedLock guard(lock_);
      // The empty test matters when the limit is 0, since popping an empty deque is undefined.
      if (!history_.empty() && history_.size() >= historyLimit_) history_.pop_front();
      history_.push_back(packet);
      sendQueue_.push_back(std::move(packet));
    }
  }
  // Stored last because dt above needs the previous callback's time.
  lastCallback_.store(now, std::memory_order_release);
}

// Copying and clearing under one lock means a packet pushed by the callback thread is either
// returned now or left for the next call.
std::vector<VoicePacket> VoiceCaptureStream::TakeSendQueue() {
  oScopedLock guard(lock_);
  std::vector<VoicePacket> out(sendQueue_.begin(), sendQueue_.end());
  sendQueue_.clear();
  return out;
}

std::vector<VoicePacket> VoiceCaptureStream::PacketHistory() const {
  oScopedLock guard(lock_);
  return std::vector<VoicePacket>(history_.begin(), history_.end());
}

// --- VoiceCaptureService --------------------------------------------------------------------------

const UpdatePassInvoker& VoiceCaptureService::PassKey() {
  // Subscribing and unsubscribing both go through this one static key.
  static const UpdatePass<VoiceCaptureService, &VoiceCaptureService::slot_, float, &VoiceCaptureService::Update> key;
  return key;
}

VoiceCaptureService::VoiceCaptureService(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->Resolve(audio_.ref);
    owner->Resolve(input_.ref);
    owner->Resolve(transport_.ref);
    owner->Resolve(streams_.ref);
  }
}

VoiceCaptureService::~VoiceCaptureService() {
  // Updates end first, then the stream, whose destructor stops the callbacks. The helper thread is
  // stopped before the runtime is terminated here, so the two cannot both be working on it.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  stream_.reset();
  if (thread_ != nullptr) {
    thread_->Stop();
    delete thread_;
    thread_ = nullptr;
  }
  if (runtime_.HasToken()) {
    runtime_.SetState(PortAudioSystem::kTerminateRequested);
    runtime_.Terminate();
  }
}

const VoiceCaptureData* VoiceCaptureService::Description() const {
  // A record shorter than the struct counts as none, so callers need only a null check before
  // reading any field.
  if (Data() == nullptr || DataBytes() < sizeof(VoiceCaptureData)) return nullptr;
  return static_cast<const VoiceCaptureData*>(Data());
}

void VoiceCaptureService::BindServices(const ServiceFinder& finder) {
  BindOne(finder, audio_.ref);
  BindOne(finder, input_.ref);
  BindOne(finder, transport_.ref);
  BindOne(finder, streams_.ref);
}

void VoiceCaptureService::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IVoiceInputService>(registry, this, clearing);
}

void VoiceCaptureService::ThreadMain(oThread* thread) {
  auto* self = static_cast<VoiceCaptureService*>(thread->GetArgument());
  // The state is read again after each action, so a request made during a long initialisation is
  // picked up without another wake. The thread sleeps only when neither request is pending.
  while (!thread->StopRequested()) {
    const int32_t state = self->runtime_.GetState();
    if (state == PortAudioSystem::kInitialiseRequested)
      self->runtime_.Initialise();
    else if (state == PortAudioSystem::kTerminateRequested)
      self->runtime_.Terminate();
    else
      thread->WaitForWake();
  }
}

void VoiceCaptureService::WakeThread() {
  if (thread_ != nullptr) thread_->Wake();
}

bool VoiceCaptureService::ReadinessPhase2(ReadinessReporter& reporter) {
  if (started_) return true;
  const IAudioOutputStreamManager* streams = streams_.Get();
  if (streams == nullptr || !streams->IsReady())
    return ReportText::AppendNamed(reporter, IAudioOutputStreamManager::kInterfaceName, nullptr);
  // The request is set before the thread exists, so its first pass finds it and needs no wake.
  runtime_.SetState(PortAudioSystem::kInitialiseRequested);
  thread_ = new oThread(&VoiceCaptureService::ThreadMain, this, -1, 0);
  thread_->SetName(kThreadName);
  thread_->Resume();
  reinitialise_ = false;
  started_ = true;
  return true;
}

bool VoiceCaptureService::ReadinessPhase4(ReadinessReporter& reporter) {
  // Without a thread there is nothing to wind down. Otherwise this reports a wait until the helper
  // thread has reached the terminated state, so it has to be called repeatedly.
  if (thread_ == nullptr) {
    started_ = false;
    return true;
  }
  const int32_t state = runtime_.GetState();
  if (state != PortAudioSystem::kTerminated) {
    if (state != PortAudioSystem::kTerminateRequested) runtime_.SetState(PortAudioSystem::kTerminateRequested);
    WakeThread();
    return reporter.AddReasonText(kShutdownWait);
  }
  // Terminated: the thread only waits now, so stopping it returns at once.
  thread_->Stop();
  delete thread_;
  thread_ = nullptr;
  started_ = false;
  return true;
}

void VoiceCaptureService::CreateStream() {
  const VoiceCaptureData* d = Description();
  if (d == nullptr) return;
  // The stream is always opened with one channel, so the encoder must expect the same layout.
  if (d->encoderChannels != 1) {
    ObjectLogFormat(1, "VoiceCaptureService: the encoder's %u channels do not match the mono capture; no stream",
                    d->encoderChannels);
    return;
  }
  if (d->framesPerBuffer == 0) {
    ObjectLogFormat(1, "VoiceCaptureService: 0 frames per buffer; no stream");
    return;
  }
  oNet2::VoiceEncoderRef encoder;
  codecs_.CreateEncoder(encoder, static_cast<int32_t>(d->encoderChannels), static_cast<int32_t>(d->sampleRate),
                        static_cast<int32_t>(d->bitRate), kVoiceApplication);
  VoiceCaptureSettings settings;
  settings.sampleRate = d->sampleRate;
  settings.framesPerBuffer = d->framesPerBuffer;
  settings.threshold = d->gateThreshold;
  settings.attackTime = d->attackTime;
  settings.releaseTime = d->releaseTime;
  settings.lowPassCutoff = d->lowPassCutoff;
  settings.highPassCutoff = d->highPassCutoff;
  stream_ = std::make_unique<VoiceCaptureStream>(settings, device_, std::move(encoder), clock_);
  stream_->Start();
}

void VoiceCaptureService::FindDeviceAndCreateStream() {
  const PortAudioDevice device = deviceSource_();
  // With no valid device nothing changes, and the retry in Update comes round again.
  if (!device.IsValid()) return;
  device_ = device;
  CreateStream();
}

void VoiceCaptureService::OnActivated() {
  // Initialisation runs on the helper thread and may not have finished; the stream is then made
  // later through Update's retry path.
  if (runtime_.IsReady()) FindDeviceAndCreateStream();
  if (IInputManager* input = input_.Get()) {
    if (const VoiceCaptureData* d = Description()) {
      binding_ = input->GetControl(SlotText(d->bindingName));
      state_ = input->GetControl(SlotText(d->stateName));
    }
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void VoiceCaptureService::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  state_.Reset();
  binding_.Reset();
  // Destroying the stream stops its callbacks; PortAudio itself stays initialised for the next
  // activation.
  stream_.reset();
  device_ = PortAudioDevice();
}

bool VoiceCaptureService::Update(float dt) {
  IAudioService* audio = audio_.Get();
  const VoiceCaptureData* d = Description();
  const char* level = d != nullptr ? SlotText(d->levelRtpc) : nullptr;
  // Clearing the name when the audio service is missing lets the later tests of level alone guard
  // both pointers.
  if (audio == nullptr || level == nullptr || *level == '\0') level = nullptr;
  if (stream_ != nullptr) {
    stream_->SetMuted(state_ && state_->down != 0);
    IVoiceTransport* transport = transport_.Get();
    // The queue is drained even without a transport, so unsent packets do not pile up.
    for (VoicePacket& packet : stream_->TakeSendQueue()) {
      if (transport != nullptr) transport->SendVoicePacket(packet);
    }
    if (level != nullptr) audio->SetGlobalRtpc(level, stream_->Gate().Gain());
    const bool silent = stream_->Gate().IsSilent();
    if (silent != lastSilent_) {
      if (transport != nullptr) transport->SetTalking(!silent);
      lastSilent_ = silent;
    }
    const float timeout = d != nullptr ? d->callbackTimeout : 0.0f;
    // Silence from the device is judged only after a first callback, so a slow start is not
    // mistaken for a lost device. Dropping the stream sends the next update down the retry path.
    if (stream_->TimingStarted() &&
        static_cast<float>(TicksToSeconds(stream_->Now() - stream_->LastCallback())) >= timeout) {
      device_ = PortAudioDevice();
      stream_.reset();
    }
    return false;
  }

  // PortAudio fixes its device list at initialisation, so finding a newly connected microphone
  // takes a full terminate and initialise. The flag keeps a second request from being made while
  // one cycle is under way.
  retryTimer_ += dt;
  if (d != nullptr && retryTimer_ >= d->retryInterval) {
    retryTimer_ = 0.0f;
    if (!reinitialise_) {
      runtime_.SetState(PortAudioSystem::kTerminateRequested);
      WakeThread();
      reinitialise_ = true;
    }
  }
  if (reinitialise_) {
    // Each update takes at most one step: terminated leads to an initialise request, and a later
    // update that finds the runtime ready looks for the device. The state is polled, so the game
    // thread never waits for PortAudio here.
    if (runtime_.GetState() == PortAudioSystem::kTerminated) {
      runtime_.SetState(PortAudioSystem::kInitialiseRequested);
      WakeThread();
    } else if (runtime_.IsReady()) {
      reinitialise_ = false;
      FindDeviceAndCreateStream();
    }
  }
  // Without a stream the meter is held at zero instead of keeping the last gain.
  if (level != nullptr) audio->SetGlobalRtpc(level, 0.0f);
  // Runs every frame until deactivated: never leaves its list by itself.
  return false;
}

std::vector<VoicePacket> VoiceCaptureService::GetPacketHistory() const {
  if (stream_ == nullptr) return {};
  return stream_->PacketHistory();
}

bool VoiceCaptureService::IsTalking() const {
  if (stream_ == nullptr) return false;
  const VoiceGate& gate = stream_->Gate();
  // The exact opposite of the gate's silent test. With a release of 0.4 s, a closed gate whose
  // timer is at 0.1 still counts as talking.
  return gate.IsOpen() || gate.Timer() < gate.ReleaseTime();
}
