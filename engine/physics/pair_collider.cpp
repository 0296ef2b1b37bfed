/*
 * Writes the contact record of one pair at a time, straight into the stream's staging memory or,
 * without a stream, into the buffer at cursor. BeginManifold opens the record, contacts are placed
 * at NextContact and counted in by CommitContacts, and CloseManifold merges the previous
 * manifold's contacts, reduces the set and ends the record. Throughout, written tracks the
 * record's bytes and has to follow each contact added or dropped, since it becomes the record's
 * size. Sensor results go out separately as bare headers.
 */
#include "engine/physics/pair_collider.h"

#include <cstring>

#include "engine/physics/body.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/contact_store.h"
#include "engine/physics/contact_stream.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/persistent_manifold.h"

namespace oPhysics {

uint32_t PairCollider::HeaderBytes() { return ManifoldRecordBytes(0); }
uint32_t PairCollider::ManifoldReserve() { return ManifoldRecordBytes(kMaxBuilding); }

oMatrix44 PairCollider::OwnerA() const { return BodyTransform(sideA_->owner); }
oMatrix44 PairCollider::OwnerB() const { return BodyTransform(sideB_->owner); }

Contact* PairCollider::NextContact() const { return contacts + manifold->word; }
uint32_t PairCollider::ContactCount() const { return manifold != nullptr ? manifold->word : 0; }

// Does nothing while a record is open. The full reserve is secured up front so that contacts can
// be written without asking the stream again; cursor is read after the Flush, which can change it.
// Without a stream, written is not reset here and must start at 0.
void PairCollider::BeginManifold(const BodyProxy& first, const BodyProxy& second) {
  if (manifold != nullptr) return;
  if (stream != nullptr) {
    if (stream->Free() < ManifoldReserve()) stream->Flush();
    reserved = ManifoldReserve();
    written = 0;
    cursor = stream->Staging() + stream->Staged();
  }
  const Body* x = first.owner;
  const Body* y = second.owner;
  const bool xRigid = x != nullptr && x->IsRigid();
  const bool yRigid = y != nullptr && y->IsRigid();
  // A rigid body goes first, and of two rigid ones the smaller id: 7 against 3 swaps. With no
  // rigid body the given order stays.
  const bool swap = yRigid && (!xRigid || x->Id() > y->Id());
  sideA_ = swap ? &second : &first;
  sideB_ = swap ? &first : &second;
  manifold = reinterpret_cast<ContactStreamHeader*>(cursor);
  std::memset(static_cast<void*>(manifold), 0, HeaderBytes());
  manifold->type = kRecordManifold;
  manifold->size = static_cast<uint16_t>(HeaderBytes());
  manifold->a = sideA_->body;
  manifold->b = sideB_->body;
  manifold->word = 0;
  manifoldFirstBody = sideA_->body;
  contacts = RecordContacts(manifold);
  reducer.Reset(manifold, contacts);
}

void PairCollider::CommitContacts(const BodyProxy& kernelA, const BodyProxy& kernelB, uint32_t n) {
  if (n == 0) return;
  const uint32_t count = manifold->word;
  // The contacts were written in the kernel's order of sides, so they are turned round when the
  // record has the other side first.
  if (kernelA.body != manifoldFirstBody) {
    const oMatrix44 first = BodyTransform(kernelA.owner);
    const oMatrix44 second = BodyTransform(kernelB.owner);
    for (uint32_t i = 0; i < n; ++i) SwapSides(&contacts[count + i], first, second);
  }
  // The header is counted with the first contacts, so an empty record takes no bytes.
  written += static_cast<uint32_t>(sizeof(Contact)) * n + (count == 0 ? HeaderBytes() : 0);
  manifold->word = count + n;
  if (manifold->word > 27) written -= static_cast<uint32_t>(sizeof(Contact)) * reducer.Reduce(OwnerA(), OwnerB());
}

// Makes no side swap: the contact must already be in the record's order.
void PairCollider::AppendContact(const Contact& contact) {
  const uint32_t count = manifold->word;
  std::memcpy(static_cast<void*>(&contacts[count]), &contact, sizeof(Contact));
  manifold->word = count + 1;
  written += static_cast<uint32_t>(sizeof(Contact)) + (count == 0 ? HeaderBytes() : 0);
}

// Each old contact passes its carried data to at most one new match; an unmatched one is appended
// if still valid. Three new and four old contacts with two matches can thus give five. fresh is
// fixed beforehand so that appended contacts are not matched themselves.
void PairCollider::MergePersistent() {
  if (previousManifold == nullptr) return;
  if (manifold->word > 5) written -= static_cast<uint32_t>(sizeof(Contact)) * reducer.Reduce(OwnerA(), OwnerB());
  const uint32_t fresh = manifold->word;
  bool matched[PersistentManifold::kSlots] = {};
  uint32_t remaining = previousManifold->count;
  for (uint32_t s = 0; s < PersistentManifold::kSlots && remaining > 0; ++s) {
    if ((previousManifold->mask & (1u << s)) == 0) continue;
    --remaining;
    const Contact& old = previousManifold->slots[s];
    bool found = false;
    for (uint32_t j = 0; j < fresh && j < PersistentManifold::kSlots; ++j) {
      if (matched[j] || !ContactsMatch(old, contacts[j], kMatchTolerance)) continue;
      contacts[j].carried = old.carried;
      matched[j] = true;
      found = true;
      break;
    }
    if (!found && IsStillValid(old, *previousManifold)) AppendContact(old);
  }
}

void PairCollider::CloseManifold() {
  MergePersistent();
  if (manifold->word > 5) written -= static_cast<uint32_t>(sizeof(Contact)) * reducer.Reduce(OwnerA(), OwnerB());
  if (previousManifold != nullptr && previousManifold->count != 0 && manifold->word == 0) {
    // The lost record is built over the empty manifold at the same address, so both bodies are
    // saved before the memset. The size written through manifold below is therefore also its size.
    Body* a = manifold->a;
    Body* b = manifold->b;
    auto* lost = reinterpret_cast<ContactStreamHeader*>(cursor);
    std::memset(static_cast<void*>(lost), 0, HeaderBytes());
    lost->type = kRecordContactsLost;
    lost->a = a;
    lost->b = b;
    written += HeaderBytes();
  }
  manifold->size = static_cast<uint16_t>(written & 0xFFFFu);
  // Without a stream, cursor and written are left as they are for the caller.
  if (stream != nullptr) {
    stream->Commit(written);
    reserved = written = 0;
    cursor = nullptr;
  }
  manifold = nullptr;
}

void PairCollider::WriteOverlapRecord(const BodyProxy& first, const BodyProxy& second) {
  ContactStreamHeader* record;
  if (stream != nullptr) {
    record = reinterpret_cast<ContactStreamHeader*>(stream->Reserve(HeaderBytes()));
  } else {
    record = reinterpret_cast<ContactStreamHeader*>(cursor + written);
  }
  std::memset(static_cast<void*>(record), 0, HeaderBytes());
  record->type = kRecordOverlapResult;
  record->size = static_cast<uint16_t>(HeaderBytes());
  record->a = first.body;
  record->b = second.body;
  // The replay reads this low byte as touching or not.
  record->word = stop ? 1u : 0u;
  if (stream != nullptr) {
    stream->Commit(HeaderBytes());
  } else {
    written += HeaderBytes();
  }
}

}  // namespace oPhysics
