/*
 * Hands out a generator that ignores the time allowance and the authored data, answering false on
 * its first call and true on its second.
 */
#include "galaxy/service/standin_star_system_generator.h"

#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace {

class OneStarGenerator final : public StarSystemGenerator {
 public:
  OneStarGenerator(StarSystem* system, SystemRequest* request) : system_(system), request_(request) {}
  void SetAuthoredData(const void*) override {}
  bool GenerateStaged(float) override {
    if (!started_) {
      started_ = true;
      return false;
    }
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, system_);
    SectorStar* sector = request_ != nullptr ? request_->Star() : nullptr;
    // Without a request or a sector star the body keeps what MakeStar gave it, and the system is
    // marked generated all the same.
    if (star != nullptr && sector != nullptr) star->SetFromSectorStar(*sector);
    // Read only now, so a level raised after Create is the one marked.
    system_->SetGenerated(system_->WantedLevel());
    return true;
  }

 private:
  StarSystem* system_;
  SystemRequest* request_;
  bool started_ = false;
};

}  // namespace

StarSystemGenerator* StandInStarSystemGenerator::Create(StarSystem* system, SystemRequest* request, uint32_t,
                                                        const uint32_t[2]) {
  return new OneStarGenerator(system, request);
}
