/*
 * Turns a sound bank document in XML into bank content, streamed media bytes and external files,
 * and packs the side blocks that describe them. Read parses the text and gives the root to a
 * Reader, which handles one kind of element after another and records names in a shared map, so
 * that later elements can refer to earlier ones by hashed name. Audio is not loaded but computed
 * by Synthesise from each element's attributes. The first error stops the reading with false and a
 * text, and the output may then be partly filled.
 */
#include "tools/soundbankwriter/sound_bank_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/sound/ssnd_types.h"
#include "src/core/xml/xml_document.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Length of the ramp at each end of a sound that does not loop: 240 frames at 48000 Hz.
constexpr double kFadeSeconds = 0.005;
// Bounds the allocation and the frame count: 600 s at the highest rate, 192000, is 115,200,000
// frames, which fits 32 bits.
constexpr double kMaxSeconds = 600;

// A missing attribute gives the fallback, so with the default fallback a missing and an empty
// attribute look the same to the callers.
std::string Text(const XmlElement* element, const char* name, const char* fallback = "") {
  return element->GetAttributeString(name, oStringA(fallback)).Text();
}

bool Flag(const XmlElement* element, const char* name) { return element->GetAttributeBool(name, false); }

float Number(const XmlElement* element, const char* name, float fallback) {
  return element->GetAttributeFloat(name, fallback);
}

// Appends the samples in the machine's own byte order. The empty case is left out because data()
// may then be null, which memcpy does not accept.
void Append16(std::vector<uint8_t>* bytes, const std::vector<int16_t>& samples) {
  const size_t at = bytes->size();
  bytes->resize(at + samples.size() * 2);
  if (!samples.empty()) std::memcpy(bytes->data() + at, samples.data(), samples.size() * 2);
}

void AppendWord(std::vector<uint8_t>* bytes, uint32_t value) {
  const size_t at = bytes->size();
  bytes->resize(at + 4);
  std::memcpy(bytes->data() + at, &value, 4);
}

// An empty text still adds its closing zero, so the strings after it keep their place in the
// sequence.
void AppendText(std::vector<uint8_t>* bytes, const std::string& text) {
  bytes->insert(bytes->end(), text.begin(), text.end());
  bytes->push_back(0);
}

// Serves one document: names_ starts empty and grows with each named element, and Ref finds only
// what is already in it. The output and error pointers are borrowed and must outlive the reader.
class Reader {
 public:
  Reader(SoundBankSource* out, std::string* error) : out_(out), error_(error) {}

  bool Read(const XmlElement* root) {
    if (root == nullptr || root->GetNameField() != oStringA("SoundBank"))
      return Fail("the root element is not <SoundBank>");
    out_->name = Text(root, "name");
    if (out_->name.empty()) return Fail("the bank has no name");
    out_->overlay = Text(root, "overlay");
    out_->byName = Flag(root, "byName");
    out_->poolIndex = root->GetAttributeInt("pool", 1);
    out_->content.id = ssnd::HashName(out_->name.c_str());
    // Buses first: sounds and states name them; buses of another bank
    // (the initialisation bank's) are declared by name.
    for (const XmlElement* e : Children(root, "UsesBus")) {
      std::string name;
      if (!Name(e, "Bus", &name)) return false;
    }
    // A parent is looked up while its child is read, so a bus that names a parent declared further
    // down is refused.
    for (const XmlElement* e : Children(root, "Bus")) {
      if (!Bus(e)) return false;
    }
    for (const XmlElement* e : Children(root, "Sound")) {
      if (!Sound(e)) return false;
    }
    // Containers refer to sounds, and events to sounds and containers, so these three passes must
    // keep their order. Elements may still be mixed freely in the document, since each pass picks
    // out its own kind.
    for (const XmlElement* e : Children(root, "SwitchContainer")) {
      if (!Container(e)) return false;
    }
    for (const XmlElement* e : Children(root, "Event")) {
      if (!Event(e)) return false;
    }
    for (const XmlElement* e : Children(root, "Curve")) {
      if (!Curve(e)) return false;
    }
    for (const XmlElement* e : Children(root, "State")) {
      if (!State(e)) return false;
    }
    for (const XmlElement* e : Children(root, "ExternalFile")) {
      if (!External(e)) return false;
    }
    return true;
  }

