/*
 * Gives particle activities their shared services, record readers and start-up helpers. The
 * constructor looks the services up through the owner and leaves a pointer null where there is
 * none, so the helpers test for null and fall back. Derived constructors then call the Read
 * methods, which note the first failure through Refuse and carry on instead of stopping. Once
 * running, activities use the node, transform, binding and sound helpers on what was read.
 */
#include "game/particles/activities/particle_activity.h"

#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/particles/location_particles.h"

// The self test matters because Reset would release the very object being kept. Clearing the
// source leaves exactly one holder to release the reference.
HeldAudioObject& HeldAudioObject::operator=(HeldAudioObject&& other) noexcept {
  if (this != &other) {
    Reset();
    object_ = other.object_;
    other.object_ = nullptr;
  }
  return *this;
}

// No reference is added here, so the caller must hand over one it owns. Null just empties the
// holder.
void HeldAudioObject::Take(AudioObject* object) {
  Reset();
  object_ = object;
}

void HeldAudioObject::Reset() {
  if (object_ != nullptr) object_->Release();
  object_ = nullptr;
}

ParticleActivity::ParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  particles_ = owner->LookupInterface<ILocationParticles>();
  rig_ = owner->LookupInterface<IKinematicRig>();
  params_ = owner->LookupInterface<GenericParamTable>();
  ship_ = owner->LookupInterface<IShipControl>();
  audio_ = owner->LookupInterface<IAudioService>();
  // The slot is only bound to its hub here; a derived class that needs updates subscribes it.
  slot_.BindHub(owner->LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
}

ParticleActivity::~ParticleActivity() = default;

// A null result has two meanings: slot 0 on an optional text leaves the record valid, while a
// non-zero slot with unusable text refuses it even when optional. IsRecordValid tells them apart.
const char* ParticleActivity::ReadTextSlot(uint32_t slot, const char* what, bool required) {
  if (slot == 0) {
    if (required) Refuse(what);
    return nullptr;
  }
  const char* text = DataText(slot);
  if (text == nullptr) Refuse(what);
  return text;
}

const char* ParticleActivity::ReadText(uint32_t n, const char* what, bool required) {
  return ReadTextSlot(Param(n), what, required);
}

// On a false return, out is left untouched.
bool ParticleActivity::ReadEffectDescription(uint32_t slot, EffectDescription* out) {
  if (slot == 0) return false;
  const auto* record = static_cast<const uint32_t*>(DataRecord(slot, 12, 4));
  if (record == nullptr) {
    Refuse("an effect description leaves the data");
    return false;
  }
  const auto* table = DataTable<Ptr32<const uint32_t>>(record[1], record[2]);
  if (record[1] != 0 && record[2] != 0 && table == nullptr) {
    Refuse("an effect description's definitions leave the data");
    return false;
  }
  out->launchWithTarget = record[0] != 0;
  // No table or an empty one: nothing to create (the reference stays idle).
  out->definitions = table;
  // The count follows the table pointer, so a null table never goes out with a non-zero count.
  out->count = table != nullptr ? record[2] : 0;
  out->data = Data().start;
  out->bytes = Data().bytes;
  return true;
}

void ParticleActivity::ReadBindings(uint32_t n) {
  const uint32_t count = Param(n + 1);
  const auto* table = ReadTable<ParticleParameterDesc>(n, count, "the binding table leaves the data");
  if (table == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    const ParticleParameterDesc& d = table[i];
    // These three calls are made only for their checks and the pointers are dropped. Slot 0
    // passes, since none of the names is required.
    ReadTextSlot(d.value.Offset(), "a binding's value name is not whole inside the data");
    ReadTextSlot(d.emissionGate.Offset(), "a binding's emission gate name is not whole inside the data");
    ReadTextSlot(d.activityGate.Offset(), "a binding's activity gate name is not whole inside the data");
  }
  // A refusal from any field read earlier also leaves the bindings empty, not just one found in
  // this table.
  if (IsRecordValid()) bindings_.assign(table, table + count);
}

oMatrix44 ParticleActivity::NodeWorld(const KinematicOutput& node) { return KinematicOutputFrame(node); }

oMatrix44 ParticleActivity::AttachTransform(const KinematicOutput* node) const {
  if (node != nullptr) return NodeWorld(*node);
  return rig_ != nullptr ? rig_->GetWorldTransform() : oMatrix44::Identity();
}

const KinematicOutput* ParticleActivity::FindNode(const char* name) const {
  if (rig_ == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  return rig_->FindOutput(name);
}

// With fromParam the name from the data is discarded before the lookup, so a missing table,
// parameter or text gives null and never falls back to that name.
const KinematicOutput* ParticleActivity::BindNode(const IKinematicRig* rig, bool fromParam, const char* paramName,
                                                  const char* name) const {
  if (rig == nullptr) return nullptr;
  // Declared outside the block because name may point into its text until FindOutput has run.
  oStringA fromTable;
  if (fromParam) {
    name = nullptr;
    if (params_ != nullptr && paramName != nullptr) {
      ParamValueRef value = params_->Get(paramName);
      if (const oStringA* text = PayloadOf<ParamText>(value.Get())) {
        fromTable = *text;
        name = fromTable.Text();
      }
    }
  }
  if (name == nullptr || name[0] == '\0') return nullptr;
  return rig->FindOutput(name);
}

bool ParticleActivity::RigReady(ReadinessReporter& reporter) const {
  if (rig_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  return rig_->IsReady();
}

// Appends to out without clearing it. The caller decides how long the bindings live: a one-shot
// drops them right after this first evaluation.
void ParticleActivity::MakeBindings(LocationParticle* handle, float dt,
                                    std::vector<std::unique_ptr<ParticleParameterBinding>>* out) const {
  for (const ParticleParameterDesc& d : bindings_) {
    auto binding = std::make_unique<ParticleParameterBinding>(handle, params_, d);
    binding->Evaluate(dt);
    out->push_back(std::move(binding));
  }
}

// The caller owns the returned reference and can pass it straight to HeldAudioObject::Take, null
// included.
AudioObject* ParticleActivity::MakeSound(const char* name) const {
  if (audio_ == nullptr) return nullptr;
  AudioObject* object = audio_->CreateAudioObject(name != nullptr ? name : "", kSoundFlags);
  if (object == nullptr) return nullptr;
  // Without a ship control the sound counts as somebody else's.
  const bool self = ship_ != nullptr && ship_->IsPilotedByLocalPlayer();
  object->SetSwitch("owner", self ? "self" : "other");
  return object;
}

// The event name is the two parts joined: base "engine" and suffix "_start" post "engine_start".
void ParticleActivity::PostSound(AudioObject* object, const char* base, const char* suffix) {
  if (object == nullptr || base == nullptr) return;
  object->PostEvent(oStringA::FromFormat("%s%s", base, suffix).Text());
}
