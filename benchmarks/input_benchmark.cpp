// The input frame's two costs, side by side:
//   - DeviceManagerFrame: one device-manager frame with three buffered
//     devices (mouse, keyboard, PC pad) delivering 64 records each, merged
//     in sequence order, with 500 key-combination records in 300 control
//     sets and 20 physical controls to advance between the events (budget:
//     50 us, 0.3 % of a 16.7 ms frame);
//   - NodeHub: the input node hub with 300 nodes of eight types over 100
//     controls, the controls' frame start included (budget: 100 us);
//   - NodeHubFlight: the same with the stand-in flight group's node types:
//     one mouse and one throttle node (a group holds one of each), and
//     yaw-into-roll nodes with the value and button nodes that feed them
//     (budget: 100 us).
// Each reports its share of its budget as "budget_share".
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/binding_arbiter.h"
#include "engine/input/control_groups.h"
#include "engine/input/control_watchers.h"
#include "engine/input/input_control_table.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/input/input_module.h"
#include "engine/input/input_node.h"
#include "engine/input/input_node_registry.h"
#include "engine/objects/interface_names.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/resource/resource_system.h"

namespace {

// --- A platform that delivers 64 records a device every update ------------------

class FloodDevice final : public sinput::Device {
 public:
  // Both pointers refer to counters owned by the platform, so a device must not outlive the
  // FloodPlatform that made it. All devices draw from the one sequence counter, which lets their
  // records be merged into a single order.
  FloodDevice(uint32_t* sequence, const uint32_t* tick, uint32_t kind)
      : sequence_(sequence), tick_(tick), kind_(kind) {}
  sinput::HResult SetDataFormat(sinput::DataFormat) override { return sinput::kOk; }
  sinput::HResult SetCooperativeLevel(sinput::WindowId, uint32_t) override { return sinput::kOk; }
  sinput::HResult SetBufferSize(uint32_t) override { return sinput::kOk; }
  sinput::HResult SetRange(uint32_t, int32_t, int32_t) override { return sinput::kOk; }
  sinput::HResult Acquire() override { return sinput::kOk; }
  sinput::HResult Unacquire() override { return sinput::kOk; }
  sinput::HResult Poll() override { return sinput::kOk; }
  sinput::HResult GetDeviceData(sinput::DeviceObjectData* records, uint32_t* count) override {
    // A call without a record buffer reports zero records and leaves the sequence counter alone,
    // so no numbers are skipped.
    if (records == nullptr) {
      *count = 0;
      return sinput::kOk;
    }
    // Every call with a buffer yields a fresh batch, capped at 64 or at the caller's room. The
    // device therefore never runs dry: a reader that looped until it got zero records would not
    // stop.
    const uint32_t n = *count < 64 ? *count : 64;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t offset, data;
      // Even records are motion of 3 at offset 0, odd ones buttons at offsets 12 to 14. The button
      // state flips with every pair while the button cycles through three, so each button gets
      // both states: record 1 sends offset 12 up, record 7 sends it down.
      if (kind_ == 0) {  // mouse motion and buttons
        offset = (i % 2 == 0) ? 0 : 12 + (i / 2) % 3;
        data = (i % 2 == 0) ? 3 : ((i / 2) % 2 != 0 ? 0x80u : 0u);
      } else if (kind_ == 1) {  // keys going down and up
        // Two neighbouring records share a key: record 0 presses offset 16 and record 1 releases
        // it. The 32 pairs run over 20 keys, so the first 12 keys are struck twice in a full
        // batch.
        offset = 16 + (i / 2) % 20;
        data = (i % 2 == 0) ? 0x80u : 0u;
      } else {  // axes and buttons
        // Even records walk six axes at offsets 0 to 20 in steps of four, odd ones eight buttons
        // from 48. The axis value is made signed before 300 is taken off, so it runs from -300 at
        // record 0 to 320 at record 62.
        offset = (i % 2 == 0) ? 4 * ((i / 2) % 6) : 48 + (i / 2) % 8;
        data =
            (i % 2 == 0) ? static_cast<uint32_t>(static_cast<int32_t>(i * 10) - 300) : ((i / 2) % 2 != 0 ? 0x80u : 0u);
      }
      // Times fall within the 16 ms before the current tick, the step that Pump takes. They start
      // over after 16 records, so within a batch only the sequence number rises steadily; with a
      // tick of 1000, records 15 and 16 carry 999 and 984.
      records[i] = {offset, data, *tick_ - 16 + (i % 16), (*sequence_)++, 0};
    }
    *count = n;
    return sinput::kOk;
  }
  sinput::HResult GetDeviceState(uint32_t size, void* state) override {
    // The immediate state is all zeros, whatever the buffered records said, so input reaches the
    // manager through GetDeviceData alone.
    std::memset(state, 0, size);
    return sinput::kOk;
  }

