#include "platform/video/svid_graph.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/sound/ssnd_engine.h"
#include "platform/video/svid_container.h"
#include "platform/video/svid_decoders.h"

namespace svid {

bool Guid::operator==(const Guid& o) const { return a == o.a && b == o.b && c == o.c && std::memcmp(d, o.d, 8) == 0; }

bool ParseGuid(const char* text, Guid* out) {
  if (!text || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}') return false;
  const int dashes[] = {9, 14, 19, 24};
  for (int at : dashes) {
    if (text[at] != '-') return false;
  }
  uint8_t bytes[16];
  int n = 0;
  for (int i = 1; i < 37 && n < 16;) {
    if (text[i] == '-') {
      ++i;
      continue;
    }
    auto hex = [](char ch) -> int {
      if (ch >= '0' && ch <= '9') return ch - '0';
      if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
      if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
      return -1;
    };
    const int hi = hex(text[i]), lo = hex(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
  }
  if (n != 16) return false;
  out->a = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  out->b = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  out->c = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(out->d, bytes + 8, 8);
  return true;
}

std::string GuidText(const Guid& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.a, g.b, g.c, g.d[0], g.d[1],
                g.d[2], g.d[3], g.d[4], g.d[5], g.d[6], g.d[7]);
  return text;
}

namespace {
Guid G(const char* text) {
  Guid g;
  ParseGuid(text, &g);
  return g;
}
}  // namespace

const Guid kMediaTypeVideo = G("{73646976-0000-0010-8000-00AA00389B71}");
const Guid kMediaTypeAudio = G("{73647561-0000-0010-8000-00AA00389B71}");
const Guid kFormatVideoInfo = G("{05589F80-C356-11CE-BF01-00AA0055595A}");
const Guid kFormatWaveFormat = G("{05589F81-C356-11CE-BF01-00AA0055595A}");
const Guid kSubtypeYV12 = G("{32315659-0000-0010-8000-00AA00389B71}");
const Guid kSubtypeVP80 = G("{30385056-0000-0010-8000-00AA00389B71}");
const Guid kSubtypeVorbis = G("{8A0566AC-42B3-4AD9-ACA3-93B906DDF98A}");
const Guid kSubtypeFloat = G("{00000003-0000-0010-8000-00AA00389B71}");
const Guid kClassVorbisDecoder = G("{05A1D945-A794-44EF-B41A-2F851A117155}");
const Guid kClassVp8Decoder = G("{ED3110F3-5211-11DF-94AF-0026B977EEAA}");
const Guid kClassWebmSplitter = G("{ED3110F8-5211-11DF-94AF-0026B977EEAA}");

namespace {
const Guid kClassAsyncReader = G("{E436EBB5-524F-11CE-9F53-0020AF0BA770}");
}

void Filter::AddRef() { ++refs_; }

void Filter::Release() {
  if (--refs_ == 0) delete this;
}

Guid AsyncReader::ClassId() const { return kClassAsyncReader; }

Result AsyncReader::Load(const char* path) {
  if (!path) return kPointer;
  std::ifstream file(path, std::ios::binary);
  if (!file) return kNotFound;
  std::stringstream text;
  text << file.rdbuf();
  bytes_ = text.str();
  return kOk;
}

AsyncReader* CreateAsyncReader() { return new AsyncReader; }

// The built-in filters: markers of their class, the work is the graph's.
class BuiltInFilter : public Filter {
 public:
  explicit BuiltInFilter(const Guid& id) : id_(id) {}
  Guid ClassId() const override { return id_; }
  Container container;  // the splitter's, once connected
  bool connected = false;

