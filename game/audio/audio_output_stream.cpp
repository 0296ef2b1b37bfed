/*
 * Decodes pushed voice packets into queued blocks of float samples and copies them out when the
 * sound engine pulls. A pull carries only a playing id, so the stream is looked up in one list
 * that all managers share. A manager fills its template and makes that list in phase 2, builds
 * streams from the template, steps its own streams at frame end and frees the list in phase 4.
 * Each step turns the queue length into a rate for the engine. Packets count only once the engine
 * has pulled, and until Stop.
 */
#include "game/audio/audio_output_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_component.h"
#include "game/audio/audio_object.h"
#include "src/core/platform/scoped_lock.h"

namespace {

// The live streams of every manager, from a manager's readiness phase 2 to
// its phase 4. The kit's thread looks streams up here under the lock.
oCriticalSection& StreamLock() {
  // Must be recursive: Release holds it while DestroyOutputStream and the stream's Stop take it
  // again on the same thread.
  static oCriticalSection lock;
  return lock;
}
std::vector<AudioOutputStream*>*& StreamList() {
  // Handed out by reference so that phases 2 and 4 can set and clear the pointer itself. Null is a
  // normal state that each user tests for.
  static std::vector<AudioOutputStream*>* list = nullptr;
  return list;
}

// Lock held.
AudioOutputStream* FindStream(ssnd::PlayingId playing) {
  std::vector<AudioOutputStream*>* list = StreamList();
  // A stopped stream has the id 0, so without this test a lookup of 0 would return the first
  // stopped stream.
  if (list == nullptr || playing == 0) return nullptr;
  for (AudioOutputStream* stream : *list) {
    if (stream->PlayingId() == playing) return stream;
  }
  return nullptr;
}

// When low lies above high, low wins. The rate rule relies on this: a fastestRate below 0 ends as
// 0.
float Between(float value, float low, float high) { return std::max(low, std::min(value, high)); }

oStringA StreamText(Ptr32<const char> slot) {
  const char* text = SlotText(slot);
  return text != nullptr ? oStringA(text) : oStringA();
}

oStringA StreamText(const oSymbol& symbol) {
  const char* text = symbol.Text();
  return text != nullptr ? oStringA(text) : oStringA();
}

// Takes one reference for the stream, which Drop gives back. An event is made even for an empty
// name, so Start and Stop use the pointers without a null test.
AudioEvent* MakeEvent(AudioObject* object, const oStringA& base, const oStringA& streamName) {
  auto* event = new AudioEvent(object, base, streamName, false, AudioOutputStream::kEventFlags);
  event->AddRef();
  return event;
}

void Drop(AudioEvent*& event) {
  if (event == nullptr) return;
  event->Release();
  event = nullptr;
}

}  // namespace

// --- The rate rule --------------------------------------------------------------------------------

float VoiceQueueRate::Target(uint32_t queued, const AudioOutputStreamSettings& s, bool* atTarget) {
  *atTarget = false;
  // The lengths become floats before any subtraction, so a high length below the target gives a
  // negative span, and with it slope 0, instead of a huge unsigned number.
  const auto q = static_cast<float>(queued);
  const auto w0 = static_cast<float>(s.targetBlocks);
  if (queued > s.targetBlocks) {
    const float span = static_cast<float>(s.highBlocks) - w0;
    // With target 4, high 8 and fastestRate 100 the slope is 25 per block: 6 queued blocks ask for
    // 50, 8 ask for 100, and more still get 100.
    const float slope = span > 0.0f ? Between(s.fastestRate / span, 0.0f, s.fastestRate) : 0.0f;
    return Between((q - w0) * slope, 0.0f, s.fastestRate);
  }
  if (queued < s.targetBlocks) {
    const float span = w0 - static_cast<float>(s.lowBlocks);
    // The mirrored case has a negative slope. With target 4, low 2 and slowestRate -50 it is -25
    // per block: 3 queued blocks ask for -25, and 2 or fewer for -50.
    const float slope = span > 0.0f ? Between(s.slowestRate / span, s.slowestRate, 0.0f) : 0.0f;
    return Between((w0 - q) * slope, s.slowestRate, 0.0f);
  }
  *atTarget = true;
  return 0.0f;
}

