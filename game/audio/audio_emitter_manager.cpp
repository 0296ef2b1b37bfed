/*
 * Builds one object's emitters from an emitter set, then places, activates and silences them as
 * the listener comes and goes. CheckReady is polled: it loads the set once, waits for soundbanks
 * on the local player's ship, then for the location and the rig, and builds the emitters before
 * the groups, which find their members by name. OnActivate joins two hubs. OnUpdate hands each
 * audio update to Update, which measures the listener distance before PlaceEmitter reads it;
 * OnShift leaves a flag for the next Update. Shutdown clears the load flags, so a later CheckReady
 * starts over.
 */
#include "game/audio/audio_emitter_manager.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_object.h"
#include "src/core/resource/resource_ref.h"

namespace {

oMatrix44 NodeWorld(const KinematicOutput& node) { return KinematicOutputFrame(node); }

// The transform relative to the frame: transform x inverse(frame).
oMatrix44 RelativeTo(const oMatrix44& transform, const oMatrix44& frame) {
  // PlaceEmitter undoes this by multiplying with the current frame. Without rotation, an emitter
  // at x = 103 on a frame at x = 100 is kept as 3, and lands at 503 once the frame has moved to
  // 500.
  return RowProduct(transform, frame.Inverse());
}

}  // namespace

// Subscribing, unsubscribing and the destructor take the key from here, so they name the same pass
// for the slot. The static is built on first use and shared by the managers.
const UpdatePassInvoker& AudioEmitterManager::UpdateKey() {
  static const UpdatePass<AudioEmitterManager, &AudioEmitterManager::update_, const AudioUpdateArgument&,
                          &AudioEmitterManager::OnUpdate>
      key;
  return key;
}

const UpdatePassInvoker& AudioEmitterManager::ShiftKey() {
  static const UpdatePass<AudioEmitterManager, &AudioEmitterManager::shift_, const oMatrix44&,
                          &AudioEmitterManager::OnShift>
      key;
  return key;
}

AudioEmitterManager::AudioEmitterManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  update_.hub = ServiceRef(InterfaceIdFor<AudioUpdateHub>());
  shift_.hub = ServiceRef(InterfaceIdFor<ObjectFORShiftHub>());
  // Bound once the object's components have registered their interfaces.
  if (owner == nullptr) return;
  owner->ResolveInHierarchy(ship_.ref);
  owner->ResolveInHierarchy(location_.ref);
  owner->ResolveInHierarchy(flight_.ref);
  owner->Resolve(rig_.ref);
}

AudioEmitterManager::~AudioEmitterManager() {
  // The slots are members of this object, so they must be out of their hubs before its memory
  // goes, even when OnDeactivate did not run.
  if (SubscriberHub* hub = update_.Hub()) SubscriberSlot::Unsubscribe(update_.slot, *hub, UpdateKey());
  if (SubscriberHub* hub = shift_.Hub()) SubscriberSlot::Unsubscribe(shift_.slot, *hub, ShiftKey());
}

void AudioEmitterManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioEmitterManager>(registry, this, clearing);
}

bool AudioEmitterManager::IsSelf() const {
  const IShipControl* ship = ship_.Get();
  return ship != nullptr && ship->IsFlownByLocalPlayer();
}

IAudioEmitterLibrary* AudioEmitterManager::Library() const { return LookupInterface<IAudioEmitterLibrary>(); }

oMatrix44 AudioEmitterManager::ObjectTransform() const {
  oMatrix44 transform = oMatrix44::Identity();
  if (const ILocation* location = location_.Get()) location->GetTransform(&transform);
  return transform;
}

// The frame that local transforms are kept in: the set's root node when the rig has it, else the
// object itself. BuildEmitters must choose rootNode_ before it asks for this.
oMatrix44 AudioEmitterManager::Frame() const {
  if (rootNode_ != nullptr) return NodeWorld(*rootNode_);
  return ObjectTransform();
}

