/*
 * Tests the datagram layer from the mapping of socket errors up to two transports that exchange
 * encrypted datagrams over loopback. Test doubles replace either the bind and sendto calls of the
 * UDP comms or the whole comms beneath the stress wrapper, so that failures, drops and delays come
 * on demand. A sender first asks for the send buffer, which is null while a send is pending or the
 * rate budget is too small, then fills it and calls Send. Arrival takes place on an I/O thread, so
 * the receiving tests keep updating until a condition holds.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/net/datagram_io_thread.h"
#include "engine/net/stress_test_comms.h"
#include "engine/net/udp_datagram_comms.h"
#include "net_test_support.h"

namespace oNet2 {
namespace {

using test::CapturedLog;
using test::CapturedTelemetry;
using test::DatagramBuilder;
using test::RecordingLetterClass;

// In host byte order; the raw socket code below converts it with htonl.
const uint32_t kLoopback = 0x7F000001u;

// Waits (bounded only as a hang guard) until the condition holds, updating
// the transports meanwhile.
template <typename Condition>
bool UpdateUntil(std::initializer_list<Transport*> transports, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tested before the deadline, so one that already holds succeeds without a
  // single update.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (Transport* transport : transports) transport->Update(0.001f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A UDP comms whose bind and sendto answers the test chooses.
class ScriptedComms : public UdpDatagramComms {
 public:
  // Holds every port tried, refused ones included, in the order of the attempts.
  std::vector<uint16_t> bindPorts;
  // While this is 0 the real bind runs. Any other value is returned as the error and the system
  // call is skipped; sendError works the same way for sendto.
  int bindError = 0;
  int sendError = 0;
  int sends = 0;

 protected:
  int SystemBind(uint16_t port) override {
    bindPorts.push_back(port);
    return bindError != 0 ? bindError : UdpDatagramComms::SystemBind(port);
  }
  int SystemSendTo(const uint8_t* bytes, uint32_t count, const Address& to) override {
    ++sends;
    return sendError != 0 ? sendError : UdpDatagramComms::SystemSendTo(bytes, count, to);
  }
};

// Records what the wrapper forwards.
class RecordingComms : public DatagramComms {
 public:
  bool Open(Transport*, uint16_t, uint16_t) override { return true; }
  oStringA HostName() const override { return "recording"; }
  Address BoundAddress() const override { return Address(); }
  void Poll(float) override { ++polls; }
  SendBuffer* GetSendBuffer() override { return &buffer; }
  void Send(SendCompletion* completion, uint32_t bits, const Address&) override {
    sent.push_back(bits);
    // Taken at the time of the call, because the test overwrites the shared buffer afterwards.
    firstWords.push_back(words[0]);
    // Send takes over the caller's reference to the completion, so it is given back here; a null
    // completion is allowed.
    if (completion != nullptr) completion->Release();
  }
  void SetMtu(uint32_t) override {}
  void SetDontFragment(bool) override {}
  void SetSendBufferSize(uint32_t) override {}

  // 368 words of 4 bytes make 1472 bytes, which matches the bit size given to the buffer below.
  uint32_t words[368] = {};
  SendBuffer buffer{words, 1472 * 8};
  std::vector<uint32_t> sent;
  std::vector<uint32_t> firstWords;
  int polls = 0;
};

NetworkConfig VerboseConfig() {
  NetworkConfig config;
  // The tests look for particular log lines, so their transports run at this verbosity.
  config.verbosity = 2;
  return config;
}

// The errno values turn into Winsock numbers, for example EMSGSIZE into 10040. EPERM has no entry
// of its own, so it keeps its value and gets the general text with the number in it.
TEST(DatagramComms, ErrnoMapsOntoTheSocketTexts) {
  struct Case {
    int error;
    int32_t code;
    const char* text;
  } cases[] = {
      {ECONNREFUSED, 10054, "The virtual circuit was reset by the remote side executing a hard or abortive close."},
      {EMSGSIZE, 10040, "Message too large (MTU)"},
      {ENETUNREACH, 10051, "The network cannot be reached from this host at this time."},
      {EHOSTUNREACH, 10065, "A socket operation was attempted to an unreachable host."},
      {ENOTSOCK, 10038, "The descriptor is not a socket."},
      {EADDRNOTAVAIL, 10049, "The remote address is not a valid address (such as ADDR_ANY)."},
      {ENOBUFS, 10055, "The Windows Sockets provider reports a buffer deadlock."},
      {EACCES, 10013, "The requested address is a broadcast address, but the appropriate flag was not set."},
      {EINVAL, 10022, "The socket has not been bound (with bind, for example)."},
      {EPERM, EPERM, "Unrecognised error code 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SocketErrorCode(c.error), c.code);
    EXPECT_STREQ(SocketErrorText(SocketErrorCode(c.error)).Text(), c.text);
  }
}

// A nonzero port with no maximum gets one attempt. Port 0, a real range and a reversed range get
// four each, and the reversed 5000 to 4000 is not treated as a range: all four attempts use 5000.
TEST(DatagramComms, AFixedPortIsTriedOnceAndARangeFourTimes) {
  struct Case {
    uint16_t port, portMax;
    size_t attempts;
  } cases[] = {{5000, 0, 1}, {0, 0, 4}, {5000, 5010, 4}, {5000, 4000, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.port) + ".." + std::to_string(c.portMax));
    CapturedLog log;
    Transport transport(VerboseConfig());
    transport.SetLogSink(&log);
    ScriptedComms comms;
    comms.SetBindAddress(kLoopback);
    // Every attempt fails, so the number of recorded ports is the retry limit itself.
    comms.bindError = EADDRINUSE;
    EXPECT_FALSE(comms.Open(&transport, c.port, c.portMax));
    EXPECT_EQ(comms.bindPorts.size(), c.attempts);
    for (uint16_t port : comms.bindPorts) {
      // In a range the test fixes the bounds, not which ports are picked or in what order.
      if (c.portMax > c.port) {
        EXPECT_GE(port, c.port);
        EXPECT_LE(port, c.portMax);
      } else {
        EXPECT_EQ(port, c.port);
      }
    }
    EXPECT_TRUE(log.Has("Failed to bind socket to port: error " + std::to_string(EADDRINUSE)));
    // After the last failure no open descriptor may remain with the object.
    EXPECT_EQ(comms.Socket(), -1);
  }
}

TEST(DatagramComms, OverlongDatagramsAreDroppedAndFullOnesRead) {
  CapturedLog log;
  std::vector<std::string> events;
  Transport transport(VerboseConfig());
  transport.SetLogSink(&log);
  transport.SetTelemetrySink(new CapturedTelemetry(&events));
  transport.SetBindAddress(kLoopback);
  ASSERT_TRUE(transport.Start());
  const Address bound = transport.UdpComms().BoundAddress();
  EXPECT_EQ(bound.ipv4, kLoopback);
  EXPECT_NE(bound.port, 0);
  EXPECT_TRUE(log.Has("Start Log for this machine: 127.0.0.1:" + std::to_string(bound.port) + " - "));
  EXPECT_TRUE(transport.GetLocalMachine().IsLocal());
  EXPECT_EQ(transport.GetLocalMachine().GetState(), static_cast<uint32_t>(Connected));

  // A plain socket is used so that the test controls the exact size and bytes of each datagram.
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sender, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(kLoopback);
  ASSERT_EQ(bind(sender, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
  socklen_t length = sizeof(from);
  // The bind asked for port 0, so the system chose one; it is read back here to know which sender
  // address the transport sees.
  getsockname(sender, reinterpret_cast<sockaddr*>(&from), &length);
  const Address senderAddress{kLoopback, ntohs(from.sin_port)};
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(kLoopback);
  to.sin_port = htons(bound.port);
  // One byte more than the 1472 that fit: a 1500 byte packet less 20 for the IPv4 header and 8 for
  // UDP.
  std::vector<uint8_t> big(1473, 0x41);
  ASSERT_EQ(sendto(sender, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 1473);
  ASSERT_TRUE(UpdateUntil({&transport}, [&] { return transport.Counters().rxErr >= 1; }));
  EXPECT_EQ(transport.Counters().rxErr, 1u);
  EXPECT_TRUE(log.Has("datagram truncated"));
  EXPECT_FALSE(transport.HasMachine(senderAddress));  // no notice, no record

  // 1472 bytes are read: from an unknown sender with fingerprint 1 they end
  // at the fingerprint check.
  std::vector<uint8_t> full(1472, 0);
  // Makes the fingerprint 1, the value the log line below reports. Getting as far as that check
  // shows that a datagram of the full size was read and not dropped as truncated.
  full[2] = 1;
  ASSERT_EQ(sendto(sender, full.data(), full.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 1472);
  ASSERT_TRUE(UpdateUntil({&transport}, [&] { return log.Has("fingerprint failure: 00000001 from:127.0.0.1"); }));
  close(sender);
}

// Separates two kinds of failure: a socket that is busy keeps the datagram for another try, while
// a hard error gives it up and counts it.
TEST(DatagramComms, APendingSendWithholdsTheBufferAndFailuresAreReported) {
  CapturedLog log;
  Transport transport(VerboseConfig());
  transport.SetLogSink(&log);
  ScriptedComms comms;
  comms.SetBindAddress(kLoopback);
  ASSERT_TRUE(comms.Open(&transport, 0, 0));
  // The target is the comms' own port, so a send that goes through has a bound socket to arrive
  // at.
  const Address target{kLoopback, comms.BoundAddress().port};
  SendBuffer* buffer = comms.GetSendBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->sizeInBits, 11776u);

  // EAGAIN means the socket cannot take the datagram now. It must be kept, and the buffer that
  // holds its bytes must not be handed out for new ones.
  comms.sendError = EAGAIN;
  SendCompletion* completion = new SendCompletion();
  comms.Send(completion, 800, target);
  EXPECT_TRUE(comms.HasPendingSend());
  EXPECT_EQ(comms.GetSendBuffer(), nullptr);
  EXPECT_EQ(comms.GetSendBuffer(), nullptr);
  comms.sendError = 0;
  // Asking for the buffer is what retries the pending send. With the error gone the retry
  // succeeds, so the buffer is back without any Poll.
  EXPECT_NE(comms.GetSendBuffer(), nullptr);
  EXPECT_FALSE(comms.HasPendingSend());

  // This error is not retried: the failure is counted and logged, and the buffer is free again at
  // once.
  comms.sendError = ENETUNREACH;
  comms.Send(new SendCompletion(), 800, target);
  EXPECT_EQ(transport.Counters().txFail, 1u);
  EXPECT_TRUE(log.Has("The network cannot be reached from this host at this time."));
  EXPECT_NE(comms.GetSendBuffer(), nullptr);

  comms.SetMtu(1500);
  // The 224 bits are the 28 bytes of IPv4 and UDP headers. 1500 * 8 - 224 = 11776 is the size seen
  // before any MTU was set, and 576 gives 4384.
  EXPECT_EQ(comms.GetSendBuffer()->sizeInBits, 1500u * 8 - 224);
  comms.SetMtu(576);
  EXPECT_EQ(comms.GetSendBuffer()->sizeInBits, 576u * 8 - 224);
  comms.SetDontFragment(true);
  int value = 0;
  socklen_t length = sizeof(value);
  // Reads the option back from the kernel, so the check covers the socket itself and not just a
  // stored flag.
  ASSERT_EQ(getsockopt(comms.Socket(), IPPROTO_IP, IP_MTU_DISCOVER, &value, &length), 0);
  EXPECT_EQ(value, IP_PMTUDISC_DO);
}

TEST(DatagramComms, TheRateLimitWithholdsTheBufferUntilAFullDatagramFits) {
  auto* inner = new RecordingComms();
  StressTestComms wrapper(inner);
  // Refills 1000 bytes a second up to 2000, with no loss and no delay. The budget starts full, so
  // the first request for the buffer succeeds.
  wrapper.Configure(0.0f, 0.0f, 1000, 2000);
  EXPECT_NE(wrapper.GetSendBuffer(), nullptr);
  // Spends 1000 of the 2000 bytes. What is left is less than a full datagram of 1472, so the
  // buffer is withheld although a smaller one would fit.
  wrapper.Send(nullptr, 1000 * 8, Address());
  EXPECT_FLOAT_EQ(wrapper.Budget(), 1000.0f);
  EXPECT_EQ(wrapper.GetSendBuffer(), nullptr);
  wrapper.Poll(0.3f);
  EXPECT_EQ(wrapper.GetSendBuffer(), nullptr);  // 1300 bytes
  // Adds 200 bytes to the 1300, and 1500 is enough for 1472.
  wrapper.Poll(0.2f);
  EXPECT_NE(wrapper.GetSendBuffer(), nullptr);  // 1500 bytes
  wrapper.Poll(10.0f);
  // Ten seconds would add 10000 bytes, but the budget stops at its cap.
  EXPECT_FLOAT_EQ(wrapper.Budget(), 2000.0f);
  EXPECT_EQ(inner->sent.size(), 1u);
  // The wrapper passes each Poll on, also while it withholds the buffer.
  EXPECT_EQ(inner->polls, 3);
}

TEST(DatagramComms, DropsAreLoggedAndDelaysHeldBack) {
  CapturedLog log;
  Transport transport(VerboseConfig());
  transport.SetLogSink(&log);
  auto* inner = new RecordingComms();
  StressTestComms wrapper(inner);
  wrapper.SetTransport(&transport);
  // A loss of 1.0 drops every datagram, so the result does not hang on chance.
  wrapper.Configure(1.0f, 0.0f, 0, 0);
  wrapper.Send(new SendCompletion(), 100 * 8, MakeAddress(127, 0, 0, 2, 4100));
  EXPECT_TRUE(inner->sent.empty());
  EXPECT_EQ(wrapper.DroppedCount(), 1u);
  EXPECT_TRUE(log.Has("StressTestDatagramComms: packet to 127.0.0.2:4100 discarded [100] 1/"));

  // Turns the loss off and sets a delay of 0.1 seconds.
  wrapper.Configure(0.0f, 0.1f, 0, 0);
  inner->words[0] = 0xABCD;
  wrapper.Send(new SendCompletion(), 64, MakeAddress(127, 0, 0, 2, 4100));
  // Clears the shared buffer after the send. Had the wrapper kept a pointer to it instead of a
  // copy, the first word would arrive as 0.
  inner->words[0] = 0;
  EXPECT_TRUE(inner->sent.empty());
  EXPECT_EQ(wrapper.DelayedCount(), 1u);
  // 0.05 seconds is short of the delay. The next Poll brings the total to 0.15, and the datagram
  // goes out.
  wrapper.Poll(0.05f);
  EXPECT_TRUE(inner->sent.empty());
  wrapper.Poll(0.1f);
  ASSERT_EQ(inner->sent.size(), 1u);
  EXPECT_EQ(inner->firstWords[0], 0xABCDu);  // the copy kept at send time
}

// Two transports on loopback: one writes datagrams by hand, the other reads
// them through its socket and I/O thread and dispatches them by fingerprint.
TEST(DatagramComms, TwoTransportsPassDatagramsOverLoopback) {
  {
    // The enclosing block destroys both transports before the I/O thread is checked at the end.
    CapturedLog log;
    Transport sender(VerboseConfig());
    Transport receiver(VerboseConfig());
    receiver.SetLogSink(&log);
    sender.SetBindAddress(kLoopback);
    receiver.SetBindAddress(kLoopback);
    RecordingLetterClass senderClass(sender, 8, Unreliable);
    RecordingLetterClass received(receiver, 8, Unreliable);
    ASSERT_TRUE(sender.Start());
    ASSERT_TRUE(receiver.Start());
    EXPECT_TRUE(DatagramIoThread::Running());
    const Address to = receiver.UdpComms().BoundAddress();

    // The receiver knows the sender under another address than the one it
    // sends from: only its fingerprint finds it.
    MachineHandle known = receiver.FindOrCreateMachine(MakeAddress(127, 0, 0, 1, 1));
    // The handshake is skipped: state, letter width, fingerprints and cipher key are set on the
    // record by hand, as the receiver needs them to decode the datagrams.
    known->m_state = Connected;
    known->m_peerLetterIdWidth = sender.LetterIdWidth();
    receiver.RegisterFingerprint(*known.Get(), 0x0101, 0x0202);
    sender.KeyExchange().RandSeed("sender seed material, long enough");
    const oStringA linkKey = sender.KeyExchange().ComputeSharedKey(receiver.KeyExchange().CryptoGetPubKey());
    ASSERT_EQ(linkKey.Length(), 64);
    // Each side combines its own key pair with the other's public key and arrives at the same
    // shared key, so this cipher can open what senderCipher seals.
    known->m_cipher.SetKey(receiver.KeyExchange().ComputeSharedKey(sender.KeyExchange().CryptoGetPubKey()));
    PacketCipher senderCipher;
    senderCipher.SetKey(linkKey);

    for (uint32_t value : {21u, 22u}) {
      DatagramBuilder builder(sender.LetterIdWidth());
      builder.Letter(8, {{value, 8}});
      const std::vector<uint8_t> datagram =
          builder.Finish(known->m_fingerprintIn, static_cast<uint16_t>(value), &senderCipher, sender.PassPhrase());
      SendBuffer* buffer = nullptr;
      // The buffer is null while the previous datagram is still pending, so each round waits for
      // it before writing.
      ASSERT_TRUE(UpdateUntil({&sender}, [&] { return (buffer = sender.UdpComms().GetSendBuffer()) != nullptr; }));
      std::memcpy(buffer->words, datagram.data(), datagram.size());
      // Send uses up one reference to the completion. The transport's own one is shared by both
      // rounds, so a reference is added before each send to keep it alive.
      sender.GetSendCompletion()->AddRef();
      sender.UdpComms().Send(sender.GetSendCompletion(), static_cast<uint32_t>(datagram.size() * 8), to);
    }
    ASSERT_TRUE(UpdateUntil({&sender, &receiver}, [&] { return received.handled.size() == 2; }));
    // Both letters must arrive in the order sent, and the counters below show that they did so
    // without a receive or letter error.
    EXPECT_EQ(received.handled, (std::vector<uint32_t>{21, 22}));
    EXPECT_EQ(known->m_packets.received, 2u);
    EXPECT_EQ(receiver.Counters().rxErr, 0u);
    EXPECT_EQ(receiver.Counters().letRdBrk, 0u);
  }
  // The last comms took the I/O thread with it.
  EXPECT_FALSE(DatagramIoThread::Running());
}

}  // namespace
}  // namespace oNet2
