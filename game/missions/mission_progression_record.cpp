/*
 * Moves the elements of one mission through three lists: pending_ until they are ready, active_
 * while they run, finished_ until they can be destroyed. Start activates what is ready and
 * subscribes a frame pass that retries the rest and clears out finished elements. Retiring an
 * element drops its unsent notes, while Shutdown keeps them so that they can still reach the
 * server. End is a shutdown that drops them as well.
 */
#include "game/missions/mission_progression_record.h"

#include <algorithm>
#include <utility>

namespace mission_record_passes {

const UpdatePass<MissionProgressionRecord, &MissionProgressionRecord::slot_, float, &MissionProgressionRecord::Update>
    kRecordPass;

}  // namespace mission_record_passes

MissionProgressionRecord::MissionProgressionRecord(ServiceResolver& owner, uint64_t missionId,
                                                   const std::vector<MissionElementSpec>& specs)
    : missionId_(missionId), owner_(owner) {
  // The owner is kept by reference and used for each later element too, so it must outlive the
  // record.
  AddElements(specs);
}

MissionProgressionRecord::~MissionProgressionRecord() {
  // Covers a record destroyed without Shutdown, whose slot would otherwise stay subscribed after
  // its memory is gone.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, mission_record_passes::kRecordPass);
}

// Finished elements are not searched, so an id can be added again once its element has been
// retired.
bool MissionProgressionRecord::Holds(uint16_t elementId) const {
  const auto same = [elementId](const ElementSlot& slot) { return slot.spec.kind == elementId; };
  return std::any_of(pending_.begin(), pending_.end(), same) || std::any_of(active_.begin(), active_.end(), same);
}

void MissionProgressionRecord::AddElements(const std::vector<MissionElementSpec>& specs) {
  for (const MissionElementSpec& spec : specs) {
    // Also catches repeats within one list, as each new slot is already in pending_: ids 3, 3, 5
    // give two slots.
    if (Holds(spec.kind)) continue;
    std::unique_ptr<MissionProgressionElement> element = CreateElement(owner_, spec, missionId_, spec.kind);
    // A type that makes no element (not registered, or parameters that do
    // not read) takes no slot: every slot holds an element.
    if (element == nullptr) continue;
    pending_.push_back(ElementSlot{spec, std::move(element)});
  }
  if (started_) ActivateReady();
}

void MissionProgressionRecord::ActivateReady() {
  ReadinessReporter quiet;
  std::vector<ElementSlot> waiting;
  std::vector<ElementSlot> ready;
  for (ElementSlot& slot : pending_) {
    if (slot.element->IsReadyToActivate(quiet)) {
      ready.push_back(std::move(slot));
    } else {
      waiting.push_back(std::move(slot));
    }
  }
  // Settled before any Activate runs, so an element that causes a change to pending_ while
  // activating cannot upset the loop above.
  pending_ = std::move(waiting);
  for (ElementSlot& slot : ready) {
    slot.element->Activate();
    active_.push_back(std::move(slot));
  }
}

void MissionProgressionRecord::Retire(MissionProgressionElement& element) {
  if (element.IsLive()) {
    element.SetLive(false);
    element.Deactivate();
  }
  // Done for elements that were never live too; unsent notes would otherwise hold up their
  // destruction.
  element.DropPendingNotes();
}

// Treats specs as the full list for the elements held. With 1 pending, 2 active and specs for 2
// and 3, element 1 is retired, 2 is updated in place and 3 is ignored. If an id appears twice in
// specs, the first one counts.
void MissionProgressionRecord::ApplySpecs(const std::vector<MissionElementSpec>& specs) {
  const auto newSpecOf = [&specs](uint16_t elementId) -> const MissionElementSpec* {
    for (const MissionElementSpec& spec : specs) {
      if (spec.kind == elementId) return &spec;
    }
    return nullptr;
  };
  for (std::vector<ElementSlot>* list : {&pending_, &active_}) {
    std::vector<ElementSlot> kept;
    for (ElementSlot& slot : *list) {
      const MissionElementSpec* spec = newSpecOf(slot.spec.kind);
      if (spec == nullptr) {
        Retire(*slot.element);
        finished_.push_back(std::move(slot));
        continue;
      }
      slot.spec.first = spec->first;
      slot.spec.second = spec->second;
      slot.spec.name = spec->name;
      slot.spec.value = spec->value;
      ParameterReader reader(spec->bits);
      slot.element->UpdateSpec(CommonPartOf(*spec), reader);
      kept.push_back(std::move(slot));
    }
    *list = std::move(kept);
  }
  // Reaches elements finished by earlier calls as well, dropping their notes. Those retired just
  // above pass through again without a second Deactivate, since they are no longer live.
  for (ElementSlot& slot : finished_) Retire(*slot.element);
  DestroyDoneFinished();
}

void MissionProgressionRecord::Start() {
  // From now on AddElements activates ready elements at once.
  started_ = true;
  ActivateReady();
  SubscriberSlot::SubscribeFrameUpdate(slot_, mission_record_passes::kRecordPass);
}

void MissionProgressionRecord::Shutdown() {
  // Owner shutdown and End can both come here; the second call changes nothing.
  if (shutDown_) return;
  shutDown_ = true;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, mission_record_passes::kRecordPass);
  for (std::vector<ElementSlot>* list : {&pending_, &active_}) {
    for (ElementSlot& slot : *list) {
      // A retired element keeps its reports: the server still answers them.
      if (slot.element->IsLive()) {
        slot.element->SetLive(false);
        slot.element->Deactivate();
      }
      finished_.push_back(std::move(slot));
    }
    // The moved slots hold null elements, which anyone walking the lists would dereference.
    list->clear();
  }
}

void MissionProgressionRecord::End() {
  Shutdown();
  // Runs even if the record was shut down earlier, so after End no unsent note delays deletion.
  for (ElementSlot& slot : finished_) slot.element->DropPendingNotes();
}

// Pending and active elements are not looked at, so the answer means something only after
// Shutdown. The loop goes on past an element that is not ready, to collect the reasons of the
// others.
bool MissionProgressionRecord::IsReadyToDelete(ReadinessReporter& reporter) {
  if (finished_.empty()) return true;
  bool ready = true;
  for (auto slot = finished_.rbegin(); slot != finished_.rend(); ++slot) {
    MissionProgressionElement& element = *slot->element;
    if (element.PendingNoteCount() != 0) {
      ready = false;
      reporter.AppendFormat(
          "Waiting for the network to catch up: the player met mission progression conditions, and before "
          "shutting down the client still has to tell the server that this part of the mission was completed "
          "%u times.",
          element.PendingNoteCount());
      // An element with unsent notes is not asked whether it can be destroyed until they are gone.
      continue;
    }
    if (!element.IsReadyToDestroy(reporter)) ready = false;
  }
  return ready;
}

void MissionProgressionRecord::DestroyDoneFinished() {
  ReadinessReporter quiet;
  std::vector<ElementSlot> left;
  for (ElementSlot& slot : finished_) {
    // Skipped slots stay behind in finished_ and go when it is replaced.
    if (slot.element->PendingNoteCount() == 0 && slot.element->IsReadyToDestroy(quiet)) continue;
    left.push_back(std::move(slot));
  }
  // The slots that did not move destroy their elements here.
  finished_ = std::move(left);
}

bool MissionProgressionRecord::Update(float dt) {
  (void)dt;
  ActivateReady();
  DestroyDoneFinished();
  return false;
}
