/*
 * Plays sound banks in software: posted events become voices, and a render step resamples, filters
 * and mixes them block by block before handing the block to an Output. One Engine object holds the
 * shared state behind its main lock; callbacks gathered under that lock run after it is released,
 * and media files are read outside it. A bank thread works through queued load and unload jobs in
 * order, and a second thread renders unless manual rendering was chosen. Init needs the memory
 * manager up and comes before banks, objects and posts; Term joins both threads before it clears
 * the state they use.
 */
#include "platform/sound/ssnd_engine.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/sound/ssnd_bank.h"
#include "platform/sound/ssnd_log.h"
#include "platform/sound/ssnd_memory.h"
#include "platform/sound/ssnd_mixer.h"
#include "platform/sound/ssnd_output.h"
#include "platform/sound/ssnd_stream.h"

namespace ssnd {

// FNV-1 over 32 bits, with ASCII letters folded to lower case, so "A" and "a" both give
// 0x050C5D7E. A null name gives the start value, the same as an empty string.
uint32_t HashName(const char* name) {
  uint32_t h = 2166136261u;
  if (!name) return h;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    // Only A to Z are folded, whatever the locale; bytes of 128 and above are hashed as they are.
    const unsigned char c = (*p >= 'A' && *p <= 'Z') ? static_cast<unsigned char>(*p + 32) : *p;
    // The multiplication comes before the xor. Swapping the two gives FNV-1a, and names would no
    // longer match ids made this way.
    h = (h * 16777619u) ^ c;
  }
  return h;
}

// Keeps the low byte of each unit and hashes the result as a narrow string, so an ASCII name has
// the same id in both forms.
uint32_t HashName(const char16_t* name) {
  std::string narrow;
  for (const char16_t* p = name; p && *p; ++p) narrow.push_back(static_cast<char>(*p & 0xFF));
  return HashName(narrow.c_str());
}

namespace {

// Caps the size of streamed and external media files as well as of banks: 256 MiB each.
constexpr uint64_t kMaxBankFile = 256ull << 20;
// Size of the fixed send array in Object; a longer list is refused before anything is copied.
constexpr uint32_t kMaxAuxSends = 4;
constexpr uint32_t kAudioInputPlugin = 200;
// The most frames of one fill call, and the calls for one block.
constexpr uint32_t kMaxInputFrames = 8192;
// Together with the frame cap, one voice can receive at most 8 * 8192 = 65536 frames for one
// block.
constexpr int kMaxInputCalls = 8;

// A decoded bank and its lookup tables. Voices hold pointers into content, so content must not
// change once the bank is added, and the bank's voices must go before it does.
struct LoadedBank {
  BankId id = 0;
  std::string name;
  ssnd::BankContent content;
  // Set for banks loaded through PrepareBank; they take no pool memory, and an unprepare accepts
  // no other kind.
  bool prepared = false;
  PoolId pool = kInvalidPoolId;
  // A copy of the raw image that charges the bank to its pool. Playback reads content, not this
  // copy.
  void* poolMemory = nullptr;
  bool fixedBlock = false;
  // Id to index in the matching content vector. When an id occurs twice in one bank, the later
  // entry wins.
  std::unordered_map<uint32_t, uint32_t> events, sounds, containers;
};

// What the program has set on one game object. Voices refer to it by id and look it up for each
// block, so changes reach sounds that are already playing.
struct Object {
  std::string name;
  Transform transform;
  float attenuationScale = 1;
  engine::AuxSend sends[kMaxAuxSends];
  uint32_t sendCount = 0;
  float occlusion = 0;
  // Values set on this object; SoundProperties prefers them to the global ones.
  std::map<UniqueId, float> rtpcs;
  std::map<UniqueId, UniqueId> switches;
};

// One sound being played. The render step advances it whether or not it is audible, and it leaves
// the voice list once finished is set.
struct Voice {
  PlayingId playing = 0;
  GameObjectId object = 0;
  BankId bank = 0;
  // Points into the bank's content, or to streamSound for a stream voice, so it lives as long as
  // one of those.
  const BankSound* sound = nullptr;
  UniqueId soundId = 0;
  std::vector<int16_t> own;  // streamed and external media
  // Either own.data() or the bank's shared samples. It must be set again after each change to own,
  // since the vector may have moved.
  const int16_t* samples = nullptr;
  uint32_t frames = 0;
  // Play point in source frames, with a fraction; frame 10.25 lies a quarter of the way from frame
  // 10 to frame 11.
  double position = 0;
  // Too quiet or past the voice limit in this block: not mixed, but its position still moves, so
  // it returns at the right place.
  bool isVirtual = false;
  // Set together with one EndVoice call. The code that sets it checks it first, so that a voice is
  // not counted down twice.
  bool finished = false;
  // These two make the music entry and exit callbacks fire once per voice, even when it loops.
  bool entered = false;
  bool exited = false;
  // Audio input: fed by the source's callbacks; not mixed until its format
  // is known, ended once the source stopped and its frames have played.
  bool input = false, inputReady = false, inputEnded = false;
  // Zero until a source or stream gives a rate; then it replaces the rate in the sound record.
  uint32_t inputRate = 0;
  // A stream voice: fed by WriteStreamVoice, its sound record its own.
  engine::StreamVoiceId stream = 0;
  // Held by pointer so that sound can refer to it while the voice itself is handed around.
  std::unique_ptr<BankSound> streamSound;
  uint32_t realFrames = 0;  // of frames: those written (the rest is padding)
  // Filter memory for each channel, carried from block to block so that no step is heard at block
  // edges.
  mix::LowPass lowPass[2];
  // Worked out afresh at the start of each block from volume, distance, occlusion and curves.
  float gain = 0, pan = 0, step = 1, lowPassAmount = 0;
};

// One posted event. It stays until its last voice ends, or until a render finds it with no voices
// and no start under way.
struct Playing {
  PlayingId id = 0;
  UniqueId event = 0;
  GameObjectId object = 0;
  uint32_t flags = 0;
  EventCallback callback = nullptr;
  void* cookie = nullptr;
  // Live voices of this post; EndVoice removes the entry when the count falls to zero.
  uint32_t voices = 0;
  // Voices PostEvent prepares outside the engine lock: the post is not over
  // while it still makes them.
  bool starting = false;
};

// Carries its own copies of the callback and its data, because the Playing entry may be erased
// before the call is made.
struct PendingCallback {
  CallbackType type;
  EventCallback callback;
  CallbackInfo info;
};

// A mono send buffer for one block, plus effect state that lasts across blocks so that echoes and
// reverb tails ring on.
struct AuxBus {
  std::vector<float> buffer;
  mix::Delay delay;
  mix::Reverb reverb;
  uint32_t effect = kEffectNone;
  bool made = false;
};

// State shared by the API, the render thread and the bank thread. The bank queue and the render
// wait have locks of their own, so waiting on them does not hold up the main lock.
struct Engine {
  std::mutex lock;
  bool up = false;
  bool musicUp = false;
  InitSettings init;
  PlatformSettings platform;
  std::unique_ptr<Output> output;
  std::string lastError;
  // Ordered by id, so a search across banks meets the lowest bank id first. The pointers keep each
  // bank's address fixed while others come and go.
  std::map<BankId, std::unique_ptr<LoadedBank>> banks;
  std::unordered_map<GameObjectId, Object> objects;
  std::map<UniqueId, float> globalRtpcs;
  std::map<UniqueId, UniqueId> states;
  // Effects set by the program; they take precedence over the effect stored in the bank's bus.
  std::map<UniqueId, uint32_t> busEffects;  // overrides
  std::unordered_map<UniqueId, AuxBus> auxBuses;
  Transform listener;
  std::vector<std::unique_ptr<Voice>> voices;
  std::unordered_map<PlayingId, Playing> playing;
  PlayingId nextPlaying = 1;
  uint16_t voiceLimit = 256;
  float volumeThresholdDb = -96.3f;
  uint64_t blocks = 0, posts = 0;
  uint32_t maxVoices = 0;
  engine::StreamVoiceId nextStream = 1;
  engine::AudioInputFillCallback inputFill = nullptr;
  engine::AudioInputFormatCallback inputFormat = nullptr;
  bool inputPlugin = false;
  std::vector<float> mixBuffer;
  std::vector<float> voiceBuffer[2];  // one voice's frames, per channel

