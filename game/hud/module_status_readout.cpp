/*
 * Works out the status readout of one module: a kind, a value and a text. Read picks a reader by
 * the module's HUD category (interdictor, drones, scanner) and otherwise turns to Weapon, which
 * chooses between round counts, capacitor charge and range. Where an interface is missing, the
 * code moves to another reader or returns a default or zero-valued readout. Kind 1 goes with a
 * charge, 2 with a count and 3 with a progress or range.
 */
#include "game/hud/module_status_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/interdictor_state.h"
#include "game/interfaces/module_readouts.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/scanner_state.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_control.h"

namespace module_status_readout {

// The three masks share no bit, but one set of flags can hold bits of several; the order of tests
// in Weapon then decides.
constexpr uint32_t kRoundsBits = 0x2c0;
constexpr uint32_t kFiringBits = 0x2f;
constexpr uint32_t kRangeBit = 0x100;

ModuleStatusReadout Make(int32_t kind, float value, const char* text) {
  ModuleStatusReadout r;
  r.kind = kind;
  r.value = value;
  if (text != nullptr) r.text = oStringA(text);
  return r;
}

// A share the movie can show: 0 for a whole of 0 (or a share that is not
// a number).
float Share(float part, float whole) {
  const float share = part / whole;
  return std::isfinite(share) ? share : 0.0f;
}

// Needs both the clip and the reserve. With 4 of 8 rounds loaded and 20 in the reserve it gives
// 0.5 and "&4/20".
ModuleStatusReadout Rounds(const GameObjectHandle& module) {
  const IMagazine* clip = module.GetInterfacePlain<IMagazine>();
  const IAmmoStore* reserve = module.GetInterfacePlain<IAmmoStore>();
  if (clip == nullptr || reserve == nullptr) return ModuleStatusReadout();
  const int32_t loaded = clip->RoundsLoaded();
  const int32_t size = clip->ClipSize();
  const uint32_t spare = reserve->TotalRounds();
  return Make(2, Share(static_cast<float>(loaded), static_cast<float>(size)),
              ModuleReadouts::CountText(static_cast<uint32_t>(loaded), spare).Text());
}

// A distributor is found only through a plant, so plant is not null once the distributor test has
// passed.
ModuleStatusReadout Capacitor(IPowerPlant* plant) {
  const GameObjectHandle module = plant != nullptr ? plant->GetDistributorModule() : GameObjectHandle();
  const IPowerDistributor* distributor = module.IsLive() ? module.GetInterfacePlain<IPowerDistributor>() : nullptr;
  if (distributor == nullptr) return ModuleStatusReadout();
  return Make(1, distributor->ChargeFraction(plant->MapChannel(0)), nullptr);
}

ModuleStatusReadout Range(const GameObjectHandle& module, uint32_t flags) {
  if ((flags & kRangeBit) == 0) return ModuleStatusReadout();
  // Without a timer both stay 0 and a readout of kind 3 is still returned.
  float fraction = 0.0f;
  float metres = 0.0f;
  if (const IUtilityTimer* timer = module.GetInterfacePlain<IUtilityTimer>()) timer->GetRangeValues(&fraction, &metres);
  // The widest float takes 47 characters with %f, sign included, so with the 25 around it the text
  // fits.
  char text[96];
  // Adding 0 turns a negative zero into 0.
  std::snprintf(text, sizeof text, "$METERS_DISTANCE:#value=%f;", static_cast<double>(metres + 0.0f));
  return Make(3, fraction, text);
}

ModuleStatusReadout Weapon(const GameObjectHandle& module, IPowerPlant* plant) {
  const IHardpoint* hardpoint = module.IsLive() ? module.GetInterfacePlain<IHardpoint>() : nullptr;
  if (hardpoint == nullptr) {
    const bool clip = module.IsLive() && module.GetInterfacePlain<IMagazine>() != nullptr;
    return clip ? Rounds(module) : ModuleStatusReadout();
  }
  const uint32_t flags = hardpoint->GetKindBits();
  bool rounds = (flags & kRoundsBits) != 0;
  bool capacitor = false;
  // The firing definition overrides the rounds bits: a nonzero ammunitionWord selects rounds, zero
  // the capacitor. Without a definition the range test decides, even if a rounds bit is set.
  if ((flags & kFiringBits) != 0) {
    const HardpointFiringDefinition* definition = hardpoint->GetFiringDefinition();
    if (definition == nullptr || definition->data == nullptr) return Range(module, flags);
    rounds = definition->data->ammunitionWord != 0;
    capacitor = !rounds;
  }
  if (rounds) return Rounds(module);
  if (capacitor) return Capacitor(plant);
  return Range(module, flags);
}

// A drone being launched already counts as gone from the stock. Carried 5, active 1, maximum 3
// while launching: available is 4, out 2 and free 1, so n is 1 and the text is "&1/3".
ModuleStatusReadout Drones(const IDroneController* drones) {
  if (drones == nullptr) return ModuleStatusReadout();
  const uint32_t carried = drones->GetCarried();
  const uint32_t active = drones->GetActive();
  const uint32_t maximum = drones->GetMaximumActive();
  const bool launching = drones->IsLaunching();
  const uint32_t available = launching && carried != 0 ? carried - 1 : carried;
  // Counts that would go below 0 (as many out as allowed, or more) stay 0.
  const uint32_t out = launching && active != 0 ? active + 1 : active;
  const uint32_t free = maximum > out ? maximum - out : 0;
  const uint32_t n = std::min(available, free);
  // n never exceeds available, so the subtraction cannot wrap.
  return Make(2, Share(static_cast<float>(n), static_cast<float>(maximum)),
              ModuleReadouts::CountText(n, available - n).Text());
}

// State 3 reads the scanner's own progress. States 0 to 2 ask sources.scans about the current
// weapons target, and with no live target the value is 0. Any other state gives kind 0.
ModuleStatusReadout Scanner(const IScanner* scanner, const ModuleReadouts::Sources& sources) {
  if (scanner == nullptr) return Make(0, 0.0f, nullptr);
  const int32_t state = scanner->GetState();
  if (state < 0 || state > 3) return Make(0, 0.0f, nullptr);
  if (state == 3) {
    const int32_t sub = scanner->GetSubState();
    const char* text = sub == IScanner::kCharging   ? "$WEAPON_STATUS_charging;"
                       : sub == IScanner::kComplete ? "$WEAPON_STATUS_complete;"
                                                    : nullptr;
    return Make(3, scanner->GetProgress(), text);
  }
  const GameObjectHandle target =
      sources.targeting != nullptr ? sources.targeting->GetWeaponsTarget() : GameObjectHandle();
  if (!target.IsLive()) return Make(3, 0.0f, nullptr);
  int32_t scan = 0;
  float value = 0.0f;
  if (sources.scans != nullptr) {
    scan = sources.scans->GetScanState(target, state);
    value = sources.scans->GetScanProgress(target, state);
  }
  const char* text = scan == 2 ? "$WEAPON_STATUS_scanning;" : scan == 3 ? "$WEAPON_STATUS_complete;" : nullptr;
  return Make(3, value, text);
}

}  // namespace module_status_readout

