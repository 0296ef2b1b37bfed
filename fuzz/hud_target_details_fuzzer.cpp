// libFuzzer target for the target panel's selected-target step: targets
// that switch and stay, scan levels and progress of any value, contact
// values that may be infinite or not numbers, shield lists of any length,
// bounty classes, mining contents and names with separators, fed update
// after update. Whatever arrives, no value sent (the details kept, the
// target marker's description) is a number that is not finite, no rate is
// read past its table, and the faction's name and the hardpoints message's
// parameter are cut and cleaned.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/hud_target_details_fuzzer -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ui/ui_value.h"
#include "game/frontend/contact_texts.h"
#include "game/hud/hud_cruise_info.h"
#include "game/hud/selected_target.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/ship_messages.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "hud_target_details_fuzzer: %s\n", what);
  std::abort();
}

// The loop rewrites these fields between updates, so within one update each question gets the same
// answer. Gather copies the whole set of facts, and CruiseData fills the cruise record but leaves
// the location untouched.
struct FuzzSource final : ISelectedTargetSource {
  uint64_t Target() const override { return target; }
  bool IsLocalWakeInSupercruise() const override { return wake; }
  bool HardpointsDeployed() const override { return hardpoints; }
  float ScanProgress() const override { return progress; }
  int32_t ScanLevel() const override { return level; }
  void Gather(TargetFacts* out) const override { *out = facts; }
  void CruiseData(LocationInfo*, CruiseRecord* cruise) const override { *cruise = record; }
  void TellAudioTarget(uint64_t) override {}
  uint64_t target = 0;
  bool wake = false;
  bool hardpoints = false;
  float progress = 0.0f;
  int32_t level = 0;
  TargetFacts facts;
  CruiseRecord record;
};

// Walks a value tree and fails on the first NaN or infinity. Null values and kinds that hold no
// number are passed over. Depth starts at 0 and stops after 8, so nine levels are looked at and a
// list that contains itself cannot recurse without end.
void AbortOnBadNumber(const UIValueRef& v, int depth) {
  if (!v || depth > 8) return;
  switch (v->Type()) {
    case kUIValueFloat:
    case kUIValueNumber:
      if (!std::isfinite(v->AsDouble())) Fail("a number sent that is not finite");
      break;
    case kUIValueArrayType:
      // The cast is tested even though the type tag says array, so a value whose class does not
      // match its tag is skipped and not misread.
      if (const auto* list = dynamic_cast<const UIValueArray*>(v.Get())) {
        for (uint32_t i = 0; i < list->Count(); ++i) AbortOnBadNumber(list->At(i), depth + 1);
      }
      break;
    case kUIValueObjectType:
      if (const auto* data = dynamic_cast<const UIDataObject*>(v.Get())) {
        for (uint32_t i = 0; i < data->FieldCount(); ++i) AbortOnBadNumber(data->FieldValue(i), depth + 1);
      }
      break;
    default:
      break;
  }
}

// Only the two calls that carry values are inspected; the others take plain numbers and positions
// and do nothing.
struct FuzzMarkers final : IIndicatorPanel {
  void AddIndicators(int32_t, int32_t*, uint32_t) override {}
  void PlaceIndicator(int32_t, const oVector3d&, bool) override {}
  void UpdateIndicator(const UIValueRef& marker) override { AbortOnBadNumber(marker, 0); }
  void RemoveIndicator(int32_t) override {}
  void ReleaseIndicators(const int32_t*, uint32_t) override {}
  void UpdateIndicatorsList(const UIValueRef& markers) override { AbortOnBadNumber(markers, 0); }
};

// The parameter of the hardpoints message is one clean name.
struct FuzzMessages final : IShipMessages {
  void Broadcast(int32_t, const oStringA& message) override {
    static const char kKey[] = "$INFO_named_contact_deployed_hardpoints:#contact_name=";
    const char* text = message.Text();
    // The size of the key array counts its terminating zero, hence the minus one, both in the
    // comparison and in the step past the key. What remains for a contact called Ann is "Ann;".
    if (std::strncmp(text, kKey, sizeof kKey - 1) != 0) Fail("another message");
    const std::string name(text + sizeof kKey - 1);
    // The empty test must come first, because back() on an empty string is undefined.
    if (name.empty() || name.back() != ';') Fail("the parameter does not end the message");
    // Just the last character is taken off, so a semicolon within the name is still there for the
    // search below: "A;B;" leaves "A;B" and fails. An empty name passes.
    const std::string inner = name.substr(0, name.size() - 1);
    if (inner.size() > static_cast<size_t>(ContactTexts::kMaxNameBytes)) Fail("a name longer than 63 bytes");
    if (inner.find_first_of(";#") != std::string::npos) Fail("a separator in a name");
  }
};

// Half of the six cases give values around the 0 to 1 range, with some on either side of it; the
// others give NaN, an infinity, or any finite float. Once the input is used up the draw is 0, so
// the remaining values are NaN.
float Value(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      return NAN;
    case 1:
      return in.ConsumeBool() ? INFINITY : -INFINITY;
    case 2:
      return in.ConsumeFloatingPoint<float>();
    default:
      return in.ConsumeFloatingPointInRange<float>(-0.5f, 1.5f);
  }
}

