// libFuzzer target for the calls a peer or a caller makes on a ship's hull
// modules. The cargo hatch takes any state word (kept as it came, never a
// door or scoop it cannot show), any random-eject word (its low byte),
// ejection requests with any launch values, scoop phases and eject bone
// indices; the destructible module takes a peer's damage amount only when
// it is finite and at least 0, and keeps its health within 0 and its
// maximum. The docking bay door takes any received sequence value (read
// through a bit stream from any offset, as the replication hands it over),
// settling on it and asking for no listener it has no entry for, and
// answers its geometry queries for any point or box without markers; a
// cockpit panel takes any "ElementVisible" index and flag (changing at most
// the one bit of an index below 32) and drives nothing without its movie.
//
//   cmake --build build-fuzz --target hull_module_call_fuzzer
//   build-fuzz/fuzz/hull_module_call_fuzzer -max_total_time=30 corpus/
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "fuzz/skip_stream.h"
#include "game/ship_modules/cargo_hatch_component.h"
#include "game/ship_modules/cockpit_panel_components.h"
#include "game/ship_modules/destructible_module.h"
#include "game/ship_modules/docking_bay_door_module.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

float AnyFloat(FuzzedDataProvider& in) {
  const uint32_t bits = in.ConsumeIntegral<uint32_t>();
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

void Hatch(FuzzedDataProvider& in) {
  CargoHatchComponent hatch(nullptr, nullptr);
  size_t queued = 0;
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
      case 0: {
        const int32_t state = in.ConsumeIntegral<int32_t>();
        hatch.SetHatchState(state);
        Check(hatch.GetHatchState() == state);
        break;
      }
      case 1: {
        const int32_t state = in.ConsumeIntegral<int32_t>();
        hatch.RequestState(state);
        Check(hatch.Holding() && hatch.RequestedState() == state);
        if (in.ConsumeBool()) hatch.ClearStateRequest();
        break;
      }
      case 2: {
        hatch.EjectRandomCargo(in.ConsumeIntegral<int32_t>());
        Check(hatch.GetPendingEjectCount() >= 0 && hatch.GetPendingEjectCount() <= 0xFF);
        break;
      }
      case 3: {
        CargoEntry unit;
        unit.line.unitId = in.ConsumeIntegral<uint64_t>();
        unit.line.commodityName = oStringA(in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 40)).c_str());
        unit.droneFlag = in.ConsumeIntegral<uint8_t>();
        hatch.QueueEject(AnyFloat(in), in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegral<uint32_t>(), unit,
                         in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint32_t>());
        ++queued;
        break;
      }
      case 4: {
        const int32_t phase = in.ConsumeIntegral<int32_t>();
        const int32_t before = hatch.GetScoopPhase();
        const float time = hatch.GetTimeInScoopPhase();
        hatch.SetScoopPhase(phase);
        Check(hatch.GetScoopPhase() == phase);
        Check(phase == before ? hatch.GetTimeInScoopPhase() == time : hatch.GetTimeInScoopPhase() == 0.0f);
        break;
      }
      case 5: {
        oMatrix44 bone;
        Check(!hatch.GetEjectBoneTransform(in.ConsumeIntegral<uint32_t>(), &bone));
        Check(bone.translation.x() == 0.0f && bone.rows[0].x() == 1.0f);
        break;
      }
      default: {
        // The scoop pass runs only on the module's authority.
        hatch.ScoopPass(AnyFloat(in));
        Check(hatch.Canisters().empty() && hatch.Batch().empty());
        break;
      }
    }
    // Without a machine, power or hold the doors never open and the scoop
    // is never lowered; the queue keeps every request.
    Check(!hatch.AreDoorsOpen() && !hatch.IsOpenOrMalfunctioning() && !hatch.IsScoopDeployed());
    Check(!hatch.IsScoopBusy(0.0f) && !hatch.CanCollect());
    Check(hatch.Queue().size() == queued && hatch.IsEjecting() == (queued > 0));
  }
}

