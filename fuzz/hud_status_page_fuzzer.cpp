// libFuzzer target for the cockpit's right-panel pages: the weapons page
// hears the right movie's messages (and names no set has) with argument
// lists of kinds and counts chosen by the input, over fire groups of the
// input's making, and the weapons display updates between messages.
// Whatever arrives, the ship keeps 1 to 8 fire groups, no trigger lands on
// a slot of 128 or more or outside the groups, and every value goes back
// to the pool.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/hud_status_page_fuzzer -max_total_time=60
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/weapons_display.h"
#include "game/hud/weapons_page.h"
#include "game/interfaces/fire_groups.h"
#include "src/core/memory/early_setup.h"
#include "src/core/text/symbol.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "hud_status_page_fuzzer: %s\n", what);
  std::abort();
}

struct FuzzControl final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};

// Fire groups that record every trigger they are given, in range or not.
class FuzzGroups final : public IFireGroups {
 public:
  int32_t GetCurrentGroup() const override { return 0; }
  bool HasWeapons(int32_t) const override { return false; }
  uint32_t GetGroupCount() const override { return static_cast<uint32_t>(groups.size()); }
  void SetAssignment(uint32_t group, uint32_t slot, int32_t trigger) override {
    if (group >= groups.size() || slot >= kSlots) Fail("a trigger outside the groups or slots");
    groups[group][slot] = trigger;
    if (trigger == kNone) groups[group].erase(slot);
  }
  int32_t GetAssignment(uint32_t group, uint32_t slot) const override {
    if (group >= groups.size()) return kNone;
    const auto it = groups[group].find(slot);
    return it != groups[group].end() ? it->second : kNone;
  }
  void AddGroup() override {
    if (groups.size() < kMaxGroups) groups.emplace_back();
  }
  void RemoveGroup(uint32_t index) override {
    if (index >= groups.size()) Fail("a removal outside the groups");
    if (groups.size() < 2) Fail("the last group removed");
    groups.erase(groups.begin() + index);
  }
  bool IsGroupEmpty(uint32_t group) const override { return group >= groups.size() || groups[group].empty(); }

  std::vector<std::map<uint32_t, int32_t>> groups;
};

const char* const kMessages[] = {
    "ToggleModuleState",          "ModulePriority",          "CargoSelected",   "ModifyCapacitorRechargeWeight",
    "ModuleGroupSelected",        "RefreshFireGroupData",    "InternalOnPanel", "ComboOptionSelected",
    "SliderOptionSelected",       "NullOptionSelected",      "InternalOnPopup", "InternalPopupRowSelected",
    "InternalPopupRangeSelected", "HopperItemSelected",      "BinItemSelected", "ChangeStatusPanel",
    "SystemFactionSelected",      "SystemFactionDeselected",
};

UIValueRef MakeValue(FuzzedDataProvider& in, int depth) {
  switch (in.ConsumeIntegralInRange<int>(0, 8)) {
    case 0:
      return UIValue::MakeUndefined();
    case 1:
      return UIValue::MakeBool(in.ConsumeBool());
    case 2:
      return UIValue::MakeInt(in.ConsumeIntegral<int32_t>());
    case 3:
      return UIValue::MakeUInt(in.ConsumeIntegral<uint32_t>());
    case 4:
      return UIValue::MakeNumber(in.ConsumeFloatingPoint<double>());
    case 5:
      return UIValue::MakeText(in.ConsumeRandomLengthString(32).c_str());
    case 6: {
      UIRef<UIValueArray> array = UIValueArray::Create(4);
      const int n = depth < 3 ? in.ConsumeIntegralInRange<int>(0, 4) : 0;
      for (int i = 0; array && i < n; ++i) array->Append(MakeValue(in, depth + 1));
      return array;
    }
    case 7:
      // Small numbers, so that slots and groups meet the edges now and then.
      return UIValue::MakeUInt(in.ConsumeIntegralInRange<uint32_t>(0, 130));
    default:
      return nullptr;
  }
}

bool Start() {
  FrameworkEarlySetUp();
  return oSymbolTable::Acquire() != nullptr && UIValuePool::Create(128);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  {
    FuzzControl control;
    FuzzGroups groups;
    groups.groups.resize(in.ConsumeIntegralInRange<size_t>(1, 8));
    WeaponsDisplay display(WeaponsDisplay::Sources{nullptr, &groups, &control});
    display.Bind(nullptr, nullptr);
    WeaponsPage weapons(&display, &groups, &control);
    UIInterfaceListener* const pages[] = {&weapons};
    while (in.remaining_bytes() > 0) {
      const std::string name = in.ConsumeBool()
                                   ? kMessages[in.ConsumeIntegralInRange<size_t>(0, std::size(kMessages) - 1)]
                                   : in.ConsumeRandomLengthString(24);
      UIRef<UIValueArray> arguments = UIValueArray::Create(8);
      const int n = in.ConsumeIntegralInRange<int>(0, 8);
      for (int i = 0; arguments && i < n; ++i) arguments->Append(MakeValue(in, 0));
      const UIValueRef message = in.ConsumeBool() ? UIValueRef(arguments) : MakeValue(in, 0);
      // Every page of the movie hears every message.
      for (UIInterfaceListener* page : pages) {
        UIEventHandler handler = page->Handlers()->Find(oSymbol(oStringA(name.c_str())));
        if (handler != nullptr) handler(page->HandlerOwner(), message);
      }
      display.Update(in.ConsumeFloatingPointInRange<float>(0.0f, 1.0f));
      if (groups.groups.empty() || groups.groups.size() > IFireGroups::kMaxGroups) Fail("a group count outside 1-8");
    }
    display.Unbind();
  }
  if (UIValuePool::LiveValues() != 0) Fail("values left outside the pool");
  return 0;
}