oStringA AudioEmitterManager::EmitterSetName() const {
  const bool self = IsSelf();
  if (Data() != nullptr && DataBytes() >= sizeof(AudioEmitterManagerData)) {
    const auto* data = static_cast<const AudioEmitterManagerData*>(Data());
    const Ptr32<const char>& slot = self ? data->selfSet : data->otherSet;
    // A name given in the description is used as it stands, with no alias lookup and no suffix. An
    // empty slot or unreadable text falls through to the name made from the rig's item.
    if (slot.Offset() != 0) {
      const ResourceArena* arena = ResourceArena::Get();
      if (const char* name = arena != nullptr ? arena->TextAt(slot.Offset()) : nullptr) return oStringA(name);
    }
  }
  const IKinematicRig* rig = Rig();
  if (rig == nullptr) return oStringA();
  const ItemHandle item = rig->GetItem();
  if (item.IsEmpty()) return oStringA();
  oStringA name = item.GetName();
  // The alias lookup comes before the suffix, so the library sees the bare item name. An item
  // "Foo" listed under the set "Bar" gives "Bar" plus the self or other suffix.
  if (const IAudioEmitterLibrary* library = Library()) name = library->ResolveName(name);
  return name + (self ? kSelfSuffix : kOtherSuffix);
}

bool AudioEmitterManager::CheckReady(ReadinessReporter& reporter) {
  // Runs once per start, because UseLoadedSet raises setLoaded_ even for an empty set. Later polls
  // go straight to the waits below.
  if (!setLoaded_) {
    if (given_) {
      UseLoadedSet(givenSet_);
    } else {
      // A set looked for before the library's item data is there would
      // stay empty.
      const IAudioEmitterLibrary* library = Library();
      if (library != nullptr && !library->IsReady()) return reporter.AddReasonText(kLibraryWait);
      // Without a library the context is null, and the set comes out empty.
      LoadEmitterSet(EmitterSetName(), library != nullptr ? library->ResourceContext() : nullptr);
    }
    if (IsSelf()) {
      // Raised before the list is built, since BuildSoundbankList lowers it again when there is
      // nothing it can wait for.
      waitingForSoundbanks_ = true;
      BuildSoundbankList();
      budget_ = kSelfBudget;
    } else {
      waitingForSoundbanks_ = false;
    }
  }
  if (waitingForSoundbanks_) {
    if (SoundbankWait(reporter)) return false;
    waitingForSoundbanks_ = false;
  }
  if (const ILocation* location = location_.Get(); location == nullptr || !location->IsValid()) {
    return reporter.AddReasonText(kLocationWait);
  }
  if (const IKinematicRig* rig = Rig(); rig == nullptr || !rig->ReportState()) {
    return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName, nullptr);
  }
  // Reached only when every wait above has passed. Groups come second because they look their
  // members up among the stored emitters.
  BuildEmitters();
  BuildGroups();
  return true;
}

bool AudioEmitterManager::SoundbankWait(ReadinessReporter& reporter) const {
  uint32_t loaded = 0;
  oStringA missing;
  for (const auto& [item, data] : soundbanks_) {
    if (data.IsLoaded()) {
      ++loaded;
    } else {
      missing += item.GetName();
      missing += ", ";
    }
  }
  // An empty list counts as loaded, 0 of 0. With one of three loaded the reason ends "A, B, 1 of 3
  // loaded."; the trailing comma of the name list leads into the count.
  if (loaded == soundbanks_.size()) return false;
  reporter.AddReason(oStringA(kSoundbankWait) + missing +
                     oStringA::FromFormat("%u of %u loaded.", loaded, static_cast<uint32_t>(soundbanks_.size())));
  return true;
}

void AudioEmitterManager::LoadEmitterSet(const oStringA& name, ResourceObject* context) {
  AudioEmitterSetData set;
  if (!name.IsEmpty() && context != nullptr) {
    // The name qualified by the type's tag, as packed files name their
    // resources ("<set>:emit").
    ResourceRef ref(name + ":emit", context);
    if (ref.HasData()) {
      oStringA reason;
      // A set that cannot be read is logged and does not stop the object: loading still finishes
      // through UseLoadedSet, and CheckReady does not try again.
      if (!ReadAudioEmitterSet(reinterpret_cast<const AudioEmittersRecord*>(ref.DataAddress()), &set, &reason)) {
        ObjectLogFormat(1, "AudioEmitters '%s': %s", name.Text(), reason.Text());
      }
    }
  }
  UseLoadedSet(set);
}

