// libFuzzer target for the HTTP client's header and body sizing: a raw TCP
// peer on loopback answers each request with the input (after its first
// byte) and closes; the client reads it through curl into its request
// states. The first byte chooses the verb (GET, HEAD or POST) and whether the
// input is the whole reply or a body behind a well-formed status line and
// headers (with a Content-Length that may disagree with the body). Whatever
// the reply, the request must end, a finished reply's body must never hold
// more bytes than the peer sent, a success must carry a 2xx status, and
// nothing may crash.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./http_reply_fuzzer -max_total_time=60 -max_len=4096

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/webservices/http_client.h"
#include "fuzz/loopback_http_peer.h"
#include "src/core/memory/early_setup.h"

namespace {

using namespace oWeb;

std::mutex gMutex;
std::string gReply;
uint16_t gPort = 0;
HttpClient* gClient = nullptr;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "http_reply_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  gPort = loopback_http_peer::Start([] {
    std::lock_guard<std::mutex> lock(gMutex);
    return gReply;
  });
  if (gPort == 0) Fault("no listening socket");
  // A short total deadline keeps a reply that never ends from holding a run.
  gClient = new HttpClient(oStringA(), 5);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string reply;
  if ((selector & 4) != 0) {
    // A body behind a well-formed head whose length may disagree with it.
    const uint32_t status = 100 + (selector >> 3) * 16;
    const size_t announced = (selector & 8) != 0 ? input.size() : input.size() * ((selector >> 4) & 3) + 1;
    reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n" +
            input;
  } else {
    reply = input;
  }
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gReply = reply;
  }
  const uint32_t verbs[3] = {kHttpGet, kHttpHead, kHttpPost};
  const uint32_t verb = verbs[(selector & 3) % 3];
  std::unique_ptr<HttpConnection> connection(gClient->Connect("127.0.0.1", gPort, false));
  oArray<uint8_t> body;
  if (verb == kHttpPost) body.CopyBytes(reinterpret_cast<const uint8_t*>("a=1"), 3);
  uint32_t handle = 0;
  if (!connection->SendRequest(&handle, verb, "fuzz", body, HttpHeaders(), 2000000000ll)) Fault("no request");
  std::unique_ptr<HttpRequest> finished;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!connection->PollRequest(handle, finished)) {
    if (std::chrono::steady_clock::now() > deadline) Fault("the request never ended");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const uint32_t received = finished->GetBody().Count();
  if (received > reply.size()) Fault("a body larger than what the peer sent");
  if (finished->Succeeded() && (finished->GetStatusCode() < 200 || finished->GetStatusCode() > 299)) {
    Fault("a success without a 2xx status");
  }
  if (!finished->Succeeded() && finished->GetFailureText() == nullptr) Fault("a failure without its text");
  return 0;
}