// Up to 100 bytes are drawn so that names run past the 63 that are kept. Passing c_str() ends the
// text at its first zero byte, so it may be shorter than what was drawn.
oStringA Name(FuzzedDataProvider& in) { return oStringA(in.ConsumeRandomLengthString(100).c_str()); }

bool Start() {
  FrameworkEarlySetUp();
  return oSymbolTable::Acquire() != nullptr && UIValuePool::Create(128);
}

// The numbers must be finite however wild the facts were, and both codes must be ones their tables
// have. The legal status skips 3: 0, 1, 2 and 4 are accepted, although the bounty class fed in is
// any 32-bit number.
void CheckDetails(const TargetDetails& d) {
  const float numbers[] = {d.hull, d.distance, d.scanProgress, d.shields.timer};
  for (float n : numbers) {
    if (!std::isfinite(n)) Fail("a detail that is not finite");
  }
  for (const ShieldEntry& e : d.shields.shields) {
    if (!std::isfinite(e.value)) Fail("a shield value that is not finite");
  }
  for (float rate : d.shields.rates) {
    if (!std::isfinite(rate)) Fail("a shield rate that is not finite");
  }
  if (d.legalStatusEnum != 0 && d.legalStatusEnum != 1 && d.legalStatusEnum != 2 && d.legalStatusEnum != 4) {
    Fail("a legal status outside its table");
  }
  if (d.relationship < 0 || d.relationship > 3) Fail("a relationship outside its table");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  {
    FuzzSource source;
    FuzzMarkers markers;
    FuzzMessages messages;
    // The cruise info and the step live through all updates of a run, so each update meets what
    // earlier targets and facts left behind.
    HudCruiseInfo cruise;
    SelectedTarget step;
    step.SetMarkerId(1);
    step.Reset();
    cruise.Reset();
    while (in.remaining_bytes() > 0) {
      // The target is redrawn on about half of the passes and from four values only, so it often
      // stays the same or comes back, while the facts below change on each pass.
      if (in.ConsumeBool()) source.target = in.ConsumeIntegralInRange<uint64_t>(0, 3);
      source.wake = in.ConsumeBool();
      source.hardpoints = in.ConsumeBool();
      source.progress = Value(in);
      // The range goes past both ends of the scan levels, including the level 3 that the faction
      // check below waits for.
      source.level = in.ConsumeIntegralInRange<int32_t>(-3, 5);
      TargetFacts& f = source.facts;
      f.type = Name(in);
      // The name is cleaned before it goes in, while the type, rank and faction texts go in raw.
      // The faction's cleaning is thus left to the step and is tested after the update.
      f.name = ContactTexts::SanitisedName(Name(in));
      f.rankText = Name(in);
      f.rankIndex = in.ConsumeIntegral<int32_t>();
      f.hasFaction = in.ConsumeBool();
      f.factionName = Name(in);
      f.present = in.ConsumeBool();
      f.hull = Value(in);
      // Resizing may keep entries of the pass before, so the loop rewrites the value and index of
      // each one. The index may be negative or far past any table.
      f.shields.resize(in.ConsumeIntegralInRange<size_t>(0, 12));
      for (ShieldEntry& e : f.shields) {
        e.value = Value(in);
        e.index = in.ConsumeIntegral<int32_t>();
      }
      f.bountyClass = in.ConsumeIntegral<int32_t>();
      // Zero to six entries fall on both sides of the three from which the faction check no longer
      // applies.
      f.mining.resize(in.ConsumeIntegralInRange<size_t>(0, 6));
      for (auto& [item, proportion] : f.mining) {
        item = Name(in);
        proportion = Value(in);
      }
      f.relationship = in.ConsumeIntegral<int32_t>();
      f.hasDrive = in.ConsumeBool();
      f.chargeTime = Value(in);
      f.driveEngaged = in.ConsumeBool();
      f.distance = Value(in);
      source.record.distance = Value(in);
      source.record.speed = Value(in);
      // A zero time tries division by nothing, and the tiny one tries overflow: a change of 1e9
      // over 1e-30 is 1e39, more than the roughly 3.4e38 a float can hold.
      const float times[] = {0.0f, 1.0e-30f, in.ConsumeFloatingPointInRange<float>(0.0f, 3.0f)};
      const float elapsed = times[in.ConsumeIntegralInRange<int>(0, 2)];
      const SelectedTarget::Result result =
          step.Update(elapsed, in.ConsumeIntegralInRange<int32_t>(0, 5), in.ConsumeBool(), source, nullptr, nullptr,
                      &markers, &messages, &cruise);
      // What the step kept is checked after every update, so a bad number is caught on the pass
      // that produced it.
      const TargetDetails& d = step.LastSent();
      CheckDetails(d);
      // The faction goes as it was cleaned, unless a mining element took
      // its place.
      if (!result.shownAsPlace && d.scanLevel == 3 && f.mining.size() < 3 &&
          d.faction.Length() > ContactTexts::kMaxNameBytes) {
        Fail("a faction name longer than 63 bytes");
      }
    }
  }
  // The step, the cruise info and the stubs are gone by now, so a value still alive was not given
  // back.
  if (UIValuePool::LiveValues() != 0) Fail("values left out of the pool");
  return 0;
}
