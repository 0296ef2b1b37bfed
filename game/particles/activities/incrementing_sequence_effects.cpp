/*
 * Plays a run of effects and sounds whose whole schedule is rolled in advance. The constructor
 * checks the record, Start draws the length, count, parts, names, scales and delays into the
 * element list, and Update only counts time down and launches what is due. One generator state
 * passes through the draws of a Start, so with a fixed seed an added, removed or reordered draw
 * shifts the results after it.
 */
#include "game/particles/activities/incrementing_sequence_effects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "engine/objects/generic_param_table.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/particles/location_particles.h"
#include "src/core/serialisation/random.h"

const UpdatePass<IncrementingSequenceEffects, &IncrementingSequenceEffects::slot_, float,
                 &IncrementingSequenceEffects::Update>
    IncrementingSequenceEffects::kPass;

namespace incrementing_sequence {

// Param(n) is word n + 1 of the record, so the last one read, Param(13), is word 14 and 15 words
// are needed.
constexpr uint32_t kRecordWords = 15;

// The running number of the sequences' sound objects.
std::atomic<uint32_t> gSoundNumber{0};

}  // namespace incrementing_sequence

IncrementingSequenceEffects::IncrementingSequenceEffects(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  if (block == nullptr || words < incrementing_sequence::kRecordWords) {
    Refuse("the record is shorter than its 60 bytes");
    return;
  }
  timingCount_ = Param(1);
  timing_ = ReadTable<SequenceTimingEntry>(0, timingCount_, "the timing table leaves the data");
  if (timing_ == nullptr) timingCount_ = 0;
  for (uint32_t i = 0; i < timingCount_; ++i) {
    // One name is pushed per entry, even a null one, because Start uses the same index for timing_
    // and timingParts_.
    timingParts_.push_back(
        ReadTextSlot(timing_[i].partName, "a timing entry's part name is not whole inside the data"));
    if (!std::isfinite(timing_[i].t0) || !std::isfinite(timing_[i].t1)) Refuse("a timing entry's time is not finite");
  }
  eventCount_ = Param(3);
  events_ = ReadTable<SequenceEventEntry>(2, eventCount_, "the event table leaves the data");
  if (events_ == nullptr) eventCount_ = 0;
  for (uint32_t i = 0; i < eventCount_; ++i) {
    ReadTextSlot(events_[i].effectName, "an event entry's effect name is not whole inside the data");
    ReadTextSlot(events_[i].soundName, "an event entry's sound name is not whole inside the data");
  }
  valueMin_ = ParamFloat(4);
  valueMax_ = ParamFloat(5);
  lengthData_ = ParamFloat(6);
  // Two 16-bit halves share the word: 0x00050002 gives a minimum of 2 and a maximum of 5, so
  // counts of 2 to 4.
  minCount_ = static_cast<int32_t>(Param(7) & 0xFFFFu);
  maxCount_ = static_cast<int32_t>(Param(7) >> 16);
  attach_ = (Param(8) & 0xFFu) != 0;
  endFlagName_ = ReadText(9, "the end flag parameter name is not whole inside the data");
  endFlagLead_ = ParamFloat(10);
  seedName_ = ReadText(11, "the seed parameter name is not whole inside the data");
  endEventName_ = ReadText(12, "the end event name is not whole inside the data");
  endEventLead_ = ParamFloat(13);
  // A figure that is not a number would leave the run unfinished for good.
  for (float f : {valueMin_, valueMax_, lengthData_, endFlagLead_, endEventLead_}) {
    if (!std::isfinite(f)) Refuse("a figure of the record is not finite");
  }
  if (endFlagName_ != nullptr && endFlagName_[0] == '\0') endFlagName_ = nullptr;
  if (seedName_ != nullptr && seedName_[0] == '\0') seedName_ = nullptr;
  if (endEventName_ != nullptr && endEventName_[0] == '\0') endEventName_ = nullptr;
  SetRecordName(eventCount_ > 0 ? DataText(events_[0].effectName) : kClassName);
}

