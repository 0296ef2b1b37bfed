// Loaded items from compiled sources: a prototype round trip (components
// and set-ups as written, applied after the components), the validators
// against corrupt items, and corrupt items in a loaded file refused while
// the file's other items stay usable.
#include <algorithm>
#include <cstring>

#include "engine/activities/state_machine_definition.h"
#include "engine/objects/prototype_item.h"
#include "engine/objects/setup_handler.h"
#include "game/travel/hyperspace/manage_hyperspace_effects.h"
#include "tests/game/gameflow/standin_world.h"

namespace standin_test {
namespace {

// A component that keeps what it was made with.
struct RecorderLog {
  std::vector<std::string> events;
};
// The log is one static shared by the appliers and the tests of this process, so a test must clear
// it before it compares events.
RecorderLog& TheLog() {
  static RecorderLog log;
  return log;
}

// The destructor is protected and not virtual: a component can't be deleted through this
// interface, only through its own type or its base.
class IRecorder {
 public:
  static constexpr const char* kInterfaceName = "IRecorder";
  virtual const void* RecordedData() const = 0;

 protected:
  ~IRecorder() = default;
};

// The data pointer goes to ComponentBase as it came and is handed back by RecordedData, so a test
// can tell whether a component received the prototype's own bytes or a copy.
class Recorder final : public ComponentBase, public IRecorder {
 public:
  Recorder(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  const void* RecordedData() const override { return Data(); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IRecorder>(registry, this, clearing);
  }
};

// The interface is looked up at the moment of the call. The logged ending therefore shows whether
// the components had been registered before this set-up ran.
bool Greet(GameObject* object, const char* argument) {
  const bool sees = object->ProvideInterface<IRecorder>() != nullptr;
  TheLog().events.push_back(std::string("greet ") + object->Name().Text() + " " + argument +
                            (sees ? " after components" : " before components"));
  return true;
}
// A record shorter than 4 bytes is not read and logs the value 0. A handle that no longer leads to
// an object logs "?" in place of the name.
bool Count(const GameObjectHandle& handle, const void* record, uint32_t bytes) {
  uint32_t value = 0;
  if (bytes >= 4) std::memcpy(&value, record, 4);
  GameObject* object = GameObject::FromHandle(handle);
  TheLog().events.push_back("count " + std::string(object != nullptr ? object->Name().Text() : "?") + " " +
                            std::to_string(value) + " " + std::to_string(bytes));
  return true;
}

// The two components name the same class in different ways, once by text with data and once by key
// without. Of the three set-ups, 0x99 has no handler in the test, so it covers the skipped case.
const char* kRoundTripSource = R"(<ObjectPack>
  <Prototype name="Probe" roleThird="3" roleOther="2">
    <Component class="Recorder"><U32>7</U32><Text>hello</Text><F32>2.5</F32><U8>9</U8></Component>
    <Component key="0xFEC59E9B"/>
    <Setup type="Greet"><Chars>world</Chars></Setup>
    <Setup key="0x77"><U32>5</U32></Setup>
    <Setup key="0x99"><U32>1</U32></Setup>
  </Prototype>
</ObjectPack>)";

TEST_F(StandInWorld, PrototypeRoundTripKeepsComponentsAndSetUpsAsWritten) {
  // The source spells this key as a literal, so the second component would name some other class
  // if the key function changed. Checking it first makes that failure plain.
  ASSERT_EQ(ClassKeyOf("Recorder"), 0xFEC59E9Bu);
  ComponentType<Recorder> recorderType("Recorder", 4);
  TextArgumentCustomiser greet(&Greet);
  RecordSetupHandler count(&Count);
  SetupHandlerRegistration greetKey(ClassKeyOf("Greet"), &greet);
  SetupHandlerRegistration countKey(0x77, &count);
  TheLog().events.clear();
  ASSERT_EQ(Mount(kRoundTripSource, "probe"), 2) << Note();

  const ObjectPrototype* prototype = source_->FindPrototype(oStringA("probe"));  // names ignore case
  ASSERT_NE(prototype, nullptr);
  EXPECT_EQ(prototype->Name(), oStringA("Probe"));
  EXPECT_EQ(prototype->RoleForThird(), 3);
  EXPECT_EQ(prototype->RoleOtherwise(), 2);
  ASSERT_EQ(prototype->Components().size(), 2u);
  const ObjectPrototype::ComponentEntry& first = prototype->Components()[0];
  EXPECT_EQ(first.classKey, 0u);
  EXPECT_EQ(first.className, oStringA("Recorder"));
  // 13 bytes are 4 for the number, 4 for the text's slot, 4 for the float and 1 for the U8, with
  // no padding at the end.
  ASSERT_EQ(first.dataBytes, 13u);
  const uint8_t* data = first.data.Get();
  uint32_t words[3];
  std::memcpy(words, data, 12);
  EXPECT_EQ(words[0], 7u);
  // The text itself is not among the 13 bytes: the word holds an arena offset, which FromOffset
  // turns back into a pointer.
  EXPECT_STREQ(Ptr32<char>::FromOffset(words[1]).Get(), "hello");
  float number;
  std::memcpy(&number, &words[2], 4);
  EXPECT_EQ(number, 2.5f);
  EXPECT_EQ(data[12], 9u);
  // An entry keeps just what the source gave: the first has a name and key 0, this one a key and
  // an empty name. Absent data is a null pointer with 0 bytes.
  const ObjectPrototype::ComponentEntry& second = prototype->Components()[1];
  EXPECT_EQ(second.classKey, ClassKeyOf("Recorder"));
  EXPECT_TRUE(second.className.IsEmpty());
  EXPECT_TRUE(second.data.IsNull());
  EXPECT_EQ(second.dataBytes, 0u);
  ASSERT_EQ(prototype->SetupRecords().size(), 3u);
  EXPECT_EQ(prototype->SetupRecords()[0].typeKey, ClassKeyOf("Greet"));
  // The five letters of "world" and the terminating zero.
  EXPECT_EQ(prototype->SetupRecords()[0].bytes, 6u);

  const GameObjectHandle handle = factory_->Spawn(oStringA("Probe"), true, GameObjectHandle());
  GameObject* object = GameObject::FromHandle(handle);
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->Components().size(), 2u);
  // The component points at the prototype's data in the arena, not at a copy, so that data has to
  // outlive the spawned object.
  EXPECT_EQ(static_cast<Recorder*>(object->Components()[0])->RecordedData(), data);
  EXPECT_EQ(handle.Record()->RoleForThird(), 3);
  // In the second event 5 is the value read from the record and 4 its size. The set-up without a
  // handler adds no event; it leaves a log line and doesn't stop the spawn.
  EXPECT_EQ(TheLog().events, (std::vector<std::string>{"greet Probe world after components", "count Probe 5 4"}));
  EXPECT_EQ(CountLines("unknown set-up type 0x00000099 skipped"), 1u);
  object->GoLive();
  // GoLive doesn't make the object live at once, so frames are run until the handle reports it.
  ASSERT_TRUE(FramesUntil([&] { return handle.IsLive(); }));
  // The component type goes with this test: its objects go first.
  handle.KillObject(0);
  ASSERT_TRUE(FramesUntil([&] { return system_->ObjectCount() == 0; }));
}

// A set-up record's texts and blocks lie within its own bytes, so that an
// applier that checks its slots against the record accepts them.
TEST_F(StandInWorld, ASetUpRecordHoldsItsTextsAndBlocksWithinItsBytes) {
  // The set-up's own words are a number, the block's slot, a number and the text's slot, 16 bytes
  // in all. The block and the texts must follow within the same record.
  ASSERT_EQ(Mount(R"(<ObjectPack><Prototype name="Lister">
    <Component class="Recorder"><Text>far</Text></Component>
    <Setup key="0x77"><U32>1</U32><Block><Text>Reveduze</Text><U32>5</U32></Block><U32>1</U32><Text>near</Text></Setup>
  </Prototype></ObjectPack>)",
                  "lister"),
            2)
      << Note();
  const ObjectPrototype* prototype = source_->FindPrototype(oStringA("Lister"));
  ASSERT_NE(prototype, nullptr);
  ASSERT_EQ(prototype->SetupRecords().size(), 1u);
  const auto& setup = prototype->SetupRecords()[0];
  const uint8_t* record = setup.record.Get();
  ASSERT_NE(record, nullptr);
  // True when all size bytes from p lie between the record's start and its end. An item that ends
  // exactly at the end still counts as inside.
  const auto inside = [&](const void* p, size_t size) {
    const auto* at = static_cast<const uint8_t*>(p);
    return at >= record && at + size <= record + setup.bytes;
  };
  uint32_t words[4];
  std::memcpy(words, record, 16);
  const auto* entry = Ptr32<const uint8_t>::FromOffset(words[1]).Get();
  // The block is two words, the slot of its text and the number 5. Its place is checked before the
  // words are copied out.
  ASSERT_TRUE(inside(entry, 8));
  uint32_t entryWords[2];
  std::memcpy(entryWords, entry, 8);
  const char* name = Ptr32<const char>::FromOffset(entryWords[0]).Get();
  EXPECT_STREQ(name, "Reveduze");
  // 9 is the eight letters and the terminating zero; for "near" below it is 4 + 1 = 5. Leaving out
  // the zero would let a text end outside the record unnoticed.
  EXPECT_TRUE(inside(name, 9));
  EXPECT_EQ(entryWords[1], 5u);
  const char* text = Ptr32<const char>::FromOffset(words[3]).Get();
  EXPECT_STREQ(text, "near");
  EXPECT_TRUE(inside(text, 5));
}