  // Render thread and bank thread.
  std::thread renderThread;
  // Atomic because the render loop tests it without holding a lock.
  std::atomic<bool> renderRun{false};
  // The render thread's wait for its next block; Term ends it early.
  std::mutex renderPaceLock;
  std::condition_variable renderPaceWake;
  std::thread bankThread;
  std::mutex bankLock;
  std::condition_variable bankWake;
  // Jobs run first in, first out, so an unload queued after a load sees that load's result.
  std::deque<std::function<void()>> bankJobs;
  bool bankStop = false;
};

// Created on first use and left allocated, so threads and static destructors that run late still
// find a live object.
Engine& E() {
  static Engine* engine = new Engine;
  return *engine;
}

void SetThreadName(const char* name) { pthread_setname_np(pthread_self(), name); }

// ---- lookups (engine lock held) ----

const BankBus* FindBus(Engine& e, UniqueId id) {
  for (auto& [bid, bank] : e.banks) {
    for (const BankBus& b : bank->content.buses) {
      if (b.id == id) return &b;
    }
  }
  return nullptr;
}

std::pair<LoadedBank*, const BankEvent*> FindEvent(Engine& e, UniqueId id) {
  for (auto& [bid, bank] : e.banks) {
    auto it = bank->events.find(id);
    if (it != bank->events.end()) return {bank.get(), &bank->content.events[it->second]};
  }
  return {nullptr, nullptr};
}

// The sound an action plays: a sound of any bank, or a container's child for
// the object's switch.
std::pair<LoadedBank*, const BankSound*> ResolveSound(Engine& e, UniqueId target, const Object* object) {
  // Plain sounds of all banks are tried before containers, so an id used for both plays the sound.
  for (auto& [bid, bank] : e.banks) {
    auto s = bank->sounds.find(target);
    if (s != bank->sounds.end()) return {bank.get(), &bank->content.sounds[s->second]};
  }
  for (auto& [bid, bank] : e.banks) {
    auto k = bank->containers.find(target);
    if (k == bank->containers.end()) continue;
    const BankContainer& c = bank->content.containers[k->second];
    // The default child plays when there is no object, no switch set for the group, or no child
    // for the switch's state.
    UniqueId child = c.defaultChild;
    if (object) {
      auto sw = object->switches.find(c.switchGroup);
      if (sw != object->switches.end()) {
        // Runs through all children, so the last match wins. With children {state 5, sound 10} and
        // {state 7, sound 11}, a switch at 7 plays sound 11.
        for (uint32_t i = 0; i < c.childCount; ++i) {
          if (bank->content.children[c.firstChild + i].state == sw->second) {
            child = bank->content.children[c.firstChild + i].sound;
          }
        }
      }
    }
    // A container that names itself resolves to nothing.
    if (child == target) return {nullptr, nullptr};
    // The child is sought only in the container's own bank, and the search ends there even if
    // another bank has the same container id.
    auto s = bank->sounds.find(child);
    if (s != bank->sounds.end()) return {bank.get(), &bank->content.sounds[s->second]};
    return {nullptr, nullptr};
  }
  return {nullptr, nullptr};
}

// True when wanted is the bus itself or one of its ancestors. The limit of 16 steps ends the walk
// if parents form a circle.
bool InBusChain(Engine& e, UniqueId bus, UniqueId wanted) {
  for (int depth = 0; bus != 0 && depth < 16; ++depth) {
    if (bus == wanted) return true;
    const BankBus* b = FindBus(e, bus);
    if (!b) return false;
    bus = b->parent;
  }
  return false;
}

// Volume (dB), pitch (cents) and low-pass of a sound on an object.
void SoundProperties(Engine& e, const BankSound& sound, const Object* object, float* db, float* cents, float* lowPass) {
  *db = sound.volumeDb;
  *cents = 0;
  *lowPass = 0;
  UniqueId bus = sound.bus;
  // Volumes in dB add up along the bus chain: a sound at -6 on a bus at -3 below one at -2 comes
  // to -11. The walk stops at bus 0, an unknown bus or 16 steps.
  for (int depth = 0; bus != 0 && depth < 16; ++depth) {
    const BankBus* b = FindBus(e, bus);
    if (!b) break;
    *db += b->volumeDb;
    bus = b->parent;
  }
  // States and curves of every loaded bank count, not just those of the bank that holds the sound.
  for (auto& [bid, bank] : e.banks) {
    for (const BankState& s : bank->content.states) {
      auto now = e.states.find(s.group);
      // A state adds its volume only while it is its group's current one; a group that was not set
      // adds nothing.
      if (now != e.states.end() && now->second == s.state && InBusChain(e, sound.bus, s.bus)) *db += s.volumeDb;
    }
    for (const BankCurve& c : bank->content.curves) {
      // A curve applies when it aims at the sound itself or at any bus above it.
      if (c.target != sound.id && !InBusChain(e, sound.bus, c.target)) continue;
      const float* value = nullptr;
      if (object) {
        auto it = object->rtpcs.find(c.rtpc);
        if (it != object->rtpcs.end()) value = &it->second;
      }
      // The global value is a fallback for objects without their own; with neither, the curve is
      // left out rather than read at zero.
      if (!value) {
        auto it = e.globalRtpcs.find(c.rtpc);
        if (it != e.globalRtpcs.end()) value = &it->second;
      }
      if (!value) continue;
      // Results of several curves on one property add up, in dB, cents or low-pass amount.
      const float y = mix::EvaluateCurve(&bank->content.points[c.firstPoint], c.pointCount, *value);
      if (c.property == kPropertyVolume)
        *db += y;
      else if (c.property == kPropertyPitch)
        *cents += y;
      else
        *lowPass += y;
    }
  }
}

void DropVoicesOfBank(Engine& e, BankId bank, std::vector<PendingCallback>* calls);

// Takes one voice off its post, and queues the end-of-event call when it was the last. Callers set
// finished first and call this once per voice. A stream voice belongs to no post, so it returns
// early.
void EndVoice(Engine& e, Voice& v, std::vector<PendingCallback>* calls) {
  auto it = e.playing.find(v.playing);
  if (it == e.playing.end()) return;
  Playing& p = it->second;
  if (p.voices > 0) --p.voices;
  if (p.voices == 0) {
    if ((p.flags & kEndOfEvent) && p.callback) {
      // Queued before the erase below, because p refers into the entry that is about to go.
      calls->push_back({kEndOfEvent, p.callback, {p.cookie, p.object, p.id, p.event, 0}});
    }
    e.playing.erase(it);
  }
}

// Must run before the bank is erased, because its voices point at its sound records and often at
// its samples.
void DropVoicesOfBank(Engine& e, BankId bank, std::vector<PendingCallback>* calls) {
  for (auto& v : e.voices) {
    if (v->bank == bank && !v->finished) {
      v->finished = true;
      EndVoice(e, *v, calls);
    }
  }
  std::erase_if(e.voices, [](const std::unique_ptr<Voice>& v) { return v->finished; });
}

// Call this without the engine lock: a callback may call back into the API, and locking a
// std::mutex twice on one thread is undefined. The info is copied so that a callback can change it
// without touching the queue.
void RunCallbacks(const std::vector<PendingCallback>& calls) {
  for (const PendingCallback& c : calls) {
    CallbackInfo info = c.info;
    c.callback(c.type, &info);
  }
}

// One sample of a voice's channel at a fractional frame, looping or ending.
float SampleAt(const Voice& v, double position, uint32_t channel) {
  // Mixes two neighbouring frames by the fraction between them: at 10.25, with values 0.2 and 0.4,
  // the result is 0.25.
  const uint32_t channels = v.sound->channels;
  const uint32_t i0 = static_cast<uint32_t>(position);
  // Past the end there is silence, not a read outside the samples.
  if (i0 >= v.frames) return 0;
  const float t = static_cast<float>(position - i0);
  uint32_t i1 = i0 + 1;
  const uint32_t loopEnd = v.sound->loopEnd ? v.sound->loopEnd : v.frames;
  // In a loop, the frame after the last one is the loop start, so the seam is interpolated too.
  // With a loop from 100 to 1000, position 999.5 blends frames 999 and 100.
  if ((v.sound->flags & kSoundLoop) && i1 >= loopEnd) i1 = v.sound->loopStart;
  const float a = v.samples[static_cast<size_t>(i0) * channels + channel] / 32768.0f;
  // Without a loop, the last frame fades towards zero. Dividing by 32768 maps 16-bit values to the
  // range from -1 up to just under 1.
  const float b = i1 < v.frames ? v.samples[static_cast<size_t>(i1) * channels + channel] / 32768.0f : 0.0f;
  return a + (b - a) * t;
}

// Queues the markers in the half-open range [from, to). Adjoining blocks share an edge without
// doubling it: after 0 to 480 and 480 to 960, a marker at 480 fires in the second block only.
void MarkerCalls(Engine& e, Voice& v, double from, double to, std::vector<PendingCallback>* calls) {
  auto pit = e.playing.find(v.playing);
  if (pit == e.playing.end() || !pit->second.callback) return;
  const Playing& p = pit->second;
  auto bank = e.banks.find(v.bank);
  if (bank == e.banks.end()) return;
  for (const BankMarker& m : bank->second->content.markers) {
    if (m.sound != v.sound->id || !(m.frame >= from && m.frame < to)) continue;
    if (p.flags & kMarker) calls->push_back({kMarker, p.callback, {p.cookie, p.object, p.id, p.event, m.id}});
    // A marker in a music segment can give two calls, one as a marker and one as a user cue, if
    // the post asked for both.
    if ((v.sound->flags & kSoundMusic) && (p.flags & kMusicSyncUserCue)) {
      calls->push_back({kMusicSyncUserCue, p.callback, {p.cookie, p.object, p.id, p.event, m.id}});
    }
  }
  // An exit cue of zero means there is none.
  if ((v.sound->flags & kSoundMusic) && (p.flags & kMusicSyncExit) && !v.exited && v.sound->exitCue > 0 &&
      v.sound->exitCue >= from && v.sound->exitCue < to) {
    v.exited = true;
    calls->push_back({kMusicSyncExit, p.callback, {p.cookie, p.object, p.id, p.event, 0}});
  }
}

// Mixes one block into mixBuffer, with the engine lock held by the caller. Levels are set for all
// voices first, since the voice limit compares them; then voices are mixed, aux buses are added,
// and posts without voices are closed.
void RenderBlockLocked(Engine& e, std::vector<PendingCallback>* calls) {
  const uint32_t frames = e.init.blockFrames, channels = e.init.channels;
  e.mixBuffer.assign(static_cast<size_t>(frames) * channels, 0.0f);
  for (auto& b : e.voiceBuffer) b.resize(frames);
  // Cleared here because voices only add to these buffers.
  for (auto& [id, aux] : e.auxBuses) std::fill(aux.buffer.begin(), aux.buffer.end(), 0.0f);

  // Gains, pans and steps; then virtual voices under the threshold and past the limit.
  std::vector<Voice*> audible;
  for (auto& vp : e.voices) {
    Voice& v = *vp;
    // Both passes skip an audio-input voice until its format is known, so its entry callback and
    // position wait too.
    if (v.input && !v.inputReady) continue;
    auto oit = e.objects.find(v.object);
    const Object* object = oit == e.objects.end() ? nullptr : &oit->second;
    float db, cents, lowPass;
    SoundProperties(e, *v.sound, object, &db, &cents, &lowPass);
    float gain = mix::DbToGain(db);
    // A voice whose object is not registered plays without distance or occlusion, and its pan
    // stays as it was.
    if (object) {
      gain *= mix::DistanceGain(mix::Distance(object->transform.position, e.listener.position), v.sound->radius,
                                object->attenuationScale);
      // Occlusion scales the gain linearly: 0.25 leaves three quarters of it.
      gain *= 1 - std::clamp(object->occlusion, 0.0f, 1.0f);
      // Sounds on the listener object stay in the centre, as they have no direction from it.
      v.pan = v.object == kListenerObject ? 0 : mix::PanOf(e.listener, object->transform.position);
    }
    v.gain = gain;
    v.lowPassAmount = lowPass;
    const uint32_t rate = v.inputRate ? v.inputRate : v.sound->sampleRate;
    // Source frames per output frame. A 24000 Hz sound on a 48000 Hz output, raised by 1200 cents,
    // gives 0.5 * 2 = 1.
    v.step = static_cast<float>(rate) / e.init.sampleRate * std::pow(2.0f, cents / 1200);
    // A gain of zero is given -200 dB, since its logarithm would be minus infinity.
    const float gainDb = gain > 0 ? 20 * std::log10(gain) : -200.0f;
    v.isVirtual = gainDb < e.volumeThresholdDb;
    if (!v.isVirtual) audible.push_back(&v);
  }
  if (audible.size() > e.voiceLimit) {
    // The loudest voices stay. The stable sort keeps equal ones in list order, so they do not swap
    // places from block to block and flicker.
    std::stable_sort(audible.begin(), audible.end(), [](const Voice* a, const Voice* b) { return a->gain > b->gain; });
    for (size_t i = e.voiceLimit; i < audible.size(); ++i) audible[i]->isVirtual = true;
    audible.resize(e.voiceLimit);
  }
  e.maxVoices = std::max<uint32_t>(e.maxVoices, static_cast<uint32_t>(audible.size()));
  log::CountMax("voices", static_cast<int64_t>(audible.size()));

  // Virtual voices take part too: their positions, markers and ends must go on as if they were
  // heard.
  for (auto& vp : e.voices) {
    Voice& v = *vp;
    if (v.input && !v.inputReady) continue;
    auto pit = e.playing.find(v.playing);
    if (!v.entered) {
      v.entered = true;
      if (pit != e.playing.end() && (v.sound->flags & kSoundMusic) && (pit->second.flags & kMusicSyncEntry) &&
          pit->second.callback) {
        const Playing& p = pit->second;
        calls->push_back({kMusicSyncEntry, p.callback, {p.cookie, p.object, p.id, p.event, 0}});
      }
    }
    const bool loop = v.sound->flags & kSoundLoop;
    // A loop end of zero stands for the end of the media.
    const uint32_t loopEnd = v.sound->loopEnd ? v.sound->loopEnd : v.frames;
    const double loopLength = static_cast<double>(loopEnd) - v.sound->loopStart;
    float left = 1, right = 1;
    // Only mono sounds are panned; stereo ones keep their own left and right.
    if (v.sound->channels == 1) mix::PanGains(v.pan, &left, &right);
    float auxGain = 0;
    UniqueId auxBus = 0;
    // The sound's own send follows the voice gain, so distance and occlusion quieten the effect as
    // well.
    if (v.sound->auxBus) {
      auxBus = v.sound->auxBus;
      auxGain = v.gain * mix::DbToGain(v.sound->auxDb);
    }
    if (v.input && !v.inputEnded) {
      // A source that is still ready plays on: what it has not given yet
      // is silence.
      const auto need = static_cast<size_t>(std::ceil(v.position + v.step * frames)) + 2;
      // Padding keeps a source that is behind from being taken for finished. Once inputEnded is
      // set nothing is padded, so the voice runs out and ends.
      if (need > v.frames) {
        v.own.resize(need * v.sound->channels, 0);
        // resize may have moved the samples.
        v.samples = v.own.data();
        v.frames = static_cast<uint32_t>(need);
      }
    }
    auto oit = e.objects.find(v.object);
    const double start = v.position;
    // Fetch the voice's frames (resampled), then mix them.
    const uint32_t channelCount = v.sound->channels;
    uint32_t made = 0;
    float* dry[2] = {e.voiceBuffer[0].data(), e.voiceBuffer[1].data()};
    // Virtual voices go to the general loop below, which moves the position without making
    // samples.
    if (channelCount == 1 && !v.isVirtual && !v.finished) {
      // Mono: whole runs up to the loop end without the end checks.
      const int16_t* samples = v.samples;
      while (made < frames) {
        // Below this limit both neighbours lie before the loop end, so the inner loop needs no
        // wrap or end test.
        const double limit = static_cast<double>(loopEnd) - 1;  // i0 + 1 stays below loopEnd
        while (made < frames && v.position < limit) {
          const uint32_t i0 = static_cast<uint32_t>(v.position);
          const float t = static_cast<float>(v.position - i0);
          const float a = samples[i0], b = samples[i0 + 1];
          dry[0][made++] = (a + (b - a) * t) * (1.0f / 32768.0f);
          v.position += v.step;
        }
        if (made >= frames) break;
        // Frames at or past the limit go through SampleAt, which handles the loop seam and the
        // end.
        dry[0][made++] = SampleAt(v, v.position, 0);
        v.position += v.step;
        if (v.position >= loopEnd) {
          if (loop && loopLength > 0) {
            // Subtracting the length, not jumping to the start, keeps the fraction and so the
            // pitch: with a loop from 100 to 1000, position 1000.25 becomes 100.25.
            v.position -= loopLength;
          } else if (v.position >= v.frames) {
            v.finished = true;
            break;
          }
        }
      }
    }
    // Handles stereo and virtual voices; after the mono path there is nothing left for it to do.
    for (; made < frames && !v.finished; ++made) {
      if (!v.isVirtual) {
        for (uint32_t c = 0; c < channelCount; ++c) dry[c][made] = SampleAt(v, v.position, c);
      }
      v.position += v.step;
      if (v.position >= loopEnd) {
        if (loop && loopLength > 0) {
          v.position -= loopLength;
        } else if (v.position >= v.frames) {
          v.finished = true;
          // The break skips the loop's own increment, so the frame just made is counted here.
          ++made;
          break;
        }
      }
    }
    if (!v.isVirtual) {
      if (v.lowPassAmount > 0) {
        for (uint32_t c = 0; c < channelCount; ++c) {
          // Each channel has its own filter; sharing one would mix left into right.
          for (uint32_t i = 0; i < made; ++i) dry[c][i] = v.lowPass[c].Process(dry[c][i], v.lowPassAmount);
        }
      }
      float* out = e.mixBuffer.data();
      if (channelCount == 1) {
        if (channels == 1) {
          for (uint32_t i = 0; i < made; ++i) out[i] += dry[0][i] * v.gain;
        } else {
          const float gl = v.gain * left, gr = v.gain * right;
          for (uint32_t i = 0; i < made; ++i) {
            out[i * 2] += dry[0][i] * gl;
            out[i * 2 + 1] += dry[0][i] * gr;
          }
        }
        if (auxBus) {
          // Looking the bus up creates its entry on first use; resize then gives it a silent
          // block. Only mono voices feed aux buses.
          std::vector<float>& aux = e.auxBuses[auxBus].buffer;
          aux.resize(frames);
          for (uint32_t i = 0; i < made; ++i) aux[i] += dry[0][i] * auxGain;
        }
        // Sends set on the object come on top of the sound's own send and may reach the same bus.
        if (oit != e.objects.end()) {
          for (uint32_t k = 0; k < oit->second.sendCount; ++k) {
            std::vector<float>& aux = e.auxBuses[oit->second.sends[k].bus].buffer;
            aux.resize(frames);
            const float g = v.gain * oit->second.sends[k].value;
            for (uint32_t i = 0; i < made; ++i) aux[i] += dry[0][i] * g;
          }
        }
      } else if (channels == 1) {
        // Averages the two channels, so a stereo sound with equal sides does not get louder on a
        // mono output.
        for (uint32_t i = 0; i < made; ++i) out[i] += 0.5f * (dry[0][i] + dry[1][i]) * v.gain;
      } else {
        for (uint32_t i = 0; i < made; ++i) {
          out[i * 2] += dry[0][i] * v.gain;
          out[i * 2 + 1] += dry[1][i] * v.gain;
        }
      }
    }
    // One past the end, so that a marker placed exactly at the frame count still lies inside the
    // half-open range.
    const double end = v.finished ? static_cast<double>(v.frames) + 1 : v.position;
    if (end >= start) {
      MarkerCalls(e, v, start, end, calls);
    } else {  // wrapped around the loop
      // A wrapped block covers two ranges: starting at 900 in a loop from 100 to 1000 and ending
      // at 150 gives [900, 1000) and [100, 150).
      MarkerCalls(e, v, start, static_cast<double>(loopEnd), calls);
      MarkerCalls(e, v, v.sound->loopStart, end, calls);
    }
    if (v.finished) EndVoice(e, v, calls);
    // This comes after the marker calls, which need the position before the shift.
    if (v.input && !v.finished && v.position >= 2) {
      // Frames already played leave the audio-input queue.
      const auto played = static_cast<uint32_t>(v.position) - 1;
      v.own.erase(v.own.begin(), v.own.begin() + static_cast<ptrdiff_t>(played) * v.sound->channels);
      v.samples = v.own.data();
      v.frames -= played;
      // Stays at zero if playback has run into the padding, where fewer real frames remain than
      // were dropped.
      v.realFrames = v.realFrames > played ? v.realFrames - played : 0;
      v.position -= played;
    }
  }
  // Erased only now, so that the loop above does not lose its place and the level pass's pointers
  // stay valid.
  std::erase_if(e.voices, [](const std::unique_ptr<Voice>& v) { return v->finished; });

  // Aux buses: their effect, then into the mix.
  for (auto& [id, aux] : e.auxBuses) {
    if (aux.buffer.size() != frames) aux.buffer.assign(frames, 0.0f);
    const BankBus* bus = FindBus(e, id);
    uint32_t effect = bus ? bus->effect : kEffectNone;
    auto over = e.busEffects.find(id);
    // An override wins over the bank, even when it is set to no effect.
    if (over != e.busEffects.end()) effect = over->second;
    // Rebuilding clears the effect's tail, so it happens only on first use or when the kind of
    // effect changes.
    if (!aux.made || aux.effect != effect) {
      const float value = bus ? bus->effectValue : 0.25f;
      // The delay time in samples: 0.25 s at 48000 Hz is 12000. A value of zero or less falls back
      // to 0.25 s, and a tiny one is raised to 1 ms.
      aux.delay = mix::Delay(static_cast<uint32_t>(std::max(0.001f, value > 0 ? value : 0.25f) * e.init.sampleRate));
      aux.reverb = mix::Reverb(e.init.sampleRate, value);
      aux.effect = effect;
      aux.made = true;
    }
    const float gain = bus ? mix::DbToGain(bus->volumeDb) : 1.0f;
    // Runs even when no voice fed the bus in this block, so that earlier echoes die away
    // naturally.
    for (uint32_t i = 0; i < frames; ++i) {
      float s = aux.buffer[i];
      if (effect == kEffectDelay)
        s = aux.delay.Process(s);
      else if (effect == kEffectReverb)
        s = aux.reverb.Process(s);
      // The mono bus goes equally to each output channel.
      for (uint32_t c = 0; c < channels; ++c) e.mixBuffer[i * channels + c] += s * gain;
    }
  }

  // Posts that played nothing end now.
  for (auto it = e.playing.begin(); it != e.playing.end();) {
    // A post still reading its media has no voices yet, so starting protects it from being
    // reported as over.
    if (it->second.voices == 0 && !it->second.starting) {
      const Playing& p = it->second;
      if ((p.flags & kEndOfEvent) && p.callback)
        calls->push_back({kEndOfEvent, p.callback, {p.cookie, p.object, p.id, p.event, 0}});
      it = e.playing.erase(it);
    } else {
      ++it;
    }
  }
  ++e.blocks;
}

// The audio-input voices' format and frames, asked of the program's
// callbacks without the engine lock, then queued on their voices.
void FeedAudioInputs(Engine& e) {
  // A snapshot of one voice's needs and, later, the answer to them. It is filled under the lock,
  // used without it, and applied under it again.
  struct Want {
    // Compared after the unlock but not followed, because the voice may be gone by then.
    const Voice* voice;
    PlayingId playing;
    bool format;
    uint32_t channels;
    double position, frames, step;
    engine::AudioInputFormat got;
    bool formatOk = false, ended = false;
    std::vector<float> samples;
  };
  std::vector<Want> wants;
  engine::AudioInputFillCallback fill;
  engine::AudioInputFormatCallback format;
  uint32_t outRate, blockFrames;
  {
    std::lock_guard guard(e.lock);
    if (!e.up) return;
    fill = e.inputFill;
    format = e.inputFormat;
    outRate = e.init.sampleRate;
    blockFrames = e.init.blockFrames;
    for (auto& vp : e.voices) {
      const Voice& v = *vp;
      // Stream voices are fed by WriteStreamVoice, and ended ones get no more data.
      if (!v.input || v.stream != 0 || v.inputEnded || v.finished) continue;
      wants.push_back({&v,
                       v.playing,
                       !v.inputReady,
                       v.sound->channels,
                       v.position,
                       static_cast<double>(v.frames),
                       v.step,
                       {},
                       false,
                       false,
                       {}});
    }
  }
  // Saves taking the lock a second time in the usual case without inputs.
  if (wants.empty()) return;
  for (Want& w : wants) {
    uint32_t rate = 0;
    if (w.format) {
      // A new voice needs both callbacks; without them it is ended instead of waiting for good.
      if (!format || !fill) {
        w.ended = true;
        continue;
      }
      format(w.playing, &w.got);
      // The samples are read as 32-bit floats with one value per channel, so a stereo frame must
      // be 8 bytes. The channel count must equal the sound's, because the mixer goes by that.
      w.formatOk = w.got.sampleType == 1 && w.got.bitsPerSample == 32 && w.got.channels == w.channels &&
                   w.got.blockAlign == 4 * w.channels && w.got.sampleRate >= 8000 && w.got.sampleRate <= 192000;
      if (!w.formatOk) {
        log::Call("AudioInput.FormatRefused", w.playing);
        w.ended = true;
        continue;
      }
      rate = w.got.sampleRate;
      // The voice's step still has its first value of 1 here, so the first request goes by the
      // rate just given.
      w.step = static_cast<double>(rate) / outRate;
    }
    if (!fill) {
      w.ended = true;
      continue;
    }
    // Asks for what the render step will need less what is queued. At position 1.5, step 1, a
    // 512-frame block and 515 frames held, it asks for 514 + 2 - 515 = 1.
    double want = std::ceil(w.position + w.step * blockFrames) + 2 - w.frames;
    std::vector<float> buffer;
    for (int call = 0; call < kMaxInputCalls && want > 0; ++call) {
      const auto asked = static_cast<uint32_t>(std::min<double>(want, kMaxInputFrames));
      buffer.assign(static_cast<size_t>(asked) * w.channels, 0.0f);
      engine::AudioInputBuffer b;
      b.samples = buffer.data();
      b.maxFrames = asked;
      fill(w.playing, &b);
      // Limits the count from the callback to what the buffer can hold.
      const uint32_t valid = std::min(b.validFrames, asked);
      // Taken over before the status is tested, so the frames sent along with the end are still
      // played.
      w.samples.insert(w.samples.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(valid) * w.channels);
      want -= valid;
      if (b.status != engine::kAudioInputReady) {
        w.ended = true;
        break;
      }
      // A source that is ready but has nothing yet is not asked again for this block; the render
      // step fills in silence.
      if (valid == 0) break;
    }
  }
  std::lock_guard guard(e.lock);
  for (Want& w : wants) {
    Voice* v = nullptr;
    for (auto& vp : e.voices) {
      // The playing id is compared too, because a new voice could have been given the freed
      // voice's address.
      if (vp.get() == w.voice && vp->playing == w.playing) v = vp.get();
    }
    if (!v || v->finished) continue;  // stopped meanwhile
    if (w.format) {
      // A refused voice also becomes ready. With no frames and its input ended, it finishes in the
      // next mix and its post gets the normal end.
      v->inputReady = true;  // mixed from now on (and ended at once when refused)
      if (w.formatOk) v->inputRate = w.got.sampleRate;
    }
    if (w.ended) v->inputEnded = true;
    // Clamped first, so that loud input does not overflow 16 bits; 0.5 becomes 16384.
    for (float x : w.samples) v->own.push_back(static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767)));
    v->samples = v->own.data();
    v->frames = static_cast<uint32_t>(v->own.size() / v->sound->channels);
  }
}

