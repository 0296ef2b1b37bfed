// The refinery's three web API requests (PUT "1.5/vantor/cargo/refinery/
// process", ".../vent", ".../convert"), their reply's "refinery" element
// and the seam the refinery module sends and polls them through.
//
// Bad input: the reply reader checks every "item" for its "type" and
// "level" children (a missing one makes the element unreadable) and keeps
// at most 256 bins (bins are addressed as 0-255 by "bucketId=").
#pragma once

#include <cstdint>
#include <memory>

#include "game/gameflow_api/web_request_parameters.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class ComponentBase;
class GameWebRequest;
class XmlElement;

constexpr uint32_t kMaxRefineryBins = 256;

// One bin as the server sees it.
struct ServerBin {
  oStringA name;
  int32_t level = 0;
};

// The "item" children of a "refinery" element; false when an item lacks
// "type" or "level" (out is then left empty), at most kMaxRefineryBins.
bool ReadRefineryBins(const XmlElement& refinery, oArray<ServerBin>& out);

class RefineryRequests {
 public:
  enum Kind : uint32_t { kProcess = 0, kVent = 1, kConvert = 2, kKinds = 3 };
  struct Outcome {
    bool finished = false;
    bool succeeded = false;
    bool serverFailure = false;
    uint32_t status = 0;
    oStringA reply;
  };

  // Requests on the owner's web API connection (none without an owner).
  explicit RefineryRequests(const ComponentBase* owner);
  virtual ~RefineryRequests();

  static const char* Path(Kind kind);
  // "refinery-process", "refinery-vent", "refinery-convert".
  static const char* Name(Kind kind);

  virtual void Send(Kind kind, const WebRequestParams::WebApiQuery& query);
  // Sent and not yet handed back by Poll.
  virtual bool IsPending(Kind kind) const;
  // Advances the request; finished once it ended (then no longer pending).
  virtual Outcome Poll(Kind kind);
  virtual void CancelAll();

 private:
  std::unique_ptr<GameWebRequest> requests_[kKinds];
  bool pending_[kKinds] = {false, false, false};
};
