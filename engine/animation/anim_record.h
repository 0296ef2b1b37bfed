// omAnimation: the 184-byte record of one keyframe animation, read in place
// inside its AnimationSet's main part (a stride of 192 bytes). The set's
// bulk post-load fills its pointer slots; the samplers, nodes and root
// motion read it through the fields below.
//
// Threads: read-only once animFlags has kReady; the ready bit is set and
// cleared on the resource thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/memory/ptr32.h"

struct omAnimQuantInfo;
struct AnimNameTable;
class omModelSkeleton;

struct omAnimation {
  enum : uint32_t {
    kAdditive = 0x01,
    kHasContacts = 0x04,
    kQuantised = 0x08,
    kReady = 0x10,
  };
  float duration;  // seconds
  int32_t frameCount;
  uint32_t animFlags;
  uint32_t word12;
  uint32_t entryWord;   // from the set's entry table when published
  uint16_t arrayUnits;  // size of the arrays in 16-byte units
  uint16_t vectorTrackCount;
  uint16_t rotationTrackCount;
  uint16_t scaleTrackCount;
  uint16_t flagChannelCount;
  uint16_t floatChannelCount;
  uint16_t eventCurveCount;
  uint16_t curveCount;
  uint8_t bytes36[10];
  uint8_t motionTranslationTrack;
  uint8_t motionRotationTrack;
  uint8_t bytes48[8];
  Ptr32<const omModelSkeleton> trackMapSkeleton;  // the track-map cache's remembered direct skeleton
  uint32_t trackMapGeneration;
  Ptr32<AnimNameTable> trackMapNames;  // the counted name table in the track-map cache
  uint8_t bytes68[12];
  Ptr32<uint16_t> vectorTrackNames;
  Ptr32<uint16_t> rotationTrackNames;
  Ptr32<uint16_t> scaleTrackNames;
  Ptr32<uint16_t> flagChannelNames;
  Ptr32<uint16_t> floatChannelNames;  // two a channel
  Ptr32<uint16_t> eventCurveParams;   // all first parameters, then all second ones
  Ptr32<uint16_t> curveNames;         // by channel: the event curves' (their event ids), then the curves'
  Ptr32<const float> vectorKeys;      // 3 x f32 a key
  Ptr32<const int16_t> rotationKeys;  // 4 x i16 a key, 16384 = 1.0
  Ptr32<const int16_t> scaleRotationKeys;
  Ptr32<const float> scaleVectorKeys;
  Ptr32<const uint8_t> flagKeys;  // one byte a channel and frame
  Ptr32<const float> floatKeys;
  Ptr32<const float> curveKeys;  // eventCurveCount + curveCount a frame
  Ptr32<omAnimQuantInfo> quantInfo;
  Ptr32<uint8_t> contacts;  // the contact table
  Ptr32<const uint8_t> vectorTrackMap;
  Ptr32<const uint8_t> rotationTrackMap;
  Ptr32<const uint8_t> scaleTrackMap;
  Ptr32<const uint8_t> flagMap;
  Ptr32<const uint8_t> floatMap;  // two bytes a channel
  Ptr32<const uint8_t> translationTable;
  Ptr32<const uint8_t> rotationTable;
  Ptr32<const uint8_t> scaleTable;
  uint8_t translationBones[2];  // first and last bone; first 255: no table
  uint8_t rotationBones[2];
  uint8_t scaleBones[2];
  uint8_t pad182[2];

  uint32_t CurveChannelCount() const { return uint32_t{eventCurveCount} + curveCount; }

  // The index (among the curveCount curves, after the event curves) of the
  // first curve named name; -1 when there is none or no curve at all.
  static int32_t FindCurve(const omAnimation& animation, uint16_t name) {
    const uint16_t* names = animation.curveNames.Get();
    if (names == nullptr || animation.curveCount == 0) return -1;
    names += animation.eventCurveCount;
    for (uint32_t i = 0; i < animation.curveCount; ++i) {
      if (names[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
  }
};
static_assert(sizeof(omAnimation) == 184);
static_assert(offsetof(omAnimation, arrayUnits) == 20);
static_assert(offsetof(omAnimation, vectorTrackCount) == 22);
static_assert(offsetof(omAnimation, curveCount) == 34);
static_assert(offsetof(omAnimation, motionTranslationTrack) == 46);
static_assert(offsetof(omAnimation, trackMapSkeleton) == 56);
static_assert(offsetof(omAnimation, trackMapNames) == 64);
static_assert(offsetof(omAnimation, vectorTrackNames) == 80);
static_assert(offsetof(omAnimation, eventCurveParams) == 100);
static_assert(offsetof(omAnimation, vectorKeys) == 108);
static_assert(offsetof(omAnimation, curveKeys) == 132);
static_assert(offsetof(omAnimation, quantInfo) == 136);
static_assert(offsetof(omAnimation, vectorTrackMap) == 144);
static_assert(offsetof(omAnimation, scaleTable) == 172);
static_assert(offsetof(omAnimation, translationBones) == 176);