 private:
  // Finds direct children only, in document order. Elements with other names are passed over
  // without an error. The pointers are used only while the document in SoundBankDocument::Read is
  // alive.
  static std::vector<const XmlElement*> Children(const XmlElement* root, const char* name) {
    std::vector<const XmlElement*> found;
    for (uint32_t i = 0; i < root->Children().Count(); ++i) {
      const XmlElement* e = root->Children().At(i);
      if (e->GetNameField() == oStringA(name)) found.push_back(e);
    }
    return found;
  }

  // Answers false so that a caller can store the message and leave in one statement.
  bool Fail(const std::string& why) {
    *error_ = why;
    return false;
  }

  // All kinds share one set of names: a sound and an event cannot both be called "door". The kind
  // stored with the name is what Ref checks later.
  bool Name(const XmlElement* e, const char* kind, std::string* name) {
    *name = Text(e, "name");
    if (name->empty()) return Fail(std::string("a <") + kind + "> without a name");
    if (!names_.emplace(*name, kind).second) return Fail("\"" + *name + "\" given twice");
    return true;
  }

  // The id of a named element of the given kinds; empty names give 0 when allowed.
  bool Ref(const std::string& name, std::initializer_list<const char*> kinds, bool allowEmpty, uint32_t* id) {
    *id = 0;
    // An optional reference that is empty succeeds with id 0; a required one fails.
    if (name.empty()) return allowEmpty ? true : Fail("a reference without a name");
    auto found = names_.find(name);
    bool ok = false;
    if (found != names_.end()) {
      for (const char* kind : kinds) ok = ok || found->second == kind;
    }
    // The message mentions only the first accepted kind, so a bad play target is reported as
    // naming no Sound even though a SwitchContainer would do as well.
    if (!ok) return Fail("\"" + name + "\" names no " + *kinds.begin());
    *id = ssnd::HashName(name.c_str());
    return true;
  }

  bool Bus(const XmlElement* e) {
    ssnd::BankBus bus;
    std::string name;
    if (!Name(e, "Bus", &name)) return false;
    bus.id = ssnd::HashName(name.c_str());
    if (!Ref(Text(e, "parent"), {"Bus"}, true, &bus.parent)) return false;
    bus.volumeDb = Number(e, "volume", 0);
    const std::string effect = Text(e, "effect", "none");
    if (effect == "none") {
      bus.effect = ssnd::kEffectNone;
    } else if (effect == "delay") {
      bus.effect = ssnd::kEffectDelay;
    } else if (effect == "reverb") {
      bus.effect = ssnd::kEffectReverb;
    } else {
      return Fail("bus \"" + name + "\": unknown effect \"" + effect + "\"");
    }
    bus.effectValue = Number(e, "value", 0);
    out_->content.buses.push_back(bus);
    return true;
  }

  // Reads and checks the tone attributes shared by <Sound> and <ExternalFile>, then renders the
  // samples. The checks come first because Synthesise divides by the rate and allocates from the
  // frame count without testing them.
  bool Tone(const XmlElement* e, const std::string& name, uint32_t* rate, uint32_t* channels,
            std::vector<int16_t>* samples, uint32_t* frames, bool loop) {
    *rate = e->GetAttributeUInt("rate", 48000);
    *channels = e->GetAttributeUInt("channels", 1);
    const double seconds = Number(e, "seconds", 1);
    if (*rate < 8000 || *rate > 192000) return Fail("\"" + name + "\": rate out of 8000-192000");
    if (*channels != 1 && *channels != 2) return Fail("\"" + name + "\": channels must be 1 or 2");
    // Written as a negated range so that a NaN, for which every comparison is false, is refused
    // too. The frequency and amplitude checks below work the same way.
    if (!(seconds > 0 && seconds <= kMaxSeconds)) return Fail("\"" + name + "\": seconds out of (0, 600]");
    const double frequency = Number(e, "frequency", 440);
    // Without an end frequency the tone keeps its starting pitch.
    const double endFrequency = Number(e, "endFrequency", static_cast<float>(frequency));
    const double amplitude = Number(e, "amplitude", 0.5f);
    // The limit is half the sample rate, the highest frequency samples can represent: 24000 Hz at
    // a rate of 48000.
    if (!(frequency >= 0 && frequency < *rate / 2.0 && endFrequency >= 0 && endFrequency < *rate / 2.0)) {
      return Fail("\"" + name + "\": frequency out of [0, rate/2)");
    }
    if (!(amplitude >= 0 && amplitude <= 1)) return Fail("\"" + name + "\": amplitude out of [0, 1]");
    const std::string wave = Text(e, "wave", "sine");
    if (wave != "sine" && wave != "square" && wave != "saw" && wave != "noise" && wave != "silence") {
      return Fail("\"" + name + "\": unknown wave \"" + wave + "\"");
    }
    *frames = static_cast<uint32_t>(std::lround(seconds * *rate));
    *samples = SoundBankDocument::Synthesise(wave, frequency, endFrequency, amplitude, *frames, *rate, *channels, loop);
    return true;
  }

