/*
 * Makes child objects from a table in the prototype data and hangs each on a rig node of the
 * station or of another child. Phase 2 makes the children, or waits for those of the authority,
 * and then sets childrenCreated_. Phase 1 touches no child before that flag is set, then runs
 * AttachCheck on each call until all entries are settled. The dispatcher knows the child handles
 * by their addresses inside entries_, so the vector must not be rebuilt or resized once they are
 * registered.
 */
#include "game/stations/modules/modular_station_attach_component.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/session.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/station_part.h"
#include "game/items/item_load_waits.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/memory/resource_arena.h"

const UpdatePass<ModularStationAttachComponent, &ModularStationAttachComponent::slot_, float,
                 &ModularStationAttachComponent::AttachUpdate>
    ModularStationAttachComponent::kPass;

namespace {

constexpr uint32_t kEntryBytes = 32;

void Log(const oStringA& text) {
  if (LogFile* log = LogFile::Instance()) log->Write(0, text);
}

// The slot is copied out bytewise, so the record needs no alignment. The result is never null: a
// zero slot, an absent arena or a text that cannot be resolved gives an empty string, which
// callers can turn into a string directly.
const char* TextOfSlot(const uint8_t* record, uint32_t offset) {
  uint32_t slot = 0;
  std::memcpy(&slot, record + offset, 4);
  const ResourceArena* arena = ResourceArena::Get();
  const char* text = slot != 0 && arena != nullptr ? arena->TextAt(slot, 256) : nullptr;
  return text != nullptr ? text : "";
}

}  // namespace

ModularStationAttachComponent::~ModularStationAttachComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

void ModularStationAttachComponent::ReadEntries() {
  // Cleared before the first check, so data that cannot be read leaves an empty table and not the
  // former one.
  entries_.clear();
  if (Data() == nullptr || DataBytes() < 12) return;
  const auto* words = static_cast<const uint8_t*>(Data());
  ownName_ = oStringA(TextOfSlot(words, 0));
  uint32_t slot = 0, count = 0;
  std::memcpy(&slot, words + 4, 4);
  std::memcpy(&count, words + 8, 4);
  // Capped before the count enters the size check, so the table spans at most 256 * 32 = 8192
  // bytes.
  if (count > kMaxEntries) count = kMaxEntries;
  const ResourceArena* arena = ResourceArena::Get();
  const void* block = arena != nullptr && slot != 0 ? arena->PointerAt(slot) : nullptr;
  // The table is taken whole or not at all: with 3 entries, all 96 bytes must lie in the arena
  // before the first is read.
  if (block == nullptr || !arena->Contains(block, uint64_t{count} * kEntryBytes)) return;
  const IItemDatabase* items = LookupInterface<IItemDatabase>();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = static_cast<const uint8_t*>(block) + i * kEntryBytes;
    Entry entry;
    entry.name = oStringA(TextOfSlot(record, 0));
    if (items != nullptr) entry.item = items->FindItem(TextOfSlot(record, 4));
    entry.prototype = oStringA(TextOfSlot(record, 8));
    entry.parentName = oStringA(TextOfSlot(record, 12));
    entry.parentNode = oStringA(TextOfSlot(record, 16));
    entry.childNode = oStringA(TextOfSlot(record, 20));
    std::memcpy(&entry.mode, record + 24, 4);
    std::memcpy(&entry.revolutionsPerMinute, record + 28, 4);
    entries_.push_back(entry);
  }
}

void ModularStationAttachComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&childrenMade_));
  // The entries must exist before the loop, since each child handle becomes a variable of its own,
  // in table order after the count.
  ReadEntries();
  for (Entry& entry : entries_) dispatcher.AddVariable(MakeReplicatedVariable(&entry.child));
}

void ModularStationAttachComponent::GatherChangesAsAuthority() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&childrenMade_);
}

void ModularStationAttachComponent::OnAttached() {
  // Read only when the table is still empty: a second read would replace the elements whose
  // addresses RegisterVariables handed out.
  if (entries_.empty()) ReadEntries();
  for (Entry& entry : entries_) entry.data = entry.item.GetDataRef();
}