// Feeds the inputs, mixes under the lock, then runs callbacks and writes the output without it, so
// a slow callback or device does not block the API.
void RenderOneBlock(Engine& e) {
  FeedAudioInputs(e);
  std::vector<PendingCallback> calls;
  std::vector<float> block;
  Output* output = nullptr;
  {
    std::lock_guard guard(e.lock);
    if (!e.up) return;
    RenderBlockLocked(e, &calls);
    // A copy, so that the write below does not depend on mixBuffer after the unlock.
    block = e.mixBuffer;
    output = e.output.get();
  }
  RunCallbacks(calls);
  if (output) output->Write(block.data(), static_cast<uint32_t>(block.size() / std::max(1u, e.init.channels)));
}

void RenderLoop(Engine* e) {
  SetThreadName("ssnd render");
  const auto blockTime = std::chrono::duration<double>(static_cast<double>(e->init.blockFrames) / e->init.sampleRate);
  auto next = std::chrono::steady_clock::now();
  // An output that waits in its own writes sets the pace; otherwise the loop keeps time by the
  // steady clock.
  const bool paced = e->output && e->output->PacesItself();
  while (e->renderRun.load()) {
    RenderOneBlock(*e);
    if (paced) continue;  // the output's writes wait for it
    // Counts on from the last due time, not from now, so small delays do not add up to drift.
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockTime);
    const auto now = std::chrono::steady_clock::now();
    // After falling more than four blocks behind, the schedule starts afresh instead of rendering
    // a burst. With 512 frames at 48000 Hz that is about 43 ms.
    if (next < now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockTime * 4)) next = now;
    std::unique_lock guard(e->renderPaceLock);
    e->renderPaceWake.wait_until(guard, next, [e] { return !e->renderRun.load(); });
  }
}