TEST_F(StandInWorld, AComponentsDataIsWrittenByMemberNameThroughItsFieldMap) {
  ASSERT_EQ(Mount(R"(<ObjectPack><Prototype name="Tug">
    <Component class="Recorder" map="InterdictionComponentData"><VictimGain>1.5</VictimGain><Cooldown>30</Cooldown></Component>
  </Prototype></ObjectPack>)",
                  "tug"),
            2)
      << Note();
  const ObjectPrototype* prototype = source_->FindPrototype(oStringA("Tug"));
  ASSERT_NE(prototype, nullptr);
  ASSERT_EQ(prototype->Components().size(), 1u);
  const ObjectPrototype::ComponentEntry& entry = prototype->Components()[0];
  // The highest member written decides the size: Cooldown stands at index 12, so the data has 13
  // words, 13 * 4 = 52 bytes.
  ASSERT_EQ(entry.dataBytes, 52u) << "indices 0 to 12";
  float values[13];
  std::memcpy(values, entry.data.Get(), sizeof values);
  EXPECT_EQ(values[4], 1.5f);
  EXPECT_EQ(values[12], 30.0f);
  // The source writes only indices 4 and 12. The gaps must read as zero, since the component sees
  // one plain array of floats.
  EXPECT_EQ(values[0], 0.0f);
  EXPECT_EQ(values[8], 0.0f) << "a member left out";

  // The first source uses a member its map doesn't have, the second gives a text where the map
  // wants a number.
  const struct {
    const char* component;
    const char* error;
  } refused[] = {
      {"<Component class=\"Recorder\" map=\"SupercruiseEventSpawnerData\"><Cooldown>1</Cooldown></Component>",
       "Prototype 'X' component Recorder: SupercruiseEventSpawnerData has no member <Cooldown>"},
      {"<Component class=\"Recorder\" map=\"SupercruiseComponentData\"><ConfirmWindow>soon</ConfirmWindow>"
       "</Component>",
       "Prototype 'X' component Recorder: <ConfirmWindow> 'soon' is not a number"},
  };
  for (const auto& c : refused) {
    PackWriterOutput out;
    std::string error;
    // Both fail while compiling, so nothing is mounted. The whole message is compared, because it
    // has to lead a writer to the prototype, the component and the member.
    EXPECT_FALSE(CompileObjectPack(
        std::string("<ObjectPack><Prototype name=\"X\">") + c.component + "</Prototype></ObjectPack>", out, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The location flow's and the tunnel's parameters written by member name
// land where their activities read them: texts and blocks as slots, the
// tunnel entries as one table with its count.
TEST_F(StandInWorld, ActivityParametersAreWrittenByMemberNameThroughTheirFieldMaps) {
  // The first state holds three activities with plain members, the second a tunnel with two
  // entries, and the third a tunnel without entries. Members are deliberately given out of their
  // stored order, as ClearFirstCount before StartFlag, so the map and not the source order must
  // place them.
  ASSERT_EQ(Mount(R"(<ObjectPack><StateMachine name="Jump">
    <State name="Leave" next="Tunnel"><Activity class="PrepareLocationActivity" map="PrepareLocationParams">
      <Slot>1</Slot><Name>Station</Name><ClearFirstCount>2</ClearFirstCount><StartFlag>1</StartFlag><FinalFlag>1</FinalFlag>
      <SetupEntries><U32>7</U32></SetupEntries><SetupEntryCount>1</SetupEntryCount></Activity>
      <Activity class="DelayLocationStartActivity" map="DelayLocationStartParams"><Slot>2</Slot>
      <DelayName>Fade</DelayName></Activity>
      <Activity class="WaitForLocationReadyActivity" map="WaitForLocationReadyParams"><Slot>1</Slot>
      <DelayName>Dock</DelayName></Activity></State>
    <State name="Tunnel" next="Empty"><Activity class="ManageHyperspaceEffects" map="HyperspaceEffectsParams">
      <Prewarm>1</Prewarm><MinInterval>0.25</MinInterval><MaxInterval>0.75</MaxInterval>
      <Entry><Item>Streak</Item><Weight>3</Weight><SpeedMin>-40</SpeedMin><SpeedMax>60</SpeedMax>
        <Light><F32>2.5</F32></Light><LightValue>9</LightValue><RotationMax.Z>1.5</RotationMax.Z></Entry>
      <Entry><StartOffset>4</StartOffset><Model>Rock</Model><NearDistance>300</NearDistance>
        <Animation><Rig>Spin</Rig><StateMachine>SpinCSM</StateMachine></Animation></Entry></Activity></State>
    <State name="Empty"><Activity class="ManageHyperspaceEffects" map="HyperspaceEffectsParams">
      <MaxInterval>2</MaxInterval></Activity></State>
  </StateMachine></ObjectPack>)",
                  "jump"),
            2)
      << Note();
  const StateMachineDefinition* definition = definitions_->FindDefinition("Jump", nullptr, nullptr);
  ASSERT_NE(definition, nullptr);
  ASSERT_EQ(definition->stateCount, 3u);
  // A slot of 0 gives a null pointer, and a std::string must not be built from one, so it becomes
  // "(none)" and fails the comparison cleanly.
  const auto text = [](uint32_t slot) -> std::string {
    const char* t = Ptr32<const char>::FromOffset(slot).Get();
    return t == nullptr ? "(none)" : t;
  };

  const StateRecord& leave = definition->states.Get()[0];
  ASSERT_EQ(leave.activityCount, 3u);
  // 24 bytes are 6 words, and with the first word that makes 7. Parameters therefore begin at
  // index 1 of each block below.
  ASSERT_EQ(leave.activities.Get()[0].wordCount, 7u) << "the first word and 24 bytes of parameters";
  const uint32_t* prepare = leave.activities.Get()[0].block.Get();
  EXPECT_EQ(prepare[1], 1u);
  EXPECT_EQ(text(prepare[2]), "Station");
  // Two 16-bit members share this word: 1 + 2 * 65536 = 0x00020001. Writing one must not wipe the
  // other.
  EXPECT_EQ(prepare[3], 1u | 2u << 16) << "start flag 1 in the low half, clear-first count 2 in the high half";
  // A block member is stored as a slot, so it has to be nonzero before the next line follows it.
  ASSERT_NE(prepare[4], 0u);
  EXPECT_EQ(*Ptr32<const uint32_t>::FromOffset(prepare[4]).Get(), 7u);
  EXPECT_EQ(prepare[5], 1u);
  EXPECT_EQ(prepare[6], 1u);
  const uint32_t* delay = leave.activities.Get()[1].block.Get();
  EXPECT_EQ(delay[1], 2u);
  EXPECT_EQ(text(delay[2]), "Fade");
  const uint32_t* ready = leave.activities.Get()[2].block.Get();
  EXPECT_EQ(ready[1], 1u);
  EXPECT_EQ(text(ready[2]), "Dock") << "the readiness test is asked with a text";

  const uint32_t* tunnel = definition->states.Get()[1].activities.Get()[0].block.Get();
  float interval[2];
  // Word 0 is not a parameter and word 1 is Prewarm, so the two intervals start at word 2. They
  // are copied because the block is read as integers while these words hold float bits.
  std::memcpy(interval, tunnel + 2, sizeof interval);
  EXPECT_EQ(tunnel[1], 1u);
  EXPECT_EQ(interval[0], 0.25f);
  EXPECT_EQ(interval[1], 0.75f);
  // The source never states this count. The compiler gets 2 from the two Entry elements and writes
  // it behind the slot of their table.
  ASSERT_EQ(tunnel[5], 2u);
  const HyperspaceEffectEntry* entries = Ptr32<const HyperspaceEffectEntry>::FromOffset(tunnel[4]).Get();
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(text(entries[0].itemName), "Streak");
  // The entry names an item and no model, so the model's slot stays 0. The second entry is the
  // reverse, which shows that values don't leak from one entry to the next.
  EXPECT_EQ(entries[0].modelName, 0u);
  EXPECT_EQ(entries[0].weight, 3.0f);
  EXPECT_EQ(entries[0].speedMin, -40.0f);
  EXPECT_EQ(entries[0].speedMax, 60.0f);
  // Light is a block inside an entry, so the entry holds a slot to it, while LightValue is stored
  // in the entry itself.
  ASSERT_NE(entries[0].light, 0u);
  EXPECT_EQ(*Ptr32<const float>::FromOffset(entries[0].light).Get(), 2.5f);
  EXPECT_EQ(entries[0].lightValue, 9u);
  EXPECT_EQ(entries[0].effect, 0u);
  EXPECT_EQ(entries[0].animation, 0u);
  // The ".Z" of the member name picks index 2 of the array. RotationMin was not written and stays
  // 0.
  EXPECT_EQ(entries[0].rotationMax[2], 1.5f);
  EXPECT_EQ(entries[0].rotationMin[2], 0.0f);
  EXPECT_EQ(entries[1].startOffset, 4u);
  EXPECT_EQ(entries[1].itemName, 0u);
  EXPECT_EQ(text(entries[1].modelName), "Rock");
  EXPECT_EQ(entries[1].nearDistance, 300.0f);
  ASSERT_NE(entries[1].animation, 0u);
  // The animation is a block of two text slots, the rig first and the state machine second.
  const uint32_t* animation = Ptr32<const uint32_t>::FromOffset(entries[1].animation).Get();
  EXPECT_EQ(text(animation[0]), "Spin");
  EXPECT_EQ(text(animation[1]), "SpinCSM");

  const uint32_t* empty = definition->states.Get()[2].activities.Get()[0].block.Get();
  EXPECT_EQ(empty[4], 0u) << "no entries: no table";
  EXPECT_EQ(empty[5], 0u);

  // 65536 is one more than the 16 bits of StartFlag can hold; cutting it off would store 0. The
  // other rows cover an unknown member in an entry, one in an entry's animation, and a map that
  // doesn't exist.
  const struct {
    const char* activity;
    const char* error;
  } refused[] = {
      {"<Activity class=\"PrepareLocationActivity\" map=\"PrepareLocationParams\"><StartFlag>65536</StartFlag>"
       "</Activity>",
       "StateMachine 'M' state S: <StartFlag> '65536' is too large"},
      {"<Activity class=\"ManageHyperspaceEffects\" map=\"HyperspaceEffectsParams\"><Entry><Colour>1</Colour>"
       "</Entry></Activity>",
       "StateMachine 'M': HyperspaceEffectEntry has no member <Colour>"},
      {"<Activity class=\"ManageHyperspaceEffects\" map=\"HyperspaceEffectsParams\"><Entry><Animation><Rig>A</Rig>"
       "<Speed>1</Speed></Animation></Entry></Activity>",
       "StateMachine 'M': HyperspaceEffectAnimation has no member <Speed>"},
      {"<Activity class=\"GotoLocationActivity\" map=\"GotoParams\"/>",
       "StateMachine 'M' state S: no field map 'GotoParams'"},
  };
  for (const auto& c : refused) {
    PackWriterOutput out;
    std::string error;
    EXPECT_FALSE(CompileObjectPack(std::string("<ObjectPack><StateMachine name=\"M\"><State name=\"S\">") + c.activity +
                                       "</State></StateMachine></ObjectPack>",
                                   out, &error));
    EXPECT_EQ(error, c.error);
  }
}

// --- Validators --------------------------------------------------------------------

ArenaBlockSpan OneBlock(const void* context, uint32_t offset) {
  // The context is the single span itself. The start is compared first, so the unsigned
  // subtraction can't wrap for an offset below it. An offset outside gets an empty span.
  const auto* span = static_cast<const ArenaBlockSpan*>(context);
  return offset >= span->start && offset - span->start < span->size ? *span : ArenaBlockSpan();
}

// A good item in one 160-byte arena block: the item, one component, one
// set-up, the name "Ok", the class name "Recorder", 8 data bytes, a 4-byte
// record.
struct ItemBlock {
  // The parts lie at fixed distances from the start: item 0, component 32, set-up 48, name 64,
  // class name 72, data 88, record 96. The last one ends at 100 and the rest is zero, which leaves
  // room for corruptions that stay within the block and others that leave it.
  static constexpr uint32_t kBytes = 160;
  uint8_t* memory = nullptr;
  ArenaBlockSpan span;
  PrototypeItemData* item = nullptr;
  PrototypeComponentData* component = nullptr;
  PrototypeSetupData* setup = nullptr;

  ItemBlock() {
    ResourceArena* arena = ResourceArena::Get();
    memory = static_cast<uint8_t*>(arena->Allocate(kBytes, 16));
    std::memset(memory, 0, kBytes);
    // This must be set before the first call of At, which adds the block's start to a distance
    // within it.
    span = {arena->OffsetOf(memory), kBytes};
    item = reinterpret_cast<PrototypeItemData*>(memory);
    component = reinterpret_cast<PrototypeComponentData*>(memory + 32);
    setup = reinterpret_cast<PrototypeSetupData*>(memory + 48);
    std::memcpy(memory + 64, "Ok", 3);
    std::memcpy(memory + 72, "Recorder", 9);
    item->name = Ptr32<char>::FromOffset(At(64));
    item->componentCount = 1;
    item->components = Ptr32<PrototypeComponentData>::FromOffset(At(32));
    item->setupCount = 1;
    item->setups = Ptr32<PrototypeSetupData>::FromOffset(At(48));
    // Key and name are both given and agree. That is accepted, and it lets a row spoil just one of
    // them.
    component->classKey = ClassKeyOf("Recorder");
    component->className = Ptr32<char>::FromOffset(At(72));
    component->data = Ptr32<uint8_t>::FromOffset(At(88));
    component->dataBytes = 8;
    setup->typeKey = 0x77;
    setup->record = Ptr32<uint8_t>::FromOffset(At(96));
    setup->bytes = 4;
  }
  // The block goes back to the arena when a row ends, so the next row starts from a good item
  // again.
  ~ItemBlock() { ResourceArena::Get()->Free(memory); }
  uint32_t At(uint32_t offset) const { return span.start + offset; }
};

TEST_F(StandInWorld, PrototypeValidatorRefusesCorruptItems) {
  // Each row spoils one thing. The sizes are picked to cross a limit: 100 data bytes from 88 end
  // at 188, past 160, and a table at 34 starts 2 bytes into a component. The bytes 0xFFFFFFFF
  // added to an offset in 32 bits would wrap to just below it, so a plain end check would pass
  // them.
  struct Row {
    const char* what;
    void (*corrupt)(ItemBlock& b);
    const char* reason;  // empty: accepted
  } rows[] = {
      {"good", [](ItemBlock&) {}, ""},
      {"count past the block", [](ItemBlock& b) { b.item->componentCount = 1000; }, "components do not lie"},
      {"slot outside the block",
       [](ItemBlock& b) { b.item->setups = Ptr32<PrototypeSetupData>::FromOffset(b.At(ItemBlock::kBytes + 64)); },
       "set-up records do not lie"},
      {"table slot mid-record",
       [](ItemBlock& b) { b.item->components = Ptr32<PrototypeComponentData>::FromOffset(b.At(34)); },
       "components do not lie"},
      {"unterminated name", [](ItemBlock& b) { std::memset(b.memory + 64, 'x', ItemBlock::kBytes - 64); },
       "the name does not end"},
      {"class name and key disagree", [](ItemBlock& b) { b.component->classKey = 1; }, "gives key"},
      {"neither key nor name",
       [](ItemBlock& b) {
         // Both have to go, since a key of 0 with a name is a valid entry, as the round trip
         // shows.
         b.component->classKey = 0;
         b.component->className = Ptr32<char>();
       },
       "neither a class key nor a class name"},
      {"data past the block", [](ItemBlock& b) { b.component->dataBytes = 100; }, "data bytes do not lie"},
      {"null data with bytes", [](ItemBlock& b) { b.component->data = Ptr32<uint8_t>(); }, "data bytes do not lie"},
      {"record past the block", [](ItemBlock& b) { b.setup->bytes = 0xFFFFFFFFu; }, "bytes do not lie"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ItemBlock block;
    row.corrupt(block);
    // The checker learns of no block but this one, so a slot that leads elsewhere in the arena
    // counts as outside too.
    const ArenaItemChecker checker(&OneBlock, &block.span);
    oStringA error;
    const bool ok = ValidatePrototypeItem(block.span.start, checker, &error);
    EXPECT_EQ(ok, row.reason[0] == '\0');
    // For the good row the reason is empty, and an empty text is found at position 0 of whatever
    // error holds, so this line passes there.
    EXPECT_NE(std::string(error.Text()).find(row.reason), std::string::npos) << error.Text();
  }
  // The item itself running past its block.
  ItemBlock block;
  const ArenaItemChecker checker(&OneBlock, &block.span);
  oStringA error;
  // From here only 16 bytes of the block are left, too few for an item. The validator must notice
  // before it reads a field.
  EXPECT_FALSE(ValidatePrototypeItem(block.At(ItemBlock::kBytes - 16), checker, &error));
  EXPECT_NE(std::string(error.Text()).find("does not lie wholly inside"), std::string::npos);
}

// --- Corrupt items in a loaded file --------------------------------------------------

// The offset of the first occurrence of words in bytes (npos when none).
size_t FindWords(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& words) {
  // The words are turned into bytes in the machine's own order and searched byte by byte, so a
  // match needn't lie on a word boundary. The file must hold its words in that same order.
  std::vector<uint8_t> pattern(words.size() * 4);
  std::memcpy(pattern.data(), words.data(), pattern.size());
  auto it = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  return it == bytes.end() ? std::string::npos : static_cast<size_t>(it - bytes.begin());
}

// Solo is the machine that gets patched, and Duo and Good are the neighbours that must stay
// usable. Bad gives the key 0x1 beside a class name with another key, so it is refused without a
// patch.
const char* kMachinesSource = R"(<ObjectPack>
  <StateMachine name="Solo">
    <State name="A" next="B"><Activity class="WaitSomeRealTime"><F32>1.0</F32></Activity></State>
    <State name="B" next="C"/>
    <State name="C"/>
  </StateMachine>
  <StateMachine name="Duo">
    <State name="X" next="Y"/>
    <State name="Y"/>
  </StateMachine>
  <Prototype name="Good"><Component class="GenericParamsComponent"><U8>0</U8></Component></Prototype>
  <Prototype name="Bad"><Component class="Recorder" key="0x1"/></Prototype>
</ObjectPack>)";

TEST_F(StandInWorld, CorruptItemsAreRefusedAndTheFileStaysUsable) {
  struct Row {
    const char* what;
    // Patches the compiled main file; false when the place was not found.
    bool (*patch)(std::vector<uint8_t>& file);
    // An empty text means that Solo is expected to load.
    const char* refused;  // the log text of the refusal
  } rows[] = {
      {"as compiled", [](std::vector<uint8_t>&) { return true; }, ""},
      {"state count past the block",
       [](std::vector<uint8_t>& file) {
         // Solo's definition starts with the word 1, which marks it as loaded, and its state count
         // 3. Duo has 2 states, so the pattern doesn't fit it.
         const size_t at = FindWords(file, {1, 3, 0xA5A5A5A5u, 0, 0});
         if (at == std::string::npos) return false;
         const uint32_t count = 0x1000;
         // The count is the second word, 4 bytes in. 0x1000 is the 4096 named in the expected log
         // line.
         std::memcpy(&file[at + 4], &count, 4);
         return true;
       },
       "CodeStateMachine 'Solo': the table of 4096 states lies outside the definition"},
      {"not marked as loaded",
       [](std::vector<uint8_t>& file) {
         const size_t at = FindWords(file, {1, 3, 0xA5A5A5A5u, 0, 0});
         if (at == std::string::npos) return false;
         // The word is 1 and its low byte comes first in the file, so clearing one byte makes the
         // whole word 0.
         file[at] = 0;
         return true;
       },
       "CodeStateMachine 'Solo': the definition is not marked as loaded"},
  };
  uint32_t slot = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The counts below are exact, so lines logged for the previous row must be gone.
    lines_.clear();
    PackWriterOutput out;
    std::string error;
    // Compiling anew for each row keeps a patch from carrying over to the next one.
    ASSERT_TRUE(CompileObjectPack(kMachinesSource, out, &error)) << error;
    ASSERT_TRUE(row.patch(out.main));
    const std::string name = "machines" + std::to_string(slot);
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/" + name));
    ASSERT_EQ(MountFile(name, slot++), 2);
    uint32_t bytes = 0;
    // Both sides are conditions: Solo must be missing exactly when the row names a refusal.
    EXPECT_EQ(definitions_->FindDefinition("Solo", nullptr, &bytes) == nullptr, row.refused[0] != '\0');
    if (row.refused[0] != '\0') {
      EXPECT_EQ(CountLines(row.refused), 1u);
    }
    EXPECT_NE(definitions_->FindDefinition("Duo", nullptr, &bytes), nullptr);
    // The prototype whose class name and key disagree is refused in every
    // file; its neighbour is usable.
    EXPECT_EQ(CountLines("Prototype 'Bad': component 0: class name 'Recorder' gives key 0xFEC59E9B, not 0x00000001"),
              1u);
    EXPECT_EQ(source_->FindPrototype(oStringA("Bad")), nullptr);
    // The factory refuses as well and gives an unset handle, so no half-made object is left; the
    // count after the loop confirms it.
    EXPECT_FALSE(factory_->Spawn(oStringA("Bad"), true, GameObjectHandle()).IsSet());
    EXPECT_NE(source_->FindPrototype(oStringA("Good")), nullptr);
    // The slot was already raised when the file was mounted, hence slot - 1. The files share their
    // item names, so one left mounted could answer the next row's lookups.
    UnmountOverlay(node_, slot - 1, &overlays_[slot - 1]);
    ResourceManager::Get()->ProcessQueue();
  }
  EXPECT_EQ(system_->ObjectCount(), 0u);
}

// A loaded machine whose default next state is patched to point into the
// middle of an entry, or into another machine, is refused.
TEST_F(StandInWorld, StateSlotsMustNameAStateOfTheirOwnMachine) {
  // A targetBlock of 0 means the patched machine's own block and 1 the other machine's. State B
  // begins at offset 40, so 42 is 2 bytes into it, while 40 in the other block is a real state,
  // but of the wrong machine.
  struct Row {
    const char* what;
    uint32_t targetBlock;
    uint32_t targetOffset;
  } rows[] = {{"mid-entry", 0, 42}, {"another machine", 1, 40}};
  uint32_t slot = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    lines_.clear();
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack(R"(<ObjectPack>
      <StateMachine name="One"><State name="A" next="B"/><State name="B"/></StateMachine>
      <StateMachine name="Two"><State name="A" next="B"/><State name="B"/></StateMachine>
    </ObjectPack>)",
                                  out, &error))
        << error;
    // The local relocation of state A's default next: block b, offset 36 ->
    // block b, offset 40 (state B). Patch the first one found.
    size_t at = std::string::npos;
    uint32_t block = 0;
    // The step ++block still runs after a match, before the condition ends the loop, so the match
    // belongs to block - 1. Found in block 0, the loop ends with block at 1.
    for (; block < 2 && at == std::string::npos; ++block) at = FindWords(out.main, {block, 36, block, 40});
    ASSERT_NE(at, std::string::npos);
    // The own block is block - 1 and the other is 1 minus that. With the match in block 0,
    // "mid-entry" gives {0, 42} and "another machine" gives {1, 40}.
    const uint32_t patched[2] = {row.targetBlock == 0 ? block - 1 : 1 - (block - 1), row.targetOffset};
    // A relocation is four words, the place and then its target, so the target's block and offset
    // begin 8 bytes in.
    std::memcpy(&out.main[at + 8], patched, 8);
    const std::string name = "two" + std::to_string(slot);
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/" + name));
    ASSERT_EQ(MountFile(name, slot++), 2) << Note(slot - 1);
    // The test doesn't assume which machine has which block, so it looks up both and asks only
    // that one of them is missing.
    const bool oneRefused = definitions_->FindDefinition("One", nullptr, nullptr) == nullptr;
    const bool twoRefused = definitions_->FindDefinition("Two", nullptr, nullptr) == nullptr;
    EXPECT_NE(oneRefused, twoRefused);  // exactly the patched machine
    EXPECT_EQ(CountLines("the default next state is not a state"), 1u);
  }
}

}  // namespace
}  // namespace standin_test

