/*
 * Wraps libvpx and libvorbis so that callers get packed YV12 pictures and interleaved float
 * samples. Each decoder must be opened before Decode, which otherwise answers false, and each
 * keeps library state between calls because later packets build on earlier ones. The State flags
 * record how far opening got, so that the destructors release just what was set up.
 */
#include "platform/video/svid_decoders.h"

#include <vorbis/codec.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <cstring>

namespace svid {

struct Vp8Decoder::State {
  vpx_codec_ctx_t codec{};
  bool open = false;
};

Vp8Decoder::Vp8Decoder() : state_(std::make_unique<State>()) {}

Vp8Decoder::~Vp8Decoder() {
  if (state_->open) vpx_codec_destroy(&state_->codec);
}

bool Vp8Decoder::Open(std::string* error) {
  if (state_->open) return true;
  vpx_codec_dec_cfg_t cfg{};
  cfg.threads = 1;
  if (vpx_codec_dec_init(&state_->codec, vpx_codec_vp8_dx(), &cfg, 0) != VPX_CODEC_OK) {
    if (error) *error = "the VP8 decoder did not start";
    return false;
  }
  state_->open = true;
  return true;
}

bool Vp8Decoder::Decode(const uint8_t* data, size_t size, uint32_t width, uint32_t height, std::vector<uint8_t>* yv12,
                        bool* shown) {
  *shown = false;
  // The upper limit keeps the cast to unsigned int below from cutting the size short.
  if (!state_->open || size == 0 || size > 0xFFFFFFFFu) return false;
  // A key frame names its picture size (14 bits each way, after the start
  // code 9D 01 2A): one other than the track's is refused before decoding,
  // so a stream cannot make the decoder take pictures of up to 16383 x 16383.
  if ((data[0] & 1) == 0) {
    // Ten bytes are needed because the size fields end at data[9].
    if (size < 10 || data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A) return false;
    // The low 14 bits of a little-endian pair are the size and the top two are a scaling code:
    // bytes 80 42 read as 0x4280, and the mask leaves 0x0280 = 640.
    const uint32_t w = (data[6] | uint32_t{data[7]} << 8) & 0x3FFF;
    const uint32_t h = (data[8] | uint32_t{data[9]} << 8) & 0x3FFF;
    if (w != width || h != height) return false;
  }
  if (vpx_codec_decode(&state_->codec, data, static_cast<unsigned int>(size), nullptr, 0) != VPX_CODEC_OK) {
    return false;
  }
  vpx_codec_iter_t iter = nullptr;
  const vpx_image_t* image = vpx_codec_get_frame(&state_->codec, &iter);
  // A packet may decode well and yield no picture; that is success with *shown false and yv12
  // untouched.
  if (image == nullptr) return true;
  if (image->fmt != VPX_IMG_FMT_I420 || image->d_w != width || image->d_h != height) return false;
  yv12->resize(Yv12Bytes(width, height));
  uint8_t* out = yv12->data();
  const auto copy = [&](int plane, uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y) {
      // Rows are copied one by one because the decoder's stride may be wider than the picture,
      // while the output has no padding.
      std::memcpy(out, image->planes[plane] + static_cast<ptrdiff_t>(y) * image->stride[plane], w);
      out += w;
    }
  };
  copy(VPX_PLANE_Y, width, height);
  copy(VPX_PLANE_V, width / 2, height / 2);  // YV12: V before U
  copy(VPX_PLANE_U, width / 2, height / 2);
  *shown = true;
  return true;
}

struct VorbisDecoder::State {
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  bool infoUp = false, dspUp = false;
  ogg_int64_t packetNo = 0;
};

VorbisDecoder::VorbisDecoder() : state_(std::make_unique<State>()) {}

VorbisDecoder::~VorbisDecoder() {
  // The block and DSP state go before the info, which the DSP state refers to.
  if (state_->dspUp) {
    vorbis_block_clear(&state_->block);
    vorbis_dsp_clear(&state_->dsp);
  }
  if (state_->infoUp) {
    vorbis_comment_clear(&state_->comment);
    vorbis_info_clear(&state_->info);
  }
}