// The value is compared exactly, so the smallest change in a fraction counts as a difference.
bool CompareReadouts(const ModuleStatusReadout& a, const ModuleStatusReadout& b) {
  return a.kind == b.kind && a.value == b.value && a.text == b.text;
}

namespace ModuleReadouts {

oStringA CountText(uint32_t a, uint32_t b) {
  // Two 10-digit numbers with the ampersand, the slash and the end mark need 23 bytes.
  char text[32];
  std::snprintf(text, sizeof text, "&%u/%u", a, b);
  return oStringA(text);
}

ModuleStatusReadout Read(const GameObjectHandle& module, const Sources& sources) {
  using namespace module_status_readout;
  const IModuleStatus* status = module.IsLive() ? module.GetInterfacePlain<IModuleStatus>() : nullptr;
  if (status != nullptr) {
    switch (status->GetHudCategory()) {
      case kInterdictorCategory: {
        const IInterdictorState* interdictor = module.GetInterfacePlain<IInterdictorState>();
        // An interdictor without its state interface stops here with value 0, while a state
        // outside 0 to 3 leaves both switches and goes on to Weapon.
        if (interdictor == nullptr) return Make(3, 0.0f, nullptr);
        switch (interdictor->GetState()) {
          case 0:
            return Make(3, 0.0f, nullptr);
          case 1:
            return Make(3, interdictor->GetProgress(), "$WEAPON_STATUS_interdicting;");
          case 2:
            return Make(3, 0.0f, "$WEAPON_STATUS_interdictionComplete;");
          case 3:
            return Make(3, 0.0f, "$WEAPON_STATUS_interdictionFailed;");
          default:
            break;
        }
        break;
      }
      case kDroneCategory:
        return Drones(module.GetInterfacePlain<IDroneController>());
      case kScannerCategory:
        return Scanner(module.GetInterfacePlain<IScanner>(), sources);
      default:
        break;
    }
  }
  return Weapon(module, sources.plant);
}

// Stricter than Read, which hands a module without IModuleStatus to Weapon; here it gets a default
// readout. Negative slots are turned away before the cast, which would make -1 into 4294967295.
ModuleStatusReadout ReadSlot(int32_t slot, const Sources& sources) {
  if (sources.rack == nullptr || slot < 0) return ModuleStatusReadout();
  const GameObjectHandle module = sources.rack->ModuleInSlot(static_cast<uint32_t>(slot));
  if (!module.IsLive() || module.GetInterfacePlain<IModuleStatus>() == nullptr) return ModuleStatusReadout();
  return Read(module, sources);
}

}  // namespace ModuleReadouts