// Takes effect at the next CheckReady that loads a set, so it has to come before readiness or
// after Shutdown. Shutdown keeps given_, so the same set serves later starts too.
void AudioEmitterManager::UseEmitterSet(AudioEmitterSetData set) {
  givenSet_ = std::move(set);
  given_ = true;
}

void AudioEmitterManager::UseLoadedSet(const AudioEmitterSetData& set) {
  set_ = set;
  // Kept squared, like the listener distance it is compared with, so no square root is needed: a
  // radius of 300 is stored as 90000.
  audibleRadius2_ = set_.audibleRadius * set_.audibleRadius;
  setLoaded_ = true;
}

// A missing condition manager or an unknown condition counts as false, so the soundbanks that hang
// on it are left out.
bool AudioEmitterManager::ConditionHolds(const oStringA& text) const {
  IAudioConditionManager* conditions = LookupInterface<IAudioConditionManager>();
  if (conditions == nullptr) return false;
  AudioCondition* condition = conditions->GetCondition(text.Text());
  if (condition == nullptr) return false;
  const bool holds = condition->Evaluate();
  // GetCondition's result is held through a plain pointer, so the reference is given back by hand,
  // after the result has been read.
  condition->Release();
  return holds;
}

void AudioEmitterManager::BuildSoundbankList() {
  soundbanks_.clear();
  const IItemDatabase* items = LookupInterface<IItemDatabase>();
  bool missing = false;
  auto add = [&](const oStringA& name) {
    ItemHandle item = items != nullptr ? items->FindItem(name.Text()) : ItemHandle();
    ItemDataRef data = item.GetDataRef();
    // One name without item data is enough to give up the whole wait below; otherwise the object
    // would wait for something that cannot load.
    missing |= data.IsEmpty();
    soundbanks_.emplace_back(std::move(item), std::move(data));
  };
  for (const oStringA& name : set_.soundbanks) add(name);
  for (const auto& row : set_.conditionalSoundbanks) {
    if (!ConditionHolds(row.condition)) continue;
    for (const oStringA& name : row.soundbanks) add(name);
  }
  if (soundbanks_.empty() || missing) waitingForSoundbanks_ = false;
}

void AudioEmitterManager::AddSoundbanks(AudioEmitterDesc* desc, const std::vector<oStringA>& names) const {
  const IItemDatabase* items = LookupInterface<IItemDatabase>();
  if (items == nullptr) return;
  for (const oStringA& name : names) desc->AddSoundbank(items->FindItem(name.Text()));
}

void AudioEmitterManager::ConfigureEmitter(AudioEmitter* emitter, const AudioEmitterSetData::Entry& entry, bool self) {
  AudioEmitterDesc desc;
  desc.emitterName = entry.name;
  desc.baseName = set_.baseName;
  desc.self = self;
  // The four options come through the set's Option with the entry, not straight from the entry's
  // fields.
  for (int n = 0; n < 4; ++n) desc.options[n] = set_.Option(entry, n);
  desc.radius = entry.radius;
  desc.oriented = entry.oriented;
  AddSoundbanks(&desc, set_.soundbanks);
  for (const auto& row : set_.conditionalSoundbanks) {
    if (ConditionHolds(row.condition)) AddSoundbanks(&desc, row.soundbanks);
  }
  // Each emitter gets the soundbanks of all entries in the set, not just those of its own entry.
  for (const auto& other : set_.emitters) AddSoundbanks(&desc, other.soundbanks);
  emitter->ApplyDesc(desc);
}

const KinematicOutput* AudioEmitterManager::FindAttachNode(const AudioEmitterSetData::Entry& entry) const {
  const IKinematicRig* rig = rig_.Get();
  if (rig == nullptr || entry.attachPoint.IsEmpty()) return nullptr;
  oStringA name = entry.attachPoint;
  if (entry.attachPoint.Text()[0] == '!') {
    // The prefix goes in front of the name with its "!" kept: "!Gun" with the prefix "Ship" looks
    // for "Ship!Gun". The entry's own prefix comes before the rig's default.
    name = (entry.attachPrefix.IsEmpty() ? oStringA(rig->GetDefaultAttachPrefix()) : entry.attachPrefix) + name;
  }
  return rig->FindOutput(name.Text());
}

