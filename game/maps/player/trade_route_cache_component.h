// The trade route cache of the player character (ITradeRouteCache).
//
// TradeRouteTables holds what was loaded: the routes by key, the systems
// with their reply time and route stars, the oldest reply time and a
// change counter. A document (a cache file or a new reply) is accepted
// only with version 3, a "traderoutes" child, a non-zero "systemaddress"
// and a timestamp neither in the future nor older than the expiry age;
// its routes need a name, two different stars and an amount in [0, 1]
// (a NaN amount is refused too). A route already held from an equal or
// newer document stays as it is.
//
// TradeRouteCacheComponent fetches one system at a time with PUT
// "1.5/vantor/starsystem/traderoutes", pays 100 credits for another
// system's data (nothing for the ship's own), keeps every accepted reply
// as "<Cache>\<commander id>\<system address>.trd" and reloads those files
// once the server clock has been synchronised (before, every file would
// look future-dated and be deleted). Files above 16 MB are deleted and
// replies above it refused; deleting the cache removes links, never what
// they point to. Only the machine with local authority over the character
// does any of this.
//
// Game thread; the per-frame update runs in the frame-update hub.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "game/interfaces/trade_route_cache.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class GameWebRequest;
class IMarketStats;
class XmlDocument;

struct SystemTradeRoutes {
  uint64_t timestamp = 0;
  TradeRouteStarSet routeStars;
};

class TradeRouteTables {
 public:
  static constexpr uint64_t kNoTimestamp = ~0ull;
  static constexpr int32_t kDocumentVersion = 3;

  // Loads one document at server time `now`; false (nothing changed) when
  // it is rejected.
  bool Load(const XmlDocument& document, uint64_t now, uint64_t expiryAge);
  // Drops every system and route older than now - expiryAge.
  void Evict(uint64_t now, uint64_t expiryAge);

  const TradeRouteMap& Routes() const { return routes_; }
  const SystemTradeRoutes* FindSystem(uint64_t system) const;
  uint32_t SystemCount() const { return systems_.Count(); }
  uint32_t Generation() const { return generation_; }
  uint64_t OldestTimestamp() const { return oldestTimestamp_; }

 private:
  TradeRouteMap routes_;
  oHashMap<uint64_t, SystemTradeRoutes> systems_;
  uint32_t generation_ = 0;
  uint64_t oldestTimestamp_ = kNoTimestamp;
};

// Gives a reply's root the "timestamp" (server seconds), "systemaddress"
// and "version" attributes a cache file carries; false without a root.
bool StampTradeRouteReply(XmlDocument& document, uint64_t now, uint64_t system);

// Days to whole seconds; a negative or NaN age counts as 0 and one too
// large for 64 bits as the largest.
uint64_t TradeRouteAgeSeconds(float days);

class TradeRouteCacheComponent final : public ComponentBase, public ITradeRouteCache {
 public:
  static constexpr const char* kClassName = "TradeRouteCacheComponent";
  static constexpr uint32_t kClassKey = 0xA0EC424Bu;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr const char* kRequestPath = "1.5/vantor/starsystem/traderoutes";
  static constexpr const char* kFileExtension = ".trd";
  static constexpr uint64_t kFileBufferBytes = 64 * 1024;
  // Cache files and replies larger than this are not taken.
  static constexpr uint64_t kMaxDocumentBytes = 16ull * 1024 * 1024;

  // The settings record: the renew and expiry ages in days.
  struct Settings {
    float renewAgeDays;
    float expiryAgeDays;
  };

  TradeRouteCacheComponent(GameObject* owner, const void* data);
  ~TradeRouteCacheComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  void RequestTradeRoutes(SystemAddress system) override;
  bool HasTradeRoutes(SystemAddress system) const override;
  bool IsKnownOrPending(SystemAddress system) const override;
  int64_t GetTradeDataCost(SystemAddress system) const override;
  uint64_t GetRemainingValidity(SystemAddress system) const override;
  const TradeRouteStarSet* GetRouteStars(SystemAddress system) const override;
  float GetRouteAmount(uint64_t from, uint64_t to, const oSymbol& commodity) const override;
  bool DeleteCache() override;
  uint32_t GetGeneration() const override { return tables_.Generation(); }
  TradeRouteIterator BeginRoutes() const override;
  TradeRouteIterator EndRoutes() const override;

  // The commander's cache folder ("<Cache>\<id>"); false without a
  // player character or a commander id.
  bool CommanderFolder(oStringA* out) const;
  // Takes a reply for the system as the request's would be taken: the
  // document stamped and loaded, the wallet charged, the file written.
  // False when the reply is not taken.
  bool TakeReply(uint64_t system, const oStringA& reply);
  bool IsListed() const { return listed_; }
  bool IsPendingSystem(uint64_t system) const { return pending_.Find(system) != nullptr; }
  uint64_t CurrentRequest() const { return currentAddress_; }
  uint64_t RenewAge() const { return renewAge_; }
  uint64_t ExpiryAge() const { return expiryAge_; }
  const TradeRouteTables& Tables() const { return tables_; }

  bool Update(float seconds);

  SubscriberSlot slot_;
  static const UpdatePass<TradeRouteCacheComponent, &TradeRouteCacheComponent::slot_, float,
                          &TradeRouteCacheComponent::Update>
      kPass;

 private:
  uint64_t Now() const;
  bool ClockSynchronised() const;
  // Loads every cache file of the commander folder, deleting those that
  // cannot be read or are not accepted.
  void ListCacheFiles();
  void StartNextRequest();
  // The commander's wallet: the commander object's, else the one this
  // object reaches.
  IMarketStats* MarketStats() const;
  void DropCurrent();

  TradeRouteTables tables_;
  oHashSet<uint64_t> pending_;
  std::unique_ptr<GameWebRequest> request_;
  uint64_t currentAddress_ = 0;
  uint64_t expiryAge_ = 0;
  uint64_t renewAge_ = 0;
  bool listed_ = false;
};
