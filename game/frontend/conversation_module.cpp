/*
 * Starts and stops the conversation types as one counted unit. The shared State holds the module's
 * types, the fragment resource type, the user count and the outcome of the first registration.
 * Calls to register and unregister must be paired, since the last release is what tears the types
 * down.
 */
#include "game/frontend/conversation_module.h"

#include <cstdint>
#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/frontend/add_conversation_piece.h"
#include "game/frontend/conversation_fragment.h"
#include "game/frontend/conversation_pieces.h"
#include "game/frontend/conversation_text_resolver.h"
#include "src/core/resource/resource_type_info.h"

namespace conversation_module {

struct State {
  ModuleTypes types;
  // Kept apart from the types so that it goes first.
  std::unique_ptr<GenericResourceType> fragmentType;
  bool complete = false;
  int32_t users = 0;
};

// The function-local static is built on the first call and shared by the functions below.
State& TheState() {
  static State state;
  return state;
}

}  // namespace conversation_module

bool RegisterConversationModule() {
  conversation_module::State& state = conversation_module::TheState();
  // The count goes up even when registration failed, and later callers get the stored outcome.
  // After two registrations the first release takes users from 2 to 1 and returns; the second
  // reaches 0 and releases.
  if (state.users++ > 0) return state.complete;
  state.types.Start();
  namespace format = ConversationFragmentFormat;
  state.fragmentType.reset(RegisterResourceType(format::kGroup, format::kTypeName, format::kVersion, format::kTag));
  ComponentType<ConversationPieceRegistry>* registry = state.types.MakeComponentType<ConversationPieceRegistry>(
      ConversationPieceRegistry::kPoolElements, ConversationPieceRegistry::kClassKey);
  ComponentType<ConversationTextResolver>* resolver = state.types.MakeComponentType<ConversationTextResolver>(
      ConversationTextResolver::kPoolElements, ConversationTextResolver::kClassKey);
  ActivityType<AddConversationPiece>* activity =
      MakeActivityType<AddConversationPiece>(state.types, AddConversationPiece::kClassKey);
  // The pointers are tested before IsRegistered is called on them. A partial failure is not rolled
  // back here; what was made stays until the last release.
  state.complete = state.fragmentType != nullptr && registry != nullptr && registry->IsRegistered() &&
                   resolver != nullptr && resolver->IsRegistered() && activity != nullptr && activity->IsRegistered();
  return state.complete;
}

void UnregisterConversationModule() {
  conversation_module::State& state = conversation_module::TheState();
  // The zero test comes first so that a surplus call cannot take the count below 0.
  if (state.users == 0 || --state.users > 0) return;
  // The resource type, then the activity, the resolver and the registry.
  state.fragmentType.reset();
  state.types.Stop();
  state.complete = false;
}

bool IsConversationModuleRegistered() { return conversation_module::TheState().types.IsStarted(); }

const ResourceTypeInfo* ConversationFragmentResourceType() {
  return conversation_module::TheState().fragmentType.get();
}
