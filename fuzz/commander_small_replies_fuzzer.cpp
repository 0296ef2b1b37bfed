// libFuzzer target for the commander's small replies: the first byte picks
// the reader (statistics, reputation, crime, balance), the rest is the
// reply text. Readers that refuse a reply leave their targets as they
// were; the others keep their values in range.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "game/commander/character_component.h"
#include "game/commander/market_stats_component.h"
#include "game/commander/reputation_component.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

// One object with the character and wallet components, made once.
struct World {
  // Each step needs the one before: the system is built on the context and the factory on the
  // system, and the prototype must have both components before the object is created from it.
  World() {
    ResourceArena::Start(16);
    context = std::make_unique<oNetObjectContext>();
    context->GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(*context);
    factory = std::make_unique<ObjectFactory>(*system);
    const char byte = 0;
    prototype.AddComponent("CharacterComponent", &byte, 1);
    prototype.AddComponent("MarketStatsComponent", &byte, 1);
    GameObject* object = GameObject::FromHandle(factory->CreateFromPrototype(prototype, true, GameObjectHandle()));
    character = static_cast<CharacterComponent*>(object->QueryInterface(InterfaceIdFor<CharacterComponent>()));
    // The interface pointer is cast to IMarketStats first and then down to the component, so that
    // the compiler can adjust for where that base sits in the object.
    wallet = static_cast<MarketStatsComponent*>(
        static_cast<IMarketStats*>(object->QueryInterface(InterfaceIdFor<IMarketStats>())));
  }
  // The id provider holds its address; being declared first, it is destroyed after the context.
  LocalIdBlockSource blocks;
  std::unique_ptr<oNetObjectContext> context;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  ComponentType<CharacterComponent> characterType{"CharacterComponent", 4};
  ComponentType<MarketStatsComponent> walletType{"MarketStatsComponent", 4};
  ObjectPrototype prototype{"PlayerCharacter"};
  CharacterComponent* character = nullptr;
  MarketStatsComponent* wallet = nullptr;
};

// Built on the first crime or balance input and kept for the rest of the run, so state carries
// over from one input to the next.
World* TheWorld() {
  static World* world = new World();
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const oStringA reply =
      oStringA::FromCharsMax(reinterpret_cast<const char*>(data + 1), static_cast<uint32_t>(size - 1));
  switch (data[0] % 4) {
    case 0: {
      std::vector<StatGroup> groups(1);
      // The list starts with one group, so a refused reply passes only if the reader has emptied
      // it.
      if (!ReadStatsReply(reply, groups) && !groups.empty()) std::abort();
      for (const StatGroup& group : groups) {
        if (!group.title.StartsWith("$stat_group_")) std::abort();
      }
      break;
    }
    case 1: {
      FactionStandings standings = {{1, 2.0f}};
      int32_t ranks[IReputation::kRanks] = {9, 9, 9, 9, 9};
      // The single standing and the nines are markers: after a refusal there must still be one
      // standing, and the first rank must still be 9.
      if (!ReadReputationReply(reply, standings, ranks) && (standings.size() != 1 || ranks[0] != 9)) std::abort();
      break;
    }
    case 2: {
      World* world = TheWorld();
      // The object is shared between inputs, so what an earlier one left under id 7 is cleared
      // first.
      world->character->RemoveBounty(7, true);
      world->character->RemoveFine(7, true);
      world->character->AddBountyAndFine(7, 10, 20);
      const bool read = world->character->ApplyCrimeReply(reply, 7, 10, 20);
      // A refusal must keep the amounts set above: of AddBountyAndFine(7, 10, 20), the 10 is
      // expected back as the fine and the 20 as the bounty.
      if (!read && (world->character->GetBounty(7, true) != 20 || world->character->GetFine(7, true).value != 10)) {
        std::abort();
      }
      // Id 7 is the one id used here, so the total must equal its fine, whether the reply was
      // accepted or refused.
      if (world->character->GetFineTotal() != world->character->GetFine(7, true).value) std::abort();
      break;
    }
    default: {
      World* world = TheWorld();
      // Credits are set to 500 again so that the balance does not depend on earlier inputs.
      world->wallet->SetCredits(500);
      world->wallet->ReadBalanceReplyOrAdd(reply, -100, -100, true);
      // Checked whatever the reader did with the reply: neither credits nor debt may end below
      // zero.
      if (world->wallet->GetCredits() < 0 || world->wallet->GetDebt() < 0) std::abort();
      break;
    }
  }
  return 0;
}
