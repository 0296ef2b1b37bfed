// The stand-in web API's survey data: for every commander, the survey bit
// mask of each body it knows, kept in memory (the web API stand-in starts
// it from the commander store's masks; changes stay here), and what the
// stand-in galaxy offers of some systems (their level-2 key, the masks of
// their bodies and the price of their data). It answers the nine survey requests under
// "1.5/vantor/survey/":
//   GET "info" ("cmdrId", "systemAddr", optionally "bodyAddr"): the known
//       masks of that system (or that body) as "knownSystems";
//   GET "info/lite" ("systemAddr"): 200 with "systemKey" when the system
//       has a key, else 204;
//   PUT "body/scan" ("bodyAddr", "systemAddr", "bit"): the bit ORed into
//       the body's mask, the new "bitmask";
//   POST "body/multiscan" ("systemAddr", "bitmaskOverlay", the bodies as a
//       comma list): the overlay ORed into each, their masks as
//       "knownSystems";
//   POST "trade/list/buy" ("marketId", the candidate systems as a comma
//       list): the "pricelist" of those the galaxy offers;
//   PUT "trade/buy" ("marketId", "systemAddr", the candidates): the
//       system's masks merged into the commander's, the price taken from
//       its wallet, "newData" and "credits";
//   GET "trade/list/sell" ("marketId", "rows", "startrow"): a page of the
//       systems the commander knows and has not sold, 100 credits a set
//       bit, with "totalResults";
//   PUT "trade/sell" ("systemAddr", "marketId"): the value paid into the
//       wallet, "credits", "debt" and "totalResults".
// Masks merge by OR. A missing or malformed field, a body outside its
// system, a bit outside 0-31 or a negative row answers 400; an unknown
// commander (with a commander store) 404; a system nobody offers or one
// that cannot be paid for 400. Wallets are the commander store's when
// there is one (credits and debt 0 otherwise). Test and tool use; any
// thread (one lock).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace standin_store {
class Store;
}

namespace webapi_standin {

struct SurveyOffer {
  uint64_t key = 0;                    // 0: no level-2 key
  std::map<uint64_t, int32_t> bodies;  // body address -> mask a buyer gets
  int64_t price = 0;                   // < 0: not for sale
};

class SurveyStore {
 public:
  static constexpr int64_t kCreditsPerBit = 100;

  void SetOffer(uint64_t system, const SurveyOffer& offer);
  void SetMask(uint64_t commander, uint64_t body, int32_t mask);
  // The commander's masks of one system (empty when none).
  std::map<uint64_t, int32_t> Masks(uint64_t commander, uint64_t system);

  // False for a path that is not a survey route (or the wrong verb).
  bool Handle(const std::string& method, const std::string& path, const std::string& query, const std::string& body,
              standin_store::Store* store, int& status, std::string& reply);

 private:
  using Known = std::map<uint64_t, std::map<uint64_t, int32_t>>;  // system -> body -> mask
  int Route(const std::string& route, const std::map<std::string, std::string>& fields, const std::string& body,
            uint64_t commander, standin_store::Store* store, std::string& reply);
  std::string KnownSystems(uint64_t system, const std::map<uint64_t, int32_t>& bodies) const;
  int64_t ValueOf(const std::map<uint64_t, int32_t>& bodies) const;

  std::mutex lock_;
  std::map<uint64_t, SurveyOffer> offers_;
  std::map<uint64_t, Known> known_;
  std::map<uint64_t, std::set<uint64_t>> sold_;
};

}  // namespace webapi_standin
