// CargoHatchRequests: the cargo hatch's two web API requests (PUT
// "1.5/vantor/cargo/collect" for a canister the scoop took in, PUT
// "1.5/vantor/cargo/eject" for a batch of units thrown out) and the seam
// the hatch sends and polls them through. Each request's text is the
// commander prefix followed by the cargo fields (WebRequestParams::
// CargoCollect, CargoEject); both are sent with retries. A commodity name
// goes percent-encoded where it holds a byte outside the printable ASCII
// range or one of "%&=#+?".
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/cargo_container.h"
#include "src/core/text/string.h"

class ComponentBase;
class GameWebRequest;

class CargoHatchRequests {
 public:
  enum Kind : uint32_t { kCollect = 0, kEject = 1, kKinds = 2 };
  struct Outcome {
    bool finished = false;
    bool succeeded = false;
    uint32_t status = 0;
    oStringA reply;
  };

  // Requests on the owner's web API connection (none without an owner).
  explicit CargoHatchRequests(const ComponentBase* owner);
  virtual ~CargoHatchRequests();

  // The cargo fields of a unit: its commodity name, its unit id as the
  // canister id, the final quantity, its owner id and its legal carrier
  // (the line's secondary id); "&qty=" for more than one record.
  void SendCollect(const CargoEntry& entry, uint32_t finalQuantity);
  void SendEject(const CargoEntry& entry, uint32_t finalQuantity, uint32_t count);

  // The commander prefix the texts begin with.
  virtual oStringA Prefix() const;
  virtual void Send(Kind kind, const WebRequestParams::WebApiQuery& query);
  // Sent and not yet handed back by Poll.
  virtual bool IsPending(Kind kind) const;
  // Advances the request; finished once it ended (then no longer pending).
  virtual Outcome Poll(Kind kind);
  // Advances a pending request; true once it ended, its outcome still to
  // be handed back by Poll (false when none is pending).
  virtual bool HasEnded(Kind kind);
  // Gives up a pending request: its reply is never read.
  virtual void Cancel(Kind kind);

 private:
  std::unique_ptr<GameWebRequest> requests_[kKinds];
  bool pending_[kKinds] = {false, false};
};
