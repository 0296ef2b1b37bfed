/*
 * Fetches the trade routes of star systems over the web, holds them in memory and on disk, and
 * lets them expire. RequestTradeRoutes only adds a system to pending_; the per-frame Update evicts
 * old data, finishes the running request through TakeReply and starts the next one. Cache files
 * and new replies enter the tables through the same Load, so a reply is first stamped with the
 * attributes Load tests. currentAddress_ names the system being fetched, which stays in pending_
 * until DropCurrent removes it. The tables have no clock: callers pass in the server time.
 */
#include "game/maps/player/trade_route_cache_component.h"

#include <cmath>
#include <vector>

#include "engine/webservices/http_connection.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/market_stats.h"
#include "src/core/app/framework_application.h"
#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/xml/xml_document.h"

namespace {

// Sets (or adds) an attribute of the root to a decimal text.
void StampAttribute(XmlElement* root, const char* name, const oStringA& text) {
  XmlAttribute* attribute = nullptr;
  if (root->Attributes().FindOrAdd(name, &attribute, true, false) && attribute != nullptr) {
    attribute->SetString(text);
  }
}

// The cast makes the argument match %llu on platforms where uint64_t is a different type from
// unsigned long long.
oStringA Decimal(uint64_t value) { return oStringA::FromFormat("%llu", static_cast<unsigned long long>(value)); }

}  // namespace

const UpdatePass<TradeRouteCacheComponent, &TradeRouteCacheComponent::slot_, float, &TradeRouteCacheComponent::Update>
    TradeRouteCacheComponent::kPass;

// --- Tables -------------------------------------------------------------------

bool TradeRouteTables::Load(const XmlDocument& document, uint64_t now, uint64_t expiryAge) {
  const XmlElement* root = document.Root();
  if (root == nullptr) return false;
  if (root->GetAttributeInt("version", 1) != kDocumentVersion) return false;
  const XmlElement* list = root->FindChild("traderoutes");
  if (list == nullptr) return false;
  // Zero is the default for a missing attribute, so it cannot serve as an address.
  const uint64_t system = root->GetAttributeUInt64("systemaddress", 0);
  if (system == 0) return false;
  const uint64_t timestamp = root->GetAttributeUInt64("timestamp", 0);
  // Clamped at 0 because the subtraction is unsigned: with now 100 and an age of 500 it would wrap
  // to a huge limit and reject every document.
  const uint64_t limit = now > expiryAge ? now - expiryAge : 0;
  if (timestamp > now || timestamp < limit) return false;

  // The tests on the document as a whole end before this first insertion, so a rejected one leaves
  // the tables untouched. From here on a bad route is only skipped and the rest still load.
  auto* entry = systems_.FindOrInsert(system);
  if (entry == nullptr) return false;
  SystemTradeRoutes& routes = entry->value;
  routes.timestamp = timestamp;
  // Evict relies on this minimum to know when a scan is worthwhile.
  if (timestamp < oldestTimestamp_) oldestTimestamp_ = timestamp;

  const XmlNodeArray& children = list->Children();
  for (uint32_t i = 0; i < children.Count(); ++i) {
    const XmlElementRef ref(children.At(i));
    const uint64_t from = ref.FindChild("FromStarID").GetTextUInt64(0);
    const uint64_t to = ref.FindChild("ToStarID").GetTextUInt64(0);
    const oStringA name = ref.FindChild("name").GetText(oStringA());
    // A missing or unreadable amount becomes 0, which passes the range test below, so such a route
    // is kept with amount 0.
    float amount = 0.0f;
    if (const XmlElement* amountElement = ref.FindChild("amount").Element()) {
      bool parsed = false;
      const float value = amountElement->GetTextValue().AsFloat(&parsed);
      amount = parsed ? value : 0.0f;
    }
    // A NaN amount is no amount in [0, 1] either.
    if (name.IsEmpty() || from == to || !(amount >= 0.0f && amount <= 1.0f)) continue;
    routes.routeStars.FindOrInsert(from);
    routes.routeStars.FindOrInsert(to);
    TradeRouteKey key{from, to, oSymbol(name)};
    auto inserted = routes_.FindOrInsert(key);
    if (inserted == nullptr) continue;
    TradeRouteEntry& held = inserted->value;
    // The key comparison tells an entry filled earlier from one just inserted, whose key is not
    // yet set. Two systems can report the same route, and the later reply wins whatever the
    // loading order.
    if (held.key == key && held.timestamp >= timestamp) continue;
    held.key = key;
    held.amount = amount;
    held.timestamp = timestamp;
  }
  // The system is itself an endpoint of its routes and was added with them. For system 5 with
  // routes 5 to 7 and 9 to 5, the set ends as 7 and 9.
  routes.routeStars.Erase(system);
  ++generation_;
  return true;
}

