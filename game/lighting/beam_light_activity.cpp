/*
 * Draws line lights between pairs of rig nodes and makes them flash at a fixed rate. The
 * constructor checks the definition against the activity's data and keeps it only if it passes, so
 * later code can read it without repeating those checks. Start turns node names into rig outputs
 * and joins the frame update list. Update then creates the light entries on its first run and
 * rewrites their ends and colour each frame. Stop drops the beams and leaves the list.
 */
#include "game/lighting/beam_light_activity.h"

#include <cmath>
#include <cstring>

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/light_definitions.h"
#include "game/lighting/rig_light_activity.h"

// Subscribing and unsubscribing must name the same pass, so Start, Stop and the destructor share
// this one static object.
const UpdatePassInvoker& BeamLightActivity::UpdatePassKey() {
  static const UpdatePass<BeamLightActivity, &BeamLightActivity::updateSlot_, float, &BeamLightActivity::Update> key;
  return key;
}

BeamLightActivity::BeamLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  const char* reason = nullptr;
  const char* name = "";
  // The word count is widened before the multiplication so that a huge count cannot wrap to a
  // small byte size. The 112-byte layout needs at least 28 words.
  if (block == nullptr || uint64_t{words} * 4 < sizeof(BeamLightDefinition)) {
    reason = "the record is shorter than its layout";
  } else {
    const auto* record = reinterpret_cast<const BeamLightDefinition*>(block);
    // Two names a pair; a count whose names cannot be counted is refused.
    const uint32_t nameCount = record->pairCount <= 0x7FFFFFFFu ? record->pairCount * 2 : 0;
    const auto* names = DataTable<Ptr32<const char>>(record->pairs.Offset(), nameCount);
    if (record->pairCount != 0 && names == nullptr) {
      reason = "node name pairs leave the data";
    } else {
      // A null slot passes as an empty name, and Start later skips its pair. The first name is
      // kept to identify the record in the log.
      for (uint32_t i = 0; reason == nullptr && i < record->pairCount * 2; ++i) {
        const char* text = names[i].IsNull() ? "" : DataText(names[i].Offset());
        if (text == nullptr) reason = "a node name leaves the data";
        if (i == 0 && text != nullptr) name = text;
      }
    }
    if (reason == nullptr && !record->scale.IsNull() && DataText(record->scale.Offset()) == nullptr) {
      reason = "the scale name leaves the data";
    }
    if (reason == nullptr && (!std::isfinite(record->flickerDown) || !std::isfinite(record->flickerUp) ||
                              !std::isfinite(record->flickerRate))) {
      reason = "flicker values are not finite";
    }
    // Set only once the checks above have passed; Start, Update and Refused treat a null
    // definition as the refused state.
    if (reason == nullptr) definition_ = record;
  }
  if (reason != nullptr) LogRefusedLightDefinition(kClassName, name, reason);
  random_.Seed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4));
  if (owner != nullptr) {
    lighting_ = owner->LookupInterface<ILocationLighting>();
    rig_ = owner->LookupInterface<IKinematicRig>();
    params_ = owner->LookupInterface<GenericParamTable>();
  }
  updateSlot_.BindHub(&gFrameUpdateHub);
}

BeamLightActivity::~BeamLightActivity() { SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey()); }

bool BeamLightActivity::IsReadyToStart(ReadinessReporter& reporter) {
  return ReportLightRigReady(*this, rig_, reporter);
}

void BeamLightActivity::Start() {
  // Subscribes even when the definition was refused; Update then returns at once.
  SubscriberSlot::SubscribeLocal(updateSlot_, UpdatePassKey());
  if (definition_ == nullptr || rig_ == nullptr) return;
  const BeamLightDefinition& d = *definition_;
  const auto* names = DataTable<Ptr32<const char>>(d.pairs.Offset(), d.pairCount * 2);
  // Pair i uses slots 2i and 2i + 1, so pair 3 reads slots 6 and 7. Skipped pairs leave no gap: if
  // pair 0 fails, beam 0 is pair 1.
  for (uint32_t i = 0; names != nullptr && i < d.pairCount; ++i) {
    const char* first = names[2 * i].IsNull() ? nullptr : DataText(names[2 * i].Offset());
    const char* second = names[2 * i + 1].IsNull() ? nullptr : DataText(names[2 * i + 1].Offset());
    BeamRecord beam;
    beam.first = first != nullptr ? rig_->FindOutput(first) : nullptr;
    beam.second = second != nullptr ? rig_->FindOutput(second) : nullptr;
    if (beam.first != nullptr && beam.second != nullptr) beams_.push_back(std::move(beam));
  }
  // The pointer is kept rather than the value, so Update picks up later changes to the parameter.
  if (!d.scale.IsNull() && params_ != nullptr) scale_ = params_->GetOrInsertFloat(DataText(d.scale.Offset()));
}

void BeamLightActivity::Stop() {
  beams_.clear();
  SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdatePassKey());
}

bool BeamLightActivity::Update(float dt) {
  if (definition_ == nullptr) return false;
  const BeamLightDefinition& d = *definition_;
  if (!created_) {
    created_ = true;
    flickerLow_ = -d.flickerDown;
    flickerHigh_ = d.flickerUp;
    // A rate of 4 gives a period of 0.25 seconds; zero or negative rates give 0, which turns
    // flashes off.
    period_ = d.flickerRate > 0.0f ? 1.0f / d.flickerRate : 0.0f;
    for (BeamRecord& beam : beams_) {
      if (lighting_ != nullptr) beam.entry = lighting_->AddBeamLight();
      if (beam.entry) beam.entry->lightFlag = d.lightFlag;
    }
  }
  timer_ += dt;
  bool flash = false;
  // The remainder carries over to keep the average rate: with a period of 0.25, a timer at 0.27
  // restarts from 0.02. One update makes at most one flash.
  if (period_ > 0.0f && timer_ >= period_) {
    flash = true;
    timer_ -= period_;
  }
  const float scale = scale_ != nullptr ? *scale_ : 1.0f;
  for (BeamRecord& beam : beams_) {
    beam.intensity = d.intensity;
    // With 0.2 down and 0.6 up, a random 0.5 adds -0.2 + 0.8 x 0.5 = 0.2. The base intensity is
    // reloaded above, so offsets do not build up.
    if (flash) beam.intensity += flickerLow_ + (flickerHigh_ - flickerLow_) * random_.NextFloat();
    BeamLightEntry* entry = beam.entry.Get();
    // The intensity is set before this test, so Intensity() works for beams without an entry too.
    if (entry == nullptr) continue;
    const oVector4 a = LightNodeWorld(*beam.first).Row(3);
    const oVector4 b = LightNodeWorld(*beam.second).Row(3);
    const float start[4] = {a.x(), a.y(), a.z(), 1.0f};
    const float end[4] = {b.x(), b.y(), b.z(), 1.0f};
    for (int i = 0; i < 4; ++i) {
      entry->position[i] = start[i];
      entry->end[i] = end[i];
    }
    for (int i = 0; i < 3; ++i) entry->colour[i] = beam.intensity * d.colour[i] * scale;
    entry->colour[3] = 1.0f;
    entry->range = d.shape[0];
    entry->falloff = d.shape[1];
    std::memcpy(entry->extra, d.handedThrough, sizeof(entry->extra));
  }
  return false;
}
