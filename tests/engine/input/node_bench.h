// A bench for input nodes without a game object: the resource arena holds
// the definitions (built field by field), the bench answers the nodes'
// interface lookups (the input manager over a real control table and group
// table, a group arbiter per bench group over one binding arbiter, recording
// bindings and host fakes, a named-value table), and a frame is what the
// input manager's update does: the controls' frame start, the devices (when
// a script is given) and the input node hub.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/input/binding_arbiter.h"
#include "engine/input/control_bindings.h"
#include "engine/input/control_groups.h"
#include "engine/input/input_control_table.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/input_host.h"
#include "engine/input/input_manager_interface.h"
#include "engine/input/input_module.h"
#include "engine/input/input_node.h"
#include "engine/input/input_node_registry.h"
#include "engine/input/node_definitions.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_names.h"
#include "src/core/app/factory_registry.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"

// Declared ahead because BenchGroup keeps a reference to the bench before the bench is defined.
class NodeBench;

// One definition record, built in the arena.
class NodeRecord {
 public:
  // The record size comes from the type's layout. A type without one gets 8 bytes, enough for word
  // 0 and the order in word 1. Word 0 stays 0 until Build fills it in.
  explicit NodeRecord(const char* type, int32_t order = 0) : type_(type) {
    const NodeLayout* layout = FindNodeLayout(type);
    size_ = layout != nullptr ? layout->recordSize : 8;
    words_.assign(size_ / 4, 0);
    // Word 1 is left at 0 when the layout says that the type has no order.
    if (layout == nullptr || layout->hasOrder) words_[1] = static_cast<uint32_t>(order);
  }
  // The setters take byte offsets from the start of the record and return the record for chaining.
  // The caller must keep the whole field inside the record's size.
  NodeRecord& U32(uint32_t offset, uint32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(words_.data()) + offset, &value, 4);
    return *this;
  }
  NodeRecord& U8(uint32_t offset, uint8_t value) {
    reinterpret_cast<uint8_t*>(words_.data())[offset] = value;
    return *this;
  }
  NodeRecord& F32(uint32_t offset, float value) {
    std::memcpy(reinterpret_cast<uint8_t*>(words_.data()) + offset, &value, 4);
    return *this;
  }
  // The name is only noted here. Its slot needs an arena offset, which exists once Build has
  // placed the text.
  NodeRecord& Name(uint32_t offset, const std::string& name) {
    names_.emplace_back(offset, name);
    return *this;
  }
  // An array of name slots at offset, its count at offset + 4.
  NodeRecord& Names(uint32_t offset, std::vector<std::string> names) {
    // The 4 is the element size: each element is a name slot with no words behind it.
    arrays_.push_back({offset, std::move(names), {}, 4});
    return *this;
  }
  // Scheme entries {group, stop, priority} at offset, count at offset + 4.
  struct Scheme {
    std::string group;
    uint32_t stop;
    int32_t priority;
  };
  NodeRecord& Schemes(uint32_t offset, const std::vector<Scheme>& entries) {
    // An element takes 12 bytes: the name slot at 0, stop at 4 and priority at 8.
    Array array{offset, {}, {}, 12};
    for (const Scheme& e : entries) {
      array.names.push_back(e.group);
      array.words.push_back({e.stop, static_cast<uint32_t>(e.priority)});
    }
    arrays_.push_back(array);
    return *this;
  }
  // Condition entries {control, kind, value} at offset, count at offset + 4.
  struct Condition {
    std::string control;
    uint32_t kind;
    float value;
  };
  NodeRecord& Conditions(uint32_t offset, const std::vector<Condition>& entries) {
    // An element takes 16 bytes: the name slot at 0, kind at 4, a zero word at 8 and the value at
    // 12.
    Array array{offset, {}, {}, 16};
    for (const Condition& e : entries) {
      uint32_t v;
      // The float is stored by its bits; a conversion to uint32_t would turn 0.5 into 0.
      std::memcpy(&v, &e.value, 4);
      array.names.push_back(e.control);
      array.words.push_back({e.kind, 0, v});
    }
    arrays_.push_back(array);
    return *this;
  }

 private:
  friend class NodeBench;
  // An array that Build places behind the record. The record holds the array's arena offset at
  // offset and the count in the four bytes after it. names and words run in parallel, and an
  // element without words stays zero after its name slot.
  struct Array {
    uint32_t offset;
    std::vector<std::string> names;
    std::vector<std::vector<uint32_t>> words;  // per element, after its name slot
    uint32_t elementSize;
  };
  std::string type_;
  uint32_t size_;
  std::vector<uint32_t> words_;
  std::vector<std::pair<uint32_t, std::string>> names_;
  std::vector<Array> arrays_;
};

