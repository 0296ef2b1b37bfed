// Voice output streams: the speech of a remote talker played through the
// sound engine kit. The talk channels ask the AudioOutputStreamManager for
// one AudioOutputStream per remote talker and push the packets they
// receive; the stream decodes each into one block of float samples, queues
// the blocks and hands them to the kit's audio-input source when the kit
// pulls. Four latched events on the stream's own audio object (stream,
// start, active, first activation) let the sound shape the voice; a rate
// RTPC keeps the queue near its target length; the last 30 seconds of
// packets are kept.
//
// Threads: the kit's audio-input callbacks (OnEngineFill, OnEngineFormat)
// run on the kit's rendering thread; everything else on the game thread.
// One process-wide recursive lock guards the list of live streams and is
// held across every lookup and every destruction, so the kit never meets a
// freed stream; each stream's spin lock guards its queue, statistics and
// flags (always taken after the process-wide lock).
//
// Bad input: a packet the decoder refuses (malformed, or longer than
// oNet2::kMaxVoicePacket) queues nothing and is counted; a peer that sends
// faster than the kit pulls never grows the queue past twice its high
// length (the oldest blocks are dropped and counted). A null packet marks a
// gap and is concealed by the decoder. A pull smaller than a block takes
// the block's start and leaves the rest first in the queue.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/net/voice_codec_factory.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/voice_services.h"
#include "platform/sound/ssnd_engine.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class AudioEvent;
class AudioObject;
class AudioOutputStreamManager;
class IAudioService;

// The manager's description record.
struct AudioOutputStreamData {
  Ptr32<const char> streamEvent;
  Ptr32<const char> namePrefix;
  Ptr32<const char> startEvent;
  Ptr32<const char> activeEvent;
  Ptr32<const char> firstActivationEvent;
  float lingerTime;
  uint32_t sampleRate;
  uint32_t channels;
  uint32_t blockLength;  // samples of one decoded block, all channels
  Ptr32<const char> rateRtpc;
  uint32_t targetBlocks;  // w0
  uint32_t lowBlocks;     // w1
  uint32_t highBlocks;    // w2
  float slowestRate;      // w3, 0 or below
  float fastestRate;      // w4
};
static_assert(sizeof(AudioOutputStreamData) == 60);

// What one stream is made with.
struct AudioOutputStreamSettings {
  oStringA streamEvent;
  oStringA name;
  oStringA startEvent;
  oStringA activeEvent;
  oStringA firstActivationEvent;
  oStringA rateRtpc;
  float lingerTime = 0.0f;
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  uint32_t blockLength = 0;
  uint32_t targetBlocks = 0;
  uint32_t lowBlocks = 0;
  uint32_t highBlocks = 0;
  float slowestRate = 0.0f;
  float fastestRate = 0.0f;
};

// The playback-rate rule that keeps the queue near its target length.
struct VoiceQueueRate {
  // The rate the queue of `queued` blocks asks for; true in *atTarget when
  // the queue is exactly at its target (the rate is then 0 at once). A
  // degenerate span (high = target, or target = low) gives slope 0.
  static float Target(uint32_t queued, const AudioOutputStreamSettings& settings, bool* atTarget);
  // The rate one frame later: towards the target by at most
  // sqrt(|d|) * speed * dt, never past it.
  static float Step(float rate, float target, float dt, float speed = 100.0f);
};

class AudioOutputStream final : public IVoiceStream {
 public:
  // Decoded blocks held at most, in units of the high length (a peer
  // sending faster than the kit pulls loses its oldest blocks).
  static constexpr uint32_t kQueueLimitFactor = 2;
  static constexpr float kRateSpeed = 100.0f;
  static constexpr float kHistorySeconds = 30.0f;
  // The events' flags: latched, lettered for "other", suffix not used.
  static constexpr uint32_t kEventFlags = 0x16;

  // One reference for the caller. Creates the decoder, the audio object
  // (named by the stream, stop on release) and the four events.
  AudioOutputStream(AudioOutputStreamManager* manager, IAudioService* audio, oNet2::VoiceCodecFactory* codecs,
                    const AudioOutputStreamSettings& settings);
  // Stops the events as Stop does and lets everything go.
  ~AudioOutputStream() override;
  AudioOutputStream(const AudioOutputStream&) = delete;
  AudioOutputStream& operator=(const AudioOutputStream&) = delete;

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  // The last release hands the stream to its manager (or deletes it when
  // the manager went first).
  void Release();

  void PushPacket(const std::shared_ptr<const oStringA>& packet);
  void Start(bool active);
  void SetActive(bool active);
  void Stop();
  bool IsActive() const override;
  // The kept packets, oldest first.
  std::vector<std::shared_ptr<const oStringA>> GetPacketHistory() const;

  // IVoiceStream, as the talk channels drive it: a packet (null: a gap);
  // the first control starts the stream and later ones switch it active;
  // the second stops it. The per-user value has no use here.
  void AppendPacket(const std::shared_ptr<const oStringA>& packet) override { PushPacket(packet); }
  std::vector<std::shared_ptr<const oStringA>> QueuedPackets() const override { return GetPacketHistory(); }
  void ControlA(bool on) override;
  void ControlB() override { Stop(); }
  void SetUserValue(uint32_t user, bool value) override;

  // The kit's audio-input callbacks (rendering thread).
  static void OnEngineFill(ssnd::PlayingId playing, ssnd::engine::AudioInputBuffer* buffer);
  static void OnEngineFormat(ssnd::PlayingId playing, ssnd::engine::AudioInputFormat* format);

  // The manager's frame pass over the stream (process-wide lock held).
  void Update(float dt);

