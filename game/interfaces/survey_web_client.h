// ISurveyWebClient: the survey web client the galaxy map buys exploration
// data through: the list of exploration data on offer (with their prices)
// and the purchase of one system's data. The map advances it once a frame
// while it is open and reads its two request states.
//
// Game thread.
#pragma once

#include <cstdint>

#include "galaxy/model/system_address.h"

class ISurveyWebClient {
 public:
  static constexpr const char* kInterfaceName = "ISurveyWebClient";
  // A request's state.
  enum State : int32_t { kIdle = 0, kBusy = 1, kFailed = 2, kComplete = 3 };

  // Polls the requests.
  virtual void Update(float dt) = 0;
  // Buys the exploration data of one system.
  virtual void BuyExplorationData(SystemAddress system) = 0;
  virtual int32_t OfferListState() const = 0;
  // The system's price while the complete offer list holds it.
  virtual bool FindOfferPrice(SystemAddress system, int64_t* price) const = 0;
  virtual int32_t PurchaseState() const = 0;

 protected:
  ~ISurveyWebClient() = default;
};
