// ModularStationAttachComponent (key 0xBE6BAF23): on a station object
// whose model is a rig; hangs a fixed list of child objects on it. Each
// child is made from a named prototype (a station part, set up once with
// its item, stopped when the attach mode is 0, and its speed) and hung by
// node name on a node of the owner's rig or of another child's rig, so
// children can hang from children. A child's attachment runs one update
// level below its parent's rig and its rig two below; the owner rig's
// shared flag is copied to every child rig each frame.
//
// Prototype data: the own name (the parent name entries use for the
// owner), the entries and their count (three words: text slot, slot,
// count); each entry 32 bytes {entry name, item name, prototype name,
// parent name, parent node name, child node name (six text slots), attach
// mode (i32), revolutions per minute (f32)}. Entries that do not lie in the
// arena are not read (at most kMaxEntries).
//
// Readiness: phase 2 (main thread) waits for the items' data and the
// owner's rig, then, on the machine with the owner's authority, makes every
// child as a subsidiary of the owner (so the owner's other machines build
// their copies under their copy of the owner from the letter announcing
// it); a copy of the owner makes none and waits for the authority's
// children to arrive, by their replicated handles and count, and so does a
// machine that became the authority after that count arrived; phase 1
// (render thread) waits with "RT Waits For MT" until then and with
// "Kinematics" until every entry is attached. An entry waits for its parent entry; entries whose parents
// wait on each other in a ring would never attach: once no entry moves in
// a check they count as attached, without a node, reported once. An entry
// whose parent matches nothing, or whose nodes a rig lacks, counts as
// attached without a node (its levels are still set). Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class ModularStationAttachComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ModularStationAttachComponent";
  static constexpr uint32_t kClassKey = 0xBE6BAF23u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kMaxEntries = 256;

  ModularStationAttachComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ModularStationAttachComponent() override;

  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;
  void GatherChangesAsAuthority() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  bool AttachUpdate(float dt);
  // True when every entry is attached.
  bool AttachCheck();

  struct Entry {
    GameObjectHandle child;
    ItemHandle item;
    ItemDataRef data;
    oStringA name, prototype, parentName, parentNode, childNode;
    bool attached = false;
    bool hung = false;  // hung on a node (not only counted as attached)
    int32_t mode = 0;
    float revolutionsPerMinute = 0.0f;
  };
  const std::vector<Entry>& Entries() const { return entries_; }
  bool ChildrenCreated() const { return childrenCreated_; }

 private:
  void ReadEntries();
  // The authority's phase 2: makes every child, a subsidiary of the owner
  // in the owner's sessions, sets it up and starts it going live.
  void MakeChildren();
  // A copy's phase 2 (or a new authority's, once the old one's count has
  // arrived): true once the authority's count and every child
  // handle have arrived, each child with its object.
  bool CopiesArrived(ReadinessReporter& reporter) const;

  std::vector<Entry> entries_;
  int32_t childrenMade_ = 0;
  oStringA ownName_;
  bool childrenCreated_ = false;
  bool ringReported_ = false;
  SubscriberSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<ModularStationAttachComponent, &ModularStationAttachComponent::slot_, float,
                          &ModularStationAttachComponent::AttachUpdate>
      kPass;
};