IncrementingSequenceEffects::~IncrementingSequenceEffects() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  Release();
}

// The caller passes a <= b. With a = 2, b = 5 and a generator value of 7 the span is 3 and the
// result 2 + 7 % 3 = 3. The difference is taken in 64 bits because b - a can overflow an int32_t.
int32_t IncrementingSequenceEffects::DrawInt(uint32_t* state, int32_t a, int32_t b) {
  if (a == b) return a;
  const uint32_t next = MinStd::Next(state);
  const auto span = static_cast<uint32_t>(static_cast<int64_t>(b) - a);
  return static_cast<int32_t>(static_cast<int64_t>(a) + next % span);
}

// The factor is 2^-31, so a = 0.5, b = 0.75 and a generator value of 2^30 give 0.625. Unlike
// DrawInt, this takes a generator step even when the bounds are equal.
float IncrementingSequenceEffects::DrawFloat(uint32_t* state, float a, float b) {
  const uint32_t next = MinStd::Next(state);
  return a + static_cast<float>(next) * 4.656612873077393e-10f * (b - a);
}

// A named parameter that is missing or not an integer gives 1, not a random seed. A multiplicative
// generator would never leave 0.
uint32_t IncrementingSequenceEffects::Seed() const {
  uint32_t seed = 0;
  if (seedName_ != nullptr) {
    if (params_ != nullptr) {
      ParamValueRef value = params_->Get(seedName_);
      if (const int32_t* v = PayloadOf<ParamInt32>(value.Get())) seed = static_cast<uint32_t>(*v);
    }
  } else {
    seed = RandomUInt32();
  }
  return seed != 0 ? seed : 1u;
}

std::vector<const KinematicOutput*> IncrementingSequenceEffects::RigParts() const {
  std::vector<const KinematicOutput*> parts;
  if (rig_ == nullptr) return parts;
  for (uint32_t i = 0;; ++i) {
    const KinematicOutput* node = rig_->GetNodeBinding(i);
    if (node == nullptr) break;
    parts.push_back(node);
  }
  return parts;
}

