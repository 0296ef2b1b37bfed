// The video filter graph stand-in (namespace svid): filters created from
// "libraries" by library name and class id out of a built-in registry (the
// WebM splitter, the VP8 decoder, the Vorbis decoder), the asynchronous
// file reader, the base video renderer programs derive from, and the
// graph's control, events, seeking and volume. The graph's own audio
// renderer plays the sound as a sound kit stream voice.
//
// Streaming: Run starts the "video streaming" thread, which decodes from
// the current position and hands each picture to the renderer when its time
// comes (the clock runs from the position at Run; Pause stops it), and the
// sound ahead of the pictures to the audio renderer. Pause before Run cues
// the first picture. The end of the stream posts event 1 (complete).
// Renderer callbacks come from the streaming thread; every other call is
// made by the graph's owner on one thread.
//
// Results are the graph's codes (kOk 0, kFalse 1, the negative errors);
// positions and durations are in 100-ns units; volumes in hundredths of a
// decibel, -10000 (silence) to 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace svid {

enum Result : int32_t {
  kOk = 0,
  kFalse = 1,
  kFail = -1,
  kPointer = -2,
  kInvalidArgument = -3,
  kNoInterface = -4,
  kTimeout = -5,
  kNotFound = -6,       // a library that does not load
  kNoClass = -7,        // a class the library does not have
  kCannotConnect = -8,  // no filter takes the media type
  kWrongState = -9,
};
inline bool Succeeded(Result r) { return r >= 0; }

struct Guid {
  uint32_t a = 0;
  uint16_t b = 0, c = 0;
  uint8_t d[8] = {};
  bool operator==(const Guid& o) const;
  bool operator!=(const Guid& o) const { return !(*this == o); }
};
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; false for any other text.
bool ParseGuid(const char* text, Guid* out);
std::string GuidText(const Guid& guid);

// The media types the filters speak.
extern const Guid kMediaTypeVideo, kMediaTypeAudio;
extern const Guid kFormatVideoInfo, kFormatWaveFormat;
extern const Guid kSubtypeYV12, kSubtypeVP80, kSubtypeVorbis, kSubtypeFloat;
// The built-in filters' class ids.
extern const Guid kClassVorbisDecoder, kClassVp8Decoder, kClassWebmSplitter;

struct BitmapHeader {
  int32_t width = 0, height = 0;  // a negative height: top-down rows
  uint32_t bitCount = 12;
};

struct MediaType {
  Guid major, subtype, format;
  BitmapHeader bitmap;  // FORMAT_VideoInfo
  uint32_t sampleRate = 0, channels = 0;
};

struct Sample {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int64_t start = 0;  // 100-ns units
};

class Filter {
 public:
  virtual ~Filter() = default;
  void AddRef();
  void Release();
  virtual Guid ClassId() const = 0;

 private:
  int32_t refs_ = 1;
};

// The base video renderer: the graph offers it each connection's media
// type, sets the one it takes and hands it the samples.
class BaseVideoRenderer : public Filter {
 public:
  Guid ClassId() const override { return classId_; }
  explicit BaseVideoRenderer(const Guid& classId) : classId_(classId) {}
  virtual Result CheckMediaType(const MediaType* type) = 0;
  virtual Result SetMediaType(const MediaType* type) = 0;
  virtual Result DoRenderSample(const Sample* sample) = 0;

 private:
  Guid classId_;
};

// The asynchronous file reader (the graph's file source).
class AsyncReader : public Filter {
 public:
  Guid ClassId() const override;
  // Reads the whole file; kNotFound when it does not open.
  Result Load(const char* path);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Creates the filter of class classId from the library of that name
// ("webmsplit.dll", "vp8decoder.dll", "dsfVorbisDecoder.dll").
Result LoadFilter(const char* library, const Guid& classId, Filter** out);
AsyncReader* CreateAsyncReader();

enum FilterState : int32_t { kStopped = 0, kPaused = 1, kRunning = 2 };
constexpr int32_t kEventComplete = 1;

class FilterGraph {
 public:
  static FilterGraph* Create();
  ~FilterGraph();
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;

  Result AddFilter(Filter* filter, const char* name);
  Result RemoveFilter(Filter* filter);
  // The reader's output into the splitter's input: the splitter reads the
  // container (kFail with LastError for a refused stream).
  Result ConnectReaderToSplitter(AsyncReader* reader, Filter* splitter);
  // The splitter's output pins, one per track, and their rendering: the
  // decoder for its subtype (the preferred class first, then any added to
  // the graph or in the registry) into a renderer of the graph that takes
  // the decoded type, or the audio renderer for sound.
  uint32_t OutputPinCount(Filter* splitter) const;
  Result RenderPin(Filter* splitter, uint32_t pin);
  // Builds the whole chain from a file path with the registry's filters.
  Result RenderFile(const char* path);
  // The plug-in control's preference of a decoder class for a subtype.
  Result SetPreferredClsid(const Guid& subtype, const Guid& classId);

  // Control.
  Result Run();
  Result Pause();
  Result Stop();
  Result GetState(uint32_t timeoutMs, FilterState* state);
  // Events: kTimeout when there is none within the time.
  Result GetEvent(int32_t* code, intptr_t* param1, intptr_t* param2, uint32_t timeoutMs);
  Result FreeEventParams(int32_t code, intptr_t param1, intptr_t param2);
  // Seeking.
  Result GetDuration(int64_t* duration);
  Result GetCurrentPosition(int64_t* position);
  Result SetPositions(int64_t current);
  // Volume.
  Result PutVolume(int32_t volume);
  Result GetVolume(int32_t* volume);

  // Whether the graph has its pieces (for the owner's interface queries).
  bool HasSeeking() const;
  bool HasAudio() const;
  const std::string& LastError() const;

  struct State;

 private:
  FilterGraph();
  std::unique_ptr<State> state_;
};

}  // namespace svid
