/*
 * Turns a WebM stream in memory into a flat list of tracks and frames, with the frame bytes packed
 * into one buffer. ReadContainer feeds the stream to libwebm's parser, which calls back into
 * Collector: the info sets the time scale, track entries decide what is kept, and cluster and
 * block headers set up the time and track that OnFrame then uses. These callbacks depend on stream
 * order, since a block is matched against the tracks collected so far. The first refusal is
 * remembered and stops the parse, and a failure leaves the container empty.
 */
#include "platform/video/svid_container.h"

#include <webm/buffer_reader.h>
#include <webm/callback.h>
#include <webm/element.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include <cmath>

namespace svid {
namespace {

// Carries state from one callback to the next: scale_ from the info, cluster_ from the cluster,
// then keep_ and frame_ from the block. Until an info element sets it, scale_ is 1000000 ns, or
// one millisecond a tick.
class Collector : public webm::Callback {
 public:
  Collector(Container* out, uint64_t streamSize) : out_(out), streamSize_(streamSize) {}

  // Every element's declared size must fit the stream before its body is
  // read: the parser would otherwise take memory for a string or binary
  // element of any size the stream names.
  webm::Status OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action) override {
    *action = webm::Action::kRead;
    // Each subtraction follows a test that its result cannot go below zero, so huge declared
    // values do not wrap. In a stream of 1000 bytes, an element at 900 with a 10-byte header may
    // hold 90 bytes; 91 is refused. Elements of unknown size pass, having no size to compare.
    if (metadata.size != webm::kUnknownElementSize &&
        (metadata.position > streamSize_ || metadata.header_size > streamSize_ - metadata.position ||
         metadata.size > streamSize_ - metadata.position - metadata.header_size)) {
      return Refuse("an element of " + std::to_string(metadata.size) + " bytes past the stream");
    }
    return webm::Status(webm::Status::kOkCompleted);
  }

  webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override {
    scale_ = info.timecode_scale.value();
    if (scale_ == 0) return Refuse("timecode scale 0");
    if (info.duration.is_present()) {
      // The scale is nanoseconds per tick, so dividing by 100 gives 100-ns units: 2500 ticks at
      // 1000000 make 25,000,000, or 2.5 seconds.
      const double d = info.duration.value() * static_cast<double>(scale_) / 100.0;
      // Written as a negated range so that NaN is refused too; the upper limit keeps the cast
      // within int64_t.
      if (!(d >= 0 && d < 9.2e18)) return Refuse("duration out of range");
      out_->duration100ns = static_cast<int64_t>(d);
    }
    return webm::Status(webm::Status::kOkCompleted);
  }

  webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override {
    ContainerTrack t;
    t.number = static_cast<uint32_t>(entry.track_number.value());
    t.codec = entry.codec_id.value();
    if (entry.codec_private.is_present()) t.codecPrivate = entry.codec_private.value();
    if (entry.track_type.value() == webm::TrackType::kVideo && t.codec == "V_VP8") {
      t.video = true;
      const uint64_t w = entry.video.value().pixel_width.value();
      const uint64_t h = entry.video.value().pixel_height.value();
      if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
        return Refuse("picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels");
      }
      t.width = static_cast<uint32_t>(w);
      t.height = static_cast<uint32_t>(h);
    } else if (entry.track_type.value() == webm::TrackType::kAudio && t.codec == "A_VORBIS") {
      t.sampleRate = entry.audio.value().sampling_frequency.value();
      const uint64_t channels = entry.audio.value().channels.value();
      // The negated form also catches a NaN rate.
      if (!(t.sampleRate >= 8000 && t.sampleRate <= 192000) || channels < 1 || channels > 2) {
        return Refuse("sound of an unplayable rate or channel count");
      }
      t.channels = static_cast<uint32_t>(channels);
    } else {
      // Not an error: the track stays out of the list, and Begin then finds no match for its
      // blocks.
      return webm::Status(webm::Status::kOkCompleted);  // a track the filters do not play
    }
    for (const ContainerTrack& other : out_->tracks) {
      if (other.number == t.number) return Refuse("track " + std::to_string(t.number) + " given twice");
    }
    out_->tracks.push_back(std::move(t));
    return webm::Status(webm::Status::kOkCompleted);
  }

