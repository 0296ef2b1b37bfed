// The stand-in video: a WebM file (VP8 picture, Vorbis sound) written with
// this tool's own EBML muxer over libvpx's VP8 encoder and libvorbis's
// encoder: vertical stripes moving across the picture and a steady tone.
// Build-time tool and tests; single-threaded, no shared state.
//
// Layout written: the EBML header (doc type "webm", version 2); one
// Segment of known size holding Info (timecode scale 1 ms, duration),
// Tracks (track 1 "V_VP8" with its pixel size, track 2 "A_VORBIS" with its
// three headers in Xiph lacing, rate and channels) and one Cluster a second
// of SimpleBlocks (keyframe flag 0x80), video and sound interleaved by time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StandInVideoParams {
  uint32_t width = 320, height = 240;
  uint32_t framesPerSecond = 30;
  double seconds = 2;
  uint32_t sampleRate = 48000, channels = 1;
  double toneHz = 440, toneAmplitude = 0.5;
  uint32_t stripeWidth = 16;  // pixels of one stripe; stripes alternate
  uint32_t stripeSpeed = 4;   // pixels a frame, to the right
  uint32_t bitrateKbps = 800;
  bool sound = true;
};

// The luma of a stripe pixel (bright 235 and dark 16, BT.601 studio range)
// at column x of frame n; chroma is neutral (128).
uint8_t StandInStripeLuma(const StandInVideoParams& params, uint32_t x, uint32_t frame);

// One frame or sound packet as the muxer lays it out.
struct WebmBlock {
  uint32_t track = 1;
  uint64_t timeMs = 0;
  bool key = false;
  std::vector<uint8_t> data;
};

struct WebmTrack {
  uint32_t number = 1;
  bool video = true;
  std::string codec;  // "V_VP8", "A_VORBIS"
  std::vector<uint8_t> codecPrivate;
  uint32_t width = 0, height = 0;
  double sampleRate = 0;
  uint32_t channels = 0;
};

namespace WebmWriter {
// The EBML bytes of tracks and blocks (blocks in time order).
std::vector<uint8_t> Mux(const std::vector<WebmTrack>& tracks, const std::vector<WebmBlock>& blocks, double durationMs);
// Encodes and muxes the stand-in video; false with a reason.
bool Write(const StandInVideoParams& params, std::vector<uint8_t>* out, std::string* error);
}  // namespace WebmWriter
