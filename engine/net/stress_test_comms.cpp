#include "engine/net/stress_test_comms.h"

#include <atomic>
#include <cmath>

#include "engine/net/transport.h"
#include "src/core/serialisation/random.h"

namespace oNet2 {

namespace {
std::atomic<uint32_t> gTotalSent{0};
}

uint32_t StressTestComms::TotalSent() { return gTotalSent.load(); }

StressTestComms::StressTestComms(DatagramComms* inner) : inner_(inner) {}

StressTestComms::~StressTestComms() {
  for (Delayed& delayed : delayed_) {
    if (delayed.completion != nullptr) delayed.completion->Release();
  }
  delete inner_;
}

void StressTestComms::Configure(float dropProbability, float meanDelay, uint32_t rateLimit, uint32_t budgetMaximum) {
  dropProbability_ = dropProbability;
  meanDelay_ = meanDelay;
  rateLimit_ = rateLimit;
  budgetMaximum_ = static_cast<float>(budgetMaximum);
  budget_ = budgetMaximum_;
}

bool StressTestComms::Open(Transport* transport, uint16_t port, uint16_t portMax) {
  transport_ = transport;
  return inner_ != nullptr && inner_->Open(transport, port, portMax);
}

oStringA StressTestComms::HostName() const { return inner_ != nullptr ? inner_->HostName() : oStringA(); }
Address StressTestComms::BoundAddress() const { return inner_ != nullptr ? inner_->BoundAddress() : Address(); }
void StressTestComms::SetMtu(uint32_t bytes) {
  if (inner_ != nullptr) inner_->SetMtu(bytes);
}
void StressTestComms::SetDontFragment(bool on) {
  if (inner_ != nullptr) inner_->SetDontFragment(on);
}
void StressTestComms::SetSendBufferSize(uint32_t bytes) {
  if (inner_ != nullptr) inner_->SetSendBufferSize(bytes);
}

SendBuffer* StressTestComms::GetSendBuffer() {
  if (inner_ == nullptr) return nullptr;
  SendBuffer* buffer = inner_->GetSendBuffer();
  if (buffer == nullptr) return nullptr;
  if (rateLimit_ != 0 && budget_ < static_cast<float>(buffer->sizeInBits / 8)) return nullptr;
  return buffer;
}

void StressTestComms::Charge(uint32_t bytes) {
  if (rateLimit_ != 0) budget_ -= static_cast<float>(bytes);
}

void StressTestComms::Send(SendCompletion* completion, uint32_t bits, const Address& to) {
  const uint32_t bytes = (bits + 7) / 8;
  const uint32_t total = gTotalSent.fetch_add(1) + 1;
  if (dropProbability_ > 0.0f && RandomUnit() < dropProbability_) {
    ++dropped_;
    if (transport_ != nullptr && transport_->LogEnabled(1)) {
      transport_->LogAtLevel(
          1, oStringA::FromFormat("StressTestDatagramComms: packet to %s discarded [%d] %d/%d = %.2f",
                                  to.ToString().Text(), static_cast<int>(bytes), static_cast<int>(dropped_),
                                  static_cast<int>(total), 100.0 * dropped_ / total));
    }
    Charge(bytes);
    if (completion != nullptr) completion->Release();
    return;
  }
  if (meanDelay_ > 0.0f) {
    SendBuffer* buffer = inner_ != nullptr ? inner_->GetSendBuffer() : nullptr;
    Delayed delayed;
    delayed.remaining = meanDelay_ * RandomFloatRange(0.75f, 1.25f);
    delayed.completion = completion;
    delayed.to = to;
    delayed.bits = bits;
    if (buffer != nullptr) delayed.words.assign(buffer->words, buffer->words + (bits + 31) / 32);
    delayed_.push_back(std::move(delayed));
    return;
  }
  if (inner_ != nullptr) {
    inner_->Send(completion, bits, to);
  } else if (completion != nullptr) {
    completion->Release();
  }
  Charge(bytes);
}

void StressTestComms::Poll(float dt) {
  if (rateLimit_ != 0 && budgetMaximum_ > 0.0f) {
    const float f = (budgetMaximum_ - budget_) / budgetMaximum_;
    smoothedUse_ = f + std::exp(-2.0f * dt) * (smoothedUse_ - f);
    budget_ += dt * static_cast<float>(rateLimit_);
    if (budget_ > budgetMaximum_) budget_ = budgetMaximum_;
  }
  for (size_t i = 0; i < delayed_.size();) {
    Delayed& delayed = delayed_[i];
    delayed.remaining -= dt;
    if (delayed.remaining > 0.0f) {
      ++i;
      continue;
    }
    SendBuffer* buffer = inner_ != nullptr ? inner_->GetSendBuffer() : nullptr;
    const uint32_t bytes = (delayed.bits + 7) / 8;
    if (buffer == nullptr || (rateLimit_ != 0 && budget_ < static_cast<float>(bytes))) break;
    const uint32_t words = static_cast<uint32_t>(delayed.words.size());
    for (uint32_t w = 0; w < words && w * 32 < buffer->sizeInBits; ++w) buffer->words[w] = delayed.words[w];
    inner_->Send(delayed.completion, delayed.bits, delayed.to);
    Charge(bytes);
    delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (inner_ != nullptr) inner_->Poll(dt);
}

}  // namespace oNet2
