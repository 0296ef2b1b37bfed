#include "engine/net/machine.h"

#include <gtest/gtest.h>

#include "engine/net/letter_request.h"
#include "engine/net/net_pools.h"
#include "engine/net/transport.h"
#include "net_test_support.h"
#include "src/core/serialisation/type_id.h"

namespace oNet2 {
namespace {

using test::CapturedLog;

const Address kA = MakeAddress(127, 0, 0, 2, 4100);
const Address kB = MakeAddress(127, 0, 0, 2, 4101);
const Address kC = MakeAddress(127, 0, 0, 5, 4100);

// A stream that gives machine-handle readers and writers their context.
class ContextStream : public oBitStream {
 public:
  ContextStream(uint32_t* words, uint32_t bits, bool fixed, Machine* origin) : oBitStream(words, bits) {
    context_.fixedLayout = fixed;
    context_.origin = origin;
  }
  void* FindInterface(InterfaceId id) override {
    return id == InterfaceIdOf<MachineContext>() ? &context_ : oBitStream::FindInterface(id);
  }

 private:
  MachineContext context_;
};

TEST(Machines, FindOrCreateKeysOnAddressAndPort) {
  Transport transport{NetworkConfig()};
  MachineHandle a1 = transport.FindOrCreateMachine(kA);
  MachineHandle a2 = transport.FindOrCreateMachine(kA);
  MachineHandle b = transport.FindOrCreateMachine(kB);
  EXPECT_TRUE(a1 == a2);
  EXPECT_TRUE(a1 != b);
  EXPECT_EQ(a1->m_refCount.load(), 2);
  EXPECT_STREQ(a1.GetName().Text(), "127.0.0.2:4100 x 2 Name Unknown");
  EXPECT_STREQ(MachineHandle().GetName().Text(), "NULL Machine Handle: No name");
  EXPECT_STREQ(MachineHandle().GetCommsStatus(0).Text(), "NULL Machine Handle: No Comms Status");
  EXPECT_STREQ(transport.GetDummyMachine()->m_name.Text(), "DummyMachine");
  // Each record owns the link of its own address.
  EXPECT_EQ(a1->m_preferredLink, transport.FindOrCreateLink(kA, nullptr));
  // A sequence start in 1..65534, shared by both counters.
  EXPECT_GE(a1->m_sendSequence, 1u);
  EXPECT_LE(a1->m_sendSequence, 65534u);
  EXPECT_EQ(a1->m_sendSequence, a1->m_ackHighWater);
}

TEST(Machines, ANewRecordTakesItsLinkOnlyFromThePlaceholder) {
  Transport transport{NetworkConfig()};
  AddressLink* stray = transport.FindOrCreateLink(kC, nullptr);
  EXPECT_EQ(stray->machine, transport.GetDummyMachine().Get());
  MachineHandle c = transport.FindOrCreateMachine(kC);
  EXPECT_EQ(stray->machine, c.Get());
  EXPECT_EQ(c->m_preferredLink, stray);
  EXPECT_TRUE(transport.GetDummyMachine()->m_links.size() == 1);  // its own address only

  // A link that another machine already uses stays with it.
  MachineHandle a = transport.FindOrCreateMachine(kA);
  AddressLink* second = transport.FindOrCreateLink(kB, a.Get());
  MachineHandle b = transport.FindOrCreateMachine(kB);
  EXPECT_EQ(second->machine, a.Get());
  EXPECT_EQ(b->m_preferredLink, nullptr);
  transport.AttachLink(second, b.Get());
  EXPECT_EQ(second->machine, a.Get());
}

TEST(Machines, UnheldRecordsArePurgedAndTheirIndicesReusedSmallestFirst) {
  Transport transport{NetworkConfig()};
  MachineHandle a = transport.FindOrCreateMachine(kA);
  MachineHandle b = transport.FindOrCreateMachine(kB);
  MachineHandle c = transport.FindOrCreateMachine(kC);
  const uint32_t ia = a.GetIndex(), ib = b.GetIndex(), ic = c.GetIndex();
  EXPECT_LT(ia, ib);
  EXPECT_LT(ib, ic);
  c.Release();
  a.Release();
  // Released, still listed until the update purges.
  EXPECT_TRUE(transport.HasMachine(kA));
  // A handle taken again before the purge keeps the record.
  MachineHandle again = transport.FindOrCreateMachine(kC);
  transport.Update(0.01f);
  EXPECT_FALSE(transport.HasMachine(kA));
  EXPECT_TRUE(transport.HasMachine(kC));
  MachineHandle d = transport.FindOrCreateMachine(MakeAddress(127, 0, 0, 9, 1));
  EXPECT_EQ(d.GetIndex(), ia);
}

TEST(Machines, AnActiveRecordKeepsItselfAlive) {
  NetworkConfig config;
  config.verbosity = 1;
  CapturedLog log;
  Transport transport(config);
  transport.SetLogSink(&log);
  {
    MachineHandle a = transport.FindOrCreateMachine(kA);
    a->m_ackUrgency = 0.5f;
    a->UpdateKeepAlive();
    EXPECT_TRUE(a->IsActive());
  }
  transport.Update(0.01f);
  ASSERT_TRUE(transport.HasMachine(kA));
  MachineHandle a = transport.FindMachine(kA);
  a->m_ackUrgency = 0.0f;
  a->m_holdTimer = 0.0f;
  a->UpdateKeepAlive();
  a.Release();
  transport.Update(0.01f);
  EXPECT_FALSE(transport.HasMachine(kA));
  EXPECT_TRUE(log.Has("New machine:127.0.0.2:4100"));
  EXPECT_TRUE(log.Has("Machine going:127.0.0.2:4100 x 0 Name Unknown srtt=1000"));
}

TEST(Machines, HandlesInBitStreamsCostAndReadBackAsLaidOut) {
  Transport transport{NetworkConfig()};
  MachineHandle origin = transport.FindOrCreateMachine(kA);
  MachineHandle local = transport.FindOrCreateMachine(kB);
  local->m_isLocal = true;
  MachineHandle other = transport.FindOrCreateMachine(kC);
  struct Case {
    const char* name;
    const MachineHandle* handle;
    bool fixed;
    uint32_t bits;
    const MachineHandle* readsAs;
  } cases[] = {
      {"empty", nullptr, false, 1, nullptr},     {"local", &local, false, 2, &origin},
      {"other", &other, false, 50, &other},      {"fixed empty", nullptr, true, 50, nullptr},
      {"fixed other", &other, true, 50, &other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t words[4] = {};
    ContextStream writer(words, 128, c.fixed, nullptr);
    WriteMachineHandle(writer, c.handle != nullptr ? *c.handle : MachineHandle());
    EXPECT_EQ(writer.Position(), c.bits);
    ContextStream reader(words, 128, c.fixed, origin.Get());
    MachineHandle read = transport.FindOrCreateMachine(MakeAddress(1, 1, 1, 1, 1));
    ReadMachineHandle(reader, read);
    EXPECT_EQ(reader.Position(), c.bits);
    if (c.readsAs == nullptr) {
      EXPECT_FALSE(read);
    } else {
      EXPECT_TRUE(read == *c.readsAs);
    }
  }
  // An address never seen is created on the origin's transport.
  uint32_t words[4] = {};
  ContextStream writer(words, 128, false, nullptr);
  Transport other2{NetworkConfig()};
  MachineHandle stranger = other2.FindOrCreateMachine(MakeAddress(127, 0, 0, 77, 7));
  WriteMachineHandle(writer, stranger);
  ContextStream reader(words, 128, false, origin.Get());
  MachineHandle read;
  ReadMachineHandle(reader, read);
  ASSERT_TRUE(read);
  EXPECT_EQ(read.GetTransport(), &transport);
  EXPECT_EQ(read.GetAddress(), MakeAddress(127, 0, 0, 77, 7));
}

TEST(Machines, RecordsHeldAtShutdownAreOrphanedAndFreedByTheirLastRelease) {
  CapturedLog log;
  MachineHandle held;
  MachineHandle active;
  {
    Transport transport{NetworkConfig()};
    transport.SetLogSink(&log);
    held = transport.FindOrCreateMachine(kA);
    active = transport.FindOrCreateMachine(kB);
    active->m_ackUrgency = 1.0f;
    active->UpdateKeepAlive();
    EXPECT_EQ(active->m_refCount.load(), 2);
    MachineHandle unheld = transport.FindOrCreateMachine(kC);
  }
  EXPECT_EQ(log.Count("Failure to shutdown machine"), 2);
  EXPECT_TRUE(log.Has("Failure to shutdown machine 127.0.0.2:4100 x 1 Name Unknown"));
  // The records outlive the transport for their holders, without it.
  EXPECT_TRUE(held->IsOrphaned());
  EXPECT_EQ(held.GetTransport(), nullptr);
  EXPECT_EQ(active->m_refCount.load(), 1);
  EXPECT_STREQ(held.GetName().Text(), "127.0.0.2:4100 x 1 Name Unknown");
  MachineHandle copy = held;
  held.Release();
  copy.Release();  // frees the record (checked under the address sanitizer)
  active.Release();
}

TEST(Machines, PoolElementsAreSizedFromTheirTypes) {
  // 64-bit figures: a letter is a count, a bit field {count, words}, id,
  // kind and a flag; a queued letter adds its schedule, handles, links and
  // provider.
  EXPECT_EQ(Letter::PoolElementSize(), sizeof(Letter));
  EXPECT_EQ(QueuedLetter::PoolElementSize(), sizeof(QueuedLetter));
  EXPECT_EQ(sizeof(Letter), 40u);
  EXPECT_EQ(sizeof(QueuedLetter), 120u);
  Transport transport{NetworkConfig()};
  EXPECT_TRUE(NetPools::Exist());
}

class CountingRequest : public LetterRequest {
 public:
  using LetterRequest::LetterRequest;
};

TEST(Machines, LetterRequestsKeepOneScheduleAMachine) {
  Transport transport{NetworkConfig()};
  MachineHandle a = transport.FindOrCreateMachine(kA);
  {
    CountingRequest request(transport);
    const std::string name = request.RegistryName().Text();
    char expected[64];
    snprintf(expected, sizeof(expected), "(oNet2::LetterRequest *)0x%08zx", reinterpret_cast<size_t>(&request));
    EXPECT_EQ(name, expected);
    EXPECT_GE(name.size(), std::string("(oNet2::LetterRequest *)0x").size() + 8);
    PerMachineSchedule* schedule = request.ScheduleFor(*a.Get());
    ASSERT_NE(schedule, nullptr);
    EXPECT_EQ(request.ScheduleFor(*a.Get()), schedule);
    schedule->SetRate(2.0f);
    transport.Schedules().Advance(0.5f);
    EXPECT_EQ(a->m_dueRequests.size(), 1u);
    EXPECT_TRUE(a->m_wantsToSend.load());
    EXPECT_FLOAT_EQ(request.GetUrgency(*a.Get()), 1.0f);
    request.ResetForMachine(*a.Get());
    EXPECT_TRUE(a->m_dueRequests.empty());
    EXPECT_EQ(request.GetUrgency(*a.Get()), 0.0f);
  }
  EXPECT_TRUE(a->m_dueRequests.empty());
}

}  // namespace
}  // namespace oNet2
