/*
 * Deeds are copied into a byte ring when they are queued, and once a frame the publisher walks the
 * ring and runs its three hubs for each record before destroying it. The relay hub carries a deed
 * down the object tree, because each publisher subscribes to the relay of the one above and
 * broadcasts again on its own hubs. The local hub feeds routers, which compare the deed's type id
 * with a list built from their definition and pass matches to a sink. Order matters at start-up:
 * the module builds the type registry first, the readiness phase then makes the queue and the
 * routers' lists, and activation connects the slots.
 */
#include "game/kinematics/deeds.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/module_types.h"
#include "src/core/memory/resource_arena.h"

// The keys are computed from the class-name strings, so renaming a class stops the build here
// instead of quietly changing its key.
static_assert(DeedPublisherComponent::kClassKey == 0x1DBF7CD8u);
static_assert(DeedRouterComponent::kClassKey == 0x828B370Bu);

// Each pass ties a slot to the method its hub runs. Slots and entry methods are private, so both
// components name this struct as a friend.
struct DeedPasses {
  using Pump = UpdatePass<DeedPublisherComponent, &DeedPublisherComponent::pumpSlot_, const float&,
                          &DeedPublisherComponent::PumpEntry>;
  using Relay = UpdatePass<DeedPublisherComponent, &DeedPublisherComponent::relaySlot_, const DeedDelivery&,
                           &DeedPublisherComponent::RelayEntry>;
  using Route = UpdatePass<DeedRouterComponent, &DeedRouterComponent::slot_, const DeedDelivery&,
                           &DeedRouterComponent::RouteEntry>;
};

namespace {

const DeedPasses::Pump kDeedPumpPass;
const DeedPasses::Relay kDeedRelayPass;
const DeedPasses::Route kDeedRoutePass;

struct DeedModuleState {
  ModuleTypes types;
  DeedTypeRegistry registry;
  // Kept apart from the registry so that Get() can answer null before the first Register and after
  // the last Unregister, even though the registry object itself lives on.
  bool built = false;
};

DeedModuleState& Deeds() {
  static DeedModuleState state;
  return state;
}

std::string LowerName(const char* name) {
  std::string lower(name);
  // tolower is undefined for negative values other than EOF, so a char above 127 has to pass
  // through unsigned char first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// With alignment 4, 10 becomes 12 and 12 stays 12. The alignment must not be zero.
uint32_t RoundUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

const DeedTypeRegistry* DeedTypeRegistry::Get() { return Deeds().built ? &Deeds().registry : nullptr; }

void DeedTypeRegistry::Build() {
  types_.clear();
  for (const DeedType* type = DeedType::First(); type != nullptr; type = type->Next()) {
    // emplace keeps the first entry, so of two types whose names differ only in case the one
    // earlier in the type list wins.
    types_.emplace(LowerName(type->Name()), type);
  }
}

const DeedType* DeedTypeRegistry::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  const auto found = types_.find(LowerName(name));
  return found != types_.end() ? found->second : nullptr;
}

// ---- publisher ----

DeedPublisherComponent::DeedPublisherComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  SubscriberSlot::MoveToList(pumpSlot_, gFrameUpdateHub, kDeedPumpPass, kPumpList);
}

// Both steps do nothing if shutdown has already done them. The slots leave their hubs before the
// queue goes.
DeedPublisherComponent::~DeedPublisherComponent() {
  OnDeactivated();
  FreeQueue();
}

void DeedPublisherComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDeedSink>(registry, this, clearing);
  RegisterInterface<DeedHubAll>(registry, &all_, clearing);
  RegisterInterface<DeedHubRelay>(registry, &relay_, clearing);
  RegisterInterface<DeedHubLocal>(registry, &local_, clearing);
}

