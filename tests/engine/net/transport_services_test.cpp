// The small services other layers reach the transport through.
#include <gtest/gtest.h>

#include "engine/net/machine.h"
#include "engine/net/transport.h"

namespace oNet2 {
namespace {

// Exercises calls that other layers make on the transport, with state set by hand and no peer
// taking part. Most work goes through a machine handle, which the transport hands out for an
// address. The component test follows the objects a registered component makes for a machine, from
// first look-up through purge to the transport's own end.
TEST(TransportServices, EmptyHandlesAnswerTheirDefaults) {
  MachineHandle empty;
  EXPECT_EQ(empty.GetPeerName(), oStringA("NULL Machine Handle: No Name"));
  EXPECT_EQ(empty.GetName(), oStringA("NULL Machine Handle: No name"));
  EXPECT_FALSE(empty.GetNoRouteFlag());
  EXPECT_TRUE(empty.IsNullOrDisconnected());
  // These calls return nothing to compare; the test is that each comes back from a handle with no
  // machine behind it.
  empty.Connect();
  empty.ConnectDirect();
  empty.Disconnect(1, "x");
  empty.RequestClose(1, "x");
  empty.MarkWanted();
  EXPECT_EQ(empty.GetLetterHeaderBits(), 0u);
  // The sample has nowhere to go, so the round trip still reads 0.
  empty.AddAckRttSample(10.0f);
  EXPECT_EQ(empty.GetAckRtt(), 0.0f);
}

TEST(TransportServices, AckRoundTripRisesAtOnceAndFallsSlowly) {
  Transport transport{NetworkConfig()};
  MachineHandle machine = transport.FindOrCreateMachine(Address{0x0A000001u, 1});
  machine.AddAckRttSample(100.0f);
  EXPECT_FLOAT_EQ(machine.GetAckRtt(), 100.0f);
  // The first sample was taken whole. A lower one closes a twentieth of the gap: 100 + (0 - 100) *
  // 0.05 = 95.
  machine.AddAckRttSample(0.0f);
  EXPECT_FLOAT_EQ(machine.GetAckRtt(), 95.0f);
  machine.SetPeerName("pilot");
  EXPECT_EQ(machine.GetPeerName(), oStringA("pilot"));
  // A requested close happens at the next upkeep; a disconnection at once.
  machine->m_state = Connected;
  machine.RequestClose(5, "leaving");
  EXPECT_TRUE(machine.IsConnected());
  machine->Update(0.01f);
  EXPECT_FALSE(machine.IsConnected());
  // Update has just closed the machine, so the state is set again to give Disconnect something to
  // end.
  machine->m_state = Connected;
  machine.Disconnect(5, "now");
  EXPECT_FALSE(machine.IsConnected());
  // The letter header: the id width, and the sentinel framing.
  EXPECT_EQ(machine.GetLetterHeaderBits(), transport.LetterIdWidth());
  machine->m_sentinels = true;
  EXPECT_EQ(machine.GetLetterHeaderBits(), transport.LetterIdWidth() + 38);
  machine.MarkWanted();
  EXPECT_FLOAT_EQ(machine->m_resyncRequest, 1.0f);
}

TEST(TransportServices, TurnCredentialsAreTakenOnceAndOnlyWithTurn) {
  // With TURN off the user stays empty; with it on, the second call must not replace "first".
  for (int32_t turn : {0, 1}) {
    NetworkConfig config;
    config.turnEnabled = turn;
    Transport transport(config);
    transport.SetTurnCredentials("first", "a");
    transport.SetTurnCredentials("second", "b");
    EXPECT_EQ(transport.TurnUser(), oStringA(turn != 0 ? "first" : ""));
  }
  // The wrap leaves out one value: from 65534 to 2 is 3 steps modulo 65535, where plain 16-bit
  // subtraction would give 4.
  EXPECT_EQ(Transport::SequenceDistance(2, 65534), 3u);
  EXPECT_EQ(Transport::SequenceDistance(7, 5), 2u);
}

class CountingComponent final : public IMachineComponent {
 public:
  void* CreateFor(uint32_t index) override {
    ++created;
    return new uint32_t(index);
  }
  void DestroyObject(void* object) override {
    ++destroyed;
    // The cast restores the type that CreateFor allocated, as deleting through a void pointer is
    // undefined.
    delete static_cast<uint32_t*>(object);
  }
  void MachineGone(uint32_t) override { ++gone; }
  int created = 0;
  int destroyed = 0;
  int gone = 0;
};

TEST(TransportServices, ComponentObjectsLiveWithTheirMachines) {
  // Declared outside the transport's block because the transport still calls DestroyObject on it
  // while being destroyed.
  CountingComponent component;
  {
    Transport transport{NetworkConfig()};
    transport.RegisterComponent(&component);
    uint32_t index = 0;
    {
      MachineHandle machine = transport.FindOrCreateMachine(Address{0x0A000001u, 1});
      index = machine.GetIndex();
      void* object = transport.ComponentObject(&component, index);
      EXPECT_EQ(*static_cast<uint32_t*>(object), index);
      // A second look-up returns the same object, so the created count stays at 1.
      EXPECT_EQ(transport.ComponentObject(&component, index), object);
      EXPECT_EQ(component.created, 1);
    }
    EXPECT_EQ(transport.PurgeMachines(), 1u);
    EXPECT_EQ(component.gone, 1);
    EXPECT_EQ(component.destroyed, 1);
    // Asking again after the purge makes a second object, which is left for the transport's
    // destructor to give back.
    transport.ComponentObject(&component, index);
  }
  EXPECT_EQ(component.destroyed, 2);  // the rest go with the transport
}

}  // namespace
}  // namespace oNet2
