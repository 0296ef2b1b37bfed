// "StartServerAdmin" and "ServerAdminStart" between two machines: the
// fields reach the listeners, and letters that arrive before a listener is
// attached are dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/replication/server_admin_letters.h"
#include "tests/engine/replication/repl_fixture.h"

namespace repl_test {
namespace {

// Both callbacks add to the two lists together, so entry i of `senders` belongs to entry i of
// `lines`.
struct Heard final : IStartServerAdminListener, IServerAdminStartListener {
  void OnStartServerAdmin(const oNet2::MachineHandle& sender, const oStringA& machineId, const oStringA& machineToken,
                          const oStringA& authToken, bool rescue) override {
    senders.push_back(sender.Get());
    // The slashes are written even around empty fields, so an empty auth token shows as "start
    // machine7/mtok/ rescue" and cannot be mistaken for a shifted field.
    lines.push_back(std::string("start ") + machineId.Text() + "/" + machineToken.Text() + "/" + authToken.Text() +
                    (rescue ? " rescue" : ""));
  }
  void OnServerAdminStart(const oNet2::MachineHandle& sender, uint64_t sessionId, bool flag) override {
    senders.push_back(sender.Get());
    lines.push_back(std::string("admin ") + std::to_string(sessionId) + (flag ? " 1" : " 0"));
  }
  std::vector<std::string> lines;
  std::vector<oNet2::Machine*> senders;
};

class ServerAdminLetters : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on both
  // transports being up. Each peer has its own base for id blocks.
  void SetUp() override {
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(server.Start());
  }
  Peer client{0x0000000200000000ull};
  Peer server{0x0000000300000000ull};
};

TEST_F(ServerAdminLetters, TheRequestAndTheAnswerReachTheirListenersWithEveryField) {
  Heard onServer, onClient;
  server.context.SetStartServerAdminListener(&onServer);
  client.context.SetServerAdminStartListener(&onClient);
  const oNet2::MachineHandle toServer = client.MachineOf(server);
  const oNet2::LetterRequestHandle request =
      SendStartServerAdmin(client.context, toServer, oStringA("machine7"), oStringA("mtok"), oStringA(""), true);
  ASSERT_TRUE(request);
  ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return !onServer.lines.empty(); }));
  EXPECT_EQ(onServer.lines[0], "start machine7/mtok/ rescue");
  // Machines are compared within one transport: the sender the server heard is the server's own
  // machine for the client.
  EXPECT_EQ(onServer.senders[0], server.MachineOf(client).Get());

  // The top bit is set and the two halves differ, so a value cut to 32 bits or printed as signed
  // would not give the decimal text expected below.
  const uint64_t session = 0xFEDCBA9876543210ull;
  EXPECT_TRUE(SendServerAdminStart(server.context, server.MachineOf(client), session, true));
  // Arrival at the listener and the sender learning of it are separate events, so the request's
  // state gets its own wait.
  EXPECT_TRUE(PumpUntil({&client, &server}, [&] { return request.GetState() == oNet2::kLetterDone; }));
  ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return !onClient.lines.empty(); }));
  EXPECT_EQ(onClient.lines[0], "admin 18364758544493064720 1");
  EXPECT_EQ(onClient.senders[0], toServer.Get());
  // Certain letters: each arrives once.
  PumpFrames({&client, &server}, 20);
  EXPECT_EQ(onServer.lines.size(), 1u);
  EXPECT_EQ(onClient.lines.size(), 1u);
}

TEST_F(ServerAdminLetters, AnAnswerBeforeTheListenerIsAttachedIsDropped) {
  Heard onClient;
  const oNet2::LetterRequestHandle early = SendServerAdminStart(server.context, server.MachineOf(client), 5, false);
  // Waiting for the done state proves that the letter was handled before the listener is attached.
  // Without it, number 5 could still be on its way and reach the listener later.
  ASSERT_TRUE(early);
  // The letter is delivered (the server learns of it) while nobody listens.
  ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return early.GetState() == oNet2::kLetterDone; }));
  client.context.SetServerAdminStartListener(&onClient);
  PumpFrames({&client, &server}, 20);
  EXPECT_TRUE(onClient.lines.empty());
  // A second letter with a different number shows that the listener does work, and that the first
  // was dropped rather than kept: the only line is for 6, not 5.
  ASSERT_TRUE(SendServerAdminStart(server.context, server.MachineOf(client), 6, false));
  ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return !onClient.lines.empty(); }));
  EXPECT_EQ(onClient.lines.size(), 1u);
  EXPECT_EQ(onClient.lines[0], "admin 6 0");
}

TEST_F(ServerAdminLetters, NothingIsSentWithoutAServer) {
  // Two separate refusals: first an attached context with an unset machine handle, then a real
  // machine handle with a context that has no transport.
  EXPECT_FALSE(
      SendStartServerAdmin(client.context, oNet2::MachineHandle(), oStringA("m"), oStringA("t"), oStringA("a"), false));
  oNetObjectContext detached;
  EXPECT_FALSE(SendServerAdminStart(detached, client.MachineOf(server), 1, false));
}

}  // namespace
}  // namespace repl_test