oMatrix44 AudioEmitterManager::EntryPlacement(const AudioEmitterSetData::Entry& entry) const {
  oMatrix44 placement = oMatrix44::Identity();
  if (!(entry.attachPoint == oStringA("ModelOrigin"))) {
    if (const KinematicOutput* node = FindAttachNode(entry)) placement = NodeWorld(*node);
  }
  // The offset is added to the translation as it is, not turned by the node's rotation or by the
  // yaw.
  placement.translation = placement.translation + entry.offset;
  const float angle = entry.yaw * kDegreesToRadians;
  const float c = std::cos(angle), s = std::sin(angle);
  // Both rows are copied first, because each new row needs the old value of the other. At a yaw of
  // 90 degrees (c = 0, s = 1) an identity placement gets row 0 = (0, 0, -1) and row 2 = (1, 0, 0);
  // row 1 stays.
  const oVector4 row0 = placement.rows[0], row2 = placement.rows[2];
  placement.rows[0] = row0 * c - row2 * s;
  placement.rows[2] = row2 * c + row0 * s;
  return placement;
}

void AudioEmitterManager::Store(const oStringA& name, const CountedPtr<AudioEmitter>& emitter) {
  // Of two entries with the same name the later one stays, as the value under an existing key is
  // overwritten.
  if (auto* node = emitters_.FindOrInsert(name)) node->value = emitter;
}

void AudioEmitterManager::BuildEmitters() {
  rootNode_ = nullptr;
  if (IKinematicRig* rig = Rig(); rig != nullptr && !set_.rootNode.IsEmpty()) {
    rootNode_ = rig->FindOutput(set_.rootNode.Text());
  }
  const oMatrix44 frame = Frame();
  const bool self = IsSelf();
  float largest = 0.0f;
  for (const auto& entry : set_.emitters) {
    CountedPtr<AudioEmitter> emitter(new AudioEmitter(this));
    if (entry.followAttachPoint) {
      ConfigureEmitter(emitter.Get(), entry, self);
      // A following emitter gets the node itself and no local transform; PlaceEmitter reads the
      // node's world frame again at each update. The other branch fixes the place once, relative
      // to the frame.
      emitter->SetAttachNode(FindAttachNode(entry));
    } else {
      const oMatrix44 placement = EntryPlacement(entry);
      ConfigureEmitter(emitter.Get(), entry, self);
      // A node's placement is in the world, so it is taken relative to the
      // frame; the model origin's (and a missing node's) is already in the
      // object's own frame: relative to the frame it would carry minus the
      // object's place at this moment wherever the object went.
      const bool onOrigin = entry.attachPoint == oStringA("ModelOrigin") || FindAttachNode(entry) == nullptr;
      emitter->SetLocalTransform(onOrigin ? placement : RelativeTo(placement, frame));
    }
    if (alwaysActive_) emitter->Activate();
    Store(entry.name, emitter);
    largest = std::max(largest, entry.radius);
  }
  // The largest radius decides for the whole object: entries of 50 and 200 give 40000, so a
  // listener up to 200 away from the object keeps its emitters updated.
  cullingRadius2_ = largest * largest;
  emittersAdded_ = true;
}

void AudioEmitterManager::BuildGroups() {
  CountedPtr<AudioEmitterGroup> all(new AudioEmitterGroup);
  for (auto* node = emitters_.First(); node != nullptr; node = emitters_.Next(node)) all->AddMember(node->value.Get());
  // Stored before the set's own groups, so a group that the data also calls "All" takes its place.
  if (auto* node = groups_.FindOrInsert(oStringA("All"))) node->value = all;
  for (const auto& row : set_.groups) {
    CountedPtr<AudioEmitterGroup> group(new AudioEmitterGroup);
    for (const oStringA& member : row.members) group->AddMember(FindEmitter(member.Text()).Get());
    if (auto* node = groups_.FindOrInsert(row.name)) node->value = group;
  }
}

CountedPtr<AudioEmitter> AudioEmitterManager::AddEmitter(const AudioEmitterDesc& desc, const oMatrix44& world) {
  CountedPtr<AudioEmitter> emitter(new AudioEmitter(this));
  // The description and the place are set before Activate, so an emitter that starts at once
  // already has both.
  emitter->ApplyDesc(desc);
  PlaceEmitterAt(emitter.Get(), world);
  if (alwaysActive_) emitter->Activate();
  // The culling radius only grows here, so a small emitter added later does not cut off the larger
  // ones.
  cullingRadius2_ = std::max(cullingRadius2_, desc.radius * desc.radius);
  Store(desc.emitterName, emitter);
  return emitter;
}