  // Builds one sound record and stores its samples in one of two places: the media bytes when
  // streamed, otherwise the bank's own sample array. An external sound stores none. The record is
  // added last, after its markers.
  bool Sound(const XmlElement* e) {
    ssnd::BankSound s;
    std::string name;
    if (!Name(e, "Sound", &name)) return false;
    s.id = ssnd::HashName(name.c_str());
    if (!Ref(Text(e, "bus"), {"Bus"}, true, &s.bus)) return false;
    if (!Ref(Text(e, "aux"), {"Bus"}, true, &s.auxBus)) return false;
    const bool loop = Flag(e, "loop");
    const bool streamed = Flag(e, "streamed");
    const bool external = Flag(e, "external");
    const bool input = Flag(e, "input");
    if (streamed && external) return Fail("\"" + name + "\": streamed and external at once");
    if (input && (streamed || external))
      return Fail("\"" + name + "\": an audio input is neither streamed nor external");
    const auto bit = [](bool on, uint32_t flag) { return on ? flag : 0u; };
    s.flags = bit(loop, ssnd::kSoundLoop) | bit(streamed, ssnd::kSoundStreamed) | bit(external, ssnd::kSoundExternal) |
              bit(Flag(e, "music"), ssnd::kSoundMusic) | bit(input, ssnd::kSoundAudioInput);
    std::vector<int16_t> samples;
    // Runs for external and input sounds too, since the record needs the rate, the channels and
    // the frame count that it checks and fills in.
    if (!Tone(e, name, &s.sampleRate, &s.channels, &samples, &s.frames, loop)) return false;
    // An external sound's length is the most an external file plays; an
    // audio input plays what the program gives.
    if (external || input) samples.clear();
    // Converts an attribute in seconds to frames: 0.5 at 48000 Hz is 24000. Negative values become
    // 0 before the conversion to unsigned.
    const auto frameOf = [&](const char* attribute) {
      return static_cast<uint32_t>(std::lround(std::max(0.0f, Number(e, attribute, 0)) * s.sampleRate));
    };
    s.loopStart = frameOf("loopStart");
    s.loopEnd = frameOf("loopEnd");
    s.exitCue = frameOf("exitCue");
    // A loop end of 0 means none was given; otherwise it must lie after the start and may equal
    // the frame count. With 48000 frames, 24000 to 48000 passes and 24000 to 24000 fails. A length
    // that rounds to 0 frames is refused here as well, because the start 0 is not below it.
    if (s.loopStart >= s.frames || s.loopEnd > s.frames || (s.loopEnd != 0 && s.loopEnd <= s.loopStart)) {
      return Fail("\"" + name + "\": loop points outside the sound");
    }
    if (s.exitCue > s.frames) return Fail("\"" + name + "\": exit cue past the end");
    s.volumeDb = Number(e, "volume", 0);
    s.radius = Number(e, "radius", 0);
    s.auxDb = Number(e, "auxVolume", 0);
    if (!(s.radius >= 0)) return Fail("\"" + name + "\": negative radius");
    if (streamed) {
      // Its own region of the media file, found by the sound's file id.
      SoundBankStreamedFile region;
      // Taken before the append, when the end of the media is still the start of this region.
      // Offset and size are in bytes, two per sample, counting all channels.
      region.offset = static_cast<uint32_t>(out_->media.size());
      region.size = static_cast<uint32_t>(samples.size() * 2);
      region.fileId = s.id;
      Append16(&out_->media, samples);
      out_->streamed.push_back(region);
      s.fileId = region.fileId;
      s.dataOffset = 0;
    } else if (external) {
      s.dataOffset = 0;  // the caller names the file at each post
    } else {
      // Also a byte offset, although the array holds 16-bit samples: with 1000 samples stored, the
      // next sound starts at 2000. An audio input comes through here with no samples, so it adds
      // nothing.
      s.dataOffset = static_cast<uint32_t>(out_->content.samples.size() * 2);
      out_->content.samples.insert(out_->content.samples.end(), samples.begin(), samples.end());
    }
    for (const XmlElement* m : Children(e, "Marker")) {
      // The fallback of -1 makes a marker without a position fail the check below.
      const float at = Number(m, "at", -1);
      const auto frame = static_cast<uint32_t>(std::lround(std::max(0.0f, at) * s.sampleRate));
      // The last valid position is the last frame: in a sound of one second, a marker at 1 would
      // be frame 48000 of 48000 and is refused.
      if (!(at >= 0) || frame >= s.frames) return Fail("\"" + name + "\": marker outside the sound");
      out_->content.markers.push_back({s.id, frame, m->GetAttributeUInt("id", 0)});
    }
    out_->content.sounds.push_back(s);
    return true;
  }