float VoiceQueueRate::Step(float rate, float target, float dt, float speed) {
  const float d = target - rate;
  if (d == 0.0f) return rate;
  // The root makes the change slow down near the target, and the cap lands exactly on it. At speed
  // 100 and dt 0.01, a difference of 100 moves the rate by 10, while a difference of 0.25 would
  // give 0.5 and is cut to 0.25.
  const float step = std::min(std::sqrt(std::fabs(d)) * speed * dt, std::fabs(d));
  return d > 0.0f ? rate + step : rate - step;
}

// --- The stream -----------------------------------------------------------------------------------

AudioOutputStream::AudioOutputStream(AudioOutputStreamManager* manager, IAudioService* audio,
                                     oNet2::VoiceCodecFactory* codecs, const AudioOutputStreamSettings& settings)
    : manager_(manager), audio_(audio), settings_(settings) {
  // One buffer serves every decode and, in an underrun, as the source of silence. A block length
  // of 0 leaves it empty, and PushPacket then counts each packet as a decode error.
  decodeBuffer_.assign(settings_.blockLength, 0.0f);
  if (codecs != nullptr) {
    codecs->CreateDecoder(decoder_, static_cast<int32_t>(settings_.channels),
                          static_cast<int32_t>(settings_.sampleRate));
  }
  if (audio_ != nullptr) object_ = audio_->CreateAudioObject(settings_.name, AudioObject::kStopOnRelease);
  streamEvent_ = MakeEvent(object_, settings_.streamEvent, settings_.name);
  startEvent_ = MakeEvent(object_, settings_.startEvent, settings_.name);
  activeEvent_ = MakeEvent(object_, settings_.activeEvent, settings_.name);
  firstActivationEvent_ = MakeEvent(object_, settings_.firstActivationEvent, settings_.name);
  // The blocks of 30 seconds (none without a block length).
  if (settings_.blockLength != 0) {
    // At 48000 samples per second and blocks of 960 samples this gives 48000 * 30 / 960 = 1500
    // packets.
    historyLimit_ = static_cast<uint32_t>(static_cast<double>(settings_.sampleRate) * kHistorySeconds /
                                          static_cast<double>(settings_.blockLength));
  }
}

AudioOutputStream::~AudioOutputStream() {
  // Stop comes first because it still uses the events; these in turn go before the audio object
  // they were made on.
  Stop();
  Drop(streamEvent_);
  Drop(startEvent_);
  Drop(activeEvent_);
  Drop(firstActivationEvent_);
  if (object_ != nullptr) object_->Release();
}