namespace standin_test {
namespace {

// An activity class no factory is registered for: the loader leaves its
// factory word 0, the machine is still taken, and entering the state skips
// the activity with a log line while the machine goes on.
TEST_F(StandInWorld, UnknownActivityClassIsSkippedWhenItsStateIsEntered) {
  // The prototype's block names the machine twice over: "Main" is the name it runs and logs under,
  // "Odd" the definition it uses. "First" is the state it starts in, the one with the unknown
  // activity.
  ASSERT_EQ(Mount(R"(<ObjectPack>
    <StateMachine name="Odd">
      <State name="First" next="Second"><Activity class="NoSuchActivity"><U32>1</U32></Activity></State>
      <State name="Second"/>
    </StateMachine>
    <Prototype name="Holder"><Component class="StateMachineHost"><U32>1</U32><Block>
      <Text>Main</Text><Text>Odd</Text><Null/><Text>First</Text><Null/></Block></Component></Prototype>
  </ObjectPack>)",
                  "odd"),
            2)
      << Note();
  uint32_t bytes = 0;
  const StateMachineDefinition* definition = definitions_->FindDefinition("Odd", nullptr, &bytes);
  ASSERT_NE(definition, nullptr);
  // The definition is found in spite of the unknown class. Word 0 of the activity's block is where
  // the loader would have put the factory.
  EXPECT_EQ(definition->states.Get()[0].activities.Get()[0].block.Get()[0], 0u);
  const GameObjectHandle handle = factory_->CreateObject("Holder", true, GameObjectHandle());
  ASSERT_TRUE(handle.IsSet());
  GameObject::FromHandle(handle)->GoLive();
  // Reaching 'Second' proves that the skipped activity doesn't hold the machine up. By then
  // 'First' has been entered, so its log line can be counted without another wait.
  ASSERT_TRUE(FramesUntil([&] { return CountLines("State machine 'Main' entering 'Second'") == 1; }));
  EXPECT_EQ(CountLines("State machine 'Main': state 'First' names an unknown activity class"), 1u);
  handle.KillObject(0);
  // KillObject takes effect over later frames, so the test waits until the object is really gone
  // before the world is torn down.
  ASSERT_TRUE(FramesUntil([&] { return system_->ObjectCount() == 0; }));
}

}  // namespace
}  // namespace standin_test
