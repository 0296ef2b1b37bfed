// libFuzzer target for the starport news reply: the input is the reply
// text, read with tables that hold every key. Every read starts from an
// empty feed, and every entry's token is a whole token of the news keys.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/stationservices/news_feed.h"
#include "src/core/memory/early_setup.h"

namespace {

class AllKeys final : public NewsTexts {
 public:
  bool HasKey(const oStringA&) const override { return true; }
  bool Translates(const oStringA&) const override { return true; }
};

int32_t Last(int32_t n) { return n - 1; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const oStringA text = oStringA::FromCharsMax(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  std::vector<NewsEntry> feed(1);
  ReadNewsFeed(text, oStringA("Orvane"), oStringA("War"), feed, AllKeys(), &Last);
  for (const NewsEntry& entry : feed) {
    if (entry.token.Text()[0] != '$' || entry.token.Find(oStringA("newsfeed_")) != 1) std::abort();
  }
  return 0;
}
