/*
 * Sums six signature channels over the registered sources once per update pass and publishes the
 * totals as atomics. A source reads its three values when attached, finds the ISignature on
 * activation and adds itself as a raw pointer. It must therefore remove itself before it dies,
 * which deactivation or its destructor does. Both settings readers check the block's size before
 * copying from it.
 */
#include "game/radar/signature_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/game_phase_hubs.h"

std::atomic<bool> SignatureComponent::gShortSettingsReported{false};
std::atomic<bool> SignatureSourceComponent::gBadSettingsReported{false};

const UpdatePass<SignatureComponent, &SignatureComponent::slot_, float, &SignatureComponent::Update>
    SignatureComponent::kPass;

namespace {

constexpr uint32_t kHeaderBytes = 8;
// The name follows the 4-byte placement at 8, hence 8 + 4 = 12.
constexpr uint32_t kNameOffset = 12;

}  // namespace

bool ReadSignatureSettings(const void* data, uint32_t bytes, int32_t* placement, oStringA* name) {
  *placement = 0;
  *name = oStringA();
  // Both outputs already hold their defaults, so a failing read leaves placement 0 and an empty
  // name. A block of exactly 12 bytes passes and has an empty name.
  if (data == nullptr || bytes < kNameOffset) return false;
  const auto* block = static_cast<const uint8_t*>(data);
  std::memcpy(placement, block + kHeaderBytes, sizeof *placement);
  // The name runs to its NUL or to the end of the block, never beyond.
  const auto* text = reinterpret_cast<const char*>(block + kNameOffset);
  const size_t limit = bytes - kNameOffset;
  const void* nul = std::memchr(text, 0, limit);
  // With a 16-byte block the limit is 4: the text "ab", NUL, "x" gives length 2, and four
  // characters without a NUL give 4.
  const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : limit;
  if (length != 0) name->AppendChars(text, static_cast<uint32_t>(length));
  return true;
}

// All or nothing: the values are checked in a local copy, so a short block or one NaN or infinity
// leaves the caller's array as it was.
bool ReadSignatureSourceSettings(const void* data, uint32_t bytes, float values[3]) {
  if (data == nullptr || bytes < SignatureSourceComponent::kSettingsBytes) return false;
  float read[3];
  std::memcpy(read, static_cast<const uint8_t*>(data) + kHeaderBytes, sizeof read);
  for (float value : read) {
    if (!std::isfinite(value)) return false;
  }
  std::memcpy(values, read, sizeof read);
  return true;
}

SignatureComponent::SignatureComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

// The hub reaches Update through slot_, a member, so the slot has to leave the hub before it is
// destroyed.
SignatureComponent::~SignatureComponent() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void SignatureComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISignature>(registry, this, clearing);
}

void SignatureComponent::OnAttached() {
  // The block's size is known from here on (not in the constructor).
  if (Data() == nullptr) return;
  if (!ReadSignatureSettings(Data(), DataBytes(), &placement_, &name_)) {
    if (!gShortSettingsReported.exchange(true)) {
      ObjectLogFormat(1, "%s: settings block of %u bytes is shorter than its %u; placement 0 and no name", kClassName,
                      DataBytes(), kNameOffset);
    }
  }
  // Also reached after a short block, then with placement 0.
  SubscriberSlot::MoveToList(slot_, kPass, placement_);
}

void SignatureComponent::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void SignatureComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void SignatureComponent::AddProvider(ISignatureSource* source) {
  if (source != nullptr) providers_.Append(source);
}

void SignatureComponent::RemoveProvider(ISignatureSource* source) { providers_.Remove(source); }

bool SignatureComponent::Update(float dt) {
  (void)dt;
  // Summing into locals keeps half-built totals from readers: sources giving 1.5 and 2.0 on a
  // channel show up as 3.5, never as 1.5. With no sources the totals are 0.
  float sums[kChannels] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (const ISignatureSource* source : providers_) {
    sums[0] += source->GetChannel0();
    sums[1] += source->GetChannel1();
    sums[2] += source->GetChannel2();
    sums[3] += source->GetChannel3();
    sums[4] += source->GetChannel4();
    sums[5] += source->GetChannel5();
  }
  // Each channel is stored on its own with relaxed order, so a reader on another thread may see
  // channels from two different passes.
  for (uint32_t i = 0; i < kChannels; ++i) sums_[i].store(sums[i], std::memory_order_relaxed);
  return false;
}

SignatureSourceComponent::SignatureSourceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

SignatureSourceComponent::~SignatureSourceComponent() {
  // Covers destruction without a prior deactivation; otherwise the list would keep a dangling
  // pointer that Update calls.
  if (registered_ != nullptr) registered_->RemoveProvider(this);
}

void SignatureSourceComponent::OnAttached() {
  inert_ = !ReadSignatureSourceSettings(Data(), DataBytes(), values_);
  if (inert_ && !gBadSettingsReported.exchange(true)) {
    ObjectLogFormat(1,
                    "%s: settings block of %u bytes is short or holds a value that is not finite; the source is inert",
                    kClassName, DataBytes());
  }
}

void SignatureSourceComponent::OnActivated() {
  // The second test stops a repeated activation from adding the source twice. If no ISignature is
  // found, registered_ stays null and the next activation looks again.
  if (inert_ || registered_ != nullptr) return;
  registered_ = LookupInterface<ISignature>();
  if (registered_ != nullptr) registered_->AddProvider(this);
}

void SignatureSourceComponent::OnDeactivated() {
  if (registered_ == nullptr) return;
  registered_->RemoveProvider(this);
  // Clearing the pointer keeps the destructor from removing the source again and lets a later
  // activation register it anew.
  registered_ = nullptr;
}
