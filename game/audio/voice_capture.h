// Voice capture: the local player's microphone for voice chat.
// VoiceCaptureService runs PortAudio's initialisation and termination on a
// thread of its own ("PortAudioInit"), opens a mono input stream on the
// default input device and, each frame, hands the encoded packets and the
// talking state to the voice transport; it publishes the gate's gain as a
// global RTPC, drops a device whose callbacks stop and retries the device
// search by re-initialising PortAudio at a fixed interval.
// VoiceCaptureStream passes every captured buffer through a band-pass
// filter (a low-pass and a high-pass biquad) and a level gate (VoiceGate),
// and encodes the open stretches with an Opus voice encoder.
//
// Threads: the game's update (frame update, hooks, interface), the
// "PortAudioInit" thread (initialise and terminate only) and PortAudio's
// callback thread (OnPortAudioCallback, which owns the sample buffer and the
// gate). The send queue and the packet history are shared under the
// stream's lock; the gate's open flag, timer and gain are atomics the frame
// update reads.
//
// Bad input: an encoder channel count other than 1 or 0 frames per buffer
// make no stream (a log line says why); cut-offs at or above half the
// sample rate are taken as 0.45 of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/audio/portaudio_stream.h"
#include "engine/input/response_curves.h"
#include "engine/net/voice_codec_factory.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/voice_services.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/memory/ptr32.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

class IAudioService;
class IInputManager;
class oThread;

// The service's description record.
struct VoiceCaptureData {
  uint32_t encoderChannels;
  uint32_t sampleRate;
  uint32_t framesPerBuffer;
  uint32_t unread3;
  float gateThreshold;  // RMS level
  float attackTime;
  float releaseTime;
  float callbackTimeout;
  uint32_t unread8;
  float retryInterval;
  Ptr32<const char> bindingName;
  Ptr32<const char> stateName;
  Ptr32<const char> levelRtpc;
  float lowPassCutoff;
  float highPassCutoff;
  uint32_t bitRate;
};
static_assert(sizeof(VoiceCaptureData) == 64);

// One second-order section.
class BiquadFilter {
 public:
  // Butterworth sections; a cut-off at or above half the sample rate is
  // taken as 0.45 of the rate.
  void DesignLowPass(float cutoff, float sampleRate);
  void DesignHighPass(float cutoff, float sampleRate);
  float Process(float x);

  float cutoff = 0.0f, sampleRate = 0.0f;
  float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
  float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

class VoiceGate {
 public:
  // The gain curve's parameter: the gain is raised to e^0.05.
  static constexpr float kCurveParameter = 0.05f;

  VoiceGate();
  // Closed, gain 0, the timer at the release time.
  void Configure(float threshold, float attackTime, float releaseTime);
  void DesignFilters(float lowPassCutoff, float highPassCutoff, float sampleRate);
  // Measures the buffer, moves the gate and scales the buffer by the gain.
  void Process(float* samples, uint32_t count, float dt);

  bool IsOpen() const { return open_.load(std::memory_order_relaxed); }
  float Timer() const { return timer_.load(std::memory_order_relaxed); }
  float Gain() const { return gain_.load(std::memory_order_relaxed); }
  float ReleaseTime() const { return release_; }
  // Closed and its release ramp run out.
  bool IsSilent() const { return !IsOpen() && Timer() >= release_; }
  float Level() const { return level_; }
  float HighestLevel() const { return highest_; }
  float LowestLevel() const { return lowest_; }
  void SetFilterEnabled(bool on) { filterEnabled_ = on; }
  void SetFilteredOutput(bool on) { filteredOutput_ = on; }

 private:
  float threshold_ = 0.0f;
  float attack_ = 0.0f;
  float release_ = 0.0f;
  std::atomic<bool> open_{false};
  std::atomic<float> timer_{0.0f};
  float level_ = 0.0f;
  float highest_ = 0.0f;
  float lowest_;
  std::atomic<float> gain_{0.0f};
  ResponseExponent curve_;
  bool filterEnabled_ = true;
  bool filteredOutput_ = false;
  BiquadFilter lowPass_, highPass_;
  std::vector<float> filtered_;
};

struct VoiceCaptureSettings {
  uint32_t sampleRate = 0;
  uint32_t framesPerBuffer = 0;
  float threshold = 0.0f;
  float attackTime = 0.0f;
  float releaseTime = 0.0f;
  float lowPassCutoff = 0.0f;
  float highPassCutoff = 0.0f;
};

using VoicePacket = std::shared_ptr<const oStringA>;

class VoiceCaptureStream final : public PortAudioInputStream {
 public:
  // The time of a callback, in performance-counter ticks.
  using Clock = int64_t (*)();