  webm::Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster,
                              webm::Action* action) override {
    // Block times are relative to this, so it has to be stored before the cluster's blocks arrive.
    cluster_ = cluster.timecode.value();
    *action = webm::Action::kRead;
    return webm::Status(webm::Status::kOkCompleted);
  }

  webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block,
                                  webm::Action* action) override {
    return Begin(block.track_number, block.timecode, block.is_key_frame, action);
  }
  webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override {
    // A Block, unlike a SimpleBlock, carries no key flag, so its frames are recorded with key
    // false.
    return Begin(block.track_number, block.timecode, false, action);
  }

  webm::Status OnFrame(const webm::FrameMetadata& metadata, webm::Reader* reader,
                       std::uint64_t* bytes_remaining) override {
    // Frames of tracks that are not kept are still consumed, so the parser can go on to the next
    // element.
    if (!keep_) return Skip(reader, bytes_remaining);
    if (metadata.size > kMaxFrameBytes) return Refuse("a frame of " + std::to_string(metadata.size) + " bytes");
    if (out_->frames.size() >= kMaxFrames) return Refuse("more than " + std::to_string(kMaxFrames) + " frames");
    // The frame size was capped just above, so this sum cannot overflow.
    if (out_->data.size() + metadata.size > (1ull << 31)) return Refuse("more than 2 GiB of frames");
    // Frames laced into one block each start from the same frame_, and so share its track, time
    // and key flag.
    ContainerFrame f = frame_;
    f.offset = out_->data.size();
    f.size = metadata.size;
    out_->data.resize(out_->data.size() + metadata.size);
    uint8_t* at = out_->data.data() + f.offset;
    while (*bytes_remaining > 0) {
      std::uint64_t read = 0;
      const webm::Status status = reader->Read(static_cast<std::size_t>(*bytes_remaining), at, &read);
      at += read;
      *bytes_remaining -= read;
      // A read may deliver part of the frame, so the loop goes on as long as bytes arrive. When
      // none do, the buffer is cut back to where this frame began, leaving whole frames only.
      if (!status.completed_ok() && read == 0) {
        out_->data.resize(f.offset);
        return status;
      }
    }
    out_->frames.push_back(f);
    return webm::Status(webm::Status::kOkCompleted);
  }

  const std::string& Error() const { return error_; }

 private:
  webm::Status Begin(uint64_t track, int16_t relative, bool key, webm::Action* action) {
    *action = webm::Action::kRead;
    keep_ = false;
    for (const ContainerTrack& t : out_->tracks) keep_ = keep_ || t.number == track;
    // `relative` is signed and may point before the cluster's time: cluster 1000 and relative -20
    // at the default scale give 980,000,000 ns, stored as 9,800,000. A negative sum is refused,
    // even for a track that is not kept.
    const double ns = (static_cast<double>(cluster_) + relative) * static_cast<double>(scale_);
    if (!(ns >= 0 && ns < 9.2e20)) return Refuse("a frame time out of range");
    frame_ = ContainerFrame{};
    frame_.track = static_cast<uint32_t>(track);
    frame_.time100ns = static_cast<int64_t>(ns / 100);
    frame_.key = key;
    return webm::Status(webm::Status::kOkCompleted);
  }
  static webm::Status Skip(webm::Reader* reader, std::uint64_t* bytes_remaining) {
    while (*bytes_remaining > 0) {
      std::uint64_t skipped = 0;
      const webm::Status status = reader->Skip(*bytes_remaining, &skipped);
      *bytes_remaining -= skipped;
      if (!status.completed_ok() && skipped == 0) return status;
    }
    return webm::Status(webm::Status::kOkCompleted);
  }
  webm::Status Refuse(const std::string& why) {
    // Keeps the first reason; the status returned below is what ends the parse.
    if (error_.empty()) error_ = why;
    return webm::Status(webm::Status::kInvalidElementValue);
  }

  Container* out_;
  uint64_t streamSize_;
  uint64_t scale_ = 1000000;
  uint64_t cluster_ = 0;
  bool keep_ = false;
  ContainerFrame frame_;
  std::string error_;
};

}  // namespace

const ContainerTrack* Container::Video() const {
  for (const ContainerTrack& t : tracks) {
    if (t.video) return &t;
  }
  return nullptr;
}

const ContainerTrack* Container::Sound() const {
  for (const ContainerTrack& t : tracks) {
    // OnTrackEntry lets in just VP8 video and Vorbis sound, so a track that is not video is sound.
    if (!t.video) return &t;
  }
  return nullptr;
}

bool ReadContainer(const uint8_t* bytes, size_t size, Container* out, std::string* error) {
  *out = Container();
  webm::BufferReader reader(std::vector<std::uint8_t>(bytes, bytes + size));
  Collector collector(out, size);
  webm::WebmParser parser;
  const webm::Status status = parser.Feed(&collector, &reader);
  // A reason given by the collector wins over the parser's status, which would merely say that an
  // element's value was invalid.
  std::string why = collector.Error();
  if (why.empty() && !status.completed_ok()) {
    why = status.code == webm::Status::kOkPartial || status.code == webm::Status::kEndOfFile
              ? "the stream ends inside an element"
              : "not a WebM stream (parser status " + std::to_string(status.code) + ")";
  }
  // Sound is optional; a missing video track is a failure.
  if (why.empty() && out->Video() == nullptr) why = "no VP8 video track";
  if (why.empty()) {
    for (const ContainerFrame& f : out->frames) {
      if (f.offset + f.size > out->data.size()) why = "a frame past the stream";
    }
  }
  if (!why.empty()) {
    *out = Container();
    if (error) *error = "WebM: " + why;
    return false;
  }
  return true;
}

}  // namespace svid