// Answers from maps that a test fills directly. Lookups by name fall back to a default binding,
// false, 0 or the empty text, while the lookups by kind and the preset calls give fixed answers.
// Changing a map tells nobody, so a test calls NotifyListeners when the nodes should hear of it.
struct BenchBindings final : IControlBindings {
  void AddListener(BindingsListener* listener) override { listeners.insert(listener); }
  void RemoveListener(BindingsListener* listener) override { listeners.erase(listener); }
  // A miss also writes *out, so a caller that reuses its variable does not keep an earlier
  // binding.
  bool FindButton(const oStringA& name, ButtonBinding* out) const override {
    auto it = buttons.find(name.Text());
    if (it == buttons.end()) {
      *out = ButtonBinding();
      return false;
    }
    *out = it->second;
    return true;
  }
  bool FindAxis(const oStringA& name, AxisBinding* out) const override {
    auto it = axes.find(name.Text());
    if (it == axes.end()) {
      *out = AxisBinding();
      return false;
    }
    *out = it->second;
    return true;
  }
  bool GetToggleState(const oStringA& name) const override {
    auto it = toggles.find(name.Text());
    return it != toggles.end() && it->second;
  }
  // Changes only toggles that the test has put into the map. An unknown name is not added and
  // keeps reading as false.
  void SetToggleState(const oStringA& name, bool on) override {
    auto it = toggles.find(name.Text());
    if (it != toggles.end()) it->second = on;
  }
  const oStringA& GetTextByKind(uint32_t) const override { return empty; }
  const oStringA& GetText(const char* name) const override {
    auto it = texts.find(name);
    return it != texts.end() ? it->second : empty;
  }
  float GetFloatByKind(uint32_t) const override { return 0.0f; }
  float GetFloat(const char* name) const override {
    auto it = floats.find(name);
    return it != floats.end() ? it->second : 0.0f;
  }
  bool GetBoolByKind(uint32_t) const override { return false; }
  // count comes first because at() throws on a missing name, and operator[] cannot be used in a
  // const method.
  bool GetBool(const char* name) const override { return bools.count(name) != 0 && bools.at(name); }
  int32_t CurrentPresetIndex() const override { return 0; }
  const void* AvailableBindings() const override { return nullptr; }
  void Reload() override {}
  const PresetRecord* GetPreset(int32_t) const override { return nullptr; }
  int32_t PresetCount() const override { return 0; }
  int32_t CurrentPreset() const override { return 0; }
  void SelectPreset(int32_t) override {}
  bool IsUserPreset(int32_t) const override { return false; }
  ControlSchemeSettings* GetEditableSettings(int32_t) override { return nullptr; }
  int32_t CustomPresetIndex() const override { return -1; }
  void SaveCurrentAs(const oStringA&) override {}
  void DeleteCurrent() override {}
  void NotifyListeners() override {
    // The round runs over a copy, since a listener that adds or removes itself in
    // OnBindingsChanged would change the set being walked. A listener added during the round is
    // first called in the next one.
    const auto copy = listeners;
    for (BindingsListener* listener : copy) listener->OnBindingsChanged();
  }

  std::map<std::string, ButtonBinding> buttons;
  std::map<std::string, AxisBinding> axes;
  std::map<std::string, bool> toggles;
  std::map<std::string, oStringA> texts;
  std::map<std::string, float> floats;
  std::map<std::string, bool> bools;
  // As a set it holds a listener once however often it is added, and one RemoveListener ends it.
  std::set<BindingsListener*> listeners;
  // The text lookups return references, so the answer for a miss has to be a member and not a
  // temporary.
  oStringA empty;
};