void AudioEmitterManager::PlaceEmitterAt(AudioEmitter* emitter, const oMatrix44& world) {
  if (emitter == nullptr) return;
  const oMatrix44 frame = rootNode_ != nullptr ? NodeWorld(*rootNode_) : ObjectTransform();
  // PlaceEmitter prefers an attach node to the local transform, so the node has to go or the new
  // place would have no effect.
  emitter->SetAttachNode(nullptr);
  emitter->SetLocalTransform(RelativeTo(world, frame));
}

void AudioEmitterManager::PlaceEmitter(AudioEmitter* emitter, const oMatrix44& frame, float step, bool track) {
  const IFlightTransitionState* flight = flight_.Get();
  // Exact places matter only while the listener is within the set's audible radius or the flight
  // state is 1. Beyond that each emitter is simply put at the object's frame.
  if ((flight != nullptr && flight->GetState() == 1) || audibleRadius2_ >= listenerDistance2_) {
    if (const KinematicOutput* node = emitter->AttachNode()) {
      emitter->SetWorldTransform(NodeWorld(*node), step, track);
    } else if (!emitter->Desc().oriented) {
      // An emitter that is not oriented needs only its position, so the full matrix product is
      // saved.
      emitter->SetWorldPosition(frame.TransformPoint(emitter->LocalTransform().translation), step, track);
    } else {
      emitter->SetWorldTransform(RowProduct(emitter->LocalTransform(), frame), step, track);
    }
  } else {
    emitter->SetWorldTransform(frame, step, track);
  }
}

void AudioEmitterManager::Update(float dt, const oMatrix44& listener) {
  const oMatrix44 object = ObjectTransform();
  const oVector4 offset = object.translation - listener.translation;
  listenerDistance2_ = Dot3f(offset, offset);
  // A set without distance culling is in range at any distance. With it the comparison is on
  // squares, and the boundary itself counts as in range.
  const bool inRange = !set_.distanceCulling || listenerDistance2_ <= cullingRadius2_;
  bool silent = true;
  if (alwaysActive_ || inRange) {
    const oMatrix44 frame = Frame();
    uint32_t changes = 0;
    // Emitters are not placed while the object is out of range: on coming
    // back their last places are old, and the step from there is no speed.
    const bool track = !skipVelocity_ && inRange_;
    for (auto* node = emitters_.First(); node != nullptr; node = emitters_.Next(node)) {
      AudioEmitter* emitter = node->value.Get();
      PlaceEmitter(emitter, frame, dt, track);
      // Limits how many emitters change their range state in one update. With a budget of 2 and
      // five emitters crossing their radius together, two change now and the others are asked
      // again in later updates. Always-active emitters skip the test.
      if (!alwaysActive_ && changes < budget_ && emitter->UpdateRange(listener.translation)) ++changes;
      emitter->Update(dt);
      if (emitter->GetState() != AudioEmitter::kInactive) silent = false;
    }
    inRange_ = true;
  } else if (inRange_) {
    // Done once, on the update that leaves the range; after that inRange_ is false and neither
    // branch runs until the listener returns.
    for (auto* node = emitters_.First(); node != nullptr; node = emitters_.Next(node)) {
      if (node->value->GetState() != AudioEmitter::kInactive) node->value->Deactivate();
    }
    inRange_ = false;
  }
  silent_ = silent;
  // Cleared at the end, so a shift costs the velocity of one update only.
  skipVelocity_ = false;
}

bool AudioEmitterManager::OnUpdate(const AudioUpdateArgument& argument) {
  // Without a listener the identity stands in, which puts the listening point at the origin.
  oMatrix44 listener = oMatrix44::Identity();
  if (argument.listener != nullptr) {
    listener.rows[0] = argument.listener->side;
    listener.rows[1] = argument.listener->up;
    listener.rows[2] = argument.listener->forward;
    listener.translation = argument.listener->position;
  }
  Update(argument.dt, listener);
  return false;
}

bool AudioEmitterManager::OnShift(const oMatrix44&) {
  // A shift changes coordinates without the object having moved, so the step measured across it
  // must not be taken for speed.
  skipVelocity_ = true;
  // False keeps the subscription; true would end it after the first call.
  return false;
}

