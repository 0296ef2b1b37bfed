// The stand-in's survey store: masks merge by OR per commander, the key
// route answers 200 or 204, the trade routes move credits through the
// commander store, and malformed requests are refused.
#include "tools/webapi_standin/survey_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tools/standin_store/standin_store.h"

namespace survey_store_test {
namespace {

// Drives the survey store directly through Handle, without a server, and checks replies as text
// and state through Masks. Scans and bought data end up in the same per-commander masks, which the
// selling routes then turn into credits. The trade test also passes in a commander store, whose
// balance carries over from step to step, so its requests depend on their order.
constexpr uint64_t kSystem = 1000;
// A body's address has the body number from bit 55 up and its system's address in the bits below.
// The store can therefore tell from the address alone whether a body belongs to the system named
// in a request.
constexpr uint64_t kBody3 = (uint64_t{3} << 55) | kSystem;
constexpr uint64_t kBody4 = (uint64_t{4} << 55) | kSystem;

// Status starts at 0, which is no HTTP status, so a request that was not handled cannot pass for
// an answered one.
struct Answer {
  int status = 0;
  std::string reply;
};

// Handle returns whether the route was taken, not whether the request succeeded: a refusal is also
// true, with status 400. Requests the store should not take at all must call Handle directly.
// Without a commander store the trade routes have no balance to work on.
Answer Ask(webapi_standin::SurveyStore& store, const char* method, const std::string& route, const std::string& query,
           const std::string& body = std::string(), standin_store::Store* commanders = nullptr) {
  Answer answer;
  EXPECT_TRUE(store.Handle(method, "1.5/vantor/survey/" + route, query, body, commanders, answer.status, answer.reply))
      << route;
  return answer;
}

TEST(SurveyStore, ScansMergeIntoTheCommandersMasks) {
  webapi_standin::SurveyStore store;
  store.SetMask(42, kBody3, 1);
  // `bit` is an index, not a mask: bit 1 has the value 2, and 1 | 2 = 3.
  EXPECT_EQ(
      Ask(store, "PUT", "body/scan", "cmdrId=42&bodyAddr=" + std::to_string(kBody3) + "&systemAddr=1000&bit=1").reply,
      "<survey><bitmask>3</bitmask></survey>");
  // The overlay is a mask applied to each body listed: 3 | 5 = 7 for the body already known and 0
  // | 5 = 5 for the new one.
  const Answer multi = Ask(store, "POST", "body/multiscan", "cmdrId=42&systemAddr=1000&bitmaskOverlay=5",
                           std::to_string(kBody3) + "," + std::to_string(kBody4));
  EXPECT_EQ(multi.status, 200);
  EXPECT_NE(multi.reply.find("<bitmask>7</bitmask>"), std::string::npos) << multi.reply;
  EXPECT_NE(multi.reply.find("<bitmask>5</bitmask>"), std::string::npos) << multi.reply;
  EXPECT_EQ(store.Masks(42, kSystem), (std::map<uint64_t, int32_t>{{kBody3, 7}, {kBody4, 5}}));
  EXPECT_TRUE(store.Masks(43, kSystem).empty()) << "another commander knows nothing";

  const Answer one = Ask(store, "GET", "info", "cmdrId=42&systemAddr=1000&bodyAddr=" + std::to_string(kBody4));
  EXPECT_EQ(one.reply.find(std::to_string(kBody3)), std::string::npos) << "only the body asked about";
  EXPECT_NE(one.reply.find(std::to_string(kBody4)), std::string::npos);

  webapi_standin::SurveyOffer offer;
  offer.key = 99;
  store.SetOffer(kSystem, offer);
  EXPECT_EQ(Ask(store, "GET", "info/lite", "cmdrId=42&systemAddr=1000").reply,
            "<survey><systemKey>99</systemKey></survey>");
  // A system without an offer is not an error; it answers 204 instead of a key.
  EXPECT_EQ(Ask(store, "GET", "info/lite", "cmdrId=42&systemAddr=2000").status, 204);

  std::string reply;
  int status = 0;
  // Returning false leaves the request to the caller, both for a known route with another verb and
  // for a path outside the survey routes.
  EXPECT_FALSE(store.Handle("GET", "1.5/vantor/survey/body/scan", "", "", nullptr, status, reply)) << "wrong verb";
  EXPECT_FALSE(store.Handle("GET", "1.5/vantor/commander", "", "", nullptr, status, reply));
}

TEST(SurveyStore, MalformedRequestsAreRefused) {
  webapi_standin::SurveyStore store;
  const std::string body3 = std::to_string(kBody3);
  struct Case {
    const char* method;
    const char* route;
    std::string query;
    std::string body;
  };
  // Several cases are well formed but contradict themselves, such as a body address carrying
  // system 1000 sent with systemAddr 2000. Bit 32 does not fit a 32-bit mask. The last two name
  // every parameter, but there is no commander store, no offer and nothing scanned.
  const Case cases[] = {
      {"GET", "info", "cmdrId=42", ""},
      {"GET", "info", "cmdrId=x&systemAddr=1000", ""},
      {"GET", "info", "cmdrId=42&systemAddr=1000&bodyAddr=" + std::to_string((uint64_t{3} << 55) | 2000), ""},
      {"PUT", "body/scan", "cmdrId=42&bodyAddr=" + body3 + "&systemAddr=2000&bit=1", ""},
      {"PUT", "body/scan", "cmdrId=42&bodyAddr=" + body3 + "&systemAddr=1000&bit=32", ""},
      {"PUT", "body/scan", "cmdrId=42&bodyAddr=" + body3 + "&systemAddr=1000&bit=-1", ""},
      {"POST", "body/multiscan", "cmdrId=42&systemAddr=1000&bitmaskOverlay=1", body3 + ",x"},
      {"POST", "body/multiscan", "cmdrId=42&systemAddr=2000&bitmaskOverlay=1", body3},
      {"GET", "trade/list/sell", "cmdrId=42&marketId=5&rows=20&startrow=-20", ""},
      {"PUT", "trade/buy", "cmdrId=42&marketId=5&systemAddr=1000", ""},
      {"PUT", "trade/sell", "cmdrId=42&marketId=5&systemAddr=1000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route + (" " + c.query));
    const Answer answer = Ask(store, c.method, c.route, c.query, c.body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_TRUE(answer.reply.empty());
  }
  // The multiscan list "body3,x" has a good first entry, so this also proves that a list is
  // checked as a whole before any of it is merged.
  EXPECT_TRUE(store.Masks(42, kSystem).empty()) << "nothing was recorded";
}

TEST(SurveyStore, TradingMovesCreditsThroughTheCommanderStore) {
  standin_store::StoreData data;
  standin_store::StoredCommander commander;
  commander.id = 42;
  commander.credits = 1000;
  commander.debt = 7;
  data.commanders.push_back(commander);
  standin_store::Store commanders(data);
  webapi_standin::SurveyStore store;
  webapi_standin::SurveyOffer offer;
  // The masks a buyer receives: 3 has two bits set and 1 has one, three in all, which sets the
  // selling value further down.
  offer.bodies = {{kBody3, 3}, {kBody4, 1}};
  offer.price = 600;
  store.SetOffer(kSystem, offer);
  webapi_standin::SurveyOffer dear;
  dear.price = 5000;
  store.SetOffer(3000, dear);

  // System 2000 has no offer and is left out of the price list rather than refused.
  const Answer prices = Ask(store, "POST", "trade/list/buy", "cmdrId=42&marketId=5", "1000,2000,3000", &commanders);
  EXPECT_EQ(prices.reply,
            "<survey><pricelist><item><systemAddr>1000</systemAddr><price>600</price></item><item><systemAddr>3000"
            "</systemAddr><price>5000</price></item></pricelist></survey>");
  const Answer bought =
      Ask(store, "PUT", "trade/buy", "cmdrId=42&marketId=5&systemAddr=1000", "1000,3000", &commanders);
  EXPECT_EQ(bought.status, 200);
  // 1000 - 600 = 400. System 3000 is also in the request's body, but only the system in systemAddr
  // is charged.
  EXPECT_NE(bought.reply.find("<credits>400</credits>"), std::string::npos) << bought.reply;
  EXPECT_NE(bought.reply.find("<newData><item><bodyAddr>" + std::to_string(kBody3)), std::string::npos);
  EXPECT_EQ(store.Masks(42, kSystem), (std::map<uint64_t, int32_t>{{kBody3, 3}, {kBody4, 1}}));
  // The price of 5000 is more than the 400 credits left.
  EXPECT_EQ(Ask(store, "PUT", "trade/buy", "cmdrId=42&marketId=5&systemAddr=3000", "", &commanders).status, 400)
      << "cannot be paid for";
  // With a commander store at hand, an unknown commander is answered with 404; the first test asks
  // the same route without a store and needs no such record.
  EXPECT_EQ(Ask(store, "GET", "info", "cmdrId=77&systemAddr=1000", "", &commanders).status, 404);

  const Answer list = Ask(store, "GET", "trade/list/sell", "cmdrId=42&marketId=5&rows=20&startrow=0", "", &commanders);
  EXPECT_NE(list.reply.find("<totalResults>1</totalResults>"), std::string::npos) << list.reply;
  // Two bits for one body and one for the other make three, at 100 credits each.
  EXPECT_NE(list.reply.find("<value>300</value>"), std::string::npos) << "three bits";
  const Answer sold = Ask(store, "PUT", "trade/sell", "cmdrId=42&systemAddr=1000&marketId=5", "", &commanders);
  // 400 + 300 = 700. The debt is reported but not paid off from the sale, and nothing is left to
  // sell.
  EXPECT_EQ(sold.reply, "<survey><credits>700</credits><debt>7</debt><totalResults>0</totalResults></survey>");
  // Reads the balance from the commander store itself, so the reply's figure is known to have been
  // saved.
  EXPECT_EQ(commanders.Snapshot().FindCommander(42)->credits, 700);
  EXPECT_EQ(Ask(store, "PUT", "trade/sell", "cmdrId=42&systemAddr=1000&marketId=5", "", &commanders).status, 400)
      << "sold once";
}

}  // namespace
}  // namespace survey_store_test
