/*
 * Encodes a striped picture and a sine tone and wraps the packets in EBML. WebmWriter::Write
 * checks the parameters, runs EncodeVideo and then EncodeSound, merges their blocks by time and
 * hands them to Mux. Elements are built from the inside out: a child's body is finished in its own
 * byte vector before Element writes id, size and body to the parent, so no size is patched
 * afterwards. The merge and the cluster loop in Mux both depend on blocks arriving in time order.
 */
#include "tools/standin_video/webm_writer.h"

#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr double kPi = 3.14159265358979323846;

// EBML: element ids are written as their own bytes, sizes as 8-byte vints.
void Id(std::vector<uint8_t>* out, uint32_t id) {
  // An id already contains its length marker, so its leading zero bytes are dropped and nothing is
  // added: 0xA3 goes out as one byte, 0x4286 as 42 86.
  int bytes = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(id >> (8 * i)));
}

void Size(std::vector<uint8_t>* out, uint64_t size) {
  // The leading 0x01 marks an 8-byte size and leaves 56 bits for the value: 300 becomes 01 00 00
  // 00 00 00 01 2C.
  out->push_back(0x01);
  for (int i = 6; i >= 0; --i) out->push_back(static_cast<uint8_t>(size >> (8 * i)));
}

void Element(std::vector<uint8_t>* out, uint32_t id, const std::vector<uint8_t>& body) {
  Id(out, id);
  Size(out, body.size());
  out->insert(out->end(), body.begin(), body.end());
}

void Unsigned(std::vector<uint8_t>* out, uint32_t id, uint64_t value) {
  std::vector<uint8_t> body;
  // Uses the fewest big-endian bytes, but at least one, so 0 still has a body; 1000000 takes
  // three, 0F 42 40. The limit of 8 also keeps the shift below 64 bits, where it would be
  // undefined.
  int bytes = 1;
  while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
  for (int i = bytes - 1; i >= 0; --i) body.push_back(static_cast<uint8_t>(value >> (8 * i)));
  Element(out, id, body);
}

void Float(std::vector<uint8_t>* out, uint32_t id, double value) {
  uint64_t bits = 0;
  // Copies the bit pattern rather than converting the number; the shifts below then give
  // big-endian order on any host.
  std::memcpy(&bits, &value, 8);
  std::vector<uint8_t> body;
  for (int i = 7; i >= 0; --i) body.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  Element(out, id, body);
}

void Text(std::vector<uint8_t>* out, uint32_t id, const std::string& text) {
  Element(out, id, std::vector<uint8_t>(text.begin(), text.end()));
}

// Xiph lacing of the three Vorbis headers.
std::vector<uint8_t> VorbisPrivate(const ogg_packet* headers) {
  // The first byte is the number of packets less one. Only the first two lengths follow, as the
  // third packet is whatever remains.
  std::vector<uint8_t> out = {2};
  for (int i = 0; i < 2; ++i) {
    long n = headers[i].bytes;
    // A length is a run of 255s closed by a smaller byte: 600 becomes 255 255 90. Exactly 255
    // becomes 255 0, which is why the test is >= and the closing byte is written even when it is
    // zero.
    while (n >= 255) {
      out.push_back(255);
      n -= 255;
    }
    out.push_back(static_cast<uint8_t>(n));
  }
  for (int i = 0; i < 3; ++i) out.insert(out.end(), headers[i].packet, headers[i].packet + headers[i].bytes);
  return out;
}