 private:
  uint32_t* sequence_;
  const uint32_t* tick_;
  uint32_t kind_;
};

// Stands in for the operating system: it owns the clock and the sequence counter, hands out the
// three devices and answers every other query with a fixed value, so that runs don't depend on the
// machine's real input hardware.
class FloodPlatform final : public sinput::Platform {
 public:
  sinput::HResult CreateDirectInput() override { return sinput::kOk; }
  sinput::HResult EnumDevices(uint32_t, sinput::EnumDevicesCallback callback, void* context) override {
    sinput::DeviceInstance mouse, keyboard, pad;
    mouse.instance = sinput::kGuidSysMouse;
    mouse.devType = sinput::kDevTypeMouse;
    keyboard.instance = sinput::kGuidSysKeyboard;
    keyboard.devType = sinput::kDevTypeKeyboard;
    // This value only has to keep the pad's identifier apart from the two system ones, because
    // CreateDevice tells the kinds apart by identifier.
    pad.instance.data1 = 77;
    pad.devType = sinput::kDevTypeGamepad;
    // The callback's result is not looked at, so all three devices are reported on every
    // enumeration, whatever filter the caller passes.
    callback(mouse, context);
    callback(keyboard, context);
    callback(pad, context);
    return sinput::kOk;
  }
  sinput::HResult CreateDevice(const sinput::Guid& instance, std::unique_ptr<sinput::Device>* out) override {
    // Any identifier other than the system mouse and keyboard becomes kind 2, the pad. The number
    // selects the record pattern in FloodDevice::GetDeviceData, so the two places must agree.
    const uint32_t kind = instance == sinput::kGuidSysMouse ? 0 : instance == sinput::kGuidSysKeyboard ? 1 : 2;
    *out = std::make_unique<FloodDevice>(&sequence_, &tick_, kind);
    return sinput::kOk;
  }
  bool QueryInstances(const char*, const char*, const char*, uint32_t, uint32_t,
                      std::vector<std::string>* values) override {
    values->clear();
    return true;
  }
  // No XInput pad is ever present, which leaves the buffered pad as the only source of pad events.
  uint32_t XInputGetState(uint32_t, sinput::XInputState*) override { return sinput::kErrorDeviceNotConnected; }
  uint32_t XInputSetState(uint32_t, const sinput::XInputVibration*) override {
    return sinput::kErrorDeviceNotConnected;
  }
  bool GetKeyboardState(uint8_t state[256]) override {
    std::memset(state, 0, 256);
    return true;
  }
  sinput::LayoutHandle GetKeyboardLayout() override { return 0x04090409u; }
  uint32_t MapVirtualKey(uint32_t code, uint32_t, sinput::LayoutHandle) override { return code & 0xFFu; }
  int32_t ToUnicode(uint32_t, uint32_t, const uint8_t*, char16_t*, int32_t, uint32_t, sinput::LayoutHandle) override {
    return 0;
  }
  int32_t ToAscii(uint32_t, uint32_t, const uint8_t*, uint16_t*, uint32_t, sinput::LayoutHandle) override { return 0; }
  int32_t GetKeyboardLayoutList(int32_t, sinput::LayoutHandle*) override { return 0; }
  sinput::LayoutHandle LoadKeyboardLayout(const char*, uint32_t) override { return 0; }
  bool UnloadKeyboardLayout(sinput::LayoutHandle) override { return false; }
  int32_t LocaleNameOf(uint32_t, char16_t*, int32_t) override { return 0; }
  uint32_t LanguageOfLocaleName(const char16_t*) override { return 0; }
  uint32_t GetTickCount() override { return tick_; }
  bool SwapMouseButtons() override { return false; }
  bool ApplicationHasFocus() override { return true; }
  // Time moves by a fixed 16 ms a pump and ignores the argument, so the record times are the same
  // in each run however long a frame really takes.
  void Pump(float) override { tick_ += 16; }
  void SetStateQuery(sinput::StateQuery, void*) override {}
  const char* BackendName() const override { return "flood"; }
  std::string Error() const override { return std::string(); }