void AudioEmitterManager::OnActivate() {
  if (const IFlightTransitionState* flight = flight_.Get(); flight != nullptr && flight->GetState() == 1) {
    // OnDeactivate leaves this set, so a later activation stays always active even when the flight
    // state has changed.
    alwaysActive_ = true;
  }
  if (alwaysActive_) {
    for (auto* node = emitters_.First(); node != nullptr; node = emitters_.Next(node)) {
      // BuildEmitters and AddEmitter activate emitters only if the flag was already set; those
      // made earlier are caught up here.
      if (node->value->GetState() == AudioEmitter::kInactive) node->value->Activate();
    }
  }
  if (GameObject* owner = GetOwner()) {
    // A hub that is still unresolved is looked for among the owner's parents. If none is found,
    // Hub() gives null and the subscription is left out.
    if (!update_.hub.IsResolved()) owner->ResolveInParents(update_.hub);
    if (!shift_.hub.IsResolved()) owner->ResolveInParents(shift_.hub);
  }
  if (SubscriberHub* hub = update_.Hub()) SubscriberSlot::Subscribe(update_.slot, *hub, UpdateKey());
  if (SubscriberHub* hub = shift_.Hub()) SubscriberSlot::Subscribe(shift_.slot, *hub, ShiftKey());
  if (IAudioEmitterLibrary* library = Library()) library->RegisterUser(this);
}

void AudioEmitterManager::OnDeactivate() {
  if (IAudioEmitterLibrary* library = Library()) library->UnregisterUser(this);
  if (SubscriberHub* hub = update_.Hub()) SubscriberSlot::Unsubscribe(update_.slot, *hub, UpdateKey());
  if (SubscriberHub* hub = shift_.Hub()) SubscriberSlot::Unsubscribe(shift_.slot, *hub, ShiftKey());
}

bool AudioEmitterManager::Shutdown(ReadinessReporter&) {
  // Groups go first, while the emitters they list still exist. Each emitter is shut down before
  // the map lets go of it.
  groups_.ClearReleasingKeys();
  for (auto* node = emitters_.First(); node != nullptr; node = emitters_.Next(node)) node->value->Shutdown();
  emitters_.ClearReleasingKeys();
  soundbanks_.clear();
  setLoaded_ = false;
  emittersAdded_ = false;
  return true;
}

bool AudioEmitterManager::IsReady(ReadinessReporter& reporter) {
  if (const ILocation* location = location_.Get(); location == nullptr || !location->IsValid()) {
    return reporter.AddReasonText(kLocationWait);
  }
  if (const IKinematicRig* rig = Rig(); rig == nullptr || !rig->ReportState()) {
    return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName, nullptr);
  }
  // The reason is added only when the emitters are not built, as the || stops at a true
  // emittersAdded_.
  if (!waitingForSoundbanks_) return emittersAdded_ || reporter.AddReasonText(kEmittersWait);
  // Called for the reasons it reports; the answer is false whatever it returns.
  SoundbankWait(reporter);
  return false;
}

bool AudioEmitterManager::HasEmitter(const char* name) const {
  return emittersAdded_ && FindEmitter(name).Get() != nullptr;
}

bool AudioEmitterManager::HasGroup(const char* name) const { return FindGroup(name).Get() != nullptr; }

void AudioEmitterManager::PostEvent(const char* emitter, const char* event) {
  // The counted pointer keeps the emitter alive until the event is posted.
  const CountedPtr<AudioEmitter> found = FindEmitter(emitter);
  if (found.Get() != nullptr && found->Object() != nullptr) found->Object()->PostEvent(event);
}

CountedPtr<AudioEmitter> AudioEmitterManager::FindEmitter(const char* name) const {
  if (name == nullptr) return CountedPtr<AudioEmitter>();
  const auto* node = emitters_.Find(oStringA(name));
  return node != nullptr ? node->value : CountedPtr<AudioEmitter>();
}

CountedPtr<AudioEmitterGroup> AudioEmitterManager::FindGroup(const char* name) const {
  if (name == nullptr) return CountedPtr<AudioEmitterGroup>();
  const auto* node = groups_.Find(oStringA(name));
  return node != nullptr ? node->value : CountedPtr<AudioEmitterGroup>();
}
