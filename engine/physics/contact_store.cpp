/*
 * Turns contact records into lasting state: a manifold for a pair, and a material and a solver
 * constraint for each contact slot in use. ApplyManifold drives it: contacts carrying a material
 * of this manifold refresh their old slot, slots left unclaimed are released, and remaining
 * contacts take free slots. Slot, material and constraint point at one another and live in three
 * pools that may relocate records, so the relink callbacks repair those pointers. A raw pointer
 * into a pool must not be trusted across a free in that pool.
 */
#include "engine/physics/contact_store.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/physics/body.h"
#include "engine/physics/child_proxy.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_constraint.h"
#include "engine/physics/contact_listener.h"
#include "engine/physics/contact_material.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/persistent_manifold.h"
#include "engine/physics/world.h"

namespace oPhysics {

namespace {

// Rounded up to a multiple of 16: a header of 36 bytes would take (36 + 15) & ~15 = 48.
constexpr uint32_t kHeaderBytes = (sizeof(ContactStreamHeader) + 15u) & ~15u;

void ConstructMaterial(void* record) { new (record) ContactMaterial(); }

// Equal material values: bits 0-28 agree.
bool SameSurface(uint32_t a, uint32_t b) { return ((a ^ b) & 0x1FFFFFFFu) == 0; }

// Without a surface table the value is ignored and the defaults are returned. The fallback is
// static so that the returned reference outlives the call.
const SurfaceValues& LookupSurface(uint32_t value) {
  static const SurfaceTable fallback;
  SurfaceTable* table = World::Surfaces();
  return table != nullptr ? table->Lookup(value) : fallback.Defaults();
}

// FLT_MAX on either side wins, even against zero, and never enters the product. Otherwise this is
// the geometric mean: 0.8 with 0.2 gives 0.4.
float Combine(float a, float b) { return (a == FLT_MAX || b == FLT_MAX) ? FLT_MAX : std::sqrt(a * b); }

}  // namespace

Contact* RecordContacts(ContactStreamHeader* record) {
  return reinterpret_cast<Contact*>(reinterpret_cast<uint8_t*>(record) + kHeaderBytes);
}

uint32_t ManifoldRecordBytes(uint32_t count) { return kHeaderBytes + count * static_cast<uint32_t>(sizeof(Contact)); }

// Each pool hands this pointer to its callback, so the store must stay at one address while the
// pools live.
ContactStore::ContactStore(OverlapPairCache* owner)
    : manifolds_(sizeof(PersistentManifold), kManifoldsPerBlock, &RelinkManifold, this, nullptr),
      materials_(sizeof(ContactMaterial), kRecordsPerBlock, &RelinkMaterial, this, &ConstructMaterial),
      constraints_(sizeof(ContactConstraint), kRecordsPerBlock, &ReplaceContactConstraint, this, nullptr),
      owner_(owner) {}

World* ContactStore::GetWorld() const { return owner_->Owner(); }

void ContactStore::AddConstraint(ContactConstraint* c) {
  // The world takes an array of base pointers, and a ContactConstraint** does not convert to one,
  // hence the local. Without a world the constraint is simply not registered.
  Constraint* one = c;
  if (World* world = GetWorld()) world->AddConstraints(&one, 1);
}

void ContactStore::RemoveConstraint(ContactConstraint* c) {
  Constraint* one = c;
  if (World* world = GetWorld(); world != nullptr && c->world != nullptr) world->RemoveConstraints(&one, 1);
}

PersistentManifold* ContactStore::CreateManifold(Body* a, Body* b) {
  auto* m = static_cast<PersistentManifold*>(manifolds_.TakeSlot());
  m->count = 0;
  m->mask = 0;
  m->objectA = a;
  m->objectB = b;
  m->bodyA = ResolveBody(a);
  m->bodyB = ResolveBody(b);
  // Ends as the smallest extent of both bounds, so the limits scale with the thinner object: a
  // side of 0.5 gives 0.045, 0.0028125 and -0.00375. If neither object has bounds it stays FLT_MAX
  // and the limits are practically infinite.
  float side = FLT_MAX;
  for (Body* object : {a, b}) {
    oAabb box;
    if (!ObjectBounds(object, &box)) continue;
    for (int i = 0; i < 3; ++i) side = std::fmin(side, box.max.Lane(i) - box.min.Lane(i));
  }
  m->maxPointDistance = 0.09f * side;
  m->maxTangentialDrift = 0.005625f * side;
  m->separationAllowance = -0.0075f * side;
  return m;
}

void ContactStore::ReleaseContactSlot(Contact* slot) {
  ContactMaterial* material = slot->carried;
  if (material == nullptr) return;
  if (ContactConstraint* c = material->constraint) {
    // The constraint must leave the world before it is destroyed and its memory freed, or the
    // world would keep a dangling pointer.
    RemoveConstraint(c);
    c->~ContactConstraint();
    constraints_.Free(c);
    material->constraint = nullptr;
  }
  slot->carried = nullptr;
  // The material may have moved while the constraint pool compacted.
  materials_.Free(material);
}

void ContactStore::ReleaseManifold(PersistentManifold* m) {
  uint32_t seen = 0;
  // Releasing a slot changes neither count nor mask, so the early stop stays valid; both are
  // cleared only after the loop.
  for (uint32_t i = 0; i < PersistentManifold::kSlots && seen < m->count; ++i) {
    if ((m->mask & (1u << i)) == 0) continue;
    ++seen;
    ReleaseContactSlot(&m->slots[i]);
  }
  m->count = m->mask = 0;
  m->objectA = m->objectB = m->bodyA = m->bodyB = nullptr;
  manifolds_.Free(m);
}

// The manifold's address is held by its pair entry, and its slots' addresses by their materials
// and constraints; all must follow the move. A null objectA marks a manifold without a pair, so
// the lookup is skipped.
void ContactStore::RelinkManifold(void* user, void* oldRecord, void* newRecord) {
  auto* store = static_cast<ContactStore*>(user);
  auto* m = static_cast<PersistentManifold*>(newRecord);
  (void)oldRecord;
  if (m->objectA != nullptr) {
    if (PairCacheEntry* entry = store->owner_->FindPair(m->objectA, m->objectB)) entry->manifold = m;
  }
  for (uint32_t i = 0; i < PersistentManifold::kSlots; ++i) {
    if ((m->mask & (1u << i)) == 0 || m->slots[i].carried == nullptr) continue;
    m->slots[i].carried->slot = &m->slots[i];
    if (m->slots[i].carried->constraint != nullptr) m->slots[i].carried->constraint->contactSlot = &m->slots[i];
  }
}

void ContactStore::RelinkMaterial(void*, void*, void* newRecord) {
  auto* material = static_cast<ContactMaterial*>(newRecord);
  // The slot itself has not moved, so only its pointer back to the material changes.
  if (material->slot != nullptr) material->slot->carried = material;
}

// Rebuilds the constraint at its new address instead of moving it, because the world holds
// constraints by pointer: the old one is withdrawn, its bodies, slot and ignore flags are read
// before the destructor runs, and the new one is registered with them. Anything else the old
// constraint held is not carried over.
void ContactStore::ReplaceContactConstraint(void* user, void* oldRecord, void* newRecord) {
  auto* store = static_cast<ContactStore*>(user);
  auto* old = static_cast<ContactConstraint*>(oldRecord);
  store->RemoveConstraint(old);
  Body* a = old->bodyA;
  Body* b = old->bodyB;
  Contact* slot = old->contactSlot;
  const bool ignoreA = (old->flags & Constraint::kIgnoreA) != 0;
  const bool ignoreB = (old->flags & Constraint::kIgnoreB) != 0;
  old->~ContactConstraint();
  auto* fresh = new (newRecord) ContactConstraint(a, b, slot);
  fresh->SetIgnoreA(ignoreA);
  fresh->SetIgnoreB(ignoreB);
  store->AddConstraint(fresh);
  if (slot != nullptr && slot->carried != nullptr) slot->carried->constraint = fresh;
}

void ContactStore::ApplyManifold(ContactStreamHeader* record) {
  Body* bodyA = ResolveBody(record->a);
  Body* bodyB = ResolveBody(record->b);
  if (bodyA == nullptr || bodyB == nullptr) return;
  const uint32_t n = record->word;
  // A count whose contacts would not fit in the record's size drops the whole record.
  if (ManifoldRecordBytes(n) > record->size) return;
  Contact* contacts = RecordContacts(record);
  uint8_t disable[15] = {};
  uint8_t disableAll = 0, ignoreA = 0, ignoreB = 0;
  World* world = GetWorld();
  if (world != nullptr && world->contactListener != nullptr && ((bodyA->flags | bodyB->flags) & kBodyIslandSeed) != 0) {
    world->contactListener->ContactsFound(bodyA, bodyB, contacts, n, disable, &disableAll, &ignoreA, &ignoreB);
  }
  bool skipNew;
  // When skipNew is set no contact can be kept below, so the manifold's existing slots are all
  // released and none are made. That covers pairs with neither body enabled as well as a response
  // refused on both sides.
  if (((bodyA->flags | bodyB->flags) & kBodyEnabled) != 0) {
    skipNew = disableAll != 0 || (ignoreA != 0 && ignoreB != 0);
  } else {
    disableAll = 1;
    skipNew = true;
  }
  PairCacheEntry* entry = owner_->FindPair(record->a, record->b);
  if (entry == nullptr || owner_->IsException(entry)) return;
  if (entry->manifold == nullptr) entry->manifold = CreateManifold(entry->a, entry->b);
  PersistentManifold* m = entry->manifold;

  uint32_t kept = 0;
  uint32_t fresh[64];
  uint32_t freshCount = 0;
  for (uint32_t i = 0; i < n; ++i) {
    Contact& c = contacts[i];
    ContactMaterial* material = c.carried;
    // The carried pointer may be out of date, so the order of these tests matters: pool membership
    // before the material is read, slot range before the shift. A second contact carrying the same
    // material fails the last test and is treated as new.
    const bool matched = material != nullptr && materials_.Contains(material) && material->slot >= m->slots &&
                         material->slot < m->slots + PersistentManifold::kSlots &&
                         (m->mask & (1u << (material->slot - m->slots))) != 0 &&
                         (kept & (1u << (material->slot - m->slots))) == 0;
    if (matched && !skipNew && (i >= 15 || disable[i] == 0)) {
      Contact* slot = material->slot;
      std::memcpy(static_cast<void*>(slot), &c, sizeof(Contact));
      slot->carried = material;
      // From here the slot alone refers to the material, even if the contact goes on to the fresh
      // list.
      c.carried = nullptr;
      if (material->constraint != nullptr) {
        material->constraint->contactSlot = slot;
        material->constraint->SetIgnoreA(ignoreA != 0);
        material->constraint->SetIgnoreB(ignoreB != 0);
      }
      const uint32_t valueA = slot->shapeA != nullptr ? slot->shapeA->material : kDefaultMaterial;
      const uint32_t valueB = slot->shapeB != nullptr ? slot->shapeB->material : kDefaultMaterial;
      // If a shape's surface has changed, the slot is not marked kept: it is released below and
      // the contact is made anew with freshly combined values.
      if (SameSurface(material->surfaceA, valueA) && SameSurface(material->surfaceB, valueB)) {
        kept |= 1u << (slot - m->slots);
        continue;
      }
    }
    if (freshCount < 64) fresh[freshCount++] = i;
  }
  // Releasing before adding makes room for the new contacts. Only the material and constraint
  // pools are freed from here, so m and its slots stay in place.
  for (uint32_t i = 0; i < PersistentManifold::kSlots; ++i) {
    const uint32_t bit = 1u << i;
    if ((m->mask & bit) == 0 || (kept & bit) != 0) continue;
    ReleaseContactSlot(&m->slots[i]);
    m->mask &= ~bit;
    --m->count;
  }
  if (freshCount == 0 || skipNew) return;
  uint32_t at = 0;
  while (at < PersistentManifold::kSlots && (m->mask & (1u << at)) != 0) ++at;
  bool havePrevious = false;
  uint32_t previousA = 0, previousB = 0;
  SurfaceValues a{}, b{};
  // Contacts beyond the last free slot are dropped.
  for (uint32_t k = 0; k < freshCount && at < PersistentManifold::kSlots; ++k) {
    const uint32_t i = fresh[k];
    // A disabled contact reaches this list so that its old slot is released above; it gets no new
    // one.
    if (i < 15 && disable[i] != 0) continue;
    const Contact& c = contacts[i];
    const uint32_t valueA = c.shapeA != nullptr ? c.shapeA->material : kDefaultMaterial;
    const uint32_t valueB = c.shapeB != nullptr ? c.shapeB->material : kDefaultMaterial;
    // Neighbouring contacts often share a surface, so the last looked-up values are reused while
    // the material bits agree.
    if (!havePrevious || !SameSurface(valueA, previousA)) a = LookupSurface(valueA);
    if (!havePrevious || !SameSurface(valueB, previousB)) b = LookupSurface(valueB);
    havePrevious = true;
    previousA = valueA;
    previousB = valueB;
    Contact* slot = &m->slots[at];
    std::memcpy(static_cast<void*>(slot), &c, sizeof(Contact));
    m->mask |= 1u << at;
    ++m->count;
    auto* material = static_cast<ContactMaterial*>(materials_.TakeSlot());
    material->values[0] = Combine(a.values[0], b.values[0]);
    material->values[1] = Combine(a.values[1], b.values[1]);
    material->values[2] = std::sqrt(a.values[2] * b.values[2]);
    material->values[3] = std::sqrt(a.values[3] * b.values[3]);
    // The lower impulse limit takes the larger of the two values, unlike the averaged ones above:
    // 0 with 5 gives 5.
    material->values[4] = std::fmax(a.values[4], b.values[4]);
    material->surfaceA = valueA;
    material->surfaceB = valueB;
    material->slot = slot;
    material->constraint = nullptr;
    for (uint32_t& w : material->solverState) w = 0;
    slot->carried = material;
    // A side whose body lacks kBodyConstrainable is passed as null. Registration comes last, once
    // the ignore flags and the material's link are set.
    auto* constraint = new (constraints_.TakeSlot())
        ContactConstraint((bodyA->flags & kBodyConstrainable) != 0 ? bodyA : nullptr,
                          (bodyB->flags & kBodyConstrainable) != 0 ? bodyB : nullptr, slot);
    constraint->SetIgnoreA(ignoreA != 0);
    constraint->SetIgnoreB(ignoreB != 0);
    material->constraint = constraint;
    AddConstraint(constraint);
    while (at < PersistentManifold::kSlots && (m->mask & (1u << at)) != 0) ++at;
  }
}

// Empties the pools directly, without the slot-by-slot path of ReleaseManifold; pair entries are
// not touched here, so their manifold pointers must not be used afterwards.
void ContactStore::ReleaseAll() {
  manifolds_.ReleaseAll();
  materials_.ReleaseAll();
  constraints_.ReleaseAll();
}

}  // namespace oPhysics