void TradeRouteTables::Evict(uint64_t now, uint64_t expiryAge) {
  const uint64_t limit = now > expiryAge ? now - expiryAge : 0;
  // Most calls stop here, which makes it cheap to call on every frame: the maps are scanned only
  // once the limit has passed the oldest system. A timestamp equal to the limit is still kept, as
  // in Load.
  if (oldestTimestamp_ == kNoTimestamp || limit <= oldestTimestamp_) return;
  // Rebuilt from the systems that stay; it remains kNoTimestamp when none do.
  oldestTimestamp_ = kNoTimestamp;
  // Keys are collected first and erased afterwards, so that the walk never steps on from an erased
  // node.
  std::vector<uint64_t> oldSystems;
  for (auto* node = systems_.First(); node != nullptr; node = systems_.Next(node)) {
    if (node->value.timestamp < limit) {
      oldSystems.push_back(node->key);
    } else if (node->value.timestamp < oldestTimestamp_) {
      oldestTimestamp_ = node->value.timestamp;
    }
  }
  for (uint64_t system : oldSystems) {
    systems_.Erase(system);
    ++generation_;
  }
  // Routes carry their own timestamps and are tested separately, since a route may have been
  // refreshed by the reply of another system than the one dropped.
  std::vector<TradeRouteKey> oldRoutes;
  for (auto* node = routes_.First(); node != nullptr; node = routes_.Next(node)) {
    if (node->value.timestamp < limit) oldRoutes.push_back(node->key);
  }
  for (const TradeRouteKey& key : oldRoutes) routes_.Erase(key);
}

const SystemTradeRoutes* TradeRouteTables::FindSystem(uint64_t system) const {
  const auto* node = systems_.Find(system);
  return node != nullptr ? &node->value : nullptr;
}

// Existing attributes of the same names are overwritten, so the server's reply cannot set its own
// age or address.
bool StampTradeRouteReply(XmlDocument& document, uint64_t now, uint64_t system) {
  XmlElement* root = document.Root();
  if (root == nullptr) return false;
  StampAttribute(root, "timestamp", Decimal(now));
  StampAttribute(root, "systemaddress", Decimal(system));
  StampAttribute(root, "version", oStringA::FromFormat("%d", TradeRouteTables::kDocumentVersion));
  return true;
}

uint64_t TradeRouteAgeSeconds(float days) {
  const double seconds = static_cast<double>(days) * 24.0 * 60.0 * 60.0;
  // Written as a negated comparison so that NaN, which fails every comparison, also ends here.
  if (!(seconds > 0.0)) return 0;
  // The literal rounds to 2^64 as a double. Converting a value that large to uint64_t is
  // undefined, so it is caught before the cast. An age of 1.5 days passes through as 129600.
  if (seconds >= 18446744073709551615.0) return ~0ull;
  return static_cast<uint64_t>(seconds);
}

// --- The component ------------------------------------------------------------

TradeRouteCacheComponent::TradeRouteCacheComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Covers an object destroyed without having been deactivated, which would otherwise leave the hub
// with a slot in freed memory.
TradeRouteCacheComponent::~TradeRouteCacheComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void TradeRouteCacheComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITradeRouteCache>(registry, this, clearing);
  RegisterInterface<TradeRouteCacheComponent>(registry, this, clearing);
}

void TradeRouteCacheComponent::OnAttached() {
  const auto* settings = static_cast<const Settings*>(Data());
  // The ages stay 0 when the record is missing or too short to hold both fields.
  if (settings != nullptr && DataBytes() >= sizeof(Settings)) {
    renewAge_ = TradeRouteAgeSeconds(settings->renewAgeDays);
    expiryAge_ = TradeRouteAgeSeconds(settings->expiryAgeDays);
  }
}

