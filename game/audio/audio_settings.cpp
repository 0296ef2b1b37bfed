/*
 * Turns a packed description into default audio settings plus the XML names they are stored under,
 * and moves settings between memory and an XML tree by those names. AudioSettingsDescription::Read
 * comes first and fills names and defaults; ReadAudioSettings then overlays what the tree holds,
 * and WriteAudioSettings puts out the same elements. Whatever is missing keeps the value already
 * in place, so reading does not stop half-way; missing elements are reported as lines in errors.
 */
#include "game/audio/audio_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "src/core/xml/xml_document.h"

namespace {

// NaN is caught first: comparisons with it are false, so clamp would hand it back unchanged.
// Otherwise 130 becomes 100 and -5 becomes 0.
float ClampVolume(float volume) {
  if (std::isnan(volume)) return 0.0f;
  return std::clamp(volume, 0.0f, 100.0f);
}

uint32_t Flag(uint32_t value) { return value != 0 ? 1u : 0u; }

// The description's words, one after another.
class DescriptionReader {
 public:
  // Counts whole words only: 10 bytes hold two, and the rest is ignored. Null data counts as none,
  // so each read gives its fallback.
  DescriptionReader(const void* data, size_t bytes, const char* (*text)(uint32_t))
      : data_(static_cast<const uint8_t*>(data)), count_(data != nullptr ? bytes / 4 : 0), text_(text) {}
  bool Has() const { return at_ < count_; }
  // Reading past the end returns the fallback instead of failing, which lets a short description
  // fill what it has and leave later values at their defaults. Copying with memcpy also works for
  // data that is not aligned to four bytes.
  uint32_t U32(uint32_t fallback) {
    if (!Has()) {
      ++at_;
      return fallback;
    }
    uint32_t value;
    std::memcpy(&value, data_ + 4 * at_++, 4);
    return value;
  }
  // The fallback travels through U32 as raw bits and comes back unchanged; a numeric conversion
  // would turn 0.5 into 0.
  float F32(float fallback) {
    uint32_t bits;
    std::memcpy(&bits, &fallback, 4);
    bits = U32(bits);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
  // The word is a text slot, not text: slot 0, no lookup function or a null result all give an
  // empty string.
  oStringA Text() {
    const uint32_t slot = U32(0);
    const char* t = slot != 0 && text_ != nullptr ? text_(slot) : nullptr;
    return t != nullptr ? oStringA(t) : oStringA();
  }

 private:
  const uint8_t* data_;
  size_t count_;
  const char* (*text_)(uint32_t);
  size_t at_ = 0;
};

void ReadBusWords(DescriptionReader& words, AudioBusSettings& bus) {
  bus.name = words.Text();
  bus.volumeAttribute = words.Text();
  bus.volume = ClampVolume(words.F32(bus.volume));
  bus.muteAttribute = words.Text();
  bus.muted = Flag(words.U32(bus.muted));
}

const XmlElement* Child(const XmlElement* root, const oStringA& name) {
  return name.IsEmpty() ? nullptr : root->FindChild(name.Text());
}

// The bus supplies both the names to look up and the fallback values. A missing element adds a
// line to errors, while a missing attribute keeps the current value silently. A volume of 250 in
// the file is stored as 100.
void ReadBus(const XmlElement* root, AudioBusSettings& bus, const char* what, oStringA& errors) {
  const XmlElement* e = Child(root, bus.name);
  if (e == nullptr) {
    errors.Append(oStringA::FromFormat("unable to find valid %s bus settings using default values\r\n", what));
    return;
  }
  bus.volume = ClampVolume(e->GetAttributeFloat(bus.volumeAttribute.Text(), bus.volume));
  bus.muted = Flag(e->GetAttributeUInt(bus.muteAttribute.Text(), bus.muted));
}

void WriteBus(XmlElement* root, const AudioBusSettings& bus) {
  XmlElement* e = nullptr;
  if (!root->AddChild(bus.name, &e) || e == nullptr) return;
  e->AddAttribute(bus.volumeAttribute, oStringA::FromFormat("%.8f", static_cast<double>(bus.volume)));
  e->AddAttribute(bus.muteAttribute, oStringA::FromFormat("%u", bus.muted));
}

void WriteFlag(XmlElement* root, const oStringA& name, uint32_t value) {
  XmlElement* e = nullptr;
  if (root->AddChild(name, &e) && e != nullptr) e->AddAttribute(oStringA("Enabled"), oStringA::FromFormat("%u", value));
}

}  // namespace

// Used in the messages here; the element names come from the description. The order has to match
// the indexes of musicElements and musicEnabled, and a list shorter than the array would leave
// null pointers for %s.
const char* const kAudioMusicContextNames[kAudioMusicContexts] = {
    "combat", "supercruise", "exploration", "starport", "docking", "stellar cartography", "menu"};

const char* const kAudioCalloutNames[kAudioCallouts] = {"taking damage",
                                                        "under attack",
                                                        "hull integrity",
                                                        "shields online",
                                                        "shields offline",
                                                        "canopy integrity",
                                                        "temperature",
                                                        "silent running on",
                                                        "silent running off",
                                                        "main fuel capacity",
                                                        "flight assist on",
                                                        "flight assist off",
                                                        "cabin pressure alert",
                                                        "eject",
                                                        "landing gear deployed",
                                                        "landing gear retracted",
                                                        "cargo hold capacity",
                                                        "cargo scoop deployed",
                                                        "cargo scoop retracted",
                                                        "fuel scoop activated",
                                                        "fuel scoop deactivated",
                                                        "docking request granted",
                                                        "docking request denied",
                                                        "landing gear not deployed",
                                                        "docking successful",
                                                        "undocking successful",
                                                        "target destroyed",
                                                        "target shields online",
                                                        "target shields offline",
                                                        "target cargo eject",
                                                        "target frame shift",
                                                        "incoming hail",
                                                        "call disconnected",
                                                        "call unsuccessful",
                                                        "heatsink deployed",
                                                        "module repaired",
                                                        "module malfunction",
                                                        "hyperspace jump initiated",
                                                        "supercruise jump initiated",
                                                        "cannot comply",
                                                        "scan detected",
                                                        "capital ships"};

// Callouts start enabled. The fill is needed because an initialiser of {1u} would set only the
// first entry and zero the rest.
AudioSettingsValues::AudioSettingsValues() { std::fill(std::begin(calloutsEnabled), std::end(calloutsEnabled), 1u); }

// Consumes the words in a fixed order: the first two buses take words 0 to 9, so the first music
// pair is words 10 and 11. Inserting or moving a read shifts everything after it.
bool AudioSettingsDescription::Read(const void* data, size_t bytes, const char* (*text)(uint32_t slot)) {
  DescriptionReader words(data, bytes, text);
  AudioSettingsValues& d = defaults;
  ReadBusWords(words, d.audioBus);
  ReadBusWords(words, d.musicBus);
  for (uint32_t i = 0; i < kAudioMusicContexts; ++i) {
    musicElements[i] = words.Text();
    d.musicEnabled[i] = Flag(words.U32(d.musicEnabled[i]));
  }
  dynamicRangeElement = words.Text();
  d.dynamicRange = words.U32(d.dynamicRange);
  if (d.dynamicRange >= kDynamicRangeModes) d.dynamicRange = 0;
  d.reserved = words.U32(d.reserved);
  ReadBusWords(words, d.playerCommsBus);
  ReadBusWords(words, d.shipVoiceBus);
  for (uint32_t i = 0; i < kAudioCallouts; ++i) {
    calloutElements[i] = words.Text();
    d.calloutsEnabled[i] = Flag(words.U32(d.calloutsEnabled[i]));
  }
  // False reports null or short data, yet defaults has been filled either way, from the words
  // present and the values it held before.
  return data != nullptr && bytes >= 4 * kWords;
}

// Values must start out holding the description's defaults: the bus names are taken from values
// itself, and a bus without a name is reported as not found. A null root changes nothing and adds
// no message.
void ReadAudioSettings(const XmlElement* root, const AudioSettingsDescription& description, AudioSettingsValues& values,
                       oStringA& errors) {
  if (root == nullptr) return;
  ReadBus(root, values.audioBus, "audio", errors);
  ReadBus(root, values.musicBus, "music", errors);
  for (uint32_t i = 0; i < kAudioMusicContexts; ++i) {
    if (const XmlElement* e = Child(root, description.musicElements[i])) {
      values.musicEnabled[i] = e->GetAttributeUInt("Enabled", values.musicEnabled[i]);
    } else {
      errors.Append(oStringA::FromFormat("unable to find valid %s music enabled element using default values\r\n",
                                         kAudioMusicContextNames[i]));
    }
  }
  if (const XmlElement* e = Child(root, description.dynamicRangeElement)) {
    // The current mode's name is the fallback, so a missing attribute leaves the mode as it was. A
    // name that maps to no mode is ignored without a message.
    const oStringA type = e->GetAttributeString("Type", oStringA(DynamicRangeModeName(values.dynamicRange)));
    const uint32_t mode = DynamicRangeModeOf(type.Text());
    if (mode < kNoDynamicRangeMode) values.dynamicRange = mode;
  } else {
    errors.Append(oStringA("unable to find valid dynamic range type using default value\r\n"));
  }
  ReadBus(root, values.playerCommsBus, "player communication", errors);
  ReadBus(root, values.shipVoiceBus, "ship voice", errors);
  for (uint32_t i = 0; i < kAudioCallouts; ++i) {
    if (const XmlElement* e = Child(root, description.calloutElements[i])) {
      values.calloutsEnabled[i] = e->GetAttributeUInt("Enabled", values.calloutsEnabled[i]);
    } else {
      errors.Append(
          oStringA::FromFormat("unable to find %s enabled element using default values\r\n", kAudioCalloutNames[i]));
    }
  }
}

// Bus names come from values and the other names from description, so both have to stem from the
// same description for the output to be read back. A child that cannot be added is left out and
// the rest is still written.
void WriteAudioSettings(XmlElement* root, const AudioSettingsDescription& description,
                        const AudioSettingsValues& values) {
  if (root == nullptr) return;
  WriteBus(root, values.audioBus);
  WriteBus(root, values.musicBus);
  for (uint32_t i = 0; i < kAudioMusicContexts; ++i)
    WriteFlag(root, description.musicElements[i], values.musicEnabled[i]);
  XmlElement* e = nullptr;
  if (root->AddChild(description.dynamicRangeElement, &e) && e != nullptr) {
    e->AddAttribute(oStringA("Type"), oStringA(DynamicRangeModeName(values.dynamicRange)));
  }
  WriteBus(root, values.playerCommsBus);
  WriteBus(root, values.shipVoiceBus);
  for (uint32_t i = 0; i < kAudioCallouts; ++i) {
    WriteFlag(root, description.calloutElements[i], values.calloutsEnabled[i]);
  }
}