  // The children of all containers share one array, and each container keeps the index of its
  // first child and a count. With 3 children stored, a container of two gets first 3 and count 2.
  // This holds because a container adds its children without a break.
  bool Container(const XmlElement* e) {
    ssnd::BankContainer c;
    std::string name;
    if (!Name(e, "SwitchContainer", &name)) return false;
    c.id = ssnd::HashName(name.c_str());
    const std::string group = Text(e, "group");
    if (group.empty()) return Fail("switch container \"" + name + "\" names no group");
    // Group and state names are only hashed, not looked up: nothing in the document declares them,
    // so a misspelt one gives no error.
    c.switchGroup = ssnd::HashName(group.c_str());
    if (!Ref(Text(e, "default"), {"Sound"}, false, &c.defaultChild)) return false;
    c.firstChild = static_cast<uint32_t>(out_->content.children.size());
    for (const XmlElement* child : Children(e, "Child")) {
      const std::string state = Text(child, "state");
      if (state.empty()) return Fail("switch container \"" + name + "\": a child without a state");
      uint32_t sound = 0;
      if (!Ref(Text(child, "sound"), {"Sound"}, false, &sound)) return false;
      out_->content.children.push_back({ssnd::HashName(state.c_str()), sound});
    }
    c.childCount = static_cast<uint32_t>(out_->content.children.size()) - c.firstChild;
    out_->content.containers.push_back(c);
    return true;
  }

  bool Event(const XmlElement* e) {
    ssnd::BankEvent ev;
    std::string name;
    if (!Name(e, "Event", &name)) return false;
    ev.id = ssnd::HashName(name.c_str());
    ev.firstAction = static_cast<uint32_t>(out_->content.actions.size());
    // Walks the children directly rather than through Children, because the actions must keep
    // their mixed order and an unknown element has to be an error.
    for (uint32_t i = 0; i < e->Children().Count(); ++i) {
      const XmlElement* a = e->Children().At(i);
      const std::string kind = a->GetNameField().Text();
      ssnd::BankAction action;
      if (kind == "Play" || kind == "Stop") {
        action.type = kind == "Play" ? ssnd::kActionPlay : ssnd::kActionStop;
        if (!Ref(Text(a, "target"), {"Sound", "SwitchContainer"}, false, &action.target)) return false;
      } else if (kind == "SetState" || kind == "SetSwitch") {
        action.type = kind == "SetState" ? ssnd::kActionSetState : ssnd::kActionSetSwitch;
        const std::string group = Text(a, "group"), state = Text(a, "state");
        if (group.empty() || state.empty()) return Fail("event \"" + name + "\": <" + kind + "> needs group and state");
        // For these two kinds the target is the group's hash and the value the state's; Play and
        // Stop leave the value as it was constructed.
        action.target = ssnd::HashName(group.c_str());
        action.value = ssnd::HashName(state.c_str());
      } else {
        return Fail("event \"" + name + "\": unknown action <" + kind + ">");
      }
      out_->content.actions.push_back(action);
    }
    ev.actionCount = static_cast<uint32_t>(out_->content.actions.size()) - ev.firstAction;
    out_->content.events.push_back(ev);
    return true;
  }