  const oStringA& Name() const { return settings_.name; }
  const AudioOutputStreamSettings& Settings() const { return settings_; }
  AudioObject* Object() const { return object_; }
  ssnd::PlayingId PlayingId() const { return playingId_; }
  bool IsPlaying() const;
  size_t QueuedBlocks() const;
  uint32_t PeakQueueLength() const;
  uint32_t PacketsLastSecond() const;
  uint32_t PacketsTotal() const;
  uint32_t SecondsCounted() const { return seconds_; }
  uint32_t DroppedBlocks() const;
  uint32_t DecodeErrors() const;
  float TimeSinceUnderrun() const { return sinceUnderrun_; }
  float Rate() const { return rate_; }
  uint32_t HistoryLimit() const { return historyLimit_; }
  bool FirstActivationPlayed() const { return firstActivationPlayed_; }

 private:
  friend class AudioOutputStreamManager;

  class SpinGuard {
   public:
    explicit SpinGuard(oSpinLock& lock) : lock_(lock) { lock_.Lock(); }
    ~SpinGuard() { lock_.Unlock(); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

   private:
    oSpinLock& lock_;
  };

  void Activate(bool active);
  void Fill(ssnd::engine::AudioInputBuffer* buffer);
  // Appends one block, dropping the oldest past the limit (spin lock held).
  void Enqueue(std::vector<float> block);
  void RaisePeak();

  std::atomic<int32_t> references_{1};
  AudioOutputStreamManager* manager_;
  IAudioService* audio_;
  ssnd::PlayingId playingId_ = 0;
  AudioObject* object_ = nullptr;
  AudioOutputStreamSettings settings_;
  std::deque<std::vector<float>> queue_;
  size_t frontTaken_ = 0;  // samples of the first block already pulled
  mutable oSpinLock lock_;
  uint32_t peak_ = 0;
  float secondTimer_ = 0.0f;
  uint32_t packetsThisSecond_ = 0;
  uint32_t packetsLastSecond_ = 0;
  uint32_t packetsTotal_ = 0;
  uint32_t seconds_ = 0;
  uint32_t dropped_ = 0;
  uint32_t decodeErrors_ = 0;
  float sinceUnderrun_ = 0.0f;
  std::vector<float> decodeBuffer_;
  oNet2::VoiceDecoderRef decoder_;
  bool playing_ = false;
  float rate_ = 0.0f;
  std::deque<std::shared_ptr<const oStringA>> history_;
  uint32_t historyLimit_ = 0;
  float lingerTimer_ = 0.0f;
  bool active_ = false;
  bool firstActivationPlayed_ = false;
  AudioEvent* streamEvent_ = nullptr;
  AudioEvent* startEvent_ = nullptr;
  AudioEvent* activeEvent_ = nullptr;
  AudioEvent* firstActivationEvent_ = nullptr;
};

// A counted reference to a stream.
class AudioOutputStreamRef {
 public:
  AudioOutputStreamRef() = default;
  // Adopts one reference the caller holds.
  explicit AudioOutputStreamRef(AudioOutputStream* stream) : stream_(stream) {}
  AudioOutputStreamRef(const AudioOutputStreamRef& other) : stream_(other.stream_) {
    if (stream_ != nullptr) stream_->AddRef();
  }
  AudioOutputStreamRef& operator=(const AudioOutputStreamRef& other) {
    AudioOutputStreamRef copy(other);
    std::swap(stream_, copy.stream_);
    return *this;
  }
  ~AudioOutputStreamRef() { Reset(); }
  void Reset() {
    if (AudioOutputStream* stream = std::exchange(stream_, nullptr)) stream->Release();
  }
  AudioOutputStream* Get() const { return stream_; }
  AudioOutputStream* operator->() const { return stream_; }
  AudioOutputStream& operator*() const { return *stream_; }
  explicit operator bool() const { return stream_ != nullptr; }

 private:
  AudioOutputStream* stream_ = nullptr;
};

class AudioOutputStreamManager final : public ComponentBase, public IAudioOutputStreamManager {
 public:
  static constexpr const char* kClassName = "AudioOutputStreamManager";
  static constexpr uint32_t kPoolBlock = 1;

  AudioOutputStreamManager(GameObject* owner, const void* data);
  // Leaves the frame-end list; streams still held elsewhere outlive it and
  // delete themselves at their last release.
  ~AudioOutputStreamManager() override;

  // Binds the audio service through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Phase 2 takes the template from the data, makes the stream list and
  // registers the kit's audio-input callbacks; phase 4 frees the list.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool IsReady() const override { return ready_; }
  // A new stream named by the prefix and the stream counter.
  AudioOutputStreamRef CreateOutputStream();
  // Called by a stream at its last release.
  void DestroyOutputStream(AudioOutputStream* stream);
  // IAudioOutputStreamManager.
  VoiceStreamRef NewVoiceStream() override;

  // The frame-end pass.
  bool Update(float dt);
  static const UpdatePassInvoker& PassKey();

  // The live streams (every manager's), under the process-wide lock.
  static size_t LiveStreamCount();
  uint32_t StreamCounter() const { return counter_; }

 private:
  struct Template {
    oSymbol streamEvent;
    oSymbol namePrefix;
    oSymbol startEvent;
    oSymbol activeEvent;
    oSymbol firstActivationEvent;
    oSymbol rateRtpc;
    AudioOutputStreamSettings values;
  };

  void TakeTemplate();

  SubscriberSlot slot_;
  bool ready_ = false;
  Template template_;
  uint32_t counter_ = 0;
  InterfaceRef<IAudioService> audio_;
  oNet2::VoiceCodecFactory codecs_;
};