void DeedPublisherComponent::OnActivated() {
  // The flag records a successful subscription, so a repeated activation does not join twice and a
  // failed one is tried again next time.
  if (!pumping_) pumping_ = SubscriberSlot::Subscribe(pumpSlot_, gFrameUpdateHub, kDeedPumpPass) != nullptr;
  if (parentRelay_ != nullptr) return;
  // The nearest publisher above: looked up from the parent, so the own
  // hubs are never found.
  GameObject* parent = GetOwner() != nullptr ? GetOwner()->Parent() : nullptr;
  auto* relay =
      parent != nullptr ? static_cast<DeedHubRelay*>(parent->LookupInterface(InterfaceIdFor<DeedHubRelay>())) : nullptr;
  if (relay == nullptr) return;
  // RelayEntry passes this sink on as the source, so listeners on this object's relay hub see the
  // sink above, not the one that first queued the deed.
  parentSink_ = static_cast<IDeedSink*>(parent->LookupInterface(InterfaceIdFor<IDeedSink>()));
  if (SubscriberSlot::Subscribe(relaySlot_, relay->hub, kDeedRelayPass) != nullptr) parentRelay_ = relay;
}

void DeedPublisherComponent::OnDeactivated() {
  if (pumping_) SubscriberSlot::Unsubscribe(pumpSlot_, gFrameUpdateHub, kDeedPumpPass);
  pumping_ = false;
  // The stored hub pointer is dereferenced here, so the publisher above must still exist when this
  // one deactivates.
  if (parentRelay_ != nullptr) SubscriberSlot::Unsubscribe(relaySlot_, parentRelay_->hub, kDeedRelayPass);
  parentRelay_ = nullptr;
  parentSink_ = nullptr;
}

// Answers true even when the allocation failed. The queue then stays null, and QueueDeed refuses
// without counting.
bool DeedPublisherComponent::ReadinessPhase2(ReadinessReporter&) {
  if (queue_ == nullptr) MakeQueue();
  return true;
}

bool DeedPublisherComponent::ReadinessPhase4(ReadinessReporter&) {
  FreeQueue();
  return true;
}

void DeedPublisherComponent::MakeQueue() {
  // Without a usable definition the size stays 0, so every deed is dropped. A DataBytes() of 0
  // does not rule the data out; only a known size that is too short does.
  DeedPublisherDefinition definition{4, 0};
  if (Data() != nullptr && (DataBytes() == 0 || DataBytes() >= sizeof definition)) {
    std::memcpy(&definition, Data(), sizeof definition);
  }
  // The buffer's alignment must be a power of two for the heap.
  uint32_t alignment = definition.alignment;
  // A power of two shares no bit with its predecessor: 8 & 7 is 0, so 8 stays, while 6 & 5 is 4,
  // so 6 falls back to 4.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = 4;
  const uint32_t capacity = uint32_t{definition.sizeKiB} * 1024u;
  auto* queue = new (std::nothrow) DeedQueue();
  if (queue == nullptr) return;
  queue->alignment = alignment;
  queue->capacity = capacity;
  queue->wrapEnd = capacity;
  if (capacity != 0) {
    // aligned_alloc wants a size that is a multiple of the alignment, and the alignment is raised
    // to at least that of a pointer. The capacity itself is not rounded, so the ring's offsets
    // keep to the defined size.
    const size_t bytes = RoundUp(capacity, alignment < sizeof(void*) ? sizeof(void*) : alignment);
    queue->buffer =
        static_cast<uint8_t*>(std::aligned_alloc(alignment < sizeof(void*) ? sizeof(void*) : alignment, bytes));
    // A capacity of 0 keeps the queue object but makes the first test in QueueDeed drop and count
    // each deed.
    if (queue->buffer == nullptr) queue->capacity = queue->wrapEnd = 0;
  }
  queue_ = queue;
}

void DeedPublisherComponent::FreeQueue() {
  if (queue_ == nullptr) return;
  // Every queued record is destroyed, none delivered.
  while (queue_->read != queue_->write) Pop();
  std::free(queue_->buffer);
  delete queue_;
  queue_ = nullptr;
}

