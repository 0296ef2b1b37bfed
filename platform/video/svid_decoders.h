// The stand-in video filters' decoders: VP8 pictures into packed YV12
// (the Y plane, then V, then U, each at half width and height rounded
// down for the chroma planes) over libvpx, and Vorbis packets into
// interleaved float samples over libvorbis (its three headers from the
// track's Xiph-laced codec data, every lace size checked).
// Each decoder belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace svid {

// The packed YV12 size of a picture.
inline size_t Yv12Bytes(uint32_t width, uint32_t height) {
  return static_cast<size_t>(width) * height + 2 * static_cast<size_t>(width / 2) * (height / 2);
}

class Vp8Decoder {
 public:
  Vp8Decoder();
  ~Vp8Decoder();
  Vp8Decoder(const Vp8Decoder&) = delete;
  Vp8Decoder& operator=(const Vp8Decoder&) = delete;
  bool Open(std::string* error);
  // False for a frame the decoder refuses, or one whose picture is not
  // width x height (a key frame naming another size is refused before it
  // is decoded); true with no picture for a frame that shows none.
  bool Decode(const uint8_t* data, size_t size, uint32_t width, uint32_t height, std::vector<uint8_t>* yv12,
              bool* shown);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class VorbisDecoder {
 public:
  VorbisDecoder();
  ~VorbisDecoder();
  VorbisDecoder(const VorbisDecoder&) = delete;
  VorbisDecoder& operator=(const VorbisDecoder&) = delete;
  // The codec data of the track: 2, two lace sizes, the three headers.
  bool Open(const std::vector<uint8_t>& codecPrivate, std::string* error);
  uint32_t Channels() const;
  uint32_t SampleRate() const;
  // Appends the packet's samples (interleaved); false for a refused packet.
  bool Decode(const uint8_t* data, size_t size, std::vector<float>* samples);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace svid