void BankLoop(Engine* e) {
  SetThreadName("ssnd bank");
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock guard(e->bankLock);
      e->bankWake.wait(guard, [&] { return e->bankStop || !e->bankJobs.empty(); });
      // Reached with an empty queue only when stopping, so jobs queued before the stop are still
      // carried out.
      if (e->bankJobs.empty()) return;
      job = std::move(e->bankJobs.front());
      e->bankJobs.pop_front();
    }
    // Runs without the queue lock, so a job or its callback can queue further jobs.
    job();
  }
}

void QueueBankJob(Engine& e, std::function<void()> job) {
  std::lock_guard guard(e.bankLock);
  e.bankJobs.push_back(std::move(job));
  e.bankWake.notify_one();
}

// Adds a parsed bank; a bank already loaded keeps its first copy.
Result AddBank(Engine& e, std::unique_ptr<LoadedBank> bank, BankId* out) {
  for (uint32_t i = 0; i < bank->content.events.size(); ++i) bank->events[bank->content.events[i].id] = i;
  for (uint32_t i = 0; i < bank->content.sounds.size(); ++i) bank->sounds[bank->content.sounds[i].id] = i;
  for (uint32_t i = 0; i < bank->content.containers.size(); ++i) bank->containers[bank->content.containers[i].id] = i;
  const BankId id = bank->id = bank->content.id;
  // Set before the test for a duplicate, so loading a bank twice reports success and the right id
  // both times.
  if (out) *out = id;
  if (e.banks.count(id)) return kSuccess;
  e.banks[id] = std::move(bank);
  return kSuccess;
}