  // Opens (not starts) the mono float stream on the device, sizes the
  // buffer, sets the gate and its filters and the history limit (the
  // buffers of 30 seconds). A null clock is the performance counter.
  VoiceCaptureStream(const VoiceCaptureSettings& settings, const PortAudioDevice& device,
                     oNet2::VoiceEncoderRef encoder, Clock clock = nullptr);
  // Stops the stream before anything of it goes.
  ~VoiceCaptureStream() override;

  void Process(const PortAudioBuffers& buffers) override;
  // One captured buffer (PortAudio's callback thread).
  void OnPortAudioCallback(const float* input, unsigned long frames);

  // The send queue, oldest first, emptied.
  std::vector<VoicePacket> TakeSendQueue();
  // Copies of the kept packets, oldest first.
  std::vector<VoicePacket> PacketHistory() const;
  uint32_t HistoryLimit() const { return historyLimit_; }

  const VoiceGate& Gate() const { return gate_; }
  VoiceGate& Gate() { return gate_; }
  void SetMuted(bool muted) { muted_.store(muted, std::memory_order_relaxed); }
  bool TimingStarted() const { return timingStarted_.load(std::memory_order_acquire); }
  int64_t LastCallback() const { return lastCallback_.load(std::memory_order_acquire); }
  int64_t Now() const { return clock_(); }

 private:
  std::vector<float> samples_;
  mutable oCriticalSection lock_;
  std::deque<VoicePacket> sendQueue_;
  VoiceGate gate_;
  oNet2::VoiceEncoderRef encoder_;
  std::deque<VoicePacket> history_;
  uint32_t historyLimit_ = 0;
  uint32_t framesPerBuffer_ = 0;
  std::atomic<bool> muted_{false};
  std::atomic<bool> timingStarted_{false};
  std::atomic<int64_t> lastCallback_{0};
  Clock clock_;
};

class VoiceCaptureService final : public ComponentBase, public IVoiceInputService {
 public:
  static constexpr const char* kClassName = "VoiceCaptureService";
  static constexpr uint32_t kPoolBlock = 1;
  // Opus's voice application.
  static constexpr int32_t kVoiceApplication = 2048;
  static constexpr const char* kThreadName = "PortAudioInit";
  static constexpr const char* kShutdownWait = "Waiting for PortAudio reinitialization thread to exit";

  // Where the default input device comes from (PortAudio unless a tool or
  // test says otherwise).
  using DeviceSource = PortAudioDevice (*)();

  VoiceCaptureService(GameObject* owner, const void* data);
  // Stops the thread and terminates PortAudio when shutdown did not.
  ~VoiceCaptureService() override;
  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);
  void SetDeviceSource(DeviceSource source) { deviceSource_ = source; }
  void SetClock(VoiceCaptureStream::Clock clock) { clock_ = clock; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool IsStarted() const { return started_; }
  std::vector<VoicePacket> GetPacketHistory() const;
  // A stream exists and its gate is open or its release ramp still runs.
  bool IsTalking() const;
  bool IsAboveActivationLevel() const override { return IsTalking(); }

  bool Update(float dt);
  static const UpdatePassInvoker& PassKey();

  PortAudioSystem& Runtime() { return runtime_; }
  VoiceCaptureStream* CaptureStream() const { return stream_.get(); }
  int32_t DeviceIndex() const { return device_.Index(); }
  bool ReinitialiseRequested() const { return reinitialise_; }

 private:
  static void ThreadMain(oThread* thread);
  void WakeThread();
  void CreateStream();
  void FindDeviceAndCreateStream();
  const VoiceCaptureData* Description() const;

  SubscriberSlot slot_;
  oNet2::VoiceCodecFactory codecs_;
  InterfaceRef<IAudioService> audio_;
  InterfaceRef<IInputManager> input_;
  InterfaceRef<IVoiceTransport> transport_;
  InterfaceRef<IAudioOutputStreamManager> streams_;
  bool started_ = false;
  PortAudioSystem runtime_;
  oThread* thread_ = nullptr;
  PortAudioDevice device_;
  std::unique_ptr<VoiceCaptureStream> stream_;
  // A new stream starts silent: the transport hears of the first talk.
  bool lastSilent_ = true;
  float retryTimer_ = 0.0f;
  InputControlRef binding_;
  InputControlRef state_;
  bool reinitialise_ = false;
  DeviceSource deviceSource_ = &PortAudioDevice::DefaultInput;
  VoiceCaptureStream::Clock clock_ = nullptr;
};
