/*
 * Turns mission text parameters into localisation tokens and checks the requirement some of them
 * express. BuildMissionTextEntries switches on each parameter's kind, builds its text and reads
 * the player's wallet, ship or hold, or the server clock, where the kind asks for it. A parameter
 * that ends up without text gives no entry. GetMissionRewardText uses the same money token for an
 * offer's reward.
 */
#include "game/missions/mission_text_parameters.h"

#include <cstdio>
#include <string>

#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/permit_registry.h"
#include "game/interfaces/space_ship.h"

namespace {

// The values that a parameter's kind is matched against; a kind outside this list gets no text and
// so no entry.
constexpr uint8_t kKey = 0;
constexpr uint8_t kLiteral = 1;
constexpr uint8_t kReady = 2;
constexpr uint8_t kMoney = 3;
constexpr uint8_t kLiteralToo = 4;
constexpr uint8_t kExpiry = 5;
constexpr uint8_t kReadyToo = 6;
constexpr uint8_t kDistance = 7;
constexpr uint8_t kFreeCargo = 8;
constexpr uint8_t kCargoCapacity = 9;
constexpr uint8_t kBlocking = 10;
constexpr uint8_t kShipTypes = 11;
constexpr uint8_t kPermit = 12;

// Seconds at or below which an expiry counts as too close.
constexpr uint64_t kExpiryMargin = 600;

// Left open on purpose: the amount and the closing ';' are appended where it is used.
const char* const kMoneyToken = "$MISSIONUTIL_MONEYIFY:#value=";

// The pieces between commas, empty ones kept ("a,,b" is three pieces).
std::vector<std::string> CommaPieces(const char* text) {
  // Starting with one piece makes an empty text yield one empty piece, not none.
  std::vector<std::string> pieces(1);
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == ',') {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(*c);
    }
  }
  return pieces;
}

GameObjectHandle PlayerShip(const MissionTextContext& context) {
  return context.player != nullptr ? context.player->GetLocalShip() : GameObjectHandle();
}

}  // namespace