// Host answers kept in plain fields for a test to set. The defaults describe a host without a view
// and without a controlled object.
struct BenchHost final : IInputHost {
  bool ApplicationQuery() const override { return query; }
  bool GetViewSize(float* width, float* height) const override {
    *width = viewWidth;
    *height = viewHeight;
    // A width of 0 stands for "no view". Both outputs are written in that case too.
    return viewWidth > 0.0f;
  }
  bool HasControlledObject() const override { return controlled; }
  // The range check comes first, so a which of 2 or more answers false without reading past the
  // array.
  bool ControlledObjectState(uint32_t which) const override { return which < 2 && states[which]; }
  int32_t ControlledObjectControlState() const override { return 0; }
  bool ControlledObjectSpeeds(float*, float*) const override { return false; }
  bool query = false;
  float viewWidth = 0.0f, viewHeight = 0.0f;
  bool controlled = false;
  bool states[2] = {false, false};
};

// A group of the bench: the owner its nodes are made with.
class BenchGroup final : public IActivityOwner, public IControlGroupArbiter {
 public:
  // The priority becomes the weight of the bindings and captures made through this group. A test
  // gets competing nodes by adding them to groups of different priority.
  BenchGroup(NodeBench& bench, uint32_t priority) : bench_(bench), priority_(priority) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override;
  using IActivityOwner::LookupInterface;
  uint32_t GetPriority() const override { return priority_; }
  void RegisterBinding(const KeyCombo& combo, BindingListener* listener) override;
  void UnregisterBinding(const KeyCombo& combo, BindingListener* listener) override;
  void CaptureDeviceClass(const CaptureKey* key) override;
  void ReleaseDeviceClass(const CaptureKey* key) override;

 private:
  NodeBench& bench_;
  uint32_t priority_;
};

