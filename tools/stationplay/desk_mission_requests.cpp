/*
 * Answers mission requests from a mission desk, but never inside the call that makes them. Each
 * Create method returns an unanswered result at once and queues a closure in due_; Pump later runs
 * the closures, which ask the desk, print a line and fill in the result. A closure holds its
 * result weakly, so when the caller has dropped it the desk is still asked and the line still
 * printed.
 */
#include "tools/stationplay/desk_mission_requests.h"

#include <utility>

#include "tools/standin_store/standin_store.h"

namespace {

std::vector<MissionObjectSpecs> SpecsOf(const std::vector<NamedItemList>& objects) {
  std::vector<MissionObjectSpecs> specs;
  specs.reserve(objects.size());
  for (const NamedItemList& list : objects) specs.push_back({list.name, list.items});
  return specs;
}

}  // namespace

// The store may be null and is not owned, so it must outlive this object. The clock and print
// functions are called without a check and must both be set.
DeskMissionRequests::DeskMissionRequests(missiondump::MissionDesk desk, standin_store::Store* store,
                                         std::function<uint64_t()> clock, std::function<void(const std::string&)> print)
    : desk_(std::move(desk)), store_(store), clock_(std::move(clock)), print_(std::move(print)) {}

std::shared_ptr<MissionListResult> DeskMissionRequests::CreateMissionListRequest(uint32_t, uint32_t, uint64_t) {
  auto result = std::make_shared<MissionListResult>();
  // The request number is taken here, when the request is made, while the offers are read only
  // when the closure runs. The three arguments play no part in the answer.
  due_.push_back([this, weak = std::weak_ptr<MissionListResult>(result), request = static_cast<uint32_t>(++asked_)] {
    std::vector<MissionOffer> offers = desk_.Offers();
    print_(missiondump::ListLine(request, offers.size()));
    if (const std::shared_ptr<MissionListResult> held = weak.lock()) held->SetAnswer(offers);
  });
  return result;
}

std::shared_ptr<MissionAcceptResult> DeskMissionRequests::CreateMissionAcceptRequest(
    const MissionItemRecord& mission, const std::vector<oStringA>& names) {
  auto result = std::make_shared<MissionAcceptResult>();
  // The mission and names are captured by value, because the caller's references may be gone by
  // the time of the pump.
  due_.push_back([this, weak = std::weak_ptr<MissionAcceptResult>(result), mission, names] {
    const missiondump::DeskAccept answer = desk_.Accept(mission, names, clock_());
    print_(missiondump::AcceptLine(mission.name, answer));
    if (const std::shared_ptr<MissionAcceptResult> held = weak.lock()) {
      std::vector<MissionObjectSpecs> specs = SpecsOf(answer.objects);
      // Refusals go through the same call, told apart by the accepted flag.
      held->SetAnswer(answer.accepted, oStringA(answer.text.c_str()), answer.cargoCount, specs, answer.missionId);
    }
  });
  return result;
}

std::shared_ptr<MissionObjectQueryResult> DeskMissionRequests::CreateMissionObjectQueryRequest(const oStringA& name) {
  auto result = std::make_shared<MissionObjectQueryResult>();
  due_.push_back([this, weak = std::weak_ptr<MissionObjectQueryResult>(result), name] {
    const std::vector<IdItemList> lists = desk_.Query(name);
    print_(missiondump::QueryLine(name, lists));
    if (const std::shared_ptr<MissionObjectQueryResult> held = weak.lock()) {
      std::vector<MissionSpecsForObject> specs;
      specs.reserve(lists.size());
      for (const IdItemList& list : lists) specs.push_back({list.id, list.items});
      held->SetAnswer(specs);
    }
  });
  return result;
}

std::shared_ptr<MissionUpdateResult> DeskMissionRequests::CreateMissionUpdateRequest(const MissionItemRecord& element,
                                                                                     const std::vector<oStringA>&) {
  auto result = std::make_shared<MissionUpdateResult>();
  due_.push_back([this, weak = std::weak_ptr<MissionUpdateResult>(result), element] {
    missiondump::DeskReport answer = desk_.Report(element, clock_());
    using Kind = missiondump::DeskReport::Kind;
    // Runs before the result is looked up, so the commander's credits change even if nobody waits
    // for the answer. With a balance of 1000 and a change of 500, credits becomes 1500; without a
    // store it is the change itself, 500.
    if (answer.kind == Kind::kUpdate || answer.kind == Kind::kFinal) {
      answer.effects.credits =
          store_ != nullptr ? store_->CreditPlayingCommander(answer.effects.creditChange) : answer.effects.creditChange;
    }
    print_(missiondump::ReportLine(element, answer));
    const std::shared_ptr<MissionUpdateResult> held = weak.lock();
    if (held == nullptr) return;
    switch (answer.kind) {
      case Kind::kUnknown:
      // The caller can't tell an unknown mission from a refused report.
      case Kind::kRefused:
        held->SetRefused();
        break;
      case Kind::kUpdate: {
        std::vector<MissionObjectSpecs> specs = SpecsOf(answer.objects);
        held->SetUpdateAnswer(specs, answer.effects);
        break;
      }
      case Kind::kFinal:
        held->SetFinalAnswer(answer.effects, answer.replies);
        break;
    }
  });
  return result;
}

bool DeskMissionRequests::InformMissionWebDatabaseStable() {
  print_("InformMissionWebDatabaseStable");
  return true;
}

void DeskMissionRequests::Pump() {
  // An answer may lead to a request: those wait for the next pump.
  std::vector<std::function<void()>> now;
  // Emptying due_ before running anything lets a closure queue new requests without disturbing the
  // vector being walked. Answers run in the order of the requests.
  now.swap(due_);
  for (const std::function<void()>& answer : now) answer();
}
