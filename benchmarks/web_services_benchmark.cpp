// The HTTP client against a bare curl-multi loop on the same stand-in web
// API (loopback, kept-alive connections): requests per second and the
// median latency with 1 and 32 requests in flight; and the cost of the
// session encryption of a 1 KB body.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPath = "1.5/server/time";

void Report(benchmark::State& state, std::vector<double>& latencies, uint64_t done) {
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) state.counters["median_us"] = latencies[latencies.size() / 2];
  state.SetItemsProcessed(static_cast<int64_t>(done));
}

void HttpConnectionGets(benchmark::State& state) {
  webapi_standin::StandIn server{webapi_standin::StandIn::Options()};
  std::vector<double> latencies;
  uint64_t done = 0;
  {
    oWeb::HttpClient client;
    std::unique_ptr<oWeb::HttpConnection> connection(client.Connect("127.0.0.1", server.Port(), false));
    const size_t inFlight = static_cast<size_t>(state.range(0));
    struct Slot {
      uint32_t handle = 0;
      Clock::time_point sent;
    };
    std::vector<Slot> slots(inFlight);
    const oWeb::HttpHeaders headers{{"Accept", "application/xml"}};
    auto send = [&](Slot& slot) {
      slot.sent = Clock::now();
      connection->SendRequest(&slot.handle, oWeb::kHttpGet, kPath, oArray<uint8_t>(), headers, 30000000000ll);
    };
    auto round = [&](bool timed) {
      for (Slot& slot : slots) send(slot);
      size_t open = slots.size();
      while (open > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(5));  // a poller, not a spinner on the lock
        for (Slot& slot : slots) {
          std::unique_ptr<oWeb::HttpRequest> reply;
          if (slot.handle == 0 || !connection->PollRequest(slot.handle, reply)) continue;
          if (timed) latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - slot.sent).count());
          slot.handle = 0;
          --open;
          done += timed ? 1 : 0;
        }
      }
    };
    // Warm-up rounds open the kept-alive connections before timing.
    for (int i = 0; i < 3; ++i) round(false);
    for (auto _ : state) round(true);
  }
  Report(state, latencies, done);
}
BENCHMARK(HttpConnectionGets)->Arg(1)->Arg(32)->UseRealTime();

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void BareCurlMultiGets(benchmark::State& state) {
  webapi_standin::StandIn server{webapi_standin::StandIn::Options()};
  std::vector<double> latencies;
  uint64_t done = 0;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  {
    CURLM* multi = curl_multi_init();
    const size_t inFlight = static_cast<size_t>(state.range(0));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/" + kPath;
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/xml");
    struct Slot {
      CURL* easy = nullptr;
      Clock::time_point sent;
    };
    std::vector<Slot> slots(inFlight);
    for (Slot& slot : slots) {
      slot.easy = curl_easy_init();
      curl_easy_setopt(slot.easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(slot.easy, CURLOPT_WRITEFUNCTION, Discard);
      curl_easy_setopt(slot.easy, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(slot.easy, CURLOPT_PROXY, "");
      curl_easy_setopt(slot.easy, CURLOPT_PRIVATE, &slot);
    }
    auto round = [&](bool timed) {
      for (Slot& slot : slots) {
        slot.sent = Clock::now();
        curl_multi_add_handle(multi, slot.easy);
      }
      size_t open = slots.size();
      while (open > 0) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
          if (message->msg != CURLMSG_DONE) continue;
          Slot* slot = nullptr;
          curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&slot));
          if (timed) latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - slot->sent).count());
          curl_multi_remove_handle(multi, message->easy_handle);
          --open;
          done += timed ? 1 : 0;
        }
        if (open > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
      }
    };
    for (int i = 0; i < 3; ++i) round(false);
    for (auto _ : state) round(true);
    for (Slot& slot : slots) curl_easy_cleanup(slot.easy);
    curl_slist_free_all(headers);
    curl_multi_cleanup(multi);
  }
  curl_global_cleanup();
  Report(state, latencies, done);
}
BENCHMARK(BareCurlMultiGets)->Arg(1)->Arg(32)->UseRealTime();

// An inner connection that only counts: what remains is the session layer.
class NullConnection final : public oWeb::HttpConnection {
 public:
  oStringA GetHost() const override { return "null"; }
  uint32_t GetPort() const override { return 0; }
  bool IsSecure() const override { return false; }
  bool SendRequest(uint32_t* handle, uint32_t, const oStringA&, const oArray<uint8_t>& body, const oWeb::HttpHeaders&,
                   int64_t) override {
    bytes += body.Count();
    if (handle != nullptr) *handle = 1;
    return true;
  }
  void CloseRequest(uint32_t) override {}
  bool PollRequest(uint32_t, std::unique_ptr<oWeb::HttpRequest>&) override { return false; }
  uint64_t bytes = 0;
};

// Arg 0: plain; 1: encrypted (SHA-1 key, RC4, hexadecimal).
void SessionSend1KB(benchmark::State& state) {
  const oStringA token = state.range(0) != 0 ? "0123456789012345678901234567890123456789012345678901234567ab" : "";
  auto* inner = new NullConnection();
  auto* connection = new oWeb::WebApiConnection(inner, nullptr, nullptr, nullptr, true, token);
  connection->AddRef();
  oArray<uint8_t> body;
  body.Resize(1024, 'x');
  uint32_t handle = 0;
  for (auto _ : state) {
    connection->SendRequest(&handle, oWeb::kHttpPost, "1.5/vantor/event?eventTime=1&event=2", body, {}, 0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
  connection->Release();
}
BENCHMARK(SessionSend1KB)->Arg(0)->Arg(1);

}  // namespace
