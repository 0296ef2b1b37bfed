// BadDatagramLog: counts the datagrams the packet reader refuses (and the
// letter errors of those it reads), per source address and reason, and
// decides which of them get a log line of their own.
//
// Anyone can send a datagram with any source address, so a line for every
// bad one would let a sender fill the log. The first datagram of each
// source and reason gets its line, while no more than kFirstLinesPerSecond
// such lines were written in the current second; everything else is counted
// and written as one summary line at most once a second.
//
// Game thread only (the packet reader and the transport update).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/address.h"
#include "engine/net/transport_types.h"
#include "src/core/text/string.h"

namespace oNet2 {

class BadDatagramLog {
 public:
  static constexpr uint32_t kFirstLinesPerSecond = 8;
  // Sources remembered at once; sources beyond it are counted, never
  // written one by one.
  static constexpr uint32_t kMaxSources = 256;
  // A source without a bad datagram for this long is forgotten, so that a
  // fault that comes back is written again.
  static constexpr float kForgetSeconds = 60.0f;

  // Counts one bad datagram; true when its line should be written now.
  // `detail` tells problems of one reason apart (the letter errors' texts);
  // each has a first line of its own.
  bool Count(const Address& from, BadDatagramReason reason, uint32_t detail = 0);
  // Advances the clock by dt seconds. Once a second at most, when anything
  // was counted without its own line, answers the summary line (else empty).
  oStringA Advance(float dt);
  // Every bad datagram of that reason so far.
  uint64_t Total(BadDatagramReason reason) const { return totals_[static_cast<uint32_t>(reason)]; }
  // Bad datagrams of that source and reason counted while it is remembered.
  uint64_t CountFor(const Address& from, BadDatagramReason reason) const;
  // A detail value for a text (FNV-1a).
  static uint32_t DetailOf(const oStringA& text);
  uint32_t SourceCount() const { return static_cast<uint32_t>(sources_.size()); }

 private:
  struct Source {
    Address address;
    BadDatagramReason reason = BadDatagramReason::kShortPacket;
    uint32_t detail = 0;
    uint64_t count = 0;
    uint64_t unwritten = 0;  // since the last summary, without a line
    float idle = 0.0f;
  };

  std::vector<Source> sources_;
  uint64_t totals_[kBadDatagramReasons] = {};
  // Counted since the last summary without a line of their own.
  uint64_t unwritten_[kBadDatagramReasons] = {};
  uint32_t linesThisSecond_ = 0;
  float secondClock_ = 0.0f;
  float sinceSummary_ = 0.0f;
};

}  // namespace oNet2