bool DeedPublisherComponent::QueueDeed(const Deed& deed) {
  if (queue_ == nullptr) return false;
  DeedQueue& q = *queue_;
  const uint32_t size = deed.GetSize();
  const uint32_t a = deed.GetAlignment();
  // The capacity test comes first because the subtraction after it is unsigned and would wrap for
  // a capacity of 0. The remainder test refuses an alignment such as 3 in a ring of 4, whose
  // offsets are multiples of 4 only.
  if (q.capacity < q.alignment || size > q.capacity - q.alignment || a == 0 || a > q.alignment ||
      q.alignment % a != 0) {
    ++dropped_;
    return false;
  }
  uint32_t start = q.write;
  uint32_t end = RoundUp(start + size, q.alignment);
  uint32_t wrapEnd = q.wrapEnd;
  // Records are never split across the end. With capacity 1024, alignment 4, the writer at 1000
  // and a record of 30 bytes, the end would be 1032; the record goes to 0 to 32 instead, and
  // wrapEnd becomes 1000 so the reader knows where to jump.
  if (end > q.capacity) {
    // At offset 0, rounded like every other record: the reader steps by
    // rounded sizes and has to meet the writer.
    start = 0;
    end = RoundUp(size, q.alignment);
    wrapEnd = q.write;
  }
  const uint32_t r = q.read;
  // The comparison with the reader is strict because read equal to write means empty. In the
  // wrapped case above, a reader at 36 lets the record in, and one at 32 makes it drop.
  const bool fits = r > end || (q.write >= r && end >= q.write);
  if (!fits) {
    ++dropped_;
    return false;
  }
  // The ring's offsets change only from here on, so a refused deed leaves them as they were.
  deed.CopyTo(q.buffer + start);
  q.write = end;
  q.wrapEnd = wrapEnd;
  return true;
}

// Must not be called on an empty queue, as it treats the bytes at the read offset as a live
// record.
void DeedPublisherComponent::Pop() {
  DeedQueue& q = *queue_;
  auto* deed = reinterpret_cast<Deed*>(q.buffer + q.read);
  // The size comes from the record itself, so it has to be read before the destructor runs.
  q.read += RoundUp(deed->GetSize(), q.alignment);
  deed->~Deed();
  // An emptied ring starts again at 0, which gives the next record the whole buffer. Otherwise a
  // reader that reaches wrapEnd, 1000 in the example in QueueDeed, jumps to 0 where the wrapped
  // records begin.
  if (q.read == q.write) {
    q.read = q.write = 0;
    q.wrapEnd = q.capacity;
  } else if (q.read == q.wrapEnd) {
    q.read = 0;
    q.wrapEnd = q.capacity;
  }
}

void DeedPublisherComponent::Pump() {
  if (queue_ == nullptr) return;
  while (queue_->read != queue_->write) {
    const Deed& deed = *reinterpret_cast<const Deed*>(queue_->buffer + queue_->read);
    if (!all_.hub.IsIdle()) all_.hub.Run(&deed);
    const DeedDelivery delivery{&deed, this};
    if (!relay_.hub.IsIdle()) relay_.hub.Run(&delivery);
    if (!local_.hub.IsIdle()) local_.hub.Run(&delivery);
    // Comes after all three hubs because listeners get a reference into the ring. A listener that
    // needs the deed later must copy it.
    Pop();
  }
}

bool DeedPublisherComponent::BroadcastDeed(const Deed& deed, IDeedSink* source) {
  // A deed pumped here has already run the hubs all and relay, so a router that sends it back to
  // its own publisher must not run them again.
  if (source == this) return false;
  if (!all_.hub.IsIdle()) all_.hub.Run(&deed);
  const DeedDelivery delivery{&deed, source};
  // The local hub is left out, so routers, which listen there, do not pick up broadcast deeds. The
  // answer is false in every case and says nothing about delivery.
  if (!relay_.hub.IsIdle()) relay_.hub.Run(&delivery);
  return false;
}

// ---- router ----

DeedRouterComponent::DeedRouterComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

DeedRouterComponent::~DeedRouterComponent() { OnDeactivated(); }

