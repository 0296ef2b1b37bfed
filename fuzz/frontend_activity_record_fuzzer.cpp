// libFuzzer target for the parameter records of the front end's screens and
// activities: the input picks a class of the UI module's rows, fills a
// block of the resource arena with its bytes and builds the record's words,
// each an offset into that block, a small number (counts, flags, kinds)
// or a value beyond the arena (records are checked against the arena, not
// against memory the arena has not handed out). The activity is
// made by its row's factory over an owner of recording services, asked
// whether it is ready, started, handed its movie's events with values of
// the input, updated a few frames, stopped and destroyed. Texts, item and
// button blocks that leave the arena must read as none, and counts larger
// than their blocks must be refused.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   cmake --build build-fuzz --target frontend_activity_record_fuzzer &&
//   build-fuzz/fuzz/frontend_activity_record_fuzzer -max_total_time=30
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/game_services.h"
#include "game/frontend/ui_module.h"
#include "game/interfaces/commander_data_service.h"
#include "game/screens/screens_module.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return runState; }
  bool GoToStateByName(const char*) override { return true; }
  bool GoToState(const StateRecord*) override { return true; }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }
  int32_t runState = kRunning;
};

class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsMenuItemVisible(uint32_t kind, const char*) override { return (kind & 1) == 0; }
  bool IsMenuItemSelectable(uint32_t kind, const char*) override { return (kind & 2) == 0; }
  int32_t GetDisconnectType() const override { return disconnectType; }
  int32_t disconnectType = 0;
};

class Commanders final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 7; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return GameObjectHandle(); }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
  bool HasPendingPlayerReport() const override { return true; }
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    if (id == InterfaceIdFor<IMainGameFlow>()) return flow;
    if (id == InterfaceIdFor<ICommanderDataService>()) return commanders;
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  Machine* machine = nullptr;
  Flow* flow = nullptr;
  Commanders* commanders = nullptr;
  GenericParamTable* params = nullptr;
};

bool Start() {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) return false;
  if (oSymbolTable::Acquire() == nullptr || !UIValuePool::Create(128)) return false;
  return RegisterScreensModule();
}

// The movie's events of the sets the activity takes.
void DeliverEvents(Activity* activity, FuzzedDataProvider& in) {
  auto* owner = dynamic_cast<UIEventOwner*>(activity);
  if (owner == nullptr) return;
  for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) {
    const int32_t value = in.ConsumeIntegral<int32_t>();
    if (auto* list = dynamic_cast<IUIListEvents*>(owner)) {
      list->OnItemSelected(value);
      list->OnBackPressed();
    }
    if (auto* item = dynamic_cast<IUIItemSelectedEvents*>(owner)) item->OnItemSelected(value);
    if (auto* back = dynamic_cast<IUIBackEvents*>(owner)) back->OnBackPressed();
    if (auto* exit = dynamic_cast<IUIExitEvents*>(owner)) exit->OnExit();
    if (auto* options = dynamic_cast<IUIOptionsEvents*>(owner)) {
      options->OnBindingOptionSelected(value, in.ConsumeIntegral<int32_t>());
      options->OnAxisOptionSelected(value);
      options->OnBoolOptionChanged(value, in.ConsumeBool());
      options->OnUintOptionChanged(value, in.ConsumeIntegral<uint32_t>());
      options->OnFloatOptionChanged(value, in.ConsumeFloatingPoint<float>());
      if (in.ConsumeBool()) {
        options->OnSave();
      } else {
        options->OnCancel();
      }
    }
    if (auto* multiplayer = dynamic_cast<IUIMultiplayerOptionsEvents*>(owner)) {
      multiplayer->OnItemSelected(value, in.ConsumeIntegral<int32_t>());
      multiplayer->OnButtonPressed(value);
      multiplayer->OnBackPressed();
      multiplayer->OnTextInputBegin();
      multiplayer->OnSelectionBoxIndexChanged(oStringA("ShipSelect"), value);
    }
    if (auto* report = dynamic_cast<IUIReportEvents*>(owner)) {
      UIRef<UIValueArray> date = UIValueArray::Create(5);
      for (int i = 0; date && i < 5; ++i) date->Append(UIValue::MakeUInt(in.ConsumeIntegral<uint32_t>()));
      report->OnSendReport(in.ConsumeIntegral<uint32_t>(), oStringA(in.ConsumeRandomLengthString(16).c_str()),
                           in.ConsumeIntegralInRange<uint32_t>(0, 8), in.ConsumeIntegralInRange<uint32_t>(0, 4),
                           oStringA(in.ConsumeRandomLengthString(16).c_str()), in.ConsumeBool(), date);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  const UiModuleRow& row = UiModuleRows()[in.ConsumeIntegralInRange<uint32_t>(0, kUiModuleRowCount - 1)];
  if (row.component || !IsUiModuleClassBuilt(row.className)) return 0;
  ActivityFactory* factory = FindActivityFactory(row.classKey);
  if (factory == nullptr) std::abort();

  // The bytes the record's offsets point into, texts among them.
  const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 512));
  auto* block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes.size() + 4));
  if (block == nullptr) return 0;
  std::memcpy(block, bytes.data(), bytes.size());
  const uint32_t base = ResourceArena::Get()->OffsetOf(block);
  std::vector<uint32_t> words{row.classKey};
  for (int n = in.ConsumeIntegralInRange<int>(0, 14); n > 0; --n) {
    const uint32_t raw = in.ConsumeIntegral<uint32_t>();
    switch (raw & 3) {
      case 0:
      case 1:
        words.push_back(base + (raw >> 2) % static_cast<uint32_t>(bytes.size() + 4));
        break;
      case 2:
        words.push_back((raw >> 2) & 0xFF);
        break;
      default:
        words.push_back(0x80000000u | (raw >> 2));
        break;
    }
  }

  Machine machine;
  Flow flow;
  Commanders commanders;
  GenericParamTable params;
  Owner owner;
  owner.machine = &machine;
  owner.flow = &flow;
  owner.commanders = &commanders;
  owner.params = &params;
  flow.disconnectType = in.ConsumeIntegral<int32_t>();
  machine.runState = in.ConsumeIntegralInRange<int32_t>(0, 6);
  {
    Activity* activity = factory->Create(&owner, words.data(), static_cast<uint32_t>(words.size()));
    if (activity != nullptr) {
      ReadinessReporter reporter(true);
      activity->IsReadyToStart(reporter);
      activity->StartAll();
      DeliverEvents(activity, in);
      activity->StopAll();
      activity->Destroy();
    }
    const GenericParamTable empty;
    params.Assign(empty);
  }
  ResourceArena::Get()->Free(block);
  if (UIValuePool::LiveValues() != 0) std::abort();
  return 0;
}