// Gives the memory back the way it was taken, as a block or as an allocation. Clearing the pointer
// makes a second call do nothing.
void FreeBankMemory(LoadedBank& bank) {
  if (!bank.poolMemory) return;
  if (bank.fixedBlock)
    memory::ReleaseBlock(bank.pool, bank.poolMemory);
  else
    memory::Free(bank.pool, bank.poolMemory);
  bank.poolMemory = nullptr;
}

Result LoadByName(const std::string& name, PoolId pool, bool prepared, BankId* out) {
  Engine& e = E();
  {
    // An early test only; the lock is given up for the file read, so the state is tested again
    // before the bank is added.
    std::lock_guard guard(e.lock);
    if (!e.up) return kFail;
  }
  FileSystemFlags flags;
  flags.codecId = kCodecBank;
  uint8_t* data = nullptr;
  uint64_t size = 0;
  // The name is used as given, with ".bnk" added.
  const int32_t read = stream::ReadFileByName((name + ".bnk").c_str(), flags, kMaxBankFile, &data, &size);
  if (read != kSuccess) {
    std::lock_guard guard(e.lock);
    e.lastError = "bank '" + name + "' could not be read";
    return static_cast<Result>(read);
  }
  auto bank = std::make_unique<LoadedBank>();
  bank->name = name;
  bank->prepared = prepared;
  std::string error;
  const bool ok = ReadBank(data, size, &bank->content, &error);
  Result result = ok ? kSuccess : kFail;
  if (ok && !prepared) {
    // The bank's memory comes from its pool.
    bank->pool = pool;
    // A pool of fixed blocks cannot serve any size, so the whole image has to fit in one block;
    // otherwise the load ends with kInsufficientMemory.
    if ((memory::GetPoolAttributes(pool) & kFixedSizeBlocks) != 0) {
      bank->fixedBlock = true;
      bank->poolMemory = size <= memory::GetBlockSize(pool) ? memory::GetBlock(pool) : nullptr;
    } else {
      bank->poolMemory = memory::Malloc(pool, size);
    }
    if (!bank->poolMemory)
      result = kInsufficientMemory;
    else
      std::memcpy(bank->poolMemory, data, size);
  }
  // The decoded content has its own vectors, so the file data is no longer needed.
  stream::FreeFileData(data);
  std::lock_guard guard(e.lock);
  if (!ok) e.lastError = error;
  // The engine may have been shut down during the read; the pool memory then goes back and the
  // load fails.
  if (result != kSuccess || !e.up) {
    FreeBankMemory(*bank);
    return result == kSuccess ? kFail : result;
  }
  return AddBank(e, std::move(bank), out);
}

Result LoadFromMemory(const void* memory, uint32_t size, BankId* out) {
  Engine& e = E();
  auto bank = std::make_unique<LoadedBank>();
  std::string error;
  // Parsed before the lock is taken, so a large bank does not hold up rendering. The caller's
  // image is not used after this.
  const bool ok = ReadBank(memory, size, &bank->content, &error);
  std::lock_guard guard(e.lock);
  if (!e.up) return kFail;
  if (!ok) {
    e.lastError = error;
    return kFail;
  }
  return AddBank(e, std::move(bank), out);
}

// Ends the bank's voices, returns its pool memory and erases it, all under one lock, so a render
// cannot see a half-removed bank. With preparedOnly, banks loaded in another way are refused.
Result Unload(BankId id, bool preparedOnly) {
  Engine& e = E();
  std::vector<PendingCallback> calls;
  Result result = kSuccess;
  {
    std::lock_guard guard(e.lock);
    if (!e.up) return kFail;
    auto it = e.banks.find(id);
    if (it == e.banks.end() || (preparedOnly && !it->second->prepared)) {
      result = kFail;
    } else {
      DropVoicesOfBank(e, id, &calls);
      FreeBankMemory(*it->second);
      e.banks.erase(it);
    }
  }
  RunCallbacks(calls);
  return result;
}

// A sound to start, copied so that its media can be read without the lock.
struct StartSpec {
  // Names the bank by id, not by pointer, because it may be unloaded while the media is read.
  BankId bank;
  BankSound sound;
};

}  // namespace

namespace engine {

void GetDefaultInitSettings(InitSettings* out) { *out = InitSettings{}; }
void GetDefaultPlatformSettings(PlatformSettings* out) { *out = PlatformSettings{}; }

// Checks everything and opens the output before it changes the running state, so a failed call
// leaves the engine down and LastError says why.
Result Init(const InitSettings& init, const PlatformSettings& platform) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("engine.Init", init.sampleRate, init.channels, init.blockFrames, init.maxVoices,
            static_cast<uint32_t>(init.preparePoolId), platform.refillsInVoice);
  if (e.up) {
    e.lastError = "the sound engine is running";
    return kFail;
  }
  if (!memory::IsInitialised()) {
    e.lastError = "the memory manager is not initialised";
    return kFail;
  }
  if (init.sampleRate < 8000 || init.sampleRate > 192000 || init.channels < 1 || init.channels > 2 ||
      init.blockFrames < 64 || init.blockFrames > 16384) {
    e.lastError = "invalid rate, channels or block size";
    return kInvalidParameter;
  }
  if (log::Fails("Init")) {
    e.lastError = "scripted fault";
    return kFail;
  }
  std::string error;
  auto output = MakeOutput(init.output, &error);
  if (!output || !output->Open(init.sampleRate, init.channels, &error)) {
    e.lastError = error;
    return kFail;
  }
  // The render loop reads these settings without a lock, so they must be in place before its
  // thread starts.
  e.init = init;
  e.platform = platform;
  e.output = std::move(output);
  e.up = true;
  e.blocks = e.posts = 0;
  e.maxVoices = 0;
  e.inputPlugin = false;
  // The setting is wider than the 16-bit limit, so it is capped at 65535 instead of wrapping to a
  // small number.
  e.voiceLimit = static_cast<uint16_t>(std::min<uint32_t>(init.maxVoices, 0xFFFF));
  e.volumeThresholdDb = -96.3f;
  e.listener = Transform{};
  // Left true by an earlier Term; without the reset, the new bank thread would stop as soon as its
  // queue was empty.
  e.bankStop = false;
  e.bankThread = std::thread(BankLoop, &e);
  if (!init.manualRender) {
    e.renderRun = true;
    e.renderThread = std::thread(RenderLoop, &e);
  }
  return kSuccess;
}

bool IsInitialised() {
  std::lock_guard guard(E().lock);
  return E().up;
}

