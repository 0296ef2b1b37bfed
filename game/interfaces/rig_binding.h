// The module side of a ship's animated parts: IRigBinding binds a module
// object to one named part of its ship (a door, a bay) and opens or closes
// it through the ship's IShipAnimatedParts; IObjectIdSource hands out the
// ids of the module objects a rack spawns. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/object_id.h"
#include "src/core/text/string.h"

// A request held on a part (an open request keeps the part open).
class IPartRequest {
 public:
  virtual void Release() = 0;

 protected:
  ~IPartRequest() = default;
};

// The ship's animated parts, by index.
class IShipAnimatedParts {
 public:
  static constexpr const char* kInterfaceName = "IShipAnimatedParts";

  // The index of the part of that name; -1 for a name it does not hold.
  virtual int32_t FindPart(const oStringA& name) const = 0;
  virtual bool IsPartBusy(int32_t index) const = 0;
  virtual int32_t GetPartState(int32_t index) const = 0;
  // An open request on the part (null when none can be had); the holder
  // releases it.
  virtual IPartRequest* RequestOpen(int32_t index) = 0;

 protected:
  ~IShipAnimatedParts() = default;
};

class IRigBinding {
 public:
  static constexpr const char* kInterfaceName = "IRigBinding";
  // The part states a binding asks for.
  static constexpr int32_t kClosed = 1;
  static constexpr int32_t kOpen = 4;

  virtual const oStringA& PartName() const = 0;
  // False while unbound.
  virtual bool IsBusy() const = 0;
  // Releases the held request; 4 (open) on a bound part takes a new one.
  virtual void RequestState(int32_t state) = 0;
  // 1 (closed) while unbound.
  virtual int32_t PartState() const = 0;
  virtual void SetPartName(const char* name) = 0;
  virtual void SetPartNameString(const oStringA& name) = 0;

 protected:
  ~IRigBinding() = default;
};

class IObjectIdSource {
 public:
  static constexpr const char* kInterfaceName = "IObjectIdSource";

  // The next id; the source then moves one on (the carry passing into the
  // high word).
  virtual ObjectId NextId() = 0;

 protected:
  ~IObjectIdSource() = default;
};
