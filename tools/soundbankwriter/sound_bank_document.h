// Sound bank documents: XML sources of the stand-in sound banks, their
// sounds synthesised from tones (no recordings), compiled into "SSB1"
// images, streamed media files and external-source files, and the blocks
// of the resource items that carry them (AudioBank info blocks and
// ExternSource blocks).
//
// <SoundBank name="Init" overlay="AudioInit" byName="true" pool="1">
//   <UsesBus name="Sfx"/>                          (a bus of another bank)
//   <Bus name="Music" parent="" volume="-3" effect="none|delay|reverb" value="0.5"/>
//   <Sound name="hum" bus="Music" wave="sine|square|saw|noise|silence" frequency="110"
//          endFrequency="110" amplitude="0.5" seconds="1" rate="48000" channels="1"
//          loop="false" loopStart="0" loopEnd="0" volume="0" radius="0" aux="" auxVolume="0"
//          streamed="false" external="false" music="false" input="false" exitCue="0">
//     <Marker at="0.5" id="1"/>                     (seconds)
//   </Sound>
//   <SwitchContainer name="engine" group="engine_state" default="idle">
//     <Child state="boost" sound="roar"/>
//   </SwitchContainer>
//   <Event name="hum_play">
//     <Play target="hum"/> <Stop target="hum"/> <SetState group="g" state="s"/> <SetSwitch group="g" state="s"/>
//   </Event>
//   <Curve rtpc="speed" target="hum" property="volume|pitch|lowpass"> <Point x="0" y="-12"/> </Curve>
//   <State group="pause" state="on" bus="Music" volume="-96"/>
//   <ExternalFile name="line_hello.wem" wave="sine" frequency="660" seconds="0.5" rate="48000" channels="1"/>
// </SoundBank>
//
// Names are hashed to ids (ssnd::HashName); a sound's or container's bus,
// a curve's target and an action's target name an element of the same
// document. An external sound's seconds are the most of an external file
// it plays; its tone is not kept. An input sound plays what the program's
// audio-input callbacks give (its channels count; no tone is kept). Tones of looping sounds are tuned to a whole number
// of cycles so that the loop is seamless; others fade in and out over 5 ms.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/sound/ssnd_bank.h"

struct SoundBankStreamedFile {
  uint32_t offset = 0;  // in the media file
  uint32_t size = 0;
  uint32_t fileId = 0;
};

struct SoundBankExternalFile {
  std::string name;
  uint32_t fileId = 0;         // the name's hash
  std::vector<uint8_t> bytes;  // 16-bit PCM
};

struct SoundBankSource {
  std::string name;
  std::string overlay;  // the Audio overlay that carries the bank ("AudioInit")
  bool byName = false;
  int32_t poolIndex = 1;
  ssnd::BankContent content;
  std::vector<uint8_t> media;  // the streamed sounds' PCM, one region each
  std::vector<SoundBankStreamedFile> streamed;
  std::vector<SoundBankExternalFile> externals;
};

namespace SoundBankDocument {

// False with a reason for a malformed document, an unknown reference, a
// value out of range or a name given twice.
bool Read(const std::string& xml, SoundBankSource* out, std::string* error);

// The sound's samples: frames × channels 16-bit values.
std::vector<int16_t> Synthesise(const std::string& wave, double frequency, double endFrequency, double amplitude,
                                uint32_t frames, uint32_t rate, uint32_t channels, bool loop);

// The names of a bank's auxiliary files: its image and its media file.
std::string BankAuxName(const SoundBankSource& source);
std::string MediaAuxName(const SoundBankSource& source);
std::string ExternalAuxName(const SoundBankSource& source);

// The AudioBank info block: image size, flags (1: by name), pool index,
// streamed count, five zero slots, the streamed-file table and the three
// names (bank, bank file, media file; the media name empty without media).
std::vector<uint8_t> InfoBlock(const SoundBankSource& source, uint32_t imageSize);
// The ExternSource first-stage block: the entries {file id, offset, size}
// in the group file, its auxiliary name and the resource's name; the
// group file's bytes in *groupFile.
std::vector<uint8_t> ExternSourceBlock(const SoundBankSource& source, std::vector<uint8_t>* groupFile);

}  // namespace SoundBankDocument