void TradeRouteCacheComponent::OnActivated() {
  if (!GetOwnerHandle().HasLocalAuthority()) return;
  // Cleared so that each activation reads the folder again, either here or in the first Update
  // with a synchronised clock.
  listed_ = false;
  // Before the first time sync every file would read as future-dated and
  // be deleted: the listing waits for the clock.
  if (ClockSynchronised()) ListCacheFiles();
  request_ = std::make_unique<GameWebRequest>(this, oWeb::kHttpPut, kRequestPath);
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void TradeRouteCacheComponent::OnDeactivated() {
  if (!GetOwnerHandle().HasLocalAuthority()) return;
  // Updates stop before the request they use is destroyed.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  request_.reset();
}

uint64_t TradeRouteCacheComponent::Now() const {
  auto* time = LookupInterface<oWeb::IServerTime>();
  return time != nullptr ? time->GetServerTime() : 0;
}

bool TradeRouteCacheComponent::ClockSynchronised() const {
  const auto* time = LookupInterface<oWeb::IServerTime>();
  return time != nullptr && time->IsSynchronised();
}

bool TradeRouteCacheComponent::CommanderFolder(oStringA* out) const {
  const auto* player = LookupInterface<IPlayerCharacter>();
  if (player == nullptr || !player->HasCommanderId()) return false;
  *out = oStringA(ApplicationFolderName(kFolderCache)) + Decimal(player->GetCommanderId());
  return true;
}

void TradeRouteCacheComponent::ListCacheFiles() {
  // Set before the folder is looked up, so without a commander id the listing counts as done and
  // Update does not repeat it.
  listed_ = true;
  oStringA folder;
  if (!CommanderFolder(&folder)) return;
  oFileSystem::CreateDirectoryTree(folder);
  // Names are gathered before any file is touched, because the loop below deletes files from the
  // folder being iterated.
  std::vector<oStringA> names;
  for (oDirectoryIterator it(folder, oStringA("*.trd"), false); it.IsValid(); it.Next()) {
    if (!it.IsDirectory()) names.push_back(folder + oStringA("\\") + it.GetName());
  }
  const uint64_t now = Now();
  for (const oStringA& name : names) {
    bool loaded = false;
    {
      // The inner scope destroys the file object before the deletion below. The size is tested
      // before parsing, so an oversized file is never read into a document.
      oFile file(name, kFileRead, nullptr, kFileBufferBytes);
      if (file.IsOpen() && file.GetSize() <= kMaxDocumentBytes) {
        XmlDocument document;
        loaded = document.LoadFromFile(&file, nullptr) && tables_.Load(document, now, expiryAge_);
      }
    }
    // Expired files fail Load as well, so this also clears out old cache entries.
    if (!loaded) oFileSystem::DeleteFile(name);
  }
}

void TradeRouteCacheComponent::RequestTradeRoutes(SystemAddress system) {
  const SystemTradeRoutes* known = tables_.FindSystem(system.Value());
  const uint64_t now = Now();
  // With now 1000 and a renew age of 300 the limit is 700: data from 701 is fresh enough, data
  // from 700 is requested again. Known data stays usable while its renewal is pending.
  const uint64_t renewLimit = now > renewAge_ ? now - renewAge_ : 0;
  if (known != nullptr && known->timestamp > renewLimit) return;
  pending_.FindOrInsert(system.Value());
}

bool TradeRouteCacheComponent::HasTradeRoutes(SystemAddress system) const {
  return tables_.FindSystem(system.Value()) != nullptr;
}

bool TradeRouteCacheComponent::IsKnownOrPending(SystemAddress system) const {
  return HasTradeRoutes(system) || pending_.Find(system.Value()) != nullptr;
}

// Also 0 when the player, the ship or its location cannot be found.
int64_t TradeRouteCacheComponent::GetTradeDataCost(SystemAddress system) const {
  const auto* player = LookupInterface<IPlayerCharacter>();
  if (player == nullptr) return 0;
  const GameObjectHandle ship = player->GetCurrentShip();
  const ILocation* location = ship.GetInterface<ILocation>();
  if (location == nullptr) return 0;
  return location->GetSystemAddress() == system.Value() ? 0 : kTradeDataCost;
}

uint64_t TradeRouteCacheComponent::GetRemainingValidity(SystemAddress system) const {
  if (const SystemTradeRoutes* known = tables_.FindSystem(system.Value())) {
    const uint64_t now = Now();
    const uint64_t limit = now > expiryAge_ ? now - expiryAge_ : 0;
    if (known->timestamp < limit) return 0;
    // Adding before subtracting keeps the unsigned result in range. With an expiry age of 500, a
    // timestamp of 800 and now at 1000, 300 seconds remain.
    return expiryAge_ + known->timestamp - now;
  }
  // A queued system reports the full age, as if its data had just arrived.
  return pending_.Find(system.Value()) != nullptr ? expiryAge_ : 0;
}

// The pointer leads into the table's own entry, which Evict may erase on a later frame, so it must
// not be kept.
const TradeRouteStarSet* TradeRouteCacheComponent::GetRouteStars(SystemAddress system) const {
  const SystemTradeRoutes* known = tables_.FindSystem(system.Value());
  return known != nullptr ? &known->routeStars : nullptr;
}

float TradeRouteCacheComponent::GetRouteAmount(uint64_t from, uint64_t to, const oSymbol& commodity) const {
  const auto* node = tables_.Routes().Find(TradeRouteKey{from, to, commodity});
  return node != nullptr ? node->value.amount : 0.0f;
}

bool TradeRouteCacheComponent::DeleteCache() {
  oStringA folder;
  if (!CommanderFolder(&folder) || !oFileSystem::IsDirectory(folder)) return false;
  // The tree walk removes a link as an entry of its own and never enters
  // what it points to.
  return oFileSystem::DeleteTree(folder);
}

TradeRouteIterator TradeRouteCacheComponent::BeginRoutes() const {
  return TradeRouteIterator(&tables_.Routes(), tables_.Routes().First());
}

TradeRouteIterator TradeRouteCacheComponent::EndRoutes() const {
  // A null node is the end mark, which is also what walking past the last route gives.
  return TradeRouteIterator(&tables_.Routes(), nullptr);
}

bool TradeRouteCacheComponent::TakeReply(uint64_t system, const oStringA& reply) {
  if (static_cast<uint64_t>(reply.Length()) > kMaxDocumentBytes) return false;
  XmlDocument document;
  const uint64_t now = Now();
  // Stamping has to precede Load, which refuses a document without an address or with another
  // version.
  if (!document.Parse(reply, nullptr) || !StampTradeRouteReply(document, now, system)) return false;
  if (!tables_.Load(document, now, expiryAge_)) return false;
  // The wallet is touched only after the data was accepted. The change is negative: -100 for
  // another system, 0 for the ship's own.
  const int64_t change = -GetTradeDataCost(SystemAddress(system));
  if (IMarketStats* stats = MarketStats()) stats->ReadBalanceReplyOrAdd(reply, change, change, false);
  oStringA folder;
  // Without a folder the reply still counts as taken, but lives in memory only.
  if (!CommanderFolder(&folder)) return true;
  oFileSystem::CreateDirectoryTree(folder);
  oFile file(folder + oStringA("\\") + Decimal(system) + oStringA(kFileExtension), kFileWrite | kFileTruncate, nullptr,
             kFileBufferBytes);
  if (file.IsOpen()) document.SaveToFile(&file);
  return true;
}

IMarketStats* TradeRouteCacheComponent::MarketStats() const {
  IMarketStats* stats = nullptr;
  if (const auto* commanders = LookupInterface<ICommanderDataService>()) {
    stats = commanders->GetCommanderObject().GetInterface<IMarketStats>();
  }
  return stats != nullptr ? stats : LookupInterface<IMarketStats>();
}

// Runs after success and failure alike, so a failed system is not retried until someone requests
// it again.
void TradeRouteCacheComponent::DropCurrent() {
  pending_.Erase(currentAddress_);
  currentAddress_ = 0;
}

void TradeRouteCacheComponent::StartNextRequest() {
  // The order is that of the hash set, not the order of the requests.
  const auto* first = pending_.First();
  if (first == nullptr) return;
  currentAddress_ = first->key;
  if (const IMarketStats* stats = MarketStats()) {
    const int64_t cost = GetTradeDataCost(SystemAddress(currentAddress_));
    const int64_t balance = stats->GetCredits();
    if (balance >= cost) {
      request_->Send(WebRequestParams::StarSystemTradeRoutes(BuildCommanderPrefix(request_->Context()), currentAddress_,
                                                             cost, balance - cost));
      // On this path the system stays in pending_, so IsKnownOrPending holds while the request
      // runs.
      if (request_->IsPending()) return;
    }
  }
  // Reached without a wallet, with too few credits or when sending did not start a request.
  // Dropping the system keeps it from blocking the others.
  DropCurrent();
}

bool TradeRouteCacheComponent::Update(float) {
  // The request lives from activation to deactivation on the authority.
  if (request_ == nullptr) return false;
  if (!listed_ && ClockSynchronised()) ListCacheFiles();
  // Runs before the reply is taken, against the current server time.
  tables_.Evict(Now(), expiryAge_);
  if (request_->IsPending()) {
    if (!request_->Update()) return false;
    // currentAddress_ must still name the requested system here, so DropCurrent comes afterwards.
    if (request_->Succeeded()) TakeReply(currentAddress_, request_->GetReplyText());
    DropCurrent();
  }
  // A finished request makes room for the next one in the same frame; one request object serves
  // the whole queue.
  if (!request_->IsPending() && !pending_.IsEmpty()) StartNextRequest();
  return false;
}
