// TrafficStats: a record's traffic figures: the bytes and letters of every
// "REP" written for the object and of every "REP" applied to it, each a
// running total rolled once a second into a 64-sample history by the
// transport's statistics tick.
//
// Made on a record's first traffic. Game thread only.
#pragma once

#include <cstdint>

#include "engine/net/sample_ring.h"
#include "engine/net/transport.h"

class TrafficStats final : public oNet2::IStatisticsSeries {
 public:
  explicit TrafficStats(oNet2::Transport* transport) : transport_(transport) {
    if (transport_ != nullptr) transport_->AddSeries(this);
  }
  ~TrafficStats() {
    if (transport_ != nullptr) transport_->RemoveSeries(this);
  }
  TrafficStats(const TrafficStats&) = delete;
  TrafficStats& operator=(const TrafficStats&) = delete;

  void Advance() override {
    written.Advance();
    applied.Advance();
  }
  // The transport goes: the figures stay, the sampler stops.
  void Detach() {
    if (transport_ != nullptr) transport_->RemoveSeries(this);
    transport_ = nullptr;
  }

  // (bytes, letters).
  oNet2::SampleRing64 written;
  oNet2::SampleRing64 applied;
  uint64_t writtenBytes = 0;
  uint64_t appliedBytes = 0;

 private:
  oNet2::Transport* transport_;
};