void ModularStationAttachComponent::OnSecondaryOn() {
  // The flag is set only when the subscription gave a result, so a failed attempt is tried again
  // on the next call and never unsubscribed.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void ModularStationAttachComponent::OnSecondaryOff() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

bool ModularStationAttachComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (childrenCreated_) return true;
  for (const Entry& entry : entries_) {
    // An entry without an item has nothing to load and holds nothing up.
    if (!entry.item.IsEmpty() && !entry.data.IsLoaded()) return AppendItemDataWait(&reporter, entry.item, entry.data);
  }
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  const GameObjectHandle owner = GetOwnerHandle();
  if (!owner.HasLocalAuthority() || childrenMade_ != 0) {
    // A copy: the children are the authority's, and arrive with the
    // station's state and as its subsidiaries. So too on a machine that
    // took the station over after its old authority's count arrived: that
    // authority made them, and making them again would be a second set.
    if (!CopiesArrived(reporter)) return false;
  } else {
    MakeChildren();
  }
  // Both branches end here, so the owner's rig is told of attached children on copies as well as
  // on the authority.
  rig->SetHasAttachedChildren(true);
  childrenCreated_ = true;
  return true;
}

void ModularStationAttachComponent::MakeChildren() {
  const GameObjectHandle owner = GetOwnerHandle();
  // The count is the table's size, not the number of children that could be made. Copies compare
  // it with the size of their own table, so one failed child does not keep them waiting.
  childrenMade_ = static_cast<int32_t>(entries_.size());
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  // Without a game flow service the game counts as offline, and the children are made local only.
  const bool localOnly = flow == nullptr || !flow->IsOnline();
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher != nullptr) dispatcher->MarkChanged(&childrenMade_);
  for (Entry& entry : entries_) {
    if (spawner != nullptr) entry.child = spawner->CreateObject(entry.prototype.Text(), localOnly, owner);
    if (!entry.child.IsSet()) continue;
    // A subsidiary of the station: its other machines build it under their
    // copy of the station, from the letter that announces it.
    entry.child.SetParent(owner);
    if (!entry.child.IsNullOrLocalOnly()) {
      if (const std::vector<Session*>* sessions = owner.GetEntryMember()) {
        // The loop runs over a copy, so a change to the owner's session list during AddObject
        // cannot invalidate the iteration.
        const std::vector<Session*> joined = *sessions;
        for (Session* session : joined) session->AddObject(entry.child);
      }
    }
    if (dispatcher != nullptr) dispatcher->MarkChanged(&entry.child);
    if (auto* part = entry.child.GetInterfacePlain<IStationPart>()) {
      // Setup comes before GoLive, so the part has its item and speed when it starts going live.
      part->Setup(owner, entry.item, entry.mode == 0, entry.revolutionsPerMinute);
    }
    if (GameObject* object = GameObject::FromHandle(entry.child)) object->GoLive();
  }
  if (dispatcher != nullptr) dispatcher->MarkDirty();
}

bool ModularStationAttachComponent::CopiesArrived(ReadinessReporter& reporter) const {
  // With 3 entries this waits while the count is still 0 and passes once 3 has arrived. An empty
  // table passes at once, as 0 equals 0.
  if (childrenMade_ != static_cast<int32_t>(entries_.size())) {
    return reporter.AddReasonText(oStringA::FromFormat("Waiting for the %u children of %s from its authority",
                                                       static_cast<unsigned>(entries_.size()),
                                                       GetOwnerHandle().GetDebugName().Text())
                                      .Text());
  }
  for (const Entry& entry : entries_) {
    // The authority may have failed to make a child: its handle stays empty.
    if (entry.child.IsSet() && entry.child.GetObject() == nullptr) {
      return reporter.AddReasonText(oStringA::FromFormat("Waiting for child %s (%s) from the authority of %s",
                                                         entry.name.Text(), entry.child.GetDebugName().Text(),
                                                         GetOwnerHandle().GetDebugName().Text())
                                        .Text());
    }
  }
  return true;
}

bool ModularStationAttachComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!childrenCreated_) return reporter.AddReasonText("RT Waits For MT");
  if (!AttachCheck()) return reporter.AddReasonText("Kinematics");
  return true;
}

