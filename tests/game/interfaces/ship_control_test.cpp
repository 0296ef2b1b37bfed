/*
 * Checks the ship control block: its initial values, the order in which its members register and
 * get marked as changed, the bit widths of replicated values, and the names and ids it derives
 * from its pilot and owner. The block tests need just a bare Control and a MessageDispatcher. The
 * name and id tests need live game objects, so their fixture builds a prototype with a Pilot
 * component, waits until the object is live and puts its handle into the control, which then
 * reaches the character through IPlayerCharacter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/message_dispatcher.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_control.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The smallest control that can be instantiated; the members under test all come from
// IShipControl.
class Control final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return false; }
};

// A pilot object's player character: its name and ids from the block.
struct PilotData {
  // Holds 15 characters and the terminator; LivePilot's snprintf cuts a longer name short.
  char name[16];
  uint8_t hasId;
  uint64_t id;
  int32_t number;
};

class Pilot final : public ComponentBase, public IPlayerCharacter {
 public:
  // The block must be a PilotData, as LivePilot hands to AddComponent; the cast cannot check this.
  Pilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const auto* d = static_cast<const PilotData*>(data);
    name_ = d->name;
    hasId_ = d->hasId != 0;
    id_ = d->id;
    number_ = d->number;
  }
  // This registration is what makes the object count as a pilot with a character. The object from
  // LiveObjectWithoutCharacter lacks it, and the control then gives an empty name and no commander
  // id.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  GameObjectHandle GetCurrentShip() const override { return GameObjectHandle(); }
  bool HasCommanderId() const override { return hasId_; }
  uint64_t GetCommanderId() const override { return id_; }
  const oStringA& GetCommanderName() const override { return name_; }
  int32_t GetCharacterNumber() const override { return number_; }

 private:
  oStringA name_;
  bool hasId_;
  uint64_t id_;
  int32_t number_;
};

class ShipControlTest : public object_test::ObjectWorld {
 protected:
  // Gives each pilot a prototype of its own, since the name and ids are part of the component's
  // data block. The prototype goes into prototypes_ so that it outlives this call.
  GameObjectHandle LivePilot(const char* name, bool hasId, uint64_t id, int32_t number) {
    PilotData data{};
    std::snprintf(data.name, sizeof(data.name), "%s", name);
    data.hasId = hasId ? 1 : 0;
    data.id = id;
    data.number = number;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Pilot"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Pilot", &data, sizeof(data)));
    GameObjectHandle pilot = Create(*prototypes_.back());
    GameObject::FromHandle(pilot)->GoLive();
    // The test goes on only after passes have run until the handle reports live. The result of
    // PassUntil is not looked at, so the expectation below is what reports a pilot that never got
    // there.
    PassUntil([&] { return pilot.IsLive(); });
    EXPECT_TRUE(pilot.IsLive());
    return pilot;
  }
  // Stands for a pilot handle that is live but leads to no IPlayerCharacter, which is a different
  // case from an empty handle.
  GameObjectHandle LiveObjectWithoutCharacter() {
    GameObjectHandle object = Create(Prototype("Other", {object_test::MakeProbe("o")}));
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    return object;
  }
  // Makes the component name "Pilot" known, which AddComponent in LivePilot refers to. As a
  // fixture member it exists before a test body runs.
  ComponentType<Pilot> pilotType_{"Pilot", 4};
};

TEST(ShipControlBlock, StartsWithItsInitialValues) {
  Control control;
  EXPECT_EQ(control.state, 2);
  EXPECT_EQ(control.secondState, 0);
  EXPECT_TRUE(control.owned);
  EXPECT_FALSE(control.identityFlag);
  EXPECT_EQ(control.identityDirty, 1);
  EXPECT_EQ(control.sevens[0], 7u);
  EXPECT_EQ(control.sevens[1], 7u);
  EXPECT_EQ(control.ejectAll, 0);
  // The two lanes' bit patterns are or-ed together, so the result is 0 only if both are plain
  // zero; a negative zero would fail too.
  for (const oVector4& v : control.controls) EXPECT_EQ(v.LaneBits(0) | v.LaneBits(3), 0u);
}

// The wire order: controls, state byte, flags A, first three of C, flags B,
// second state byte, last two of C, D, E, F, pilot, owner, name, owned,
// identity flag; the identity members only while their dirty bit is set.
TEST(ShipControlBlock, RegistersAndMarksItsMembersInWireOrder) {
  Control control;
  MessageDispatcher dispatcher;
  control.RegisterControlVariables(dispatcher);
  // The expected list holds member addresses, so a member that is swapped, left out or registered
  // twice shows up at its index.
  std::vector<const void*> expected;
  for (const oVector4& v : control.controls) expected.push_back(&v);
  expected.push_back(&control.state);
  for (const bool& f : control.flagsA) expected.push_back(&f);
  for (int i = 0; i < 3; ++i) expected.push_back(&control.flagsC[i]);
  for (const bool& f : control.flagsB) expected.push_back(&f);
  expected.push_back(&control.secondState);
  for (int i = 3; i < 5; ++i) expected.push_back(&control.flagsC[i]);
  for (const bool& f : control.flagsD) expected.push_back(&f);
  for (const bool& f : control.flagsE) expected.push_back(&f);
  expected.push_back(&control.flagF);
  // The number of variables ahead of the identity members, and so the number of changes expected
  // while the dirty bit is clear.
  const size_t identityStart = expected.size();
  expected.push_back(&control.pilot);
  expected.push_back(&control.shipOwner);
  expected.push_back(&control.shipName);
  expected.push_back(&control.owned);
  expected.push_back(&control.identityFlag);
  // An assertion rather than an expectation, because the loop below indexes both lists by the same
  // count.
  ASSERT_EQ(dispatcher.Variables().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(dispatcher.Variables()[i].address, expected[i]) << i;

  control.MarkControlChanged(dispatcher);
  EXPECT_EQ(dispatcher.TakeChanges().size(), expected.size()) << "the identity members too while the bit is set";
  // Marking consumes the dirty bit: the identity members go out once, and then not again until
  // someone sets the bit.
  EXPECT_EQ(control.identityDirty, 0);

  // The name changes but the dirty bit stays clear, so code that wants the new name sent has to
  // set identityDirty itself, as the next step does.
  control.SetName(oStringA("Renamed"));
  control.MarkControlChanged(dispatcher);
  EXPECT_EQ(dispatcher.TakeChanges().size(), identityStart) << "SetName alone sends no identity";
  control.identityDirty = 1;
  control.MarkControlChanged(dispatcher);
  EXPECT_EQ(dispatcher.TakeChanges().size(), identityStart + 5);
}

TEST(ShipControlValues, TravelInTheirWidths) {
  uint32_t words[8] = {};
  bool flag = true;
  // The byte follows a single bit in the stream, so it starts at bit 1 and crosses a byte
  // boundary; a reader that assumed alignment would not get 0xA7 back.
  uint8_t byte = 0xA7;
  oVector4 vector(1.5f, 2.0f, 3.0f, 4.0f);
  auto flagVar = MakeReplicatedVariable(&flag);
  auto byteVar = MakeReplicatedVariable(&byte);
  auto vectorVar = MakeVector1Variable(&vector);
  EXPECT_STREQ(flagVar->TypeName(), "bool");
  EXPECT_STREQ(byteVar->TypeName(), "uint8");
  EXPECT_STREQ(vectorVar->TypeName(), "oVector1");
  {
    oBitStream out(words, 256);
    flagVar->Write(out);
    byteVar->Write(out);
    vectorVar->Write(out);
    // One bit for the flag, 8 for the byte and 32 for the vector make 41: only the x lane of the
    // vector travels.
    EXPECT_EQ(out.Position(), 1u + 8u + 32u);
  }
  flag = false;
  byte = 0;
  // Filled with nines so that lanes left untouched by the read would be seen; y, z and w must come
  // back as 0, neither the 2, 3, 4 that were written from nor the 9.
  vector = oVector4(9.0f, 9.0f, 9.0f, 9.0f);
  oBitStream in(words, 256);
  flagVar->Read(in);
  byteVar->Read(in);
  vectorVar->Read(in);
  EXPECT_TRUE(flag);
  EXPECT_EQ(byte, 0xA7);
  EXPECT_EQ(vector.x(), 1.5f);
  EXPECT_EQ(vector.y(), 0.0f);
  EXPECT_EQ(vector.z(), 0.0f);
  EXPECT_EQ(vector.w(), 0.0f);
}

TEST(ShipModuleValues, SignedNumbersAndHandleArraysTravelAndABadCountIsRefused) {
  uint32_t words[16] = {};
  int32_t small = -123456;
  // The magnitude is above 2^40, so a value cut to 32 bits on the way would not survive the round
  // trip.
  int64_t large = -(int64_t{1} << 40) - 5;
  oArray<GameObjectHandle> handles;
  handles.Append(GameObjectHandle());
  handles.Append(GameObjectHandle());
  auto smallVar = MakeReplicatedVariable(&small);
  auto largeVar = MakeReplicatedVariable(&large);
  auto handlesVar = MakeReplicatedVariable(&handles);
  EXPECT_STREQ(smallVar->TypeName(), "int32");
  EXPECT_STREQ(largeVar->TypeName(), "int64");
  EXPECT_STREQ(handlesVar->TypeName(), "oArray<GameObjectHandle>");
  EXPECT_EQ(smallVar->FixedBits(), 32u);
  EXPECT_EQ(largeVar->FixedBits(), 64u);
  EXPECT_FALSE(handlesVar->IsFixedSize());
  {
    oBitStream out(words, 512);
    smallVar->Write(out);
    largeVar->Write(out);
    handlesVar->Write(out);
  }
  small = 0;
  large = 0;
  // Emptied before reading, so the count of 2 below can only come from the stream.
  handles = oArray<GameObjectHandle>();
  {
    oBitStream in(words, 512);
    smallVar->Read(in);
    largeVar->Read(in);
    handlesVar->Read(in);
  }
  EXPECT_EQ(small, -123456);
  EXPECT_EQ(large, -(int64_t{1} << 40) - 5);
  EXPECT_EQ(handles.Count(), 2u);
  // The snapshot tells a changed array from an equal one.
  auto before = handlesVar->Snapshot();
  EXPECT_TRUE(before->Equals(*handlesVar->Snapshot()));
  handles.Append(GameObjectHandle());
  EXPECT_FALSE(before->Equals(*handlesVar->Snapshot()));

  // A count of a million handles in a 64-bit letter: refused, the member kept.
  uint32_t bad[2] = {};
  {
    oBitStream out(bad, 64);
    out.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    out.WriteUInt32(1000000);
  }
  oBitStream in(bad, 64);
  // The refusal is a null pending value, so there is nothing to apply. The array keeps its 3
  // handles: the 2 read back earlier and the 1 appended for the snapshot check.
  EXPECT_EQ(handlesVar->ReadPending(in).Get(), nullptr);
  EXPECT_EQ(handles.Count(), 3u);
}

TEST_F(ShipControlTest, NamesFollowThePilotAndTheShipName) {
  const GameObjectHandle commander = LivePilot("Jarrett", true, 4242, 7);
  const GameObjectHandle other = LiveObjectWithoutCharacter();
  // With a commander the display name is "&CMDR " and the commander's name. Without a pilot it is
  // "&" and the ship's name, except that a key is passed through unprefixed and an empty name
  // stays empty instead of becoming a lone "&". A live pilot object without a character gives
  // empty names and does not fall back to the ship's name.
  struct Case {
    const char* what;
    // Null leaves the control's pilot handle as constructed.
    const GameObjectHandle* pilot;
    const char* shipName;
    const char* display;
    const char* pilotName;
  } cases[] = {
      {"commander", &commander, "Hoopoe", "&CMDR Jarrett", "Jarrett"},
      {"no pilot", nullptr, "Hoopoe", "&Hoopoe", "Hoopoe"},
      {"key", nullptr, "$ShipName_Police;", "$ShipName_Police;", "$ShipName_Police;"},
      {"empty", nullptr, "", "", ""},
      {"pilot without character", &other, "Hoopoe", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control control;
    if (c.pilot != nullptr) control.pilot = *c.pilot;
    control.SetName(oStringA(c.shipName));
    EXPECT_STREQ(control.GetDisplayName().Text(), c.display);
    EXPECT_STREQ(control.GetPilotName().Text(), c.pilotName);
  }
}

TEST_F(ShipControlTest, CommanderIdAndCharacterNumberComeFromOwnerOrPilot) {
  const GameObjectHandle commander = LivePilot("Jarrett", true, 4242, 7);
  const GameObjectHandle unnamed = LivePilot("Nobody", false, 0, -1);
  const GameObjectHandle other = LiveObjectWithoutCharacter();
  Control control;
  // A control starts out owned, and then the owner decides the id; it has to be cleared for the
  // pilot to be asked at all.
  control.owned = false;
  EXPECT_EQ(ShipControlRef::GetCommanderId(&control), ~0ull) << "no pilot";
  EXPECT_EQ(control.GetPilotCharacterNumber(), -1);
  control.pilot = commander;
  EXPECT_EQ(ShipControlRef::GetCommanderId(&control), 4242u);
  EXPECT_EQ(control.GetPilotCharacterNumber(), 7);
  control.pilot = unnamed;
  EXPECT_EQ(ShipControlRef::GetCommanderId(&control), ~0ull) << "a pilot without a commander id";
  control.pilot = other;
  EXPECT_EQ(ShipControlRef::GetCommanderId(&control), ~0ull) << "a pilot without a character";
  control.pilot = commander;
  control.owned = true;
  control.shipOwner = other;
  // The pilot with id 4242 is still set here, which shows that ownership takes precedence over the
  // pilot.
  EXPECT_EQ(ShipControlRef::GetCommanderId(&control), other.GetId()) << "owned: the owner's object id";
  // The static form accepts a null control and answers with the same all-ones id that stands for
  // no commander.
  EXPECT_EQ(ShipControlRef::GetCommanderId(nullptr), ~0ull);
}

}  // namespace