void IncrementingSequenceEffects::Start() {
  Release();
  elapsed_ = 0.0f;
  endPlayed_ = false;
  finished_ = false;
  uint32_t state = Seed();

  length_ = lengthData_ == kBaseLength ? kBaseLength : DrawFloat(&state, lengthData_, kBaseLength);
  // A negative result becomes 0: no elements, a duration of 0, and the run ends at the first
  // update.
  const int32_t count = std::max(DrawInt(&state, std::min(minCount_, maxCount_), std::max(minCount_, maxCount_)), 0);
  const float mean = count > 0 ? length_ / static_cast<float>(count) : 0.0f;

  std::vector<const KinematicOutput*> parts;
  if (timingCount_ == 0) parts = RigParts();
  elements_.clear();
  elements_.resize(static_cast<size_t>(count));
  float running = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    Element& e = elements_[static_cast<size_t>(i)];
    float start = 0.0f;
    if (timingCount_ > 0) {
      // With 3 timing entries and a count of 5, elements 0 to 2 take entries 0 to 2 without a
      // draw, and elements 3 and 4 each draw one of the three.
      const auto n = static_cast<uint32_t>(i) < timingCount_
                         ? static_cast<uint32_t>(i)
                         : static_cast<uint32_t>(DrawInt(&state, 0, static_cast<int32_t>(timingCount_)));
      const SequenceTimingEntry& t = timing_[n];
      if (t.fixed != 0) {
        running = t.t0 == t.t1 ? t.t0 : DrawFloat(&state, std::min(t.t0, t.t1), std::max(t.t0, t.t1));
      } else {
        running += DrawFloat(&state, 0.0f, mean);
      }
      start = running;
      e.part = FindNode(timingParts_[n]);
    } else {
      if (!parts.empty()) e.part = parts[static_cast<size_t>(DrawInt(&state, 0, static_cast<int32_t>(parts.size())))];
      // Each element has its own slot of one mean interval: length 0.75 and count 3 give 0.25, so
      // element 1 starts between 0.25 and 0.5.
      start = running + DrawFloat(&state, 0.0f, mean);
      running += mean;
    }
    e.attach = attach_;
    if (eventCount_ > 0) {
      const SequenceEventEntry& entry = events_[DrawInt(&state, 0, static_cast<int32_t>(eventCount_))];
      e.effectName = DataText(entry.effectName);
      e.soundEvent = entry.soundName != 0 ? DataText(entry.soundName) : nullptr;
    }
    e.scale = DrawFloat(&state, valueMin_, valueMax_);
    e.delay = start;
    if (e.soundEvent != nullptr && e.soundEvent[0] != '\0') {
      const uint32_t number = incrementing_sequence::gSoundNumber.fetch_add(1, std::memory_order_relaxed);
      const oStringA name =
          oStringA::FromFormat("%s_id_%u", e.effectName != nullptr ? e.effectName : "", static_cast<unsigned>(number));
      e.sound.Take(MakeSound(name.Text()));
      if (e.sound) e.sound.Get()->SetPosition(AttachTransform(e.part));
    }
  }
  // Without a timing table this is count times the mean, about length_; with one it is the running
  // time at the last element.
  duration_ = running;

  endFlag_ = nullptr;
  if (endFlagName_ != nullptr && params_ != nullptr) {
    // Update writes through this pointer until Stop clears it. Lowering the flag now keeps a true
    // left by an earlier run from passing for this run's end.
    endFlag_ = params_->GetOrInsertBool(endFlagName_);
    if (endFlag_ != nullptr) *endFlag_ = false;
  }
  if (endEventName_ != nullptr) {
    endSound_.Take(MakeSound(endEventName_));
    if (endSound_) endSound_.Get()->SetPosition(AttachTransform(FindNode(kOriginNode)));
  }
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void IncrementingSequenceEffects::Release() {
  for (Element& e : elements_) {
    if (e.effect) e.effect->SetEmitting(false);
    e.effect = LocationParticleRef();
    e.sound.Reset();
  }
  endSound_.Reset();
}

void IncrementingSequenceEffects::Stop() {
  Release();
  endFlag_ = nullptr;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
}

bool IncrementingSequenceEffects::Update(float dt) {
  if (finished_) return true;
  elapsed_ += dt;
  for (Element& e : elements_) {
    if (!e.started) {
      // A delay of 0.04 at a dt of 0.016 runs 0.024, 0.008, 0, so the element starts in the third
      // frame.
      e.delay = std::max(e.delay - dt, 0.0f);
      if (e.delay > 0.0f) continue;
      if (particles_ != nullptr && e.effectName != nullptr) {
        if (LocationParticle* h = particles_->CreateHandle(e.effectName, "")) {
          e.effect = LocationParticleRef::Adopt(h);
          h->SetFirstScale(e.scale);
          h->SetEmitting(true);
        }
      }
      if (e.sound && e.soundEvent != nullptr) e.sound.Get()->PostEvent(e.soundEvent);
      // Set even when no effect could be made, so a failed launch is not tried again each frame.
      e.started = true;
    }
    if (e.effect) e.effect->SetTransform(AttachTransform(e.part));
  }
  // Tested before the finish below, so a lead of 0 still takes effect in the last frame. Duration
  // 0.75 and lead 0.25 raise the flag from 0.5 s on.
  if (endFlag_ != nullptr && elapsed_ >= duration_ - endFlagLead_) *endFlag_ = true;
  if (!endPlayed_ && endEventName_ != nullptr && elapsed_ >= duration_ - endEventLead_) {
    endPlayed_ = true;
    if (endSound_) endSound_.Get()->PostEvent(endEventName_);
  }
  if (elapsed_ >= duration_) {
    // Ends IsBlocking. The effects are kept until Stop, a new Start or the destructor releases
    // them.
    finished_ = true;
    return true;
  }
  return false;
}