void AudioOutputStream::Release() {
  if (references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The manager pointer may be read only under this lock, since the manager's destructor and phase
  // 4 clear it under the same lock.
  oScopedLock guard(StreamLock());
  if (manager_ != nullptr) {
    manager_->DestroyOutputStream(this);
  } else {
    delete this;
  }
}

// The first-activation event plays once and then stays silent until Update has seen the stream
// inactive for the linger time and clears the flag.
void AudioOutputStream::Activate(bool active) {
  if (active) {
    if (!firstActivationPlayed_) {
      firstActivationEvent_->Play();
      firstActivationPlayed_ = true;
    }
    activeEvent_->Play();
  } else {
    activeEvent_->PostStop();
  }
  SpinGuard guard(lock_);
  active_ = active;
}

// Starting does not set playing_; the engine's first pull does. Packets pushed before that pull
// are ignored.
void AudioOutputStream::Start(bool active) {
  // A stream event already posted keeps its playing id.
  if (const uint32_t id = streamEvent_->Play(); id != 0) playingId_ = id;
  Activate(active);
  lingerTimer_ = 0.0f;
  startEvent_->Play();
}

void AudioOutputStream::SetActive(bool active) { Activate(active); }

void AudioOutputStream::Stop() {
  startEvent_->PostStop();
  activeEvent_->PostStop();
  firstActivationEvent_->PostStop();
  // Without an id no pull can have reached this stream, so there is no stream event to stop and
  // playing_ is already false.
  if (playingId_ == 0) return;
  streamEvent_->PostStop();
  // The kit's thread finds streams by their id under the process-wide lock.
  oScopedLock guard(StreamLock());
  // Once the id is cleared under the list lock no pull can find the stream, so Fill cannot set
  // playing_ again after it is cleared below. Blocks still queued are kept for a later Start.
  playingId_ = 0;
  SpinGuard spin(lock_);
  playing_ = false;
}

void AudioOutputStream::ControlA(bool on) {
  // The id decides, not the active flag: if the stream event could not be posted, the id stays 0
  // and the next call tries a full Start again.
  if (playingId_ == 0) {
    Start(on);
  } else {
    SetActive(on);
  }
}

void AudioOutputStream::SetUserValue(uint32_t, bool) {}

bool AudioOutputStream::IsActive() const {
  SpinGuard guard(lock_);
  return active_;
}

bool AudioOutputStream::IsPlaying() const {
  SpinGuard guard(lock_);
  return playing_;
}

// Includes silence blocks added by an underrun and a first block that is already partly pulled.
size_t AudioOutputStream::QueuedBlocks() const {
  SpinGuard guard(lock_);
  return queue_.size();
}

uint32_t AudioOutputStream::PeakQueueLength() const {
  SpinGuard guard(lock_);
  return peak_;
}

uint32_t AudioOutputStream::PacketsLastSecond() const {
  SpinGuard guard(lock_);
  return packetsLastSecond_;
}

uint32_t AudioOutputStream::PacketsTotal() const {
  SpinGuard guard(lock_);
  return packetsTotal_;
}

uint32_t AudioOutputStream::DroppedBlocks() const {
  SpinGuard guard(lock_);
  return dropped_;
}

uint32_t AudioOutputStream::DecodeErrors() const {
  SpinGuard guard(lock_);
  return decodeErrors_;
}

// The peak only rises; nothing resets it during the stream's life.
void AudioOutputStream::RaisePeak() { peak_ = std::max(peak_, static_cast<uint32_t>(queue_.size())); }

void AudioOutputStream::Enqueue(std::vector<float> block) {
  // A high length of 8 allows 16 blocks. A high length of 0 still allows 2, enough for the two
  // silence blocks of an underrun.
  const uint32_t limit = std::max(kQueueLimitFactor * settings_.highBlocks, kQueueLimitFactor);
  while (queue_.size() >= limit) {
    queue_.pop_front();
    // The offset belongs to the block just dropped. Kept, it would skip the start of the next
    // block, or run past its end if that one is shorter.
    frontTaken_ = 0;
    ++dropped_;
  }
  queue_.push_back(std::move(block));
}

void AudioOutputStream::PushPacket(const std::shared_ptr<const oStringA>& packet) {
  SpinGuard guard(lock_);
  // A packet ignored here enters neither the statistics nor the history.
  if (!playing_) return;
  // Starting at -1 sends a missing decoder or an empty buffer down the same path as a packet the
  // decoder refuses.
  int32_t frames = -1;
  if (decoder_.Get() != nullptr && !decodeBuffer_.empty()) {
    const oNet2::VoiceSamples out{static_cast<uint32_t>(decodeBuffer_.size()), decodeBuffer_.data()};
    frames = decoder_->Decode(packet != nullptr ? *packet : oStringA(), out);
  }
  if (frames < 0) {
    ++decodeErrors_;
    return;
  }
  // The decoder counts frames per channel: 480 frames of 2 channels are 960 samples. The buffer
  // size caps the copy, and a channel count of 0 is taken as 1.
  const size_t samples = std::min(decodeBuffer_.size(), static_cast<size_t>(frames) * std::max(settings_.channels, 1u));
  Enqueue(std::vector<float>(decodeBuffer_.begin(), decodeBuffer_.begin() + static_cast<ptrdiff_t>(samples)));
  ++packetsThisSecond_;
  ++packetsTotal_;
  RaisePeak();
  // The test for empty matters when the limit is 0: popping an empty deque is undefined. Null
  // packets are stored too, so gaps keep their place in the history.
  if (!history_.empty() && history_.size() >= historyLimit_) history_.pop_front();
  history_.push_back(packet);
}

std::vector<std::shared_ptr<const oStringA>> AudioOutputStream::GetPacketHistory() const {
  SpinGuard guard(lock_);
  // Copies the pointers under the lock; the shared ownership keeps the packets alive after the
  // history drops them.
  return {history_.begin(), history_.end()};
}

void AudioOutputStream::Fill(ssnd::engine::AudioInputBuffer* buffer) {
  SpinGuard guard(lock_);
  playing_ = true;
  buffer->status = ssnd::engine::kAudioInputReady;
  if (!queue_.empty()) {
    // A pull smaller than the block takes its start; the rest stays first.
    const std::vector<float>& block = queue_.front();
    // One pull never joins two blocks. With a block of 960 and pulls of 512, the first pull gets
    // 512 samples, the second the remaining 448, and then the block is popped.
    const size_t copied = std::min<size_t>(block.size() - frontTaken_, buffer->maxFrames);
    if (copied != 0) std::memcpy(buffer->samples, block.data() + frontTaken_, copied * sizeof(float));
    buffer->validFrames = static_cast<uint32_t>(copied);
    frontTaken_ += copied;
    if (frontTaken_ >= block.size()) {
      queue_.pop_front();
      frontTaken_ = 0;
    }
    return;
  }
  // Underrun: silence now and two blocks of it as a new cushion.
  if (buffer->maxFrames != 0) std::memset(buffer->samples, 0, buffer->maxFrames * sizeof(float));
  buffer->validFrames = buffer->maxFrames;
  // The buffer still holds the last decoded speech and must be cleared first. Overwriting it is
  // allowed because PushPacket decodes under the same spin lock, and Enqueue takes its block by
  // value, so each call gets its own copy.
  std::fill(decodeBuffer_.begin(), decodeBuffer_.end(), 0.0f);
  Enqueue(decodeBuffer_);
  Enqueue(decodeBuffer_);
  RaisePeak();
  sinceUnderrun_ = 0.0f;
}

void AudioOutputStream::OnEngineFill(ssnd::PlayingId playing, ssnd::engine::AudioInputBuffer* buffer) {
  if (buffer == nullptr) return;
  // Held until Fill returns, so the stream cannot be destroyed in the middle of the copy. An
  // unknown id leaves the buffer untouched.
  oScopedLock guard(StreamLock());
  if (AudioOutputStream* stream = FindStream(playing)) stream->Fill(buffer);
}

void AudioOutputStream::OnEngineFormat(ssnd::PlayingId playing, ssnd::engine::AudioInputFormat* format) {
  if (format == nullptr) return;
  oScopedLock guard(StreamLock());
  AudioOutputStream* stream = FindStream(playing);
  if (stream == nullptr) return;
  // The settings do not change after construction, so they are read without the spin lock.
  format->sampleRate = stream->settings_.sampleRate;
  format->channels = 1;
  format->bitsPerSample = 32;
  // Bytes per frame: one channel of 32 bits. It has to change together with the two values above.
  format->blockAlign = 4;
  format->sampleType = 1;
  format->interleaved = false;
}

void AudioOutputStream::Update(float dt) {
  if (firstActivationPlayed_ && !IsActive()) {
    lingerTimer_ += dt;
    if (lingerTimer_ >= settings_.lingerTime) {
      firstActivationEvent_->PostStop();
      lingerTimer_ = 0.0f;
      firstActivationPlayed_ = false;
    }
  }
  secondTimer_ += dt;
  if (secondTimer_ >= 1.0f) {
    ++seconds_;
    // Subtracting keeps the remainder, so the seconds do not drift: 1.25 leaves 0.25. A long frame
    // counts one second per call, and the rest follows in the next frames.
    secondTimer_ -= 1.0f;
    SpinGuard guard(lock_);
    packetsLastSecond_ = packetsThisSecond_;
    packetsThisSecond_ = 0;
  }
  sinceUnderrun_ += dt;
  {
    SpinGuard guard(lock_);
    bool atTarget = false;
    const float target = VoiceQueueRate::Target(static_cast<uint32_t>(queue_.size()), settings_, &atTarget);
    // Exactly at the target the rate drops to 0 at once; otherwise it approaches the wanted rate
    // frame by frame.
    rate_ = atTarget ? 0.0f : VoiceQueueRate::Step(rate_, target, dt, kRateSpeed);
  }
  if (object_ != nullptr && !settings_.rateRtpc.IsEmpty()) object_->SetRtpc(settings_.rateRtpc.Text(), rate_);
}

// --- The manager ----------------------------------------------------------------------------------

const UpdatePassInvoker& AudioOutputStreamManager::PassKey() {
  // Subscribing and unsubscribing both pass this one key.
  static const UpdatePass<AudioOutputStreamManager, &AudioOutputStreamManager::slot_, float,
                          &AudioOutputStreamManager::Update>
      key;
  return key;
}

AudioOutputStreamManager::AudioOutputStreamManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) owner->Resolve(audio_.ref);
}