// Fixture and input manager in one: a node asks its group for IInputManager and gets the fixture
// itself. A test fills a NodeRecord, passes it to Add and drives the nodes with Frame. The tables
// and the arbiter are members and so are new for each test, while the arena, the input module, the
// devices and the symbol table are global and are set up and taken down around it.
class NodeBench : public ::testing::Test, public IInputManager {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the named values' names
    params_ = std::make_unique<GenericParamTable>();
    ASSERT_TRUE(ResourceSystem::Init(16));
    InputModule::StartUp();
  }
  // The nodes go first, while all that their group can look up still stands; the groups that own
  // them follow later. The definition blocks are freed after the nodes made from them, but before
  // the arena shuts down. The rest undoes SetUp in reverse, with the value table gone before the
  // symbol table that serves its names.
  void TearDown() override {
    for (Activity* node : nodes_) {
      node->StopAll();
      node->Destroy();
    }
    nodes_.clear();
    groupTable_.Clear();
    InputDeviceManager::Destroy();
    groups_.clear();
    InputModule::ShutDown();
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    blocks_.clear();
    ResourceSystem::Shutdown();
    params_.reset();
    oSymbolTable::ReleaseGlobal();
  }

  // Scripted devices for the physical nodes (acquired by one frame of 0).
  void Devices(const std::string& script) {
    ASSERT_NE(InputDeviceManager::Create(sinput::CreateScriptedPlatform(script, "")), nullptr);
    InputDeviceManager::Get()->Frame(0.0f);
  }
  BenchGroup& Group(uint32_t priority) {
    // The vector holds pointers, so a returned reference stays valid when later groups make the
    // vector grow.
    groups_.push_back(std::make_unique<BenchGroup>(*this, priority));
    return *groups_.back();
  }
  // Builds the record, makes the node with the group as owner and starts
  // it; null when the type's factory gives none.
  Activity* Add(const NodeRecord& record, BenchGroup* group = nullptr, bool start = true) {
    // Nodes added without a group share one of priority 1, made on first use. Their bindings have
    // equal weight and so do not block each other.
    if (group == nullptr) group = defaultGroup_ != nullptr ? defaultGroup_ : (defaultGroup_ = &Group(1));
    const uint32_t* block = Build(record);
    ActivityFactory* factory = InputNodeRegistry::FindFactory(ClassKeyOf(record.type_.c_str()));
    EXPECT_NE(factory, nullptr) << record.type_;
    if (factory == nullptr) return nullptr;
    // The factory takes the size in 32-bit words: a record of 24 bytes is passed as 6.
    Activity* node = factory->Create(group, block, record.size_ / 4);
    // A factory that makes no node gives null without a test failure, so a test can check for that
    // result. A missing factory does count as a failure.
    if (node == nullptr) return nullptr;
    // Listed before it starts, so TearDown also destroys nodes that were added with start set to
    // false.
    nodes_.push_back(node);
    if (start) node->StartAll();
    return node;
  }
  // The node must come from Add and still be listed. It has to leave nodes_, or TearDown would
  // destroy it a second time.
  void Remove(Activity* node) {
    node->StopAll();
    node->Destroy();
    nodes_.erase(std::find(nodes_.begin(), nodes_.end(), node));
  }
  // One input update: the controls' frame start, then `inputs` writes the
  // frame's input controls (standing for earlier nodes), the devices, the
  // node hub.
  template <class Inputs>
  void Frame(float dt, Inputs inputs) {
    // BeginFrame clears the current values, so it has to run before anything writes this frame's
    // input. The hub runs last and its nodes see what inputs() and the devices wrote.
    controls_.BeginFrame();
    inputs();
    // Without a call to Devices there is no manager, and the frame has only the input written by
    // hand.
    if (InputDeviceManager* devices = InputDeviceManager::Get()) devices->Frame(dt);
    if (!gInputNodeHub.IsIdle()) gInputNodeHub.Run(&dt);
  }
  void Frame(float dt = 0.1f) {
    Frame(dt, [] {});
  }
  // The handle is kept in held_ because the table forgets a control with its last handle, which
  // would leave the returned reference dangling.
  InputControl& Control(const char* name) {
    InputControlRef ref = controls_.GetControl(name);
    held_.push_back(ref);
    return *ref.Record();
  }

  // IInputManager.
  void Update(float) override {}
  // When Find gives null, the result is an empty reference and no request is made. Otherwise the
  // request counts for as long as the caller keeps the reference.
  ControlGroupRequestRef RequestGroupEnabled(const char* name, uint32_t priority) override {
    ControlGroupEntry* entry = groupTable_.Find(name);
    return entry != nullptr ? entry->Request(priority, true) : ControlGroupRequestRef();
  }
  ControlGroupRequestRef RequestGroupDisabled(const char* name, uint32_t priority) override {
    ControlGroupEntry* entry = groupTable_.Find(name);
    return entry != nullptr ? entry->Request(priority, false) : ControlGroupRequestRef();
  }
  InputControlRef GetControl(const char* name) override { return controls_.GetControl(name); }
  GroupIterator GroupsBegin() const override { return groupTable_.begin(); }
  GroupIterator GroupsEnd() const override { return groupTable_.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  // The position is written even when cursor_ is false, so a caller must go by the result.
  bool GetCursorPosition(int32_t* x, int32_t* y, bool) override {
    *x = cursorX_;
    *y = cursorY_;
    return cursor_;
  }

  // Turns a record into one arena block. Allocate needs the final size, and the block's arena
  // offset is known only afterwards, so the bytes are laid out in a vector first and the slots
  // that refer to other places are collected in fixes. Such a slot holds an arena offset, not a
  // pointer.
  const uint32_t* Build(const NodeRecord& record) {
    // Layout: the record, then the arrays' elements, then every text.
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(record.words_.data()),
                               reinterpret_cast<const uint8_t*>(record.words_.data()) + record.size_);
    struct Text {
      uint32_t slot;
      std::string text;
    };
    std::vector<Text> texts;
    for (const auto& name : record.names_) texts.push_back({name.first, name.second});
    struct Fix {
      uint32_t slot, target;
    };
    std::vector<Fix> fixes;
    for (const auto& array : record.arrays_) {
      const uint32_t start = static_cast<uint32_t>(bytes.size());
      for (size_t e = 0; e < array.names.size(); ++e) {
        // Positions are kept as numbers because each resize may move the vector's storage.
        const uint32_t element = static_cast<uint32_t>(bytes.size());
        bytes.resize(bytes.size() + array.elementSize, 0);
        // The text itself is appended after all arrays; placed here, it would separate this
        // element from the next.
        texts.push_back({element, array.names[e]});
        if (e < array.words.size()) {
          for (size_t w = 0; w < array.words[e].size(); ++w) {
            std::memcpy(&bytes[element + 4 + 4 * w], &array.words[e][w], 4);
          }
        }
      }
      const uint32_t count = static_cast<uint32_t>(array.names.size());
      std::memcpy(&bytes[array.offset + 4], &count, 4);
      // An empty array keeps 0 in its slot, as its start would be the position of whatever comes
      // next.
      if (count != 0) fixes.push_back({array.offset, start});
    }
    for (const Text& text : texts) {
      fixes.push_back({text.slot, static_cast<uint32_t>(bytes.size())});
      bytes.insert(bytes.end(), text.text.begin(), text.text.end());
      // The terminator gives an empty name one byte of its own, so its slot is filled in like that
      // of a longer name.
      bytes.push_back(0);
    }
    ResourceArena* arena = ResourceArena::Get();
    auto* block = static_cast<uint8_t*>(arena->Allocate(bytes.size(), 16));
    std::memcpy(block, bytes.data(), bytes.size());
    const uint32_t base = arena->OffsetOf(block);
    for (const Fix& fix : fixes) {
      // For a block at arena offset 4096, a text at byte 24 of the block is stored as 4120.
      const uint32_t value = base + fix.target;
      std::memcpy(block + fix.slot, &value, 4);
    }
    ActivityFactory* factory = InputNodeRegistry::FindFactory(ClassKeyOf(record.type_.c_str()));
    const uint32_t cell = ActivityFactoryType::CellOf(factory);
    // Written after the copy, so the factory's cell replaces anything a setter put into word 0.
    std::memcpy(block, &cell, 4);
    blocks_.push_back(block);
    return reinterpret_cast<const uint32_t*>(block);
  }

  InputControlTable controls_;
  BindingArbiter arbiter_;
  ControlGroupTable groupTable_;
  BenchBindings bindings_;
  BenchHost host_;
  std::unique_ptr<GenericParamTable> params_;
  // When false, the lookup of IControlBindings gives null, for nodes that must run without
  // bindings.
  bool withBindings_ = true;
  bool cursor_ = false;
  int32_t cursorX_ = 0, cursorY_ = 0;
  std::vector<std::unique_ptr<BenchGroup>> groups_;
  // Points into groups_, which owns the group.
  BenchGroup* defaultGroup_ = nullptr;
  std::vector<Activity*> nodes_;
  std::vector<void*> blocks_;
  // Declared after controls_ and so destroyed before it: these handles are released while the
  // table still exists.
  std::vector<InputControlRef> held_;

  friend class BenchGroup;
};

