// AnimationSet writer: animations given as one key a frame per track into
// the three parts of an AnimationSet ("manis") and its 12-byte resource
// record, and into a model pack beside model sets, each animation its own
// "mani" item published by the set.
//
// Tracks name the skeleton bone they drive by index (the animation's slot):
// the translation, rotation and scale tables run from the lowest to the
// highest bone with a track, 255 where a bone has none. Flag and float
// channels name the skeleton's channel slot; a float channel may also name
// the bone slot it belongs to. Names (tracks, channels, event
// ids and parameters, curves, contacts) go into one table shared by the set.
//
// Raw animations store vector keys as floats and rotations as 16-bit
// components (16384 = 1.0). Quantised ones store every 32 frames as one key
// block through EncodeAnimBlock: each vector track gets a range of its own
// (centre and half span per axis), float channels share one scale (their
// largest magnitude), scale vectors one range; flag and curve keys stay raw.
//
// Test and tool code only; single-threaded. Failures answer false with a
// text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/packwriter/pack_writer.h"

namespace modelblocks {

struct ModelPackPlan;

struct AnimVectorTrack {
  std::string name;
  uint8_t bone = 0;
  std::vector<std::array<float, 3>> keys;  // one a frame
};
struct AnimRotationTrack {
  std::string name;
  uint8_t bone = 0;
  std::vector<std::array<float, 4>> keys;  // x, y, z, w; normalised when written
};
struct AnimScaleTrack {
  std::string name;
  uint8_t bone = 0;
  std::vector<std::array<float, 4>> rotations;
  std::vector<std::array<float, 3>> vectors;
};
struct AnimFlagChannel {
  std::string name;
  uint8_t slot = 0;           // the skeleton's flag channel
  std::vector<uint8_t> keys;  // one a frame
};
struct AnimFloatChannel {
  std::string name;
  std::string second;  // empty: the first name again
  uint8_t slot = 0;    // the skeleton's float channel
  std::vector<float> keys;
  uint8_t bone = 255;  // the bone slot the channel belongs to; 255: none
};
// An event curve (its id and two parameters, each a name) or a plain curve
// (id alone).
struct AnimCurve {
  std::string id;
  std::string param1;
  std::string param2;
  std::vector<float> keys;
};
struct AnimPlantKey {
  float time = 0;
  float value = 0;
};
struct AnimPlacementKey {
  float time = 0;
  std::array<float, 3> position = {0, 0, 0};
  std::array<float, 4> rotation = {0, 0, 0, 1};  // x, y, z, w
};
struct AnimContact {
  std::string name;
  std::string reference;  // empty: no reference bone
  std::vector<AnimPlantKey> plants;
  std::vector<AnimPlacementKey> placements;
};

struct AnimationParams {
  std::string name;
  float duration = 1.0f;
  uint32_t frameCount = 1;
  bool additive = false;
  bool quantised = false;
  uint16_t rotationStepScale = 8191;  // quantised rotations' adaptive step
  uint8_t motionTranslationTrack = 255;
  uint8_t motionRotationTrack = 255;
  std::vector<AnimVectorTrack> vectorTracks;
  std::vector<AnimRotationTrack> rotationTracks;
  std::vector<AnimScaleTrack> scaleTracks;
  std::vector<AnimFlagChannel> flagChannels;
  std::vector<AnimFloatChannel> floatChannels;
  std::vector<AnimCurve> eventCurves;
  std::vector<AnimCurve> curves;  // motion curves among them by name
  std::vector<AnimContact> contacts;
};

struct AnimationSetParams {
  std::string name;
  std::vector<AnimationParams> animations;
};

// The set's resource record and its three parts, as a pack stores them.
struct AnimationSetParts {
  std::vector<uint8_t> header;  // setWord, two empty pointer words
  std::vector<uint8_t> main;    // the records at their stride
  std::vector<uint8_t> names;   // hashes, then the strings
  std::vector<uint8_t> bulk;
  std::vector<std::string> nameTable;
};

bool BuildAnimationSet(const AnimationSetParams& params, AnimationSetParts* out, std::string* error);

// Adds a built set to a pack plan: the "manis" item with its three load
// steps and a symbol range publishing each animation as "<name>:mani"
// (writtenAnims as in AddModelSet2; animItems gets the added items).
void AddAnimationSet(const AnimationSetParams& params, const AnimationSetParts& parts,
                     const std::vector<uint32_t>& writtenAnims, PackWriter* w, ModelPackPlan* plan,
                     std::vector<uint32_t>* animItems);

}  // namespace modelblocks