// Stops the render thread, then the bank thread, then clears the state. It must not be called from
// a callback on either thread, which would then join itself. Voices still playing are dropped
// without end-of-event calls.
void Term() {
  Engine& e = E();
  {
    std::lock_guard guard(e.lock);
    log::Call("engine.Term");
    if (!e.up) return;
  }
  {
    // Changed under the wait's lock, so the render thread cannot test the flag, miss the signal
    // and then sleep on.
    std::lock_guard guard(e.renderPaceLock);
    e.renderRun = false;
  }
  e.renderPaceWake.notify_all();
  // Joined without the engine lock, which the thread may need to finish its block.
  if (e.renderThread.joinable()) e.renderThread.join();
  {
    std::lock_guard guard(e.bankLock);
    e.bankStop = true;
    e.bankWake.notify_all();
  }
  // Waits for the queued bank jobs while the engine still counts as up, so they complete normally.
  if (e.bankThread.joinable()) e.bankThread.join();
  std::lock_guard guard(e.lock);
  if (e.output) e.output->Close();
  e.output.reset();
  // Pool memory has to be returned by hand before the banks go, as erasing a bank does not free
  // it.
  for (auto& [id, bank] : e.banks) FreeBankMemory(*bank);
  e.banks.clear();
  e.objects.clear();
  e.globalRtpcs.clear();
  e.states.clear();
  e.busEffects.clear();
  e.auxBuses.clear();
  e.voices.clear();
  e.playing.clear();
  e.up = false;
  e.musicUp = false;
  e.inputFill = nullptr;
  e.inputFormat = nullptr;
  e.inputPlugin = false;
}

// Renders one block on the calling thread in manual mode. With a render thread running, it only
// counts the call.
Result RenderAudio() {
  Engine& e = E();
  bool manual;
  {
    std::lock_guard guard(e.lock);
    if (!e.up) return kFail;
    log::Count("RenderAudio");
    manual = e.init.manualRender;
  }
  if (manual) RenderOneBlock(e);
  return kSuccess;
}

uint64_t BlocksRendered() {
  std::lock_guard guard(E().lock);
  return E().blocks;
}
uint64_t EventsPosted() {
  std::lock_guard guard(E().lock);
  return E().posts;
}
uint32_t MaxVoices() {
  std::lock_guard guard(E().lock);
  return E().maxVoices;
}
const std::string& LastError() { return E().lastError; }

Result RegisterGameObj(GameObjectId object, const char* name) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("RegisterGameObj", object);
  if (!e.up || object == kGlobalObject) return kFail;
  // Registering an object again changes its name and keeps its position, switches and other
  // settings.
  e.objects[object].name = name ? name : "";
  return kSuccess;
}

Result UnregisterGameObj(GameObjectId object) {
  Engine& e = E();
  std::vector<PendingCallback> calls;
  {
    std::lock_guard guard(e.lock);
    log::Call("UnregisterGameObj", object);
    if (!e.up || !e.objects.erase(object)) return kFail;
    // Voices of the removed object end here, and their callbacks run on the calling thread.
    for (auto& v : e.voices) {
      if (v->object == object && !v->finished) {
        v->finished = true;
        EndVoice(e, *v, &calls);
      }
    }
    std::erase_if(e.voices, [](const std::unique_ptr<Voice>& v) { return v->finished; });
  }
  RunCallbacks(calls);
  return kSuccess;
}

Result SetPosition(GameObjectId object, const Transform& t) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  auto it = e.objects.find(object);
  if (!e.up || it == e.objects.end()) return kFail;
  it->second.transform = t;
  return kSuccess;
}

Result SetListenerPosition(const Transform& t) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  if (!e.up) return kFail;
  e.listener = t;
  return kSuccess;
}

Result SetAttenuationScalingFactor(GameObjectId object, float factor) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("SetAttenuationScalingFactor", object);
  // Written as a negation so that NaN is refused as well.
  if (!(factor > 0) || !std::isfinite(factor)) return kInvalidParameter;
  auto it = e.objects.find(object);
  if (!e.up || it == e.objects.end()) return kFail;
  it->second.attenuationScale = factor;
  return kSuccess;
}

Result SetGameObjectAuxSendValues(GameObjectId object, const AuxSend* sends, uint32_t count) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("SetGameObjectAuxSendValues", object, count);
  if (count > kMaxAuxSends || (count && !sends)) return kInvalidParameter;
  auto it = e.objects.find(object);
  if (!e.up || it == e.objects.end()) return kFail;
  // All values are checked before the first is stored, so a bad one leaves the old sends whole. A
  // count of zero removes them.
  for (uint32_t i = 0; i < count; ++i) {
    if (!std::isfinite(sends[i].value)) return kInvalidParameter;
  }
  for (uint32_t i = 0; i < count; ++i) it->second.sends[i] = {sends[i].bus, std::clamp(sends[i].value, 0.0f, 1.0f)};
  it->second.sendCount = count;
  return kSuccess;
}

Result SetObjectObstructionAndOcclusion(GameObjectId object, GameObjectId, float, float occlusion) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  auto it = e.objects.find(object);
  if (!e.up || it == e.objects.end()) return kFail;
  if (!std::isfinite(occlusion)) return kInvalidParameter;
  it->second.occlusion = std::clamp(occlusion, 0.0f, 1.0f);
  return kSuccess;
}

// Works in three steps: under the lock it carries out the actions and notes the sounds to start,
// without it the media is read, and under it again the voices join the mix. The id is returned
// even if nothing starts; the next render then reports the end.
PlayingId PostEvent(UniqueId event, GameObjectId object, uint32_t flags, EventCallback callback, void* cookie,
                    uint32_t externalCount, const ExternalSource* externals) {
  Engine& e = E();
  std::vector<StartSpec> starts;
  std::vector<PendingCallback> calls;
  PlayingId id;
  {
    std::lock_guard guard(e.lock);
    log::Call("PostEvent", event, object, flags);
    if (!e.up || log::Fails("PostEvent")) return kInvalidPlayingId;
    auto oit = e.objects.find(object);
    if (oit == e.objects.end()) return kInvalidPlayingId;
    auto [bank, ev] = FindEvent(e, event);
    if (!ev) return kInvalidPlayingId;
    id = e.nextPlaying++;
    if (e.nextPlaying == kInvalidPlayingId) e.nextPlaying = 1;
    // Entered before the actions run, with no voices yet.
    e.playing[id] = Playing{id, event, object, flags, callback, cookie, 0};
    ++e.posts;
    log::Count("events");
    // Actions take effect in order, so a switch set by one steers a container played by a later
    // one in the same event.
    for (uint32_t i = 0; i < ev->actionCount; ++i) {
      const BankAction a = bank->content.actions[ev->firstAction + i];
      switch (a.type) {
        case kActionPlay: {
          auto [sb, sound] = ResolveSound(e, a.target, &oit->second);
          if (sound) starts.push_back({sb->id, *sound});
          break;
        }
        case kActionStop:
          for (auto& v : e.voices) {
            // A stop reaches voices of this object only; the same sound on other objects plays on.
            if (v->object == object && v->sound->id == a.target && !v->finished) {
              v->finished = true;
              EndVoice(e, *v, &calls);
            }
          }
          std::erase_if(e.voices, [](const std::unique_ptr<Voice>& v) { return v->finished; });
          break;
        case kActionSetState:
          e.states[a.target] = a.value;
          break;
        case kActionSetSwitch:
          oit->second.switches[a.target] = a.value;
          break;
      }
    }
    // Keeps renders from closing the post while its media is read. With nothing to start it stays
    // false, and the next render ends it.
    e.playing[id].starting = !starts.empty();
  }
  RunCallbacks(calls);
  // Media of streamed and external sounds is read without the engine lock.
  std::vector<std::unique_ptr<Voice>> made;
  for (const StartSpec& s : starts) {
    auto v = std::make_unique<Voice>();
    v->playing = id;
    v->object = object;
    v->bank = s.bank;
    // The id is kept because the sound's address may change or vanish before the lock is taken
    // again.
    v->soundId = s.sound.id;
    const BankSound* sound = &s.sound;
    v->input = (sound->flags & kSoundAudioInput) != 0;
    if (v->input) {
      // Fed by the audio-input source once it starts; no media here.
    } else if (sound->flags & (kSoundStreamed | kSoundExternal)) {
      uint8_t* data = nullptr;
      uint64_t size = 0;
      uint64_t offset = 0;
      bool fromFile = true;
      int32_t read = kFileNotFound;
      if (sound->flags & kSoundExternal) {
        const ExternalSource* x = nullptr;
        for (uint32_t k = 0; k < externalCount && externals; ++k) {
          // An external source belongs to the sound whose id is its cookie; if several match, the
          // last one is used.
          if (externals[k].cookie == sound->id) x = &externals[k];
        }
        if (x && x->memory) {
          fromFile = false;
          // Rounded down to whole frames: 10 bytes of stereo give 10 / 4 * 2 = 4 samples, which is
          // two frames.
          const size_t n = x->memorySize / (2 * sound->channels) * sound->channels;
          v->own.resize(n);
          // Copied, so the caller's memory is not needed once the post returns.
          std::memcpy(v->own.data(), x->memory, n * 2);
        } else if (x && x->file) {
          FileSystemFlags fileFlags;
          fileFlags.companyId = kCompanyExternal;
          fileFlags.codecId = x->codec;
          read = stream::ReadFileByName(x->file, fileFlags, kMaxBankFile, &data, &size);
        }
      } else {
        FileSystemFlags fileFlags;
        read = stream::ReadFileById(sound->fileId, fileFlags, kMaxBankFile, &data, &size);
        offset = sound->dataOffset;
      }
      if (fromFile) {
        if (read == kSuccess && offset <= size) {
          // Takes no more than the sound's frame count and no more than the file holds after the
          // offset.
          const uint64_t bytes =
              std::min<uint64_t>(size - offset, static_cast<uint64_t>(sound->frames) * sound->channels * 2);
          const size_t n = bytes / (2 * sound->channels) * sound->channels;
          v->own.resize(n);
          if (n) std::memcpy(v->own.data(), data + offset, n * 2);
        }
        stream::FreeFileData(data);
      }
      // A sound without media is logged and left out, while the event's other sounds still start.
      if (v->own.empty()) {
        log::Call("PostEvent.MediaMissing", sound->id);
        continue;
      }
      v->samples = v->own.data();
      v->frames = static_cast<uint32_t>(v->own.size() / sound->channels);
    }
    made.push_back(std::move(v));
  }
  std::lock_guard guard(e.lock);
  if (!e.up) return id;
  auto pit = e.playing.find(id);
  // From here on an absence of voices means the post is over.
  if (pit != e.playing.end()) pit->second.starting = false;
  for (auto& v : made) {
    auto bank = e.banks.find(v->bank);
    // The bank may have been unloaded while the media was read; a voice without it would have no
    // sound record.
    if (bank == e.banks.end() || pit == e.playing.end()) continue;  // unloaded meanwhile
    auto sound = bank->second->sounds.find(v->soundId);
    if (sound == bank->second->sounds.end()) continue;
    // Looked up afresh, as the bank could have been unloaded and loaded again at another address.
    v->sound = &bank->second->content.sounds[sound->second];
    if (v->input) {
      // Audio-input sounds start only after RegisterPlugin has announced their source.
      if (!e.inputPlugin) {
        log::Call("PostEvent.PluginMissing", v->soundId);
        continue;
      }
    } else if (v->own.empty()) {
      // The offset counts bytes and the samples are 16-bit, so byte 96 is sample 48. These voices
      // share the bank's data without a copy.
      v->samples = bank->second->content.samples.data() + v->sound->dataOffset / 2;
      v->frames = v->sound->frames;
    }
    ++pit->second.voices;
    e.voices.push_back(std::move(v));
  }
  return id;
}