AudioOutputStreamManager::~AudioOutputStreamManager() {
  SubscriberSlot::UnsubscribeFrameEnd(slot_, PassKey());
  oScopedLock guard(StreamLock());
  if (std::vector<AudioOutputStream*>* list = StreamList()) {
    for (AudioOutputStream* stream : *list) {
      if (stream->manager_ == this) stream->manager_ = nullptr;
    }
  }
}

void AudioOutputStreamManager::BindServices(const ServiceFinder& finder) {
  // A service that is already bound is left alone, so repeated calls are harmless.
  if (audio_.ref.IsResolved()) return;
  if (void* found = finder.FindNewest(audio_.ref.id)) {
    audio_.ref.pointer = found;
    audio_.ref.id = ServiceRef::kResolved;
  }
}

void AudioOutputStreamManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioOutputStreamManager>(registry, this, clearing);
}

void AudioOutputStreamManager::TakeTemplate() {
  // A missing or short record leaves the template at its defaults. Streams can still be made from
  // it, but with a block length of 0 they decode nothing.
  if (Data() == nullptr || DataBytes() < sizeof(AudioOutputStreamData)) return;
  const auto* d = static_cast<const AudioOutputStreamData*>(Data());
  template_.streamEvent = oSymbol(StreamText(d->streamEvent));
  template_.namePrefix = oSymbol(StreamText(d->namePrefix));
  template_.startEvent = oSymbol(StreamText(d->startEvent));
  template_.activeEvent = oSymbol(StreamText(d->activeEvent));
  template_.firstActivationEvent = oSymbol(StreamText(d->firstActivationEvent));
  template_.rateRtpc = oSymbol(StreamText(d->rateRtpc));
  AudioOutputStreamSettings& v = template_.values;
  v.lingerTime = d->lingerTime;
  v.sampleRate = d->sampleRate;
  v.channels = d->channels;
  v.blockLength = d->blockLength;
  v.targetBlocks = d->targetBlocks;
  v.lowBlocks = d->lowBlocks;
  v.highBlocks = d->highBlocks;
  v.slowestRate = d->slowestRate;
  v.fastestRate = d->fastestRate;
}