bool VorbisDecoder::Open(const std::vector<uint8_t>& codecPrivate, std::string* error) {
  const auto fail = [&](const char* why) {
    if (error) *error = std::string("Vorbis: ") + why;
    return false;
  };
  if (state_->infoUp) return fail("opened twice");
  // Xiph lacing: a count byte (2), two sizes in 255-runs, the third header
  // takes the rest.
  if (codecPrivate.size() < 3 || codecPrivate[0] != 2) return fail("codec data is not three laced headers");
  size_t at = 1;
  uint64_t sizes[3] = {0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    for (;;) {
      // Sizes are sums of bytes up to the first one that is not 255: 300 is stored as 255, 45, and
      // 255 itself as 255, 0.
      if (at >= codecPrivate.size()) return fail("lace sizes past the codec data");
      const uint8_t b = codecPrivate[at++];
      sizes[i] += b;
      if (b != 255) break;
    }
  }
  // `at` is at most the data size here, so the subtraction cannot wrap; passing this test also
  // keeps the third size from going negative.
  if (sizes[0] + sizes[1] > codecPrivate.size() - at) return fail("headers past the codec data");
  sizes[2] = codecPrivate.size() - at - sizes[0] - sizes[1];
  vorbis_info_init(&state_->info);
  vorbis_comment_init(&state_->comment);
  // Set before the headers are parsed, so that the destructor clears both structures if one is
  // refused. From here on a second Open fails, whatever the outcome of this one.
  state_->infoUp = true;
  for (int i = 0; i < 3; ++i) {
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(codecPrivate.data() + at);
    packet.bytes = static_cast<long>(sizes[i]);
    // libvorbis accepts the first header only when it is marked as the beginning of the stream.
    packet.b_o_s = i == 0;
    packet.packetno = i;
    if (vorbis_synthesis_headerin(&state_->info, &state_->comment, &packet) != 0) return fail("a header refused");
    at += sizes[i];
  }
  if (state_->info.channels < 1 || state_->info.channels > 2) return fail("more than two channels");
  if (vorbis_synthesis_init(&state_->dsp, &state_->info) != 0) return fail("the decoder did not start");
  vorbis_block_init(&state_->dsp, &state_->block);
  state_->dspUp = true;
  // The three headers were packets 0 to 2, so sound starts at 3.
  state_->packetNo = 3;
  return true;
}

uint32_t VorbisDecoder::Channels() const { return state_->infoUp ? static_cast<uint32_t>(state_->info.channels) : 0; }

uint32_t VorbisDecoder::SampleRate() const { return state_->infoUp ? static_cast<uint32_t>(state_->info.rate) : 0; }

bool VorbisDecoder::Decode(const uint8_t* data, size_t size, std::vector<float>* samples) {
  if (!state_->dspUp || size == 0 || size > 0x7FFFFFFF) return false;
  ogg_packet packet{};
  packet.packet = const_cast<unsigned char*>(data);
  packet.bytes = static_cast<long>(size);
  packet.packetno = state_->packetNo++;
  if (vorbis_synthesis(&state_->block, &packet) != 0) return false;
  if (vorbis_synthesis_blockin(&state_->dsp, &state_->block) != 0) return false;
  float** pcm = nullptr;
  int n;
  const int channels = state_->info.channels;
  // Can yield nothing for the first sound packet, since Vorbis overlaps each block with the one
  // before; Decode still answers true.
  while ((n = vorbis_synthesis_pcmout(&state_->dsp, &pcm)) > 0) {
    const size_t at = samples->size();
    samples->resize(at + static_cast<size_t>(n) * channels);
    for (int i = 0; i < n; ++i) {
      // The library gives one array per channel, and the output interleaves them after what
      // `samples` already holds: in stereo, frame 3 of channel 1 lands at offset 7.
      for (int c = 0; c < channels; ++c) (*samples)[at + static_cast<size_t>(i) * channels + c] = pcm[c][i];
    }
    // Tells the library that these samples are used up; without it pcmout would offer the same
    // ones again and the loop would not end.
    vorbis_synthesis_read(&state_->dsp, n);
  }
  return true;
}

}  // namespace svid