// Returns false so that callers can set the reason and leave in one statement; a null error is
// allowed.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool EncodeVideo(const StandInVideoParams& p, std::vector<WebmBlock>* blocks, std::string* error) {
  vpx_codec_enc_cfg_t cfg;
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
    return Fail(error, "no VP8 encoder configuration");
  }
  cfg.g_w = p.width;
  cfg.g_h = p.height;
  // One time unit is one frame, so the frame index serves as the timestamp and 1 as the duration
  // in vpx_codec_encode.
  cfg.g_timebase.num = 1;
  cfg.g_timebase.den = static_cast<int>(p.framesPerSecond);
  cfg.rc_target_bitrate = p.bitrateKbps;
  // The encoder holds back no frames for lookahead.
  cfg.g_lag_in_frames = 0;
  cfg.kf_max_dist = p.framesPerSecond;  // a keyframe a second
  cfg.g_threads = 1;
  vpx_codec_ctx_t codec;
  if (vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
    return Fail(error, "the VP8 encoder did not start");
  }
  vpx_image_t image;
  if (!vpx_img_alloc(&image, VPX_IMG_FMT_I420, p.width, p.height, 1)) {
    vpx_codec_destroy(&codec);
    return Fail(error, "no picture memory");
  }
  const auto frames = static_cast<uint32_t>(std::lround(p.seconds * p.framesPerSecond));
  bool ok = true;
  // Runs one pass more than there are frames: the last one passes a null image, which flushes the
  // encoder. The default 2 s at 30 gives 60 pictures and 61 passes.
  for (uint32_t f = 0; f <= frames && ok; ++f) {
    const bool flush = f == frames;
    if (!flush) {
      for (uint32_t y = 0; y < p.height; ++y) {
        // Rows lie a stride apart, which may be more than the width.
        uint8_t* row = image.planes[VPX_PLANE_Y] + static_cast<size_t>(y) * image.stride[VPX_PLANE_Y];
        for (uint32_t x = 0; x < p.width; ++x) row[x] = StandInStripeLuma(p, x, f);
      }
      for (int plane : {VPX_PLANE_U, VPX_PLANE_V}) {
        for (uint32_t y = 0; y < (p.height + 1) / 2; ++y) {
          std::memset(image.planes[plane] + static_cast<size_t>(y) * image.stride[plane], 128, (p.width + 1) / 2);
        }
      }
    }
    if (vpx_codec_encode(&codec, flush ? nullptr : &image, f, 1, 0, VPX_DL_GOOD_QUALITY) != VPX_CODEC_OK) {
      // Leaves the loop instead of returning, so the image and the codec are still released below.
      ok = Fail(error, "VP8 encoding failed");
      break;
    }
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec, &iter)) {
      if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
      WebmBlock block;
      block.track = 1;
      // Turns a frame index into milliseconds, multiplying first to keep precision: frame 31 at 30
      // a second is 31000 / 30 = 1033.
      block.timeMs = static_cast<uint64_t>(packet->data.frame.pts) * 1000 / p.framesPerSecond;
      block.key = (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
      const auto* bytes = static_cast<const uint8_t*>(packet->data.frame.buf);
      // The packet's buffer belongs to the codec, so the bytes are copied before the next encode
      // call.
      block.data.assign(bytes, bytes + packet->data.frame.sz);
      blocks->push_back(std::move(block));
    }
  }
  vpx_img_free(&image);
  vpx_codec_destroy(&codec);
  return ok;
}

bool EncodeSound(const StandInVideoParams& p, WebmTrack* track, std::vector<WebmBlock>* blocks, std::string* error) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, static_cast<long>(p.channels), static_cast<long>(p.sampleRate), 0.3f) != 0) {
    vorbis_info_clear(&info);
    return Fail(error, "the Vorbis encoder refused the format");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_packet headers[3];
  vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
  // Copies the header bytes now, as the packets point into memory that the encoder state owns.
  track->codecPrivate = VorbisPrivate(headers);
  const auto total = static_cast<uint64_t>(std::lround(p.seconds * p.sampleRate));
  uint64_t written = 0;
  ogg_int64_t lastGranule = 0;
  // Moves all packets that are ready from the encoder into blocks; it runs after each chunk and
  // once more after the end of the stream.
  const auto drain = [&] {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        WebmBlock b;
        b.track = 2;
        b.key = true;
        // A granule position marks the end of its packet, so a block starts at the position of the
        // packet before it, and the first at 0. A previous position of 48000 at 48 kHz gives 1000
        // ms. The time must be taken before lastGranule is updated.
        b.timeMs = static_cast<uint64_t>(std::max<ogg_int64_t>(0, lastGranule)) * 1000 / p.sampleRate;
        lastGranule = packet.granulepos;
        b.data.assign(packet.packet, packet.packet + packet.bytes);
        blocks->push_back(std::move(b));
      }
    }
  };
  while (written < total) {
    const auto n = static_cast<int>(std::min<uint64_t>(1024, total - written));
    float** buffer = vorbis_analysis_buffer(&dsp, n);
    for (int i = 0; i < n; ++i) {
      // Time comes from the absolute sample index, so the sine runs on without a jump between
      // chunks.
      const double t = static_cast<double>(written + static_cast<uint64_t>(i)) / p.sampleRate;
      const auto v = static_cast<float>(p.toneAmplitude * std::sin(2 * kPi * p.toneHz * t));
      for (uint32_t c = 0; c < p.channels; ++c) buffer[c][i] = v;
    }
    vorbis_analysis_wrote(&dsp, n);
    written += static_cast<uint64_t>(n);
    drain();
  }
  // Zero samples tell the encoder that the stream has ended; the drain after it collects what was
  // still held back.
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  // Released in reverse order of setup, with info last because the encoder state refers to it.
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return true;
}

}  // namespace

uint8_t StandInStripeLuma(const StandInVideoParams& params, uint32_t x, uint32_t frame) {
  const uint64_t period = 2ull * params.stripeWidth;
  // Adding a period first keeps the unsigned subtraction from wrapping. With 16-pixel stripes and
  // speed 4, column 4 of frame 1 gives 4 + 32 - 4 = 32, stripe 2, bright, just as column 0 was in
  // frame 0. stripeWidth must not be zero.
  const uint64_t shifted = x + period - (static_cast<uint64_t>(frame) * params.stripeSpeed) % period;
  return (shifted / params.stripeWidth) % 2 == 0 ? 235 : 16;
}