  // Ties a property of one sound or bus to an rtpc through a run of points in a shared array, kept
  // as first index and count. Curves have no name, so several may use the same rtpc and target.
  bool Curve(const XmlElement* e) {
    ssnd::BankCurve c;
    const std::string rtpc = Text(e, "rtpc");
    if (rtpc.empty()) return Fail("a <Curve> without an rtpc");
    c.rtpc = ssnd::HashName(rtpc.c_str());
    if (!Ref(Text(e, "target"), {"Sound", "Bus"}, false, &c.target)) return false;
    const std::string property = Text(e, "property", "volume");
    if (property == "volume") {
      c.property = ssnd::kPropertyVolume;
    } else if (property == "pitch") {
      c.property = ssnd::kPropertyPitch;
    } else if (property == "lowpass") {
      c.property = ssnd::kPropertyLowPass;
    } else {
      return Fail("curve \"" + rtpc + "\": unknown property \"" + property + "\"");
    }
    c.firstPoint = static_cast<uint32_t>(out_->content.points.size());
    // Lies below every finite x, so the first point passes the ascending check whatever its value.
    float last = -INFINITY;
    for (const XmlElement* p : Children(e, "Point")) {
      // The NAN fallback turns a missing coordinate into one that fails the finite check. Equal x
      // values are refused as well: 0, 1, 1 fails at the third point.
      const float x = Number(p, "x", NAN), y = Number(p, "y", NAN);
      if (!std::isfinite(x) || !std::isfinite(y) || x <= last) {
        return Fail("curve \"" + rtpc + "\": points need finite x ascending and y");
      }
      last = x;
      out_->content.points.push_back({x, y});
    }
    c.pointCount = static_cast<uint32_t>(out_->content.points.size()) - c.firstPoint;
    if (c.pointCount == 0) return Fail("curve \"" + rtpc + "\" has no point");
    out_->content.curves.push_back(c);
    return true;
  }

  // The bus is required here, unlike in <Sound>, and has to be declared by <Bus> or <UsesBus>.
  bool State(const XmlElement* e) {
    ssnd::BankState s;
    const std::string group = Text(e, "group"), state = Text(e, "state");
    if (group.empty() || state.empty()) return Fail("a <State> needs group and state");
    s.group = ssnd::HashName(group.c_str());
    s.state = ssnd::HashName(state.c_str());
    if (!Ref(Text(e, "bus"), {"Bus"}, false, &s.bus)) return false;
    s.volumeDb = Number(e, "volume", 0);
    out_->content.states.push_back(s);
    return true;
  }

  // The bytes are bare 16-bit samples without a header: rate, channels and frame count are used
  // for the rendering and then dropped. The tone is rendered as not looping, so it fades at both
  // ends.
  bool External(const XmlElement* e) {
    SoundBankExternalFile file;
    if (!Name(e, "ExternalFile", &file.name)) return false;
    file.fileId = ssnd::HashName(file.name.c_str());
    uint32_t rate = 0, channels = 0, frames = 0;
    std::vector<int16_t> samples;
    if (!Tone(e, file.name, &rate, &channels, &samples, &frames, false)) return false;
    Append16(&file.bytes, samples);
    out_->externals.push_back(std::move(file));
    return true;
  }

  SoundBankSource* out_;
  std::string* error_;
  std::map<std::string, std::string> names_;  // name -> kind
};

}  // namespace

// The output is reset only once the XML has parsed, so after a parse error it keeps its former
// content. The document stays alive in this function for as long as the reader holds pointers into
// it.
bool SoundBankDocument::Read(const std::string& xml, SoundBankSource* out, std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(xml.data(), xml.size(), &parseError, XmlWhitespace::Preserve)) {
    *error = std::string("XML: ") + parseError.Text();
    return false;
  }
  *out = SoundBankSource();
  Reader reader(out, error);
  return reader.Read(document.Root());
}