// Makes one pass in table order and settles each entry whose parent is settled. A parent listed
// before its child is done in the same pass, one listed after it costs another call: with B
// (parent A) listed before A, the first call attaches A and returns false, the second attaches B
// and returns true. A child or rig that is not ready ends the pass at once, before the ring test
// below, so it is never mistaken for a ring.
bool ModularStationAttachComponent::AttachCheck() {
  IKinematicRig* ownerRig = LookupInterface<IKinematicRig>();
  if (ownerRig == nullptr) return false;
  bool result = true;
  bool moved = false;
  bool waitingOnParents = false;
  for (Entry& entry : entries_) {
    if (!entry.child.IsGoingLiveOrLater()) {
      Log(oStringA::FromFormat("ModularStationAttachComponent: object itself %s is not ready",
                               entry.child.GetDebugName().Text()));
      return false;
    }
    IKinematicRig* childRig = entry.child.GetInterface<IKinematicRig>();
    if (childRig == nullptr || !childRig->IsReady()) {
      Log(oStringA::FromFormat("ModularStationAttachComponent: object kinematic %s is not ready",
                               entry.child.GetDebugName().Text()));
      return false;
    }
    // Copied before the attached test, so children that already hang get the current flag on each
    // check too.
    childRig->SetSharedFlag(ownerRig->GetSharedFlag());
    if (entry.attached) continue;
    IKinematicRig* parentRig = nullptr;
    // The own name is tested first, so an entry that bears the same name as the station is never
    // picked as a parent.
    if (entry.parentName == ownName_) {
      parentRig = ownerRig;
    } else {
      const Entry* parent = nullptr;
      for (const Entry& other : entries_) {
        // The first entry of that name wins when names repeat. An entry that names itself finds
        // itself unattached and ends as a ring of one.
        if (other.name == entry.parentName) {
          parent = &other;
          break;
        }
      }
      if (parent == nullptr) {
        // No entry has that name: waiting would never end, so the entry is settled here. The
        // continue skips the level assignment below, and the child's rig keeps the level it had.
        entry.attached = true;
        moved = true;
        continue;
      }
      if (!parent->attached) {
        Log(oStringA::FromFormat("ModularStationAttachComponent: object %s is waiting for parent %s",
                                 entry.child.GetDebugName().Text(), parent->name.Text()));
        result = false;
        waitingOnParents = true;
        continue;
      }
      parentRig = parent->child.GetInterface<IKinematicRig>();
      if (parentRig == nullptr) {
        entry.attached = true;
        moved = true;
        continue;
      }
    }
    const KinematicOutput* parentNode = parentRig->FindOutput(entry.parentNode.Text());
    const KinematicOutput* childNode = childRig->FindOutput(entry.childNode.Text());
    // AttachChildNode is reached only when both nodes were found. The hung flag tells a child that
    // really hangs on a node from one that merely counts as attached.
    if (parentNode != nullptr && childNode != nullptr &&
        parentRig->AttachChildNode(parentNode, entry.child, childNode, entry.mode)) {
      if (auto* attachment = entry.child.GetInterface<IKinematicAttachment>()) {
        attachment->NotifyAttached();
        attachment->SetAttachmentLevel(parentRig->GetUpdateLevel() + 1);
      }
      entry.hung = true;
    }
    // The levels build on the parent's, which is why a parent must be settled first. With the
    // owner's rig at level 10, a child's attachment runs at 11 and its rig at 12; a grandchild's
    // run at 13 and 14. This is set even when a node was lacking.
    childRig->SetUpdateLevel(parentRig->GetUpdateLevel() + 2);
    entry.attached = true;
    moved = true;
  }
  // Reached only after a full pass. If A waits for B and B for A, nothing moved, and no later pass
  // could differ. Entries that hang from such a ring are settled with it. A pass that moved
  // something returns false instead and gets another try.
  if (!result && waitingOnParents && !moved) {
    // The entries still waiting wait on each other: none can ever attach.
    for (Entry& entry : entries_) entry.attached = true;
    if (!ringReported_) {
      ringReported_ = true;
      Log(oStringA("ModularStationAttachComponent: entries whose parents wait on each other count as attached"));
    }
    return true;
  }
  return result;
}

bool ModularStationAttachComponent::AttachUpdate(float /*dt*/) {
  const IKinematicRig* ownerRig = LookupInterface<IKinematicRig>();
  if (ownerRig == nullptr) return false;
  for (Entry& entry : entries_) {
    // Children not yet going live are skipped here, where AttachCheck would stop. A live child
    // whose rig is not ready ends the pass, and the entries after it keep their flag for this
    // frame.
    if (!entry.child.IsGoingLiveOrLater()) continue;
    IKinematicRig* childRig = entry.child.GetInterface<IKinematicRig>();
    if (childRig == nullptr || !childRig->IsReady()) return false;
    childRig->SetSharedFlag(ownerRig->GetSharedFlag());
  }
  return false;
}