 private:
  Guid id_;
};

namespace {

struct Library {
  const char* name;
  const Guid* classId;
};
const Library kLibraries[] = {
    {"dsfVorbisDecoder.dll", &kClassVorbisDecoder},
    {"vp8decoder.dll", &kClassVp8Decoder},
    {"webmsplit.dll", &kClassWebmSplitter},
};

void SetThreadName(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

Result LoadFilter(const char* library, const Guid& classId, Filter** out) {
  if (!library || !out) return kPointer;
  *out = nullptr;
  for (const Library& l : kLibraries) {
    if (std::strcmp(l.name, library) != 0) continue;
    if (*l.classId != classId) return kNoClass;
    *out = new BuiltInFilter(classId);
    return kOk;
  }
  return kNotFound;
}

struct FilterGraph::State {
  std::vector<std::pair<Filter*, std::string>> filters;
  std::map<std::string, Guid> preferred;  // subtype text -> class
  BuiltInFilter* splitter = nullptr;
  BaseVideoRenderer* renderer = nullptr;  // the video chain's end
  bool videoRendered = false, audioRendered = false;
  std::string error;

  // Control and streaming.
  FilterState state = kStopped;
  int64_t position = 0;  // where the clock stands when not running
  int32_t volume = 0;
  std::thread thread;
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  std::chrono::steady_clock::time_point runStart;
  int64_t runFrom = 0;
  std::atomic<int64_t> streamed{0};  // last picture's time
  int64_t cued = -1;                 // the picture a cue showed (-1 none)
  int64_t skip = -1;                 // not shown again by the run after it
  std::atomic<bool> ended{false};
  std::deque<int32_t> events;
  ssnd::engine::StreamVoiceId voice = 0;

  const Container* Media() const { return splitter && splitter->connected ? &splitter->container : nullptr; }
  int64_t Duration() const {
    const Container* c = Media();
    if (!c) return 0;
    int64_t d = c->duration100ns;
    for (const ContainerFrame& f : c->frames) d = std::max(d, f.time100ns);
    return d;
  }
  void Post(int32_t code) {
    std::lock_guard guard(lock);
    events.push_back(code);
    wake.notify_all();
  }
};

FilterGraph::FilterGraph() : state_(std::make_unique<State>()) {}

FilterGraph* FilterGraph::Create() { return new FilterGraph; }

FilterGraph::~FilterGraph() {
  Stop();
  if (state_->voice) ssnd::engine::CloseStreamVoice(state_->voice);
  for (auto& [filter, name] : state_->filters) filter->Release();
}

Result FilterGraph::AddFilter(Filter* filter, const char* name) {
  if (!filter) return kPointer;
  for (auto& f : state_->filters) {
    if (f.first == filter) return kInvalidArgument;
  }
  filter->AddRef();
  state_->filters.emplace_back(filter, name ? name : "");
  return kOk;
}

Result FilterGraph::RemoveFilter(Filter* filter) {
  for (auto it = state_->filters.begin(); it != state_->filters.end(); ++it) {
    if (it->first != filter) continue;
    if (filter == state_->splitter) state_->splitter = nullptr;
    if (filter == state_->renderer) state_->renderer = nullptr;
    state_->filters.erase(it);
    filter->Release();
    return kOk;
  }
  return kNotFound;
}

Result FilterGraph::ConnectReaderToSplitter(AsyncReader* reader, Filter* splitter) {
  auto* s = dynamic_cast<BuiltInFilter*>(splitter);
  if (!reader || !s) return kPointer;
  if (s->ClassId() != kClassWebmSplitter) return kCannotConnect;
  const auto* bytes = reinterpret_cast<const uint8_t*>(reader->Bytes().data());
  std::string error;
  if (!ReadContainer(bytes, reader->Bytes().size(), &s->container, &error)) {
    state_->error = error;
    return kFail;
  }
  s->connected = true;
  state_->splitter = s;
  return kOk;
}

uint32_t FilterGraph::OutputPinCount(Filter* splitter) const {
  auto* s = dynamic_cast<BuiltInFilter*>(splitter);
  return s && s->connected ? static_cast<uint32_t>(s->container.tracks.size()) : 0;
}

Result FilterGraph::RenderPin(Filter* splitter, uint32_t pin) {
  auto* s = dynamic_cast<BuiltInFilter*>(splitter);
  if (!s || !s->connected || pin >= s->container.tracks.size()) return kInvalidArgument;
  const ContainerTrack& track = s->container.tracks[pin];
  const Guid subtype = track.video ? kSubtypeVP80 : kSubtypeVorbis;
  const Guid decoder = track.video ? kClassVp8Decoder : kClassVorbisDecoder;
  // The decoder: the preferred class (the built-in one is the only one that
  // decodes this subtype), in the graph or from its library.
  auto preferred = state_->preferred.find(GuidText(subtype));
  if (preferred != state_->preferred.end() && preferred->second != decoder) {
    state_->error = "no decoder of the preferred class for " + track.codec;
    return kCannotConnect;
  }
  bool inGraph = false;
  for (auto& [filter, name] : state_->filters) inGraph = inGraph || filter->ClassId() == decoder;
  if (!inGraph) {
    Filter* made = nullptr;
    for (const Library& l : kLibraries) {
      if (*l.classId == decoder) LoadFilter(l.name, decoder, &made);
    }
    if (!made) return kCannotConnect;
    AddFilter(made, track.video ? "VP8 Decoder" : "Vorbis Decoder");
    made->Release();
  }
  if (!track.video) {
    state_->audioRendered = true;  // the graph's audio renderer
    return kOk;
  }
  MediaType type;
  type.major = kMediaTypeVideo;
  type.subtype = kSubtypeYV12;
  type.format = kFormatVideoInfo;
  type.bitmap.width = static_cast<int32_t>(track.width);
  type.bitmap.height = static_cast<int32_t>(track.height);
  for (auto& [filter, name] : state_->filters) {
    auto* renderer = dynamic_cast<BaseVideoRenderer*>(filter);
    if (!renderer || renderer->CheckMediaType(&type) != kOk) continue;
    const Result set = renderer->SetMediaType(&type);
    if (!Succeeded(set)) return set;
    state_->renderer = renderer;
    state_->videoRendered = true;
    return kOk;
  }
  state_->error = "no renderer takes YV12 pictures";
  return kCannotConnect;
}

Result FilterGraph::RenderFile(const char* path) {
  AsyncReader* reader = CreateAsyncReader();
  Result r = reader->Load(path);
  Filter* splitter = nullptr;
  if (Succeeded(r)) r = LoadFilter("webmsplit.dll", kClassWebmSplitter, &splitter);
  if (Succeeded(r)) r = AddFilter(reader, "File Source");
  if (Succeeded(r)) r = AddFilter(splitter, "WebM Splitter");
  if (Succeeded(r)) r = ConnectReaderToSplitter(reader, splitter);
  for (uint32_t pin = 0; Succeeded(r) && pin < OutputPinCount(splitter); ++pin) r = RenderPin(splitter, pin);
  reader->Release();
  if (splitter) splitter->Release();
  return r;
}

Result FilterGraph::SetPreferredClsid(const Guid& subtype, const Guid& classId) {
  state_->preferred[GuidText(subtype)] = classId;
  return kOk;
}

namespace {

// The index of the first frame to decode for a position: the last video
// keyframe at or before it (0 when there is none).
size_t StartFrame(const Container& c, uint32_t videoTrack, int64_t position) {
  size_t start = 0;
  for (size_t i = 0; i < c.frames.size(); ++i) {
    const ContainerFrame& f = c.frames[i];
    if (f.track == videoTrack && f.key && f.time100ns <= position) start = i;
  }
  return start;
}

}  // namespace

// The streaming loop of one run (or of a cue when cueOnly: the first
// picture at or after the position, then it returns).
static void Stream(FilterGraph::State* s, bool cueOnly) {
  if (!cueOnly) SetThreadName("video streaming");
  const Container* c = s->Media();
  const ContainerTrack* video = c ? c->Video() : nullptr;
  if (!c || !video) return;
  const ContainerTrack* sound = s->audioRendered ? c->Sound() : nullptr;
  Vp8Decoder vp8;
  VorbisDecoder vorbis;
  std::string error;
  if (!vp8.Open(&error)) return;
  const bool withSound = sound && s->voice != 0 && vorbis.Open(sound->codecPrivate, &error);
  const int64_t from = s->runFrom;
  std::vector<uint8_t> picture;
  std::vector<float> pcm;
  for (size_t i = StartFrame(*c, video->number, from); i < c->frames.size(); ++i) {
    const ContainerFrame& f = c->frames[i];
    const uint8_t* data = c->data.data() + f.offset;
    if (f.track == video->number) {
      bool shown = false;
      if (!vp8.Decode(data, f.size, video->width, video->height, &picture, &shown) || !shown) continue;
      if (f.time100ns < from) continue;  // decoded only to reach the position
      if (!cueOnly && f.time100ns == s->skip) {
        s->skip = -1;  // the cued picture is on show already
        continue;
      }
      if (!cueOnly) {
        std::unique_lock guard(s->lock);
        const auto due = s->runStart + std::chrono::microseconds((f.time100ns - from) / 10);
        if (s->wake.wait_until(guard, due, [&] { return s->stop; })) return;
      }
      if (s->renderer) {
        Sample sample;
        sample.data = picture.data();
        sample.size = picture.size();
        sample.start = f.time100ns;
        s->renderer->DoRenderSample(&sample);
      }
      s->streamed = f.time100ns;
      if (cueOnly) return;
    } else if (withSound && f.track == sound->number) {
      pcm.clear();
      if (!vorbis.Decode(data, f.size, &pcm) || f.time100ns < from) continue;
      ssnd::engine::WriteStreamVoice(s->voice, pcm.data(), static_cast<uint32_t>(pcm.size() / vorbis.Channels()));
    }
    std::lock_guard guard(s->lock);
    if (s->stop) return;
  }
  if (cueOnly) return;
  // The pictures are out: wait for the stream's end time, then report it.
  std::unique_lock guard(s->lock);
  const auto end = s->runStart + std::chrono::microseconds((s->Duration() - from) / 10);
  if (s->wake.wait_until(guard, end, [&] { return s->stop; })) return;
  s->ended = true;
  s->events.push_back(kEventComplete);
  s->wake.notify_all();
}

Result FilterGraph::Run() {
  State& s = *state_;
  if (!s.videoRendered) return kWrongState;
  if (s.state == kRunning) return kOk;
  if (s.thread.joinable()) s.thread.join();
  if (s.audioRendered && s.voice == 0) {
    const ContainerTrack* sound = s.Media() ? s.Media()->Sound() : nullptr;
    if (sound) {
      s.voice = ssnd::engine::OpenStreamVoice(static_cast<uint32_t>(sound->sampleRate), sound->channels);
      if (s.voice) ssnd::engine::SetStreamVoiceVolume(s.voice, std::pow(10.0f, s.volume / 2000.0f));
    }
  }
  s.stop = false;
  s.ended = false;
  s.skip = s.cued >= s.position ? s.cued : -1;
  s.cued = -1;
  s.runFrom = s.position;
  s.runStart = std::chrono::steady_clock::now();
  s.state = kRunning;
  s.thread = std::thread(Stream, &s, false);
  return kOk;
}

namespace {
void Halt(FilterGraph::State& s) {
  if (s.state == kRunning) {
    {
      std::lock_guard guard(s.lock);
      s.stop = true;
      s.wake.notify_all();
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - s.runStart).count() *
        10;
    s.position = std::min(s.Duration(), s.runFrom + elapsed);
    if (s.ended) s.position = s.Duration();
  }
  if (s.thread.joinable()) s.thread.join();
  if (s.voice) {
    ssnd::engine::CloseStreamVoice(s.voice);
    s.voice = 0;
  }
}
}  // namespace

Result FilterGraph::Pause() {
  State& s = *state_;
  if (!s.videoRendered) return kWrongState;
  const bool cue = s.state == kStopped;
  Halt(s);
  s.state = kPaused;
  if (cue) {
    s.stop = false;
    s.runFrom = s.position;
    s.streamed = -1;
    Stream(&s, true);  // the first picture is cued
    s.cued = s.streamed.load();
  }
  return kOk;
}

Result FilterGraph::Stop() {
  Halt(*state_);
  state_->state = kStopped;
  return kOk;
}

Result FilterGraph::GetState(uint32_t, FilterState* state) {
  if (!state) return kPointer;
  *state = state_->state;
  return kOk;
}

Result FilterGraph::GetEvent(int32_t* code, intptr_t* param1, intptr_t* param2, uint32_t timeoutMs) {
  if (!code || !param1 || !param2) return kPointer;
  State& s = *state_;
  std::unique_lock guard(s.lock);
  if (!s.wake.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !s.events.empty(); })) {
    return kTimeout;
  }
  *code = s.events.front();
  s.events.pop_front();
  *param1 = *param2 = 0;
  if (*code == kEventComplete) {
    // The run is over: the graph stands paused at the end.
    guard.unlock();
    Halt(s);
    s.state = kPaused;
    s.position = s.Duration();
  }
  return kOk;
}

Result FilterGraph::FreeEventParams(int32_t, intptr_t, intptr_t) { return kOk; }

Result FilterGraph::GetDuration(int64_t* duration) {
  if (!duration) return kPointer;
  if (!state_->Media()) return kWrongState;
  *duration = state_->Duration();
  return kOk;
}

Result FilterGraph::GetCurrentPosition(int64_t* position) {
  if (!position) return kPointer;
  State& s = *state_;
  if (!s.Media()) return kWrongState;
  if (s.state == kRunning) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - s.runStart).count() *
        10;
    *position = std::min(s.Duration(), s.runFrom + elapsed);
  } else {
    *position = s.position;
  }
  return kOk;
}

Result FilterGraph::SetPositions(int64_t current) {
  State& s = *state_;
  if (!s.Media()) return kWrongState;
  if (current < 0 || current > s.Duration()) return kInvalidArgument;
  const FilterState was = s.state;
  Halt(s);
  s.position = current;
  s.cued = -1;
  s.state = kStopped;
  if (was == kRunning) return Run();
  if (was == kPaused) return Pause();
  return kOk;
}

Result FilterGraph::PutVolume(int32_t volume) {
  if (volume < -10000 || volume > 0) return kInvalidArgument;
  state_->volume = volume;
  if (state_->voice) ssnd::engine::SetStreamVoiceVolume(state_->voice, std::pow(10.0f, volume / 2000.0f));
  return kOk;
}

Result FilterGraph::GetVolume(int32_t* volume) {
  if (!volume) return kPointer;
  *volume = state_->volume;
  return kOk;
}

bool FilterGraph::HasSeeking() const { return state_->Media() != nullptr; }
bool FilterGraph::HasAudio() const { return state_->audioRendered; }
const std::string& FilterGraph::LastError() const { return state_->error; }

}  // namespace svid
