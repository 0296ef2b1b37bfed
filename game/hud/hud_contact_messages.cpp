/*
 * Counts ship contacts that become or stop being resolved and reports the sums through the message
 * hub. Each Update first brings the set of seen contacts up to date, then decides whether the
 * counts may go out. One countdown serves both the short gathering delay and the long spacing, and
 * pending_ tells which of them has just ended.
 */
#include "game/hud/hud_contact_messages.h"

#include <vector>

#include "game/interfaces/ship_messages.h"

void HudContactMessages::Reset() {
  seen_.ClearReleasingKeys();
  gained_ = lostAlive_ = lostGone_ = 0;
  countdown_ = 0.0f;
  pending_ = false;
}

bool HudContactMessages::Update(float elapsed, const RadarContactMap* shipContacts, IShipMessages* messages) {
  if (countdown_ > 0.0f) countdown_ -= elapsed;
  // The mark alternates between 0 and 1. After each pass the remaining entries all hold the
  // current mark, so flipping it makes them stale until they are seen again.
  mark_ ^= 1u;
  // The resolved ship contacts are seen in this pass; those not seen before
  // are gained.
  for (const auto* node = shipContacts != nullptr ? shipContacts->First() : nullptr; node != nullptr;
       node = shipContacts->Next(node)) {
    // A known contact whose signal falls below 1.0 is skipped too, so it keeps the old mark and
    // counts as lost.
    if (!(node->value.signal >= 1.0f)) continue;
    const auto result = seen_.Insert(node->key, mark_);
    if (result.node == nullptr) continue;
    if (result.inserted) {
      ++gained_;
    } else {
      result.node->value = mark_;
    }
  }
  // Those this pass did not see are lost, their objects alive or gone.
  std::vector<GameObjectHandle> unseen;
  for (const auto* node = seen_.First(); node != nullptr; node = seen_.Next(node)) {
    if (node->value != mark_) unseen.push_back(node->key);
  }
  // Handles are collected first and erased here, so the walk above never steps on from an erased
  // node.
  for (const GameObjectHandle& handle : unseen) {
    seen_.Erase(handle);
    if (handle.IsLive()) {
      ++lostAlive_;
    } else {
      ++lostGone_;
    }
  }

  if (countdown_ > 0.0f) return false;
  const uint32_t gained = gained_;
  const uint32_t lost = lostAlive_ + lostGone_;
  if (!pending_) {
    if (gained == 0 && lost == 0) return false;
    // Gather what else changes in the next moment into the same message.
    pending_ = true;
    // Counts built up during the 10 s spacing also pass through this delay before they are sent.
    countdown_ += kGatherDelay;
    return false;
  }
  bool posted = false;
  if (gained > 0) {
    const oStringA text = oStringA::FromFormat(
        gained < 2 ? "$INFO_contacts_gained:#num_contacts=%u;" : "$INFO_contacts_gained_plural:#num_contacts=%u;",
        gained);
    if (messages != nullptr) messages->Broadcast(0, text);
    gained_ = 0;
    posted = true;
  }
  if (lost > 0) {
    const oStringA text = oStringA::FromFormat(
        lost < 2 ? "$INFO_contacts_lost:#num_contacts=%u;" : "$INFO_contacts_lost_plural:#num_contacts=%u;", lost);
    if (messages != nullptr) messages->Broadcast(0, text);
    lostAlive_ = lostGone_ = 0;
    posted = true;
  }
  pending_ = false;
  countdown_ += kMessageSpacing;
  return posted;
}