void BuildMissionTextEntries(std::vector<MissionTextEntry>& entries,
                             const std::vector<MissionTextParameter>& parameters, const MissionTextContext& context,
                             bool* allSatisfied) {
  entries.clear();
  entries.reserve(parameters.size());
  for (const MissionTextParameter& parameter : parameters) {
    oStringA text;
    bool satisfied = true;
    const char* value = parameter.value.Text();
    switch (parameter.kind) {
      case kKey:
        text.AppendChar('$').Append(parameter.value).AppendChar(';');
        break;
      case kLiteral:
      case kLiteralToo:
        text.AppendChar('&').Append(parameter.value);
        break;
      case kReady:
      case kReadyToo:
        text = parameter.value;
        break;
      case kMoney: {
        const int64_t amount = ParseInt64(value);
        // The parse stops before overflow, so the negation fits.
        const int64_t magnitude = amount < 0 ? -amount : amount;
        // A negative amount is a cost the wallet must cover, and the text shows it without its
        // sign: "-500" needs a balance of at least 500 and displays 500. A missing wallet counts
        // as 0 credits. Amounts of 0 or more are not checked.
        if (amount < 0) {
          const GameObjectHandle character =
              context.player != nullptr ? context.player->GetLocalCharacter() : GameObjectHandle();
          const IMarketStats* wallet = character.GetInterface<IMarketStats>();
          const int64_t balance = wallet != nullptr ? wallet->GetCredits() : 0;
          satisfied = balance >= magnitude;
        }
        text.AppendCString(kMoneyToken).AppendInt64(magnitude).AppendChar(';');
        break;
      }
      case kExpiry: {
        if (context.serverTime == nullptr) break;
        const uint64_t expiry = ParseUInt64(value);
        const uint64_t now = context.serverTime->GetServerTime();
        // Unsigned times would wrap once the expiry has passed, so the rest is held at 0: expiry
        // 1000 at time 1300 leaves 0. Exactly 600 seconds left is already unsatisfied, 601 is
        // enough.
        const uint64_t left = expiry > now ? expiry - now : 0;
        satisfied = left > kExpiryMargin;
        text.AppendCString("$TIME_HOURS_MINUTES_UNITS:#value=").AppendUInt64(left).AppendChar(';');
        break;
      }
      case kDistance: {
        char number[64];
        // The largest finite float needs 39 digits, a point and six decimals, which fits the
        // buffer with its sign.
        std::snprintf(number, sizeof number, "%f", static_cast<double>(static_cast<float>(ParseDouble(value))));
        text.AppendCString("$MISSIONUTIL_CONTRACT_DISTANCE_VALUE")
            .AppendCString(":#targetDistance=")
            .AppendCString(number)
            .AppendChar(';');
        break;
      }
      case kFreeCargo:
      case kCargoCapacity: {
        text.AppendChar('&').Append(parameter.value);
        const ICargoContainer* hold = PlayerShip(context).GetInterface<ICargoContainer>();
        const uint32_t needed = ParseDecimalU32(value);
        // Without a ship or hold the requirement fails, even when the needed amount is 0.
        if (hold == nullptr) {
          satisfied = false;
        } else if (parameter.kind == kFreeCargo) {
          satisfied = hold->GetFreeSlots(ItemHandle(), CargoReservation()) >= needed;
        } else {
          const int32_t capacity = hold->GetCapacity();
          // The sign is tested before the cast, since -1 would turn into 4294967295 and meet any
          // need.
          satisfied = capacity >= 0 && static_cast<uint32_t>(capacity) >= needed;
        }
        break;
      }
      case kBlocking:
        // The text itself is the obstacle: when present it is shown as unmet, when empty it gives
        // no entry and blocks nothing.
        if (!parameter.value.IsEmpty()) {
          text = parameter.value;
          satisfied = false;
        }
        break;
      case kShipTypes: {
        const ISpaceShip* ship = PlayerShip(context).GetInterface<ISpaceShip>();
        const ItemHandle shipItem = ship != nullptr ? ship->GetShipItem() : ItemHandle();
        bool matched = false;
        bool first = true;
        // One matching type is enough, but every listed name goes into the text, so "a,b" shows
        // both with one separator between them.
        for (const std::string& name : CommaPieces(value)) {
          const ItemHandle item = context.items != nullptr ? context.items->FindItem(name.c_str()) : ItemHandle();
          // No ship (or an unknown name) matches nothing.
          if (!shipItem.IsEmpty() && item == shipItem) matched = true;
          if (!first) text.AppendCString("$MISSIONUTIL_CONTRACT_required_ship_separator;");
          text.Append(item.GetNameKey());
          first = false;
        }
        satisfied = matched;
        break;
      }
      case kPermit: {
        // Permit ids have 16 bits. An id that finds no permit leaves the text empty, and the
        // parameter is dropped below.
        const uint16_t id = static_cast<uint16_t>(ParseDecimalU32(value) & 0xFFFFu);
        const PermitRecordRef permit = context.permits != nullptr ? context.permits->FindSystemPermitById(id) : nullptr;
        if (permit != nullptr) text = permit->nameToken;
        break;
      }
      default:
        break;
    }
    // This skip comes before the flag is touched, so *allSatisfied answers only for entries that
    // are really added. The caller sets it to true beforehand.
    if (text.IsEmpty()) continue;
    if (!satisfied && allSatisfied != nullptr) *allSatisfied = false;
    entries.push_back({parameter.name, text, satisfied});
  }
}

oStringA GetMissionRewardText(const MissionOffer& offer) {
  for (const MissionTextParameter& parameter : offer.textParams) {
    // The first money parameter decides alone: with -500 followed by 1000 the result is empty, not
    // 1000.
    if (parameter.kind != kMoney) continue;
    const int64_t amount = ParseInt64(parameter.value.Text());
    oStringA text;
    if (amount > 0) text.AppendCString(kMoneyToken).AppendInt64(amount).AppendChar(';');
    return text;
  }
  return oStringA();
}