 private:
  uint32_t sequence_ = 1;
  uint32_t tick_ = 1000;
};

uint32_t KeyCode(uint32_t index) { return ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, 0, index); }
uint32_t PadCode(uint32_t index) { return ControlCode::Make(ControlCode::kClassPCPad, 0, 0, 0, index); }
uint32_t MouseCode(uint32_t index) { return ControlCode::Make(ControlCode::kClassMouse, 0, 0, 0, index); }

void DeviceManagerFrame(benchmark::State& state) {
  // The manager takes over the platform. The plain pointer returned here is not deleted by this
  // function; Destroy at the end closes the manager.
  InputDeviceManager* manager = InputDeviceManager::Create(std::make_unique<FloodPlatform>());
  // 500 combination records: 300 sets of one, two and three combinations
  // of one to four codes.
  std::vector<std::unique_ptr<ControlSet>> sets;
  uint32_t records = 0;
  // The loop ends on the number of records, not of sets. The inner loop checks the same limit, so
  // the last set may get fewer combinations than its pattern asks for, but never none.
  for (uint32_t s = 0; records < 500; ++s) {
    auto set = std::make_unique<ControlSet>();
    const uint32_t combos = 1 + s % 3;
    for (uint32_t c = 0; c < combos && records < 500; ++c) {
      const uint32_t length = 1 + (s + c) % 4;
      uint32_t codes[4] = {};
      for (uint32_t k = 0; k < length; ++k) {
        // Steps of 11 modulo 40 keep the up to four picks of a combination different. Picks below
        // 24 become keys 16 to 39, the next twelve fold onto pad codes 48 to 55, and the last four
        // are mouse codes 0 to 3. With s = 1 and c = 1 the picks are 10, 21 and 32: keys 26 and 37
        // and pad code 48.
        const uint32_t pick = (s * 7 + c * 3 + k * 11) % 40;
        codes[k] = pick < 24 ? KeyCode(16 + pick) : pick < 36 ? PadCode(48 + (pick - 24) % 8) : MouseCode(pick - 36);
      }
      // Codes beyond the chosen length are still zero here, which is how a shorter combination is
      // passed to the four-argument Build.
      set->AddControl(KeyCombo::Build(codes[0], codes[1], codes[2], codes[3]));
      // The total is taken afresh from what the sets say they hold, not from the number of
      // AddControl calls. The current set is added separately because it joins the list only after
      // its inner loop. The repeated summing is setup cost and isn't timed.
      records = 0;
      for (const auto& other : sets) records += other->RecordCount();
      records += set->RecordCount();
    }
    sets.push_back(std::move(set));
  }
  std::vector<std::unique_ptr<PhysicalControl>> physical;
  for (uint32_t i = 0; i < 20; ++i) {
    physical.push_back(std::make_unique<PhysicalControl>());
    // The two cycles of eight and three repeat together only after 24 steps, so the 20 controls
    // all have different code pairs, though single codes are shared between them.
    physical.back()->AddCode(PadCode(48 + i % 8));
    physical.back()->AddCode(MouseCode(8 + i % 3));
  }
  // One frame runs ahead of the timed loop so that the one-off work of acquiring the devices
  // doesn't count against the budget.
  manager->Frame(1.0f / 60.0f);  // acquisition
  for (auto _ : state) manager->Frame(1.0f / 60.0f);
  state.counters["combination_records"] = static_cast<double>(records);
  // A fixed figure, three devices times 64 records, not a count taken from the manager. It has to
  // be changed by hand along with FloodDevice.
  state.counters["events_per_frame"] = 192;
  // elapsed / (iterations x budget): the share of the 50 us budget a frame takes.
  state.counters["budget_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 50e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The controls were created while the manager existed and are released before it is destroyed;
  // keep them inside its lifetime.
  physical.clear();
  sets.clear();
  InputDeviceManager::Destroy();
}
BENCHMARK(DeviceManagerFrame)->Unit(benchmark::kMicrosecond);

// --- The node hub -----------------------------------------------------------------------

class HubOwner final : public IActivityOwner, public IInputManager, public IControlGroupArbiter {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    auto* self = const_cast<HubOwner*>(this);
    // Each result is cast to its interface before it turns into void*. With several base classes
    // the interfaces lie at different addresses within the object, and the caller can only cast
    // back to the interface it asked for; returning the plain object pointer would give it the
    // wrong one.
    if (id == InterfaceIdFor<IInputManager>()) return static_cast<IInputManager*>(self);
    if (id == InterfaceIdFor<IControlGroupArbiter>()) return static_cast<IControlGroupArbiter*>(self);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  // Every node resolves its names in this one table, so a control written by one node under a name
  // is the same one another node reads under it.
  InputControlRef GetControl(const char* name) override { return table.GetControl(name); }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  uint32_t GetPriority() const override { return 1; }
  void RegisterBinding(const KeyCombo& combo, BindingListener* listener) override {
    // The priority 1 here and in CaptureDeviceClass matches what GetPriority reports; change them
    // together.
    arbiter.Register(combo, listener, 1);
  }
  void UnregisterBinding(const KeyCombo& combo, BindingListener* listener) override {
    arbiter.Unregister(combo, listener);
  }
  void CaptureDeviceClass(const CaptureKey* key) override { arbiter.CaptureDeviceClass(key, 1); }
  void ReleaseDeviceClass(const CaptureKey* key) override { arbiter.ReleaseDeviceClass(key); }

  InputControlTable table;
  ControlGroupTable groups;
  BindingArbiter arbiter;
};

// A definition in the arena: the record's words, its name slots by offset.
const uint32_t* Definition(const char* type, int32_t order, std::vector<std::pair<uint32_t, std::string>> names,
                           std::vector<std::pair<uint32_t, uint32_t>> words, std::vector<void*>& blocks) {
  // The type must be known to FindNodeLayout, and each word or name offset must leave four bytes
  // within the record, since they are written without a range check.
  const NodeLayout* layout = FindNodeLayout(type);
  std::vector<uint8_t> bytes(layout->recordSize, 0);
  std::memcpy(&bytes[4], &order, 4);
  for (const auto& word : words) std::memcpy(&bytes[word.first], &word.second, 4);
  std::vector<std::pair<uint32_t, uint32_t>> fixes;
  for (const auto& name : names) {
    // The text goes behind the record, and its start is noted as a position, because the vector
    // may move as it grows and the final address isn't known yet.
    fixes.emplace_back(name.first, static_cast<uint32_t>(bytes.size()));
    bytes.insert(bytes.end(), name.second.begin(), name.second.end());
    bytes.push_back(0);
  }
  ResourceArena* arena = ResourceArena::Get();
  auto* block = static_cast<uint8_t*>(arena->Allocate(bytes.size(), 16));
  std::memcpy(block, bytes.data(), bytes.size());
  for (const auto& fix : fixes) {
    // Name slots hold arena offsets, not pointers, so they can be filled only after the
    // allocation. For a 20-byte record at arena offset 4096 with names "C5" and "C3", the slots
    // get 4116 and 4119, the second past three bytes of text and terminator.
    const uint32_t value = arena->OffsetOf(block) + fix.second;
    std::memcpy(block + fix.first, &value, 4);
  }
  // The first word of a definition names its factory by cell, so the type has to be in the
  // registry before a definition is built.
  const uint32_t cell = ActivityFactoryType::CellOf(InputNodeRegistry::FindFactory(ClassKeyOf(type)));
  std::memcpy(block, &cell, 4);
  blocks.push_back(block);
  return reinterpret_cast<const uint32_t*>(block);
}

uint32_t FloatBits(float value) {
  uint32_t bits;
  // Copying the bytes gives the bit pattern without breaking the aliasing rules: 0.5f becomes
  // 0x3F000000. The words of a definition are raw, so float fields must pass through here, while
  // integers go in as they are.
  std::memcpy(&bits, &value, 4);
  return bits;
}

void RunNodeHub(benchmark::State& state, bool flight) {
  // The benchmark library may call this function several times while it settles on an iteration
  // count, so everything started here is shut down again at the end, in the opposite order.
  ResourceSystem::Init(32);
  InputModule::StartUp();
  HubOwner owner;
  std::vector<void*> blocks;
  std::vector<Activity*> nodes;
  auto add = [&](const char* type, int32_t order, std::vector<std::pair<uint32_t, std::string>> names,
                 std::vector<std::pair<uint32_t, uint32_t>> words) {
    const uint32_t* block = Definition(type, order, std::move(names), std::move(words), blocks);
    ActivityFactory* factory = InputNodeRegistry::FindFactory(ClassKeyOf(type));
    // The size is given in 32-bit words and covers the record alone, not the names stored behind
    // it.
    Activity* node = factory->Create(&owner, block, FindNodeLayout(type)->recordSize / 4);
    node->StartAll();
    nodes.push_back(node);
  };
  // 300 nodes over 100 controls, in four order numbers.
  for (uint32_t i = 0; i < 300; ++i) {
    // The multipliers 7 and 13 share no factor with 100, so inputs and outputs spread over all
    // controls. Each output is shared by three nodes: 4, 104 and 204 all write to C57, and with
    // the same order number, as 100 is a multiple of four.
    const std::string a = "C" + std::to_string(i % 100), b = "C" + std::to_string((i * 7 + 3) % 100);
    const std::string out = "C" + std::to_string((i * 13 + 5) % 100);
    const int32_t order = static_cast<int32_t>(i % 4) * 10;
    if (flight) {
      const std::string c = "C" + std::to_string((i * 11 + 7) % 100);
      const std::string d = "C" + std::to_string((i * 17 + 1) % 100);
      // One mouse and one throttle node (their types hold one each, as one
      // flight group has), yaw-into-roll nodes and the nodes that feed them.
      switch (i < 2 ? i : 2 + i % 10) {
        case 0:
          add("MouseControl", order,
              {{8, a},
               {20, "MouseXMode"},
               {24, "MouseXDecay"},
               {28, out},
               {32, b},
               {36, c},
               {40, d},
               {44, a + "r"},
               {48, b + "y"},
               {52, c + "m"}},
              {{56, FloatBits(200.0f)}});
          break;
        case 1:
          add("ThrottleControl", order,
              {{8, out},
               {12, a},
               {16, b},
               {20, c},
               {24, d},
               {28, a + "v"},
               {32, b},
               {36, c + "s"},
               {40, d + "z"},
               {44, a + "m"},
               {48, b + "n"}},
              {{52, FloatBits(0.5f)}, {56, FloatBits(0.1f)}, {60, FloatBits(0.05f)}});
          break;
        case 2:
          add("YawIntoRollControl", order, {{8, a}, {12, out}, {16, b}, {20, c}, {24, d}},
              {{32, FloatBits(0.1f)}, {44, FloatBits(0.5f)}, {48, FloatBits(0.5f)}, {52, FloatBits(0.2f)}});
          break;
        case 3:
          add("ValueFromPressCount", order, {{8, out}, {12, a}}, {});
          break;
        case 4:
          add("MultiplyValues", order, {{8, out}, {12, a}, {16, b}}, {});
          break;
        case 5:
          add("TwoInputAxis", order, {{8, out}, {12, a}, {16, b}}, {});
          break;
        case 6:
          add("ConstantValue", order, {{8, out}}, {{12, FloatBits(0.25f)}, {16, 1}});
          break;
        case 7:
          add("InputKeyRepeat", order, {{8, out}, {12, a}}, {});
          break;
        case 8:
          add("Switch", order, {{8, out}, {12, a}, {16, b}}, {});
          break;
        case 9:
          add("DeadZone", order, {{8, out}, {12, a}}, {{20, FloatBits(0.2f)}, {24, 1}});
          break;
        case 10:
          add("ValueSmoother", order, {{8, out}, {12, a}}, {{16, 1}, {20, FloatBits(0.5f)}});
          break;
        default:
          add("ButtonFromValue", order, {{8, out}, {12, b}, {16, a}}, {{20, FloatBits(0.5f)}});
          break;
      }
      continue;
    }
    switch (i % 8) {
      case 0:
        add("ConstantValue", order, {{8, out}}, {{12, FloatBits(0.25f)}, {16, 1}});
        break;
      case 1:
        add("CopyValue", order, {{8, out}, {12, a}}, {});
        break;
      case 2:
        add("ScaleValue", order, {{8, out}, {12, a}}, {{16, FloatBits(0.1f)}, {20, FloatBits(2.0f)}, {28, 1}});
        break;
      case 3:
        add("DeadZone", order, {{8, out}, {12, a}}, {{20, FloatBits(0.2f)}, {24, 1}});
        break;
      case 4:
        add("ButtonFromValue", order, {{8, out}, {12, b}, {16, a}}, {{20, FloatBits(0.5f)}});
        break;
      case 5:
        add("Switch", order, {{8, out}, {12, a}, {16, b}}, {});
        break;
      case 6:
        add("ValueSmoother", order, {{8, out}, {12, a}}, {{16, 1}, {20, FloatBits(0.5f)}});
        break;
      default:
        add("InputLogicalOr", order, {{8, out}, {12, a}, {16, b}}, {});
        break;
    }
  }
  float dt = 1.0f / 60.0f;
  for (auto _ : state) {
    // The table's frame start belongs to the measured cost and has to come before the hub runs,
    // once for each pass.
    owner.table.BeginFrame();
    gInputNodeHub.Run(&dt);
  }
  state.counters["nodes"] = static_cast<double>(nodes.size());
  // Every control a node wrote in the last frame (a check that they ran).
  uint32_t written = 0;
  for (uint32_t i = 0; i < 100; ++i) {
    // Peek may return null for a name without a control, so the pointer is tested before use.
    InputControl* control = owner.table.Peek(("C" + std::to_string(i)).c_str());
    // A control left at zero, up and without presses looks the same as one never written, so the
    // count can stay below 100 even when all nodes ran. Names with an appended letter are not
    // looked at.
    written += control != nullptr && (control->value != 0.0f || control->down != 0 || control->presses != 0) ? 1 : 0;
  }
  state.counters["controls_written"] = written;
  // At 1000 iterations the budget is 0.1 s; if the loop took 0.025 s, the counter shows 0.25.
  // Values above 1 mean the budget was exceeded.
  state.counters["budget_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Nodes are stopped before they are destroyed, and all are gone before their definition blocks
  // are freed and the module and arena shut down. The hub is global, so a node left running would
  // carry over into the next run.
  for (Activity* node : nodes) {
    node->StopAll();
    node->Destroy();
  }
  for (void* block : blocks) ResourceArena::Get()->Free(block);
  InputModule::ShutDown();
  ResourceSystem::Shutdown();
}
void NodeHub(benchmark::State& state) { RunNodeHub(state, false); }
void NodeHubFlight(benchmark::State& state) { RunNodeHub(state, true); }
BENCHMARK(NodeHub)->Unit(benchmark::kMicrosecond);
BENCHMARK(NodeHubFlight)->Unit(benchmark::kMicrosecond);

}  // namespace
