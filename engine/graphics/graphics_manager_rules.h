// The rules of the graphics manager that are plain arithmetic: the field of
// view kept for screens narrower than 16:9, the aspect ratio, the pass
// classification of the per-pass depth ranges, the environment-map capture
// request, the environment-map kind flags, the texture-quality limit of small
// adapters, the display-mode choice for a head-mounted display and the
// minimal-twist frame that billboards follow.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

// 16:9.
constexpr float kReferenceAspectRatio = 1.7777778f;

// The angle unchanged in head-mounted display stereo or with the keep-field
// feature flag; otherwise 2 atan(tan(angle / 2) a) with a = 16/9 / aspect,
// raised to at least 1, so narrower screens keep the horizontal field of a
// 16:9 screen.
float AdjustFieldOfView(float angle, float aspectRatio, bool hmdStereo, bool keepField);

// The aspect-ratio rule of a display size: r = width / height; in HMD stereo
// r; with the fixed-aspect flag the current value; otherwise the larger of
// the configuration's minimum and r (2 r in side-by-side stereo, mode 2).
float ComputeAspectRatio(uint32_t width, uint32_t height, bool hmdStereo, bool fixedAspect, float minimumAspect,
                         int32_t stereoMode, float current);

// The main view's height for a render width: with the keep-field feature
// flag or a stereo mode the height as given; otherwise, when the minimum
// aspect ratio exceeds width / height, width / the current aspect ratio
// (truncated), else the height. A current aspect ratio that is not positive
// and finite keeps the height.
uint32_t LimitHeightToMinimumAspect(uint32_t width, uint32_t height, float minimumAspect, float aspectRatio,
                                    bool keepField, int32_t stereoMode);

// Scene passes 0-4 ("Distant") draw with an unbounded far plane; passes
// above 15 except 21 ("OpaqueForward") with the cockpit's near and far.
// One eye's render width outside head-mounted modes: the whole back buffer
// in stereo mode 1 (anaglyph), half of it otherwise.
constexpr uint32_t EyeWidth(uint32_t backBufferWidth, int32_t stereoMode) {
  return stereoMode == 1 ? backBufferWidth : backBufferWidth / 2;
}

// One eye's render size in a head-mounted mode: the larger recommended eye
// width W and height H (eye aspect W / H); the scale W over half the
// display's horizontal resolution; width = scale x half the back-buffer
// width, height = width / eye aspect, each rounded half to even.
struct EyeRenderSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
EyeRenderSize HmdEyeRenderSize(int32_t eyeWidth, int32_t eyeHeight, int32_t displayWidth, uint32_t backBufferWidth);
// An eye size's share of half the back buffer, never below 1.
float ResolutionScaleOf(uint32_t width, uint32_t height, uint32_t backBufferWidth, uint32_t backBufferHeight);

constexpr bool IsEarlyPassIndex(uint32_t index) { return index < 5; }
constexpr bool IsLatePassIndex(uint32_t index) { return index > 15 && index != 21; }

// The environment-map capture size (256 for sizes up to 256) and the flag
// byte of the request's seven switches (bit k = switch k).
uint32_t EnvmapCaptureSize(uint32_t size);
uint8_t EnvmapCaptureFlags(const bool switches[7]);

// Flag A is false for kinds 0, 2 and 4, flag B true for kinds 3 and 4.
struct EnvmapKindFlagPair {
  bool a;
  bool b;
};
EnvmapKindFlagPair EnvmapKindFlags(uint32_t kind);

// Texture quality is limited to 0 on an adapter whose dedicated video memory
// is below 1 GiB, else to 1.
constexpr uint64_t kSmallAdapterBytes = 1073741824ull;
int32_t LimitTextureQuality(int32_t quality, bool adapterKnown, uint64_t dedicatedBytes);

// A display mode of the rendering service's list.
struct DisplayModeEntry {
  uint32_t width;
  uint32_t height;
  uint32_t refreshNumerator;
  uint32_t refreshDenominator;
};
// The index of the mode with the largest vertical frequency (numerator /
// denominator; ties keep the first; a zero denominator counts as 0 Hz);
// -1 for an empty list.
int32_t HighestRefreshMode(const DisplayModeEntry* modes, uint32_t count);

// Turns `forward` and `up` by the smallest rotation that takes `forward` to
// the camera's target direction (the negated third row of its transform);
// the rotation axis falls back to `up` when the two are parallel.
void TrackMinimalTwistFrame(oVector4* forward, oVector4* up, const oMatrix44& cameraTransform);