PlayingId PostEvent(const char* event, GameObjectId object, uint32_t flags, EventCallback callback, void* cookie,
                    uint32_t externalCount, const ExternalSource* externals) {
  if (!event) return kInvalidPlayingId;
  return PostEvent(HashName(event), object, flags, callback, cookie, externalCount, externals);
}

// The end-of-event call, if one was asked for, runs on the calling thread before this returns.
void StopPlayingID(PlayingId playing) {
  Engine& e = E();
  std::vector<PendingCallback> calls;
  {
    std::lock_guard guard(e.lock);
    log::Call("StopPlayingID", playing);
    for (auto& v : e.voices) {
      if (v->playing == playing && !v->finished) {
        v->finished = true;
        EndVoice(e, *v, &calls);
      }
    }
    std::erase_if(e.voices, [](const std::unique_ptr<Voice>& v) { return v->finished; });
  }
  RunCallbacks(calls);
}

void StopAll(GameObjectId object) {
  Engine& e = E();
  std::vector<PendingCallback> calls;
  {
    std::lock_guard guard(e.lock);
    log::Call("StopAll", object);
    for (auto& v : e.voices) {
      // The global object stands for all voices here, stream voices included.
      if ((object == kGlobalObject || v->object == object) && !v->finished) {
        v->finished = true;
        EndVoice(e, *v, &calls);
      }
    }
    std::erase_if(e.voices, [](const std::unique_ptr<Voice>& v) { return v->finished; });
  }
  RunCallbacks(calls);
}

// Drops the callback but not the sound, which plays on to its end.
void CancelEventCallbackCookie(void* cookie) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("CancelEventCallbackCookie");
  for (auto& [id, p] : e.playing) {
    if (p.cookie == cookie) p.callback = nullptr;
  }
}

void CancelEventCallback(PlayingId playing) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("CancelEventCallback", playing);
  auto it = e.playing.find(playing);
  if (it != e.playing.end()) it->second.callback = nullptr;
}

Result SetRTPCValue(UniqueId rtpc, float value, GameObjectId object, int32_t timeMs, CurveInterpolation) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("SetRTPCValue", rtpc, object, static_cast<uint32_t>(timeMs));
  if (!std::isfinite(value)) return kInvalidParameter;
  if (!e.up) return kFail;
  if (object == kGlobalObject) {
    // Global values are kept apart from object values, so setting one does not change objects that
    // have their own.
    e.globalRtpcs[rtpc] = value;
    return kSuccess;
  }
  auto it = e.objects.find(object);
  if (it == e.objects.end()) return kFail;
  it->second.rtpcs[rtpc] = value;
  return kSuccess;
}

Result SetRTPCValue(const char* rtpc, float value, GameObjectId object, int32_t timeMs, CurveInterpolation curve) {
  return SetRTPCValue(HashName(rtpc), value, object, timeMs, curve);
}

// Reads exactly the level asked for: an object without its own value gives kFail, even if a global
// one exists. A null value pointer just tests for presence.
Result GetRTPCValue(UniqueId rtpc, GameObjectId object, float* value) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  const std::map<UniqueId, float>* values = &e.globalRtpcs;
  if (object != kGlobalObject) {
    auto it = e.objects.find(object);
    if (it == e.objects.end()) return kFail;
    values = &it->second.rtpcs;
  }
  auto found = values->find(rtpc);
  if (found == values->end()) return kFail;
  if (value != nullptr) *value = found->second;
  return kSuccess;
}

Result SetSwitch(UniqueId group, UniqueId state, GameObjectId object) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("SetSwitch", group, state, object);
  auto it = e.objects.find(object);
  if (!e.up || it == e.objects.end()) return kFail;
  // Read when a container is resolved, so it affects later posts, not sounds already playing.
  it->second.switches[group] = state;
  return kSuccess;
}

Result SetSwitch(const char* group, const char* state, GameObjectId object) {
  return SetSwitch(HashName(group), HashName(state), object);
}

Result SetState(UniqueId group, UniqueId state) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("SetState", group, state);
  if (!e.up) return kFail;
  // States are read for each block, so playing voices change volume from the next one.
  e.states[group] = state;
  return kSuccess;
}

Result SetState(const char* group, const char* state) { return SetState(HashName(group), HashName(state)); }

// Zero stands for a group whose state has not been set.
UniqueId GetState(UniqueId group) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  auto it = e.states.find(group);
  return it == e.states.end() ? 0 : it->second;
}

// Tests whether any loaded bank mentions the id as an event, sound, container, bus, curve input,
// switch or state.
bool IsKnownId(UniqueId id) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  for (auto& [bid, bank] : e.banks) {
    const ssnd::BankContent& c = bank->content;
    if (bank->events.count(id) || bank->sounds.count(id) || bank->containers.count(id)) return true;
    for (const BankBus& b : c.buses)
      if (b.id == id) return true;
    for (const BankCurve& k : c.curves)
      if (k.rtpc == id) return true;
    for (const BankContainer& k : c.containers)
      if (k.switchGroup == id) return true;
    for (const BankChild& k : c.children)
      if (k.state == id) return true;
    for (const BankState& s : c.states)
      if (s.group == id || s.state == id) return true;
    // Targets of play and stop actions are not counted here; they are ids of sounds or containers,
    // tested above.
    for (const BankAction& a : c.actions) {
      if ((a.type == kActionSetState || a.type == kActionSetSwitch) && (a.target == id || a.value == id)) return true;
    }
  }
  return false;
}

UniqueId GetIDFromString(const char* name) { return HashName(name); }

// Stored without checking that the bus exists, so an effect can be chosen before its bank is
// loaded.
Result SetBusEffect(UniqueId bus, uint32_t effect) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("SetBusEffect", bus, effect);
  if (effect > kEffectReverb) return kInvalidParameter;
  if (!e.up) return kFail;
  e.busEffects[bus] = effect;
  return kSuccess;
}

// Names the effect by the hash of "Delay" or "Reverb"; a share set of zero switches it off. There
// is one effect per bus, so only slot 0 is accepted.
Result SetBusEffect(UniqueId bus, uint32_t slot, UniqueId shareSet) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("SetBusEffectShareSet", bus, slot, shareSet);
  uint32_t effect = kEffectNone;
  if (shareSet == HashName("Delay")) {
    effect = kEffectDelay;
  } else if (shareSet == HashName("Reverb")) {
    effect = kEffectReverb;
  } else if (shareSet != 0) {
    return kInvalidParameter;
  }
  if (slot != 0) return kInvalidParameter;
  if (!e.up) return kFail;
  e.busEffects[bus] = effect;
  return kSuccess;
}

Result SetMaxNumVoicesLimit(uint16_t voices) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("SetMaxNumVoicesLimit", voices);
  if (voices == 0) return kInvalidParameter;
  // Used from the next block on; voices over the limit turn virtual and are not stopped.
  e.voiceLimit = voices;
  return kSuccess;
}

Result SetVolumeThreshold(float db) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("SetVolumeThreshold");
  if (!std::isfinite(db) || db > 0) return kInvalidParameter;
  e.volumeThresholdDb = db;
  return kSuccess;
}

Result RegisterCodec(uint32_t company, uint32_t codec) {
  log::Call("RegisterCodec", company, codec);
  return kSuccess;
}

// Has an effect only for the audio-input source. Init clears the mark, so the call must come after
// it and before events that use such sounds.
Result RegisterPlugin(uint32_t type, uint32_t company, uint32_t plugin) {
  log::Call("RegisterPlugin", type, company, plugin);
  if (type == 2 && company == 0 && plugin == kAudioInputPlugin) {
    Engine& e = E();
    std::lock_guard guard(e.lock);
    e.inputPlugin = true;
  }
  return kSuccess;
}

