// libFuzzer target for the video filters' WebM reader and decoders: any
// bytes as a WebM stream. A refused stream gives a message and keeps
// nothing; an accepted one has every frame inside its data and a picture of
// at most 8192 pixels either way, and its first frames go through the VP8
// and Vorbis decoders.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/video/svid_container.h"
#include "platform/video/svid_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  svid::Container c;
  std::string error;
  if (!svid::ReadContainer(data, size, &c, &error)) {
    if (error.empty() || !c.frames.empty() || !c.tracks.empty()) std::abort();
    return 0;
  }
  const svid::ContainerTrack* video = c.Video();
  if (!video || video->width == 0 || video->height == 0 || video->width > svid::kMaxPictureSide ||
      video->height > svid::kMaxPictureSide) {
    std::abort();
  }
  for (const svid::ContainerFrame& f : c.frames) {
    if (f.offset + f.size > c.data.size()) std::abort();
  }
  svid::Vp8Decoder vp8;
  svid::VorbisDecoder vorbis;
  const svid::ContainerTrack* sound = c.Sound();
  const bool withSound = sound && vorbis.Open(sound->codecPrivate, &error);
  if (!vp8.Open(&error)) return 0;
  std::vector<uint8_t> picture;
  std::vector<float> pcm;
  size_t decoded = 0;
  for (const svid::ContainerFrame& f : c.frames) {
    if (decoded++ >= 16) break;
    bool shown = false;
    if (f.track == video->number) {
      vp8.Decode(c.data.data() + f.offset, f.size, video->width, video->height, &picture, &shown);
      if (shown && picture.size() != svid::Yv12Bytes(video->width, video->height)) std::abort();
    } else if (withSound && f.track == sound->number) {
      vorbis.Decode(c.data.data() + f.offset, f.size, &pcm);
    }
  }
  return 0;
}