// Renders the wave as interleaved 16-bit samples. The phase is summed up from frame to frame
// rather than computed from the time, so a changing frequency bends the pitch without jumps in the
// wave.
std::vector<int16_t> SoundBankDocument::Synthesise(const std::string& wave, double frequency, double endFrequency,
                                                   double amplitude, uint32_t frames, uint32_t rate, uint32_t channels,
                                                   bool loop) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * channels, 0);
  if (wave == "silence" || frames == 0) return samples;
  // Taken from the rounded frame count rather than from the requested length, so that the whole
  // cycles below fit the frames that are really written.
  const double seconds = static_cast<double>(frames) / rate;
  // A loop of 1 s at 440.3 Hz becomes 440 Hz. One of 0.001 s at 440 Hz would hold 0.44 cycles, is
  // raised to 1 and so plays at 1000 Hz.
  if (loop) {
    // Whole cycles over the sound: the loop joins without a step.
    frequency = std::max(1.0, std::round(frequency * seconds)) / seconds;
    // A loop cannot glide, since its end has to meet its start.
    endFrequency = frequency;
  }
  // Half the length at most, so the two ramps never overlap: 100 frames at 48000 Hz get 50 instead
  // of 240. A loop gets no ramp, as it would dip at each turn. A single frame gets 0, which the
  // tests below keep from becoming a division by zero.
  const uint32_t fade = loop ? 0 : std::min<uint32_t>(frames / 2, static_cast<uint32_t>(kFadeSeconds * rate));
  double phase = 0;  // in cycles
  // A fixed start value, so the same document gives the same noise on each run.
  uint32_t noise = 0x2545F491u;
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / frames;
    const double f = frequency + (endFrequency - frequency) * t;
    // The fractional part of the phase, the position within the current cycle from 0 up to but not
    // including 1.
    const double p = phase - std::floor(phase);
    double v = 0;
    if (wave == "sine") {
      v = std::sin(2 * kPi * p);
    } else if (wave == "square") {
      v = p < 0.5 ? 1 : -1;
    } else if (wave == "saw") {
      v = 2 * p - 1;
    } else {  // noise
      noise = noise * 1664525u + 1013904223u;
      // The upper 24 bits give 0 to 16777215; divided by 8388608 and lowered by 1 they cover -1 up
      // to just below 1.
      v = static_cast<double>(noise >> 8) / 8388608.0 - 1;
    }
    double gain = amplitude;
    if (fade > 0 && i < fade) gain *= static_cast<double>(i) / fade;
    // The ramp down starts at (fade - 1) / fade and reaches 0 on the last frame, as the ramp up
    // begins with 0 on the first.
    if (fade > 0 && frames - i <= fade) gain *= static_cast<double>(frames - 1 - i) / fade;
    // The clamp keeps the product inside 16 bits; full scale is 32767 either way, so -32768 does
    // not occur.
    const auto value = static_cast<int16_t>(std::lround(std::clamp(v * gain, -1.0, 1.0) * 32767));
    for (uint32_t c = 0; c < channels; ++c) samples[static_cast<size_t>(i) * channels + c] = value;
    phase += f / rate;
  }
  return samples;
}

std::string SoundBankDocument::BankAuxName(const SoundBankSource& source) { return source.name + ".bnk"; }

// The name is empty when nothing is streamed, in step with the media file being written only when
// it has content.
std::string SoundBankDocument::MediaAuxName(const SoundBankSource& source) {
  return source.media.empty() ? std::string() : source.name + ".media";
}

std::string SoundBankDocument::ExternalAuxName(const SoundBankSource& source) { return source.name + ".external"; }

// Layout: nine words, then three words per streamed file, then three zero-terminated names, padded
// with zeros to a multiple of 4. Two streamed files put the names at 36 + 24 = 60; for a bank
// "music" without media they would take 6 + 10 + 1 bytes, and 77 is padded to 80.
std::vector<uint8_t> SoundBankDocument::InfoBlock(const SoundBankSource& source, uint32_t imageSize) {
  std::vector<uint8_t> block;
  AppendWord(&block, imageSize);
  AppendWord(&block, source.byName ? 1u : 0u);
  AppendWord(&block, static_cast<uint32_t>(source.poolIndex));
  AppendWord(&block, static_cast<uint32_t>(source.streamed.size()));
  for (int i = 0; i < 5; ++i) AppendWord(&block, 0);  // the load-time slots
  for (const SoundBankStreamedFile& f : source.streamed) {
    AppendWord(&block, f.offset);
    AppendWord(&block, f.size);
    AppendWord(&block, f.fileId);
  }
  AppendText(&block, source.name);
  AppendText(&block, BankAuxName(source));
  AppendText(&block, MediaAuxName(source));
  while (block.size() % 4 != 0) block.push_back(0);
  return block;
}

// Joins the external files into groupFile and describes each with file id, offset and size. The
// two outputs belong together, as the offsets refer to this groupFile. The block holds no record
// count, so its reader has to get the number elsewhere.
std::vector<uint8_t> SoundBankDocument::ExternSourceBlock(const SoundBankSource& source,
                                                          std::vector<uint8_t>* groupFile) {
  std::vector<uint8_t> block;
  groupFile->clear();
  for (const SoundBankExternalFile& f : source.externals) {
    AppendWord(&block, f.fileId);
    // Read before the insert, so it is where this file begins: files of 100 and 50 bytes get the
    // offsets 0 and 100.
    AppendWord(&block, static_cast<uint32_t>(groupFile->size()));
    AppendWord(&block, static_cast<uint32_t>(f.bytes.size()));
    groupFile->insert(groupFile->end(), f.bytes.begin(), f.bytes.end());
  }
  AppendText(&block, ExternalAuxName(source));
  AppendText(&block, source.name + "_External");
  while (block.size() % 4 != 0) block.push_back(0);
  return block;
}