bool AudioOutputStreamManager::ReadinessPhase2(ReadinessReporter&) {
  // A repeated call must not read the template again or replace it under a running manager.
  if (ready_) return true;
  TakeTemplate();
  {
    oScopedLock guard(StreamLock());
    if (StreamList() == nullptr) StreamList() = new std::vector<AudioOutputStream*>();
  }
  ssnd::engine::SetAudioInputCallbacks(&AudioOutputStream::OnEngineFill, &AudioOutputStream::OnEngineFormat);
  ready_ = true;
  return true;
}

bool AudioOutputStreamManager::ReadinessPhase4(ReadinessReporter&) {
  oScopedLock guard(StreamLock());
  if (std::vector<AudioOutputStream*>* list = StreamList()) {
    // Streams still held elsewhere delete themselves at their last release.
    for (AudioOutputStream* stream : *list) stream->manager_ = nullptr;
    // Only the vector is freed; the streams belong to the holders of their references. The pointer
    // has to become null as well, because lookups and CreateOutputStream test it.
    delete list;
    StreamList() = nullptr;
  }
  // Lets a later phase 2 set everything up again.
  ready_ = false;
  return true;
}

void AudioOutputStreamManager::OnActivated() { SubscriberSlot::SubscribeFrameEnd(slot_, PassKey()); }