std::vector<uint8_t> WebmWriter::Mux(const std::vector<WebmTrack>& tracks, const std::vector<WebmBlock>& blocks,
                                     double durationMs) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> header;
  Unsigned(&header, 0x4286, 1);  // EBMLVersion
  Unsigned(&header, 0x42F7, 1);  // EBMLReadVersion
  Unsigned(&header, 0x42F2, 4);  // EBMLMaxIDLength
  Unsigned(&header, 0x42F3, 8);  // EBMLMaxSizeLength
  Text(&header, 0x4282, "webm");
  Unsigned(&header, 0x4287, 2);  // DocTypeVersion
  Unsigned(&header, 0x4285, 2);  // DocTypeReadVersion
  Element(&out, 0x1A45DFA3, header);

  std::vector<uint8_t> segment;
  std::vector<uint8_t> info;
  Unsigned(&info, 0x2AD7B1, 1000000);  // TimecodeScale: 1 ms
  Float(&info, 0x4489, durationMs);
  Text(&info, 0x4D80, "standin_video");
  Text(&info, 0x5741, "standin_video");
  Element(&segment, 0x1549A966, info);
  std::vector<uint8_t> trackList;
  for (const WebmTrack& t : tracks) {
    std::vector<uint8_t> entry;
    Unsigned(&entry, 0xD7, t.number);
    Unsigned(&entry, 0x73C5, t.number);
    Unsigned(&entry, 0x83, t.video ? 1 : 2);
    Text(&entry, 0x86, t.codec);
    if (!t.codecPrivate.empty()) Element(&entry, 0x63A2, t.codecPrivate);
    std::vector<uint8_t> detail;
    if (t.video) {
      Unsigned(&detail, 0xB0, t.width);
      Unsigned(&detail, 0xBA, t.height);
      Element(&entry, 0xE0, detail);
    } else {
      Float(&detail, 0xB5, t.sampleRate);
      Unsigned(&detail, 0x9F, t.channels);
      Element(&entry, 0xE1, detail);
    }
    Element(&trackList, 0xAE, entry);
  }
  Element(&segment, 0x1654AE6B, trackList);
  // One cluster a second; block times relative to it.
  size_t i = 0;
  while (i < blocks.size()) {
    // Rounds the first waiting block's time down to a whole second, 2345 to 2000, so a second
    // without blocks gets no cluster. That block always fits the inner loop, so each round makes
    // progress.
    const uint64_t clusterTime = blocks[i].timeMs / 1000 * 1000;
    std::vector<uint8_t> cluster;
    Unsigned(&cluster, 0xE7, clusterTime);
    for (; i < blocks.size() && blocks[i].timeMs < clusterTime + 1000; ++i) {
      const WebmBlock& b = blocks[i];
      std::vector<uint8_t> body;
      body.push_back(static_cast<uint8_t>(0x80 | b.track));
      // With blocks in time order this is 0 to 999, well inside the signed 16 bits of the field.
      const auto relative = static_cast<int16_t>(b.timeMs - clusterTime);
      body.push_back(static_cast<uint8_t>(static_cast<uint16_t>(relative) >> 8));
      body.push_back(static_cast<uint8_t>(relative & 0xFF));
      body.push_back(b.key ? 0x80 : 0x00);
      body.insert(body.end(), b.data.begin(), b.data.end());
      Element(&cluster, 0xA3, body);
    }
    Element(&segment, 0x1F43B675, cluster);
  }
  Element(&out, 0x18538067, segment);
  return out;
}

bool WebmWriter::Write(const StandInVideoParams& params, std::vector<uint8_t>* out, std::string* error) {
  if (params.width < 16 || params.height < 16 || params.width > 8192 || params.height > 8192 || params.width % 2 != 0 ||
      params.height % 2 != 0) {
    return Fail(error, "the picture must be 16-8192 pixels each way, even");
  }
  // The negated range test also refuses a NaN duration, which would pass a test for being out of
  // range.
  if (params.framesPerSecond == 0 || params.framesPerSecond > 120 || !(params.seconds > 0 && params.seconds <= 600)) {
    return Fail(error, "frames a second 1-120 and 0-600 seconds");
  }
  // StandInStripeLuma divides by this width.
  if (params.stripeWidth == 0) return Fail(error, "stripes need a width");
  std::vector<WebmTrack> tracks(1);
  tracks[0].number = 1;
  tracks[0].codec = "V_VP8";
  tracks[0].width = params.width;
  tracks[0].height = params.height;
  std::vector<WebmBlock> video, sound;
  if (!EncodeVideo(params, &video, error)) return false;
  if (params.sound) {
    WebmTrack audio;
    audio.number = 2;
    audio.video = false;
    audio.codec = "A_VORBIS";
    audio.sampleRate = params.sampleRate;
    audio.channels = params.channels;
    if (!EncodeSound(params, &audio, &sound, error)) return false;
    // Added only after EncodeSound, which fills in codecPrivate, since the list takes a copy.
    tracks.push_back(audio);
  }
  std::vector<WebmBlock> all;
  // On equal times std::merge takes the first range first, so the picture precedes the sound at
  // time 0.
  std::merge(video.begin(), video.end(), sound.begin(), sound.end(), std::back_inserter(all),
             [](const WebmBlock& a, const WebmBlock& b) { return a.timeMs < b.timeMs; });
  *out = Mux(tracks, all, params.seconds * 1000);
  return true;
}