namespace {
Voice* FindStream(Engine& e, StreamVoiceId id) {
  // Zero marks voices that are not streams, so without this test it would match an ordinary voice.
  if (id == 0) return nullptr;
  for (auto& v : e.voices) {
    if (v->stream == id && !v->finished) return v.get();
  }
  return nullptr;
}
}  // namespace

// Makes a voice with a sound record of its own, so it goes through the same mixing as bank sounds.
// It has no post and so sends no callbacks.
StreamVoiceId OpenStreamVoice(uint32_t sampleRate, uint32_t channels) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  if (!e.up || sampleRate < 8000 || sampleRate > 192000 || channels < 1 || channels > 2) return 0;
  auto v = std::make_unique<Voice>();
  v->streamSound = std::make_unique<BankSound>();
  v->streamSound->sampleRate = sampleRate;
  v->streamSound->channels = channels;
  v->sound = v->streamSound.get();
  // Placed on the listener, which keeps it in the centre.
  v->object = kListenerObject;
  // Ready at once, as the format is given here. Being an input, it is padded with silence while
  // nothing is written.
  v->input = v->inputReady = true;
  v->inputRate = sampleRate;
  v->stream = e.nextStream++;
  // After the counter wraps it skips zero, which means no stream.
  if (e.nextStream == 0) e.nextStream = 1;
  const StreamVoiceId id = v->stream;
  log::Call("OpenStreamVoice", id, sampleRate, channels);
  e.voices.push_back(std::move(v));
  return id;
}

// Queues as many frames as fit and returns that number; the caller offers the rest again later.
uint32_t WriteStreamVoice(StreamVoiceId voice, const float* samples, uint32_t frames) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  Voice* v = FindStream(e, voice);
  if (!v || v->inputEnded || !samples) return 0;
  const uint32_t channels = v->sound->channels;
  const uint64_t room = static_cast<uint64_t>(kMaxStreamSeconds) * v->inputRate;
  // Counts real frames not yet played, without padding. With room for 96000 and 90000 queued, a
  // write of 10000 takes 6000.
  const uint64_t queued = v->realFrames > v->position ? v->realFrames - static_cast<uint64_t>(v->position) : 0;
  const auto taken = static_cast<uint32_t>(std::min<uint64_t>(frames, room > queued ? room - queued : 0));
  // Silence padded past what was written gives way to the new samples from
  // the play point on.
  const auto played = static_cast<size_t>(std::min<double>(v->frames, std::ceil(v->position)));
  // Keeps unplayed real frames, or everything up to the play point if playback is already in the
  // padding. With 100 real frames, 515 in all and position 130.5, it keeps 131 and new samples
  // follow there.
  const size_t keep = std::max<size_t>(v->realFrames, played);
  v->own.resize(keep * channels);
  v->own.reserve(v->own.size() + static_cast<size_t>(taken) * channels);
  for (size_t i = 0; i < static_cast<size_t>(taken) * channels; ++i) {
    v->own.push_back(static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767)));
  }
  v->samples = v->own.data();
  v->frames = static_cast<uint32_t>(v->own.size() / channels);
  v->realFrames = v->frames;
  return taken;
}

// Unplayed frames actually written; a caller can use it to decide when to write again.
uint32_t StreamVoiceQueued(StreamVoiceId voice) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  Voice* v = FindStream(e, voice);
  if (!v) return 0;
  return v->realFrames > v->position ? static_cast<uint32_t>(v->realFrames - v->position) : 0;
}

Result SetStreamVoiceVolume(StreamVoiceId voice, float gain) {
  if (!std::isfinite(gain)) return kInvalidParameter;
  Engine& e = E();
  std::lock_guard guard(e.lock);
  Voice* v = FindStream(e, voice);
  if (!v) return kFail;
  gain = std::clamp(gain, 0.0f, 1.0f);
  // Kept in dB because the mixer adds levels that way: a gain of 0.5 is about -6 dB, and zero
  // becomes -200 since it has no logarithm.
  v->streamSound->volumeDb = gain > 0 ? 20 * std::log10(gain) : -200.0f;
  return kSuccess;
}

void CloseStreamVoice(StreamVoiceId voice) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  Voice* v = FindStream(e, voice);
  if (!v) return;
  log::Call("CloseStreamVoice", voice);
  // The voice is only marked: queued frames still play, further writes are refused, and the render
  // step removes it when it runs out.
  v->inputEnded = true;
}

// Each block takes the pair that is current, so a change reaches voices already playing. Term
// clears both.
void SetAudioInputCallbacks(AudioInputFillCallback fill, AudioInputFormatCallback format) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  e.inputFill = fill;
  e.inputFormat = format;
}

uint32_t GetSpeakerConfiguration() {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  return e.init.channels == 1 ? 0x4 : 0x3;
}

Result LoadBank(const char* name, PoolId pool, BankId* out) {
  log::CallText("LoadBank", name, {static_cast<uint32_t>(pool)});
  if (!name) return kInvalidParameter;
  return LoadByName(name, pool, false, out);
}

Result LoadBank(const char* name, BankCallback callback, void* cookie, PoolId pool, BankId* out) {
  log::CallText("LoadBankAsync", name, {static_cast<uint32_t>(pool)});
  if (!name) return kInvalidParameter;
  if (!IsInitialised()) return kFail;
  // A first answer from the name alone; the callback gets the id stored in the bank if the load
  // succeeds.
  if (out) *out = HashName(name);
  // The name is copied into the job, as the caller's string may be gone by the time it runs.
  QueueBankJob(E(), [n = std::string(name), callback, cookie, pool] {
    BankId id = 0;
    const Result r = LoadByName(n, pool, false, &id);
    if (callback) callback(r == kSuccess ? id : HashName(n.c_str()), r, pool, cookie);
  });
  return kSuccess;
}

Result LoadBank(const void* memory, uint32_t size, BankId* out) {
  log::Call("LoadBankMemory", size);
  return LoadFromMemory(memory, size, out);
}

// The image is not copied, so the caller must keep it until the callback has run.
Result LoadBank(const void* memory, uint32_t size, BankCallback callback, void* cookie, BankId* out) {
  log::Call("LoadBankMemoryAsync", size);
  if (!IsInitialised()) return kFail;
  // The id is stored in the image and known only after parsing, so the callback delivers it.
  if (out) *out = 0;
  QueueBankJob(E(), [memory, size, callback, cookie] {
    BankId id = 0;
    const Result r = LoadFromMemory(memory, size, &id);
    if (callback) callback(id, r, kInvalidPoolId, cookie);
  });
  return kSuccess;
}

// Loads on the calling thread, or unloads the prepared bank that was loaded under this name.
Result PrepareBank(PreparationType type, const char* name, BankContentKind) {
  log::CallText("PrepareBank", name, {type});
  if (!name) return kInvalidParameter;
  if (type == kPreparationLoad) return LoadByName(name, kInvalidPoolId, true, nullptr);
  // Unprepare: the bank of that name.
  BankId id = 0;
  {
    // The lock ends with this block, because Unload takes it again.
    std::lock_guard guard(E().lock);
    for (auto& [bid, bank] : E().banks) {
      if (bank->prepared && bank->name == name) id = bid;
    }
  }
  return id ? Unload(id, true) : kFail;
}

Result PrepareBank(PreparationType type, const char* name, BankCallback callback, void* cookie,
                   BankContentKind content) {
  log::CallText("PrepareBankAsync", name, {type});
  if (!name) return kInvalidParameter;
  if (!IsInitialised()) return kFail;
  QueueBankJob(E(), [type, n = std::string(name), callback, cookie, content] {
    const Result r = PrepareBank(type, n.c_str(), content);
    // Reports the hash of the name, both for loading and for unloading.
    if (callback) callback(HashName(n.c_str()), r, kInvalidPoolId, cookie);
  });
  return kSuccess;
}

Result UnloadBank(BankId bank, const void*) {
  log::Call("UnloadBank", bank);
  return Unload(bank, false);
}

// Queued behind earlier jobs, so it can follow an asynchronous load of the same bank without
// waiting for that load's callback.
Result UnloadBank(BankId bank, const void*, BankCallback callback, void* cookie) {
  log::Call("UnloadBankAsync", bank);
  if (!IsInitialised()) return kFail;
  QueueBankJob(E(), [bank, callback, cookie] {
    const Result r = Unload(bank, false);
    if (callback) callback(bank, r, kInvalidPoolId, cookie);
  });
  return kSuccess;
}

bool IsBankLoaded(BankId bank) {
  std::lock_guard guard(E().lock);
  return E().banks.count(bank) != 0;
}

}  // namespace engine

namespace music {

void GetDefaultInitSettings(MusicSettings* out) { *out = MusicSettings{}; }

// Succeeds once while the engine is up; a second call fails until music.Term or engine.Term clears
// the mark.
Result Init(const MusicSettings& settings) {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("music.Init");
  if (!e.up || e.musicUp || !std::isfinite(settings.streamingLookAheadRatio) || log::Fails("MusicInit")) return kFail;
  e.musicUp = true;
  return kSuccess;
}

void Term() {
  Engine& e = E();
  std::lock_guard guard(e.lock);
  log::Call("music.Term");
  e.musicUp = false;
}

bool IsInitialised() {
  std::lock_guard guard(E().lock);
  return E().musicUp;
}

}  // namespace music
}  // namespace ssnd