void Destructible(FuzzedDataProvider& in) {
  DestructibleModuleComponent module(nullptr, nullptr);
  while (in.remaining_bytes() > 0) {
    const float amount = AnyFloat(in);
    const bool taken = module.TakePeerDamage(amount);
    Check(!taken || (std::isfinite(amount) && amount >= 0.0f));
    module.ApplyDamage(in.ConsumeFloatingPointInRange<float>(0.0f, 1.0e30f));
    Check(module.Health() >= 0.0f && module.Health() <= module.MaxHealth());
  }
}

// The rest of the input as words, read from bit `start` on.
struct Words {
  explicit Words(FuzzedDataProvider& in) {
    start = in.ConsumeIntegral<uint8_t>() % 32u;
    std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
    words.assign((rest.size() + 3) / 4 + 1, 0u);
    if (!rest.empty()) std::memcpy(words.data(), rest.data(), rest.size());
    bits = static_cast<uint32_t>(rest.size() * 8);
  }
  uint32_t start;
  uint32_t bits;
  std::vector<uint32_t> words;
};

oVector4 AnyPoint(SkipStream& in) {
  const float x = in.ReadFloat(), y = in.ReadFloat(), z = in.ReadFloat();
  return oVector4(x, y, z, 1.0f);
}

void Door(FuzzedDataProvider& provider) {
  DockingBayDoorModule door(nullptr, nullptr);
  Words input(provider);
  SkipStream in(input.words.data(), input.bits);
  in.Skip(input.start);
  while (in.Position() + 32 <= input.bits) {
    // A received sequence value is settled at once; the door holds no
    // listener without the vessel's effects.
    door.Watch().requestedState = in.ReadUInt32();
    door.OnVariablesReceived();
    const auto value = static_cast<int32_t>(door.Watch().requestedState);
    Check(door.GetSettledState() == value && door.IsOpen() == (value == 3 || value == 4));
    Check(door.EntryHandle() == nullptr);
    // Without markers the opening spans nothing and no point is behind it.
    const oVector4 point = AnyPoint(in);
    Check(!door.IsBehindOpening(point) && door.ApproachFactor(point) == 0.0f && !door.IsInCaptureSphere(point));
    Check(door.OpeningSpan().x() == 0.0f && door.OpeningSpan().Lane(1) == 0.0f);
    oBox box{};
    box.centre = AnyPoint(in);
    for (oVector4& axis : box.axes) axis = AnyPoint(in);
    box.halfExtents = AnyPoint(in);
    door.IsInCorridor(box);
    door.PushAway(GameObjectHandle(), oMatrix44::Identity());
  }
  Check(in.Position() <= input.bits);
}

void Panel(FuzzedDataProvider& provider) {
  CockpitModuleComponent panel(nullptr, nullptr);
  Words input(provider);
  SkipStream in(input.words.data(), input.bits);
  in.Skip(input.start);
  while (in.Position() + 34 <= input.bits) {
    const uint32_t before = panel.visibilityMask;
    const uint32_t element = in.ReadUInt32();
    const bool visible = in.ReadBool();
    panel.OnElementVisible(element, visible);
    const uint32_t changed = before ^ panel.visibilityMask;
    Check(element < 32 ? (changed & ~(1u << element)) == 0 : changed == 0);
    if (element < 32) Check(((panel.visibilityMask >> element) & 1u) == (visible ? 1u : 0u));
    // Without its movie nothing is sent, so nothing is applied.
    panel.SetWantedVisible(in.ReadBool());
    panel.focusIndex = static_cast<int32_t>(element);
    panel.Update(0.016f);
    Check(!panel.AppliedVisible() && panel.AppliedFocusIndex() == -1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The last byte picks: bit 0 the hatch, else bit 6 the door, bit 7 a
  // panel, neither the destructible module.
  const uint8_t pick = in.ConsumeIntegral<uint8_t>();
  if ((pick & 1u) != 0) {
    Hatch(in);
  } else if ((pick & 0x40u) != 0) {
    Door(in);
  } else if ((pick & 0x80u) != 0) {
    Panel(in);
  } else {
    Destructible(in);
  }
  return 0;
}
