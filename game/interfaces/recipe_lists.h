// The recipe lists of a station: the items its factory, refinery and
// scrapyard can work on, each its own interface over the same two
// operations (the station service components implement them). GetItem's
// index must be below GetCount; a counted copy of the handle is answered.
//
// IStationServiceDirectory: the location's answer to which services a
// station offers (declared minimal here for the location's owner to
// extend): ready once the location's data is in, then HasService by the
// station's ObjectId and a service index (0 autodock, 1 black market, 2
// market, 3 missions, 4 outfitting, 5 rearm, 6 refuel, 7 repair, 8
// shipyard, 9 tuning). Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/item_database.h"

class IRecipeList {
 public:
  virtual uint32_t GetCount() const = 0;
  virtual ItemHandle GetItem(uint32_t index) const = 0;

 protected:
  ~IRecipeList() = default;
};

class IFactoryRecipeList : public IRecipeList {
 public:
  static constexpr const char* kInterfaceName = "IFactoryRecipeList";

 protected:
  ~IFactoryRecipeList() = default;
};

class IRefineryRecipeList : public IRecipeList {
 public:
  static constexpr const char* kInterfaceName = "IRefineryRecipeList";

 protected:
  ~IRefineryRecipeList() = default;
};

class IScrapyardRecipeList : public IRecipeList {
 public:
  static constexpr const char* kInterfaceName = "IScrapyardRecipeList";

 protected:
  ~IScrapyardRecipeList() = default;
};

class IStationServiceDirectory {
 public:
  static constexpr const char* kInterfaceName = "IStationServiceDirectory";

  virtual bool IsReady() const = 0;
  virtual bool HasService(uint64_t stationId, uint32_t serviceIndex) const = 0;

 protected:
  ~IStationServiceDirectory() = default;
};