void DeedRouterComponent::OnActivated() {
  if (local_ != nullptr || GetOwner() == nullptr) return;
  auto* local = static_cast<DeedHubLocal*>(GetOwner()->LookupInterface(InterfaceIdFor<DeedHubLocal>()));
  if (local != nullptr && SubscriberSlot::Subscribe(slot_, local->hub, kDeedRoutePass) != nullptr) local_ = local;
}

void DeedRouterComponent::OnDeactivated() {
  if (local_ != nullptr) SubscriberSlot::Unsubscribe(slot_, local_->hub, kDeedRoutePass);
  local_ = nullptr;
}

bool DeedRouterComponent::ReadinessPhase2(ReadinessReporter&) {
  // Starting from an empty list lets the phase run again without stale ids. Each early return
  // below leaves it empty, and the router then routes nothing.
  types_.clear();
  const auto* definition = static_cast<const DeedRouterDefinition*>(Data());
  const DeedTypeRegistry* registry = DeedTypeRegistry::Get();
  const ResourceArena* arena = ResourceArena::Get();
  if (definition == nullptr || registry == nullptr || arena == nullptr ||
      (DataBytes() != 0 && DataBytes() < sizeof(DeedRouterDefinition))) {
    return true;
  }
  // The name list and its array are read only where they lie in the arena.
  const DeedNameList* list = definition->types.Get();
  if (list == nullptr || !arena->Contains(list, sizeof *list)) return true;
  const Ptr32<const char>* names = list->names.Get();
  if (names == nullptr || list->count == 0 || !arena->Contains(names, size_t{list->count} * sizeof *names)) return true;
  for (uint32_t i = 0; i < list->count; ++i) {
    const char* name = names[i].Get();
    if (name == nullptr || !arena->Contains(name)) continue;
    if (const DeedType* type = registry->Find(name)) {
      // Ids are stored rather than type pointers, so RouteEntry needs no registry.
      if (std::find(types_.begin(), types_.end(), type->Id()) == types_.end()) types_.push_back(type->Id());
    }
  }
  return true;
}

bool DeedRouterComponent::ReadinessPhase4(ReadinessReporter&) {
  types_.clear();
  // clear() alone would keep the vector's storage.
  types_.shrink_to_fit();
  return true;
}

// Looked up for each deed rather than cached, so the answer follows a change of parent.
IDeedSink* DeedRouterComponent::Target() const {
  const auto* definition = static_cast<const DeedRouterDefinition*>(Data());
  if (definition == nullptr || GetOwner() == nullptr) return nullptr;
  if (definition->mode == 0) return LookupInterface<IDeedSink>();
  if (definition->mode == 1 && GetOwner()->Parent() != nullptr) {
    return static_cast<IDeedSink*>(GetOwner()->Parent()->LookupInterface(InterfaceIdFor<IDeedSink>()));
  }
  return nullptr;
}

bool DeedRouterComponent::RouteEntry(const DeedDelivery& delivery) {
  IDeedSink* target = Target();
  if (target == nullptr || types_.empty()) return false;
  if (std::find(types_.begin(), types_.end(), delivery.deed->GetTypeId()) != types_.end()) {
    // The source goes along unchanged, which is what lets the sink recognise a deed of its own.
    target->BroadcastDeed(*delivery.deed, delivery.source);
  }
  return false;
}

// ---- module ----

namespace DeedModule {

void Register() {
  DeedModuleState& state = Deeds();
  if (!state.types.Start()) return;
  // Built before the component types exist, because a router that finds no registry in its
  // readiness phase ends up with an empty list.
  state.registry.Build();
  state.built = true;
  state.types.MakeComponentType<DeedPublisherComponent>(DeedPublisherComponent::kPoolElements,
                                                        DeedPublisherComponent::kClassKey);
  state.types.MakeComponentType<DeedRouterComponent>(DeedRouterComponent::kPoolElements,
                                                     DeedRouterComponent::kClassKey);
}

void Unregister() {
  DeedModuleState& state = Deeds();
  if (!state.types.Stop()) return;
  state.registry.Clear();
  state.built = false;
}

}  // namespace DeedModule
