// The WebM container as the stand-in video filters read it, over libwebm's
// parser: the tracks (VP8 video, Vorbis sound; others are skipped), the
// frames with their times, the duration. Every size is checked: a picture
// of more than 8192 pixels either way, a frame running past the stream, a
// stream the parser cannot finish, more than kMaxFrames frames or
// kMaxFrameBytes in one frame are refused with a message and nothing kept.
// Plain functions over caller-owned data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace svid {

constexpr uint32_t kMaxPictureSide = 8192;
constexpr size_t kMaxFrames = 1u << 20;
constexpr uint64_t kMaxFrameBytes = 16u << 20;

struct ContainerTrack {
  uint32_t number = 0;
  bool video = false;
  std::string codec;  // "V_VP8", "A_VORBIS"
  std::vector<uint8_t> codecPrivate;
  uint32_t width = 0, height = 0;
  double sampleRate = 0;
  uint32_t channels = 0;
};

struct ContainerFrame {
  uint32_t track = 0;
  int64_t time100ns = 0;  // presentation time in 100-ns units
  bool key = false;
  uint64_t offset = 0, size = 0;  // in Container::data
};

struct Container {
  int64_t duration100ns = 0;
  std::vector<ContainerTrack> tracks;
  std::vector<ContainerFrame> frames;  // in stream order
  std::vector<uint8_t> data;           // the frames' bytes

  const ContainerTrack* Video() const;
  const ContainerTrack* Sound() const;
};

// False with a message (and *out empty) for a stream that is not a WebM
// stream with one VP8 track, or that fails a check.
bool ReadContainer(const uint8_t* bytes, size_t size, Container* out, std::string* error);

}  // namespace svid
