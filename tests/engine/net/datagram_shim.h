// DatagramShim: a comms put between a transport's stress wrapper and its UDP
// comms that drops, duplicates, holds back (reorders) and corrupts outgoing
// datagrams on a seeded schedule.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/net/datagram_comms.h"
#include "engine/net/transport.h"

namespace oNet2::test {

// Each rate is compared with a draw from 0 up to 1, so 0.0 never triggers. The same seed and the
// same sequence of sends repeat the same faults.
struct ShimSettings {
  double drop = 0.0;
  double duplicate = 0.0;
  double holdBack = 0.0;  // sent after the next datagram
  double corrupt = 0.0;
  uint32_t seed = 1;
};

class DatagramShim final : public DatagramComms {
 public:
  // Takes ownership of inner, which the destructor deletes.
  DatagramShim(DatagramComms* inner, const ShimSettings& settings)
      : inner_(inner), settings_(settings), random_(settings.seed) {
    // The caller writes into words_ and not into the inner comms' buffer, so a datagram can be
    // altered, kept or dropped before the inner comms sees it.
    buffer_.words = words_;
    buffer_.sizeInBits = sizeof(words_) * 8;
  }
  ~DatagramShim() override { delete inner_; }
  bool Open(Transport* transport, uint16_t port, uint16_t portMax) override {
    transport_ = transport;
    return inner_->Open(transport, port, portMax);
  }
  oStringA HostName() const override { return inner_->HostName(); }
  Address BoundAddress() const override { return inner_->BoundAddress(); }
  void Poll(float dt) override {
    // Retries what stayed queued when the inner comms had no buffer. Held datagrams are not
    // released here; they wait for a later Send that gets through.
    Flush();
    inner_->Poll(dt);
  }
  SendBuffer* GetSendBuffer() override { return &buffer_; }
  void Send(SendCompletion* completion, uint32_t bits, const Address& to) override {
    // Released at once, whatever becomes of the datagram; Flush gets a completion of its own for
    // each real send.
    if (completion != nullptr) completion->Release();
    // Rounded up to whole bytes: 13 bits take 2.
    Outgoing datagram{to, bits, std::vector<uint8_t>((bits + 7) / 8)};
    std::memcpy(datagram.bytes.data(), words_, datagram.bytes.size());
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // The draws come in a set order, and a dropped datagram uses just one, so moving or adding a
    // draw changes the schedule of every seed.
    if (chance(random_) < settings_.drop) return;
    if (chance(random_) < settings_.corrupt) {
      // Bit 13, for example, is byte 1 with mask 32.
      const uint32_t bit = static_cast<uint32_t>(random_() % bits);
      datagram.bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
    const bool twice = chance(random_) < settings_.duplicate;
    // A held datagram is kept once, even if it was also drawn for duplication.
    if (chance(random_) < settings_.holdBack) {
      held_.push_back(datagram);
      return;
    }
    queue_.push_back(datagram);
    if (twice) queue_.push_back(datagram);
    // If A was held and B is sent now, the order becomes B, A.
    for (Outgoing& late : held_) queue_.push_back(late);
    held_.clear();
    Flush();
  }
  void SetMtu(uint32_t bytes) override { inner_->SetMtu(bytes); }
  void SetDontFragment(bool on) override { inner_->SetDontFragment(on); }
  void SetSendBufferSize(uint32_t bytes) override { inner_->SetSendBufferSize(bytes); }

  static DatagramComms* Wrap(DatagramComms* inner, void* settings) {
    return new DatagramShim(inner, *static_cast<ShimSettings*>(settings));
  }

 private:
  struct Outgoing {
    Address to;
    uint32_t bits;
    std::vector<uint8_t> bytes;
  };
  // Sends from the front until the inner comms has no buffer, and keeps the rest in order. Open
  // must have set transport_ before anything is queued.
  void Flush() {
    size_t done = 0;
    for (; done < queue_.size(); ++done) {
      SendBuffer* out = inner_->GetSendBuffer();
      if (out == nullptr) break;
      std::memcpy(out->words, queue_[done].bytes.data(), queue_[done].bytes.size());
      SendCompletion* completion = transport_->GetSendCompletion();
      completion->AddRef();
      inner_->Send(completion, queue_[done].bits, queue_[done].to);
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(done));
  }

  DatagramComms* inner_;
  Transport* transport_ = nullptr;
  ShimSettings settings_;
  std::mt19937 random_;
  uint32_t words_[DatagramComms::kDatagramBytes / 4 + 1] = {};
  SendBuffer buffer_;
  std::vector<Outgoing> queue_;
  std::vector<Outgoing> held_;
};

}  // namespace oNet2::test
