#include "engine/net/queued_letter.h"

#include <new>

#include "engine/net/letter_class.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/net_pools.h"
#include "engine/net/transport.h"

namespace oNet2 {

namespace {

class DefaultRateProvider final : public RateProvider {
 public:
  RateProvider* Clone() const override { return const_cast<DefaultRateProvider*>(this); }
  bool IsShared() const override { return true; }
};

class ZeroRateProvider final : public RateProvider {
 public:
  float RateFactor(const Machine&) const override { return 0.0f; }
  RateProvider* Clone() const override { return const_cast<ZeroRateProvider*>(this); }
  bool IsShared() const override { return true; }
};

void DestroyProvider(const RateProvider* provider) {
  if (provider != nullptr && !provider->IsShared()) delete provider;
}

}  // namespace

float RateProvider::RateFactor(const Machine&) const { return 1.0f; }

bool RateProvider::StillWanted(const Machine&) const { return true; }

const RateProvider& RateProvider::Default() {
  static const DefaultRateProvider provider;
  return provider;
}

const RateProvider& RateProvider::Zero() {
  static const ZeroRateProvider provider;
  return provider;
}

void QueuedLetterSchedule::OnDue() {
  if (Machine* machine = owner_.GetMachine()) machine->m_wantsToSend.store(true, std::memory_order_relaxed);
}

float QueuedLetterSchedule::RateFactor() { return owner_.RateFactorFor(); }

uint32_t QueuedLetter::PoolElementSize() { return static_cast<uint32_t>(sizeof(QueuedLetter)); }

QueuedLetter::QueuedLetter() : schedule_(*this) {}

QueuedLetter::~QueuedLetter() { DestroyProvider(provider_.exchange(nullptr)); }

void QueuedLetter::SetProvider(const RateProvider* provider) {
  const RateProvider* copy = provider != nullptr ? provider->Clone() : nullptr;
  DestroyProvider(provider_.exchange(copy));
}

void QueuedLetter::UseZeroProvider() { DestroyProvider(provider_.exchange(&RateProvider::Zero())); }

float QueuedLetter::RateFactorFor() const {
  const RateProvider* provider = provider_.load(std::memory_order_acquire);
  Machine* machine = machine_.Get();
  if (provider == nullptr || machine == nullptr) return 0.0f;
  return provider->RateFactor(*machine);
}

bool QueuedLetter::StillWanted() {
  if (wanted_ == 0) {
    const RateProvider* provider = provider_.load(std::memory_order_acquire);
    Machine* machine = machine_.Get();
    const bool wanted = provider == nullptr || machine == nullptr || provider->StillWanted(*machine);
    wanted_ = wanted ? 1 : 2;
  }
  return wanted_ == 1;
}

bool QueuedLetter::ChangeState(uint32_t from, uint32_t to) {
  return state_.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

void QueuedLetter::Release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  DestroyProvider(provider_.exchange(nullptr));
  if (transport_ != nullptr) transport_->UnlinkQueuedLetter(this);
  letter_.Reset();
  machine_.Release();
  schedule_.Leave();
  this->~QueuedLetter();
  NetPools::FreeQueuedLetter(this);
}

LetterRequestHandle::LetterRequestHandle(QueuedLetter* letter) : letter_(letter) {
  if (letter_ != nullptr) letter_->AddRef();
}

LetterRequestHandle::LetterRequestHandle(const LetterRequestHandle& other) : letter_(other.letter_) {
  if (letter_ != nullptr) letter_->AddRef();
}

LetterRequestHandle& LetterRequestHandle::operator=(const LetterRequestHandle& other) {
  if (other.letter_ != nullptr) other.letter_->AddRef();
  Reset();
  letter_ = other.letter_;
  return *this;
}

void LetterRequestHandle::Reset() {
  QueuedLetter* letter = letter_;
  letter_ = nullptr;
  if (letter != nullptr) letter->Release();
}

uint32_t LetterRequestHandle::GetState() const { return letter_ != nullptr ? letter_->State() : kLetterFailed; }

void LetterRequestHandle::Cancel() {
  if (letter_ == nullptr) return;
  const LetterRef letter = letter_->GetLetter();
  if (letter_->ChangeState(kLetterPending, kLetterCancelled)) letter_->DropLetter();
  Machine* machine = letter_->GetMachine();
  Transport* transport = machine != nullptr ? machine->GetTransport() : nullptr;
  if (transport != nullptr && transport->LogEnabled(1)) {
    oStringA line("CANCEL:");
    line += machine->Describe();
    line += oStringA("|");
    LetterClass* letterClass = letter ? transport->GetLetterClass(letter->Id()) : nullptr;
    const Letter* letterObject = letter.Get();
    if (letter && letter->SizeInBits() != 0 && letterClass != nullptr) {
      line += DescribeLetter(*transport, *letterObject, machine);
      transport->LogAtLevel(1, line);
    } else if (transport->LogEnabled(2)) {
      line += oStringA("(pending letter request)");
      transport->LogAtLevel(2, line);
    }
  }
  letter_->UseZeroProvider();
}

bool QueuedLetterBefore(const QueuedLetter& a, const QueuedLetter& b) {
  const float ka = a.Schedule().Key();
  const float kb = b.Schedule().Key();
  if (ka != kb) return ka > kb;
  return a.QueueOrder() < b.QueueOrder();
}

}  // namespace oNet2