// Each fixture or group pointer is cast to the requested interface before it becomes void*. With
// several base classes a base can lie at another address than the object, and a caller can only
// cast back to the type it asked for. An unknown id gives null.
inline void* BenchGroup::LookupInterface(InterfaceId id) const {
  if (id == InterfaceIdFor<IInputManager>()) return static_cast<IInputManager*>(&bench_);
  if (id == InterfaceIdFor<IControlGroupArbiter>()) {
    return static_cast<IControlGroupArbiter*>(const_cast<BenchGroup*>(this));
  }
  if (id == InterfaceIdFor<IControlBindings>()) {
    return bench_.withBindings_ ? static_cast<IControlBindings*>(&bench_.bindings_) : nullptr;
  }
  if (id == InterfaceIdFor<IInputHost>()) return static_cast<IInputHost*>(&bench_.host_);
  if (id == InterfaceIdFor<GenericParamTable>()) return bench_.params_.get();
  return nullptr;
}
inline void BenchGroup::RegisterBinding(const KeyCombo& combo, BindingListener* listener) {
  bench_.arbiter_.Register(combo, listener, priority_);
}
inline void BenchGroup::UnregisterBinding(const KeyCombo& combo, BindingListener* listener) {
  // No priority is passed: the arbiter finds the binding by combination and listener, so both must
  // be those given to RegisterBinding.
  bench_.arbiter_.Unregister(combo, listener);
}
inline void BenchGroup::CaptureDeviceClass(const CaptureKey* key) {
  bench_.arbiter_.CaptureDeviceClass(key, priority_);
}
inline void BenchGroup::ReleaseDeviceClass(const CaptureKey* key) { bench_.arbiter_.ReleaseDeviceClass(key); }