void AudioOutputStreamManager::OnDeactivated() { SubscriberSlot::UnsubscribeFrameEnd(slot_, PassKey()); }

AudioOutputStreamRef AudioOutputStreamManager::CreateOutputStream() {
  oScopedLock guard(StreamLock());
  AudioOutputStreamSettings settings = template_.values;
  settings.name = StreamText(template_.namePrefix);
  // A prefix "Voice" and a counter of 3 give "Voice3". The counter never goes back when streams
  // end, so a name is not reused.
  settings.name += oStringA(std::to_string(counter_).c_str());
  ++counter_;
  settings.streamEvent = StreamText(template_.streamEvent);
  settings.startEvent = StreamText(template_.startEvent);
  settings.activeEvent = StreamText(template_.activeEvent);
  settings.firstActivationEvent = StreamText(template_.firstActivationEvent);
  settings.rateRtpc = StreamText(template_.rateRtpc);
  // The new stream starts with one reference, which the returned AudioOutputStreamRef adopts
  // without adding another.
  auto* stream = new AudioOutputStream(this, audio_.Get(), &codecs_, settings);
  if (std::vector<AudioOutputStream*>* list = StreamList()) {
    list->push_back(stream);
  } else {
    // Outside phases 2 to 4 the stream is nobody's to list.
    stream->manager_ = nullptr;
  }
  return AudioOutputStreamRef(stream);
}

void AudioOutputStreamManager::DestroyOutputStream(AudioOutputStream* stream) {
  oScopedLock guard(StreamLock());
  if (std::vector<AudioOutputStream*>* list = StreamList()) {
    auto it = std::find(list->begin(), list->end(), stream);
    // Leaving the list and being deleted happen under one hold of the lock, so the engine's thread
    // cannot find the stream in between.
    if (it != list->end()) list->erase(it);
  }
  delete stream;
}

VoiceStreamRef AudioOutputStreamManager::NewVoiceStream() {
  AudioOutputStreamRef stream = CreateOutputStream();
  AudioOutputStream* held = stream.Get();
  // The local reference is given up on return, so the voice reference needs one of its own: the
  // count goes from 1 to 2 and back to 1. The deleter calls Release, because other references may
  // still hold the stream.
  held->AddRef();
  return VoiceStreamRef(held, [](IVoiceStream* s) { static_cast<AudioOutputStream*>(s)->Release(); });
}

bool AudioOutputStreamManager::Update(float dt) {
  oScopedLock guard(StreamLock());
  if (std::vector<AudioOutputStream*>* list = StreamList()) {
    for (AudioOutputStream* stream : *list) {
      // The list holds the streams of all managers. Without this test a stream would be stepped
      // once per manager in each frame, and its timers would run too fast.
      if (stream->manager_ == this) stream->Update(dt);
    }
  }
  // Runs every frame end until deactivated: never leaves its list by itself.
  return false;
}

size_t AudioOutputStreamManager::LiveStreamCount() {
  oScopedLock guard(StreamLock());
  // Without a list this reports 0, even if streams are still held somewhere.
  return StreamList() != nullptr ? StreamList()->size() : 0;
}
