/*
 * Turns the activity's data words into one pip request and keeps it from start to stop. The plant
 * is looked up once at construction, but the distributor is asked for at each use, because the
 * plant may have none at the moment.
 */
#include "game/ship_modules/request_power_distribution.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/readiness_reporter.h"

RequestPowerDistribution::RequestPowerDistribution(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  plant_ = owner != nullptr ? owner->LookupInterface<IPowerPlant>() : nullptr;
}

IPowerDistributor* RequestPowerDistribution::Distributor() const {
  return plant_ != nullptr ? plant_->GetDistributor() : nullptr;
}

bool RequestPowerDistribution::IsReadyToStart(ReadinessReporter& reporter) {
  if (plant_ == nullptr) return reporter.AppendFormat("Waiting for interface %s that isn't bound", "IPowerPlant");
  return Distributor() != nullptr;
}

void RequestPowerDistribution::Start() {
  IPowerDistributor* distributor = Distributor();
  if (distributor == nullptr) return;
  const int32_t priority = static_cast<int32_t>(Param(0));
  PipDistribution pips;
  const uint32_t count = Param(2);
  // An unreadable table still leads to a request, one in which this code sets no channel.
  if (const auto* table = DataTable<ChannelPips>(Param(1), count)) {
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t channel = plant_->MapChannel(table[i].channel);
      // The check guards the array indexing below: pairs {0, 4} and {5, 2} mark channel 0 alone.
      if (channel < 0 || channel > 2) continue;
      pips.halfPips[channel] = table[i].halfPips;
      pips.set[channel] = true;
    }
  }
  request_ = distributor->AddRequest(priority, pips);
}

void RequestPowerDistribution::Stop() { request_.reset(); }
