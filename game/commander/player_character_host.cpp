/*
 * Polls for the account's user data once per frame until a reply is accepted, and creates, holds
 * and destroys the player character built from it. Activation starts the poll, a successful Update
 * ends it, and RequestUserData starts it again. A commander character depends on the summaries in
 * that data, whereas the placeholder can be made without them. The record taken from a commander
 * document is held separately and released together with the character.
 */
#include "game/commander/player_character_host.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/object_log.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/systems/game_services.h"
#include "game/commander/commander_document.h"
#include "game/commander/commander_requests.h"
#include "game/gameflow_api/web_request_context.h"

const UpdatePass<PlayerCharacterHost, &PlayerCharacterHost::slot_, float, &PlayerCharacterHost::Update>
    PlayerCharacterHost::kPass;

PlayerCharacterHost::PlayerCharacterHost(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// The hub must not call Update on a destroyed host, so the slot is taken off here with the same
// pass it was subscribed with.
PlayerCharacterHost::~PlayerCharacterHost() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void PlayerCharacterHost::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICommanderDataService>(registry, this, clearing);
  RegisterInterface<IPlayerService>(registry, this, clearing);
  RegisterInterface<PlayerCharacterHost>(registry, this, clearing);
}

void PlayerCharacterHost::OnAttached() {
  // The data block holds the placeholder's name text (up to its zero byte).
  const auto* text = static_cast<const char*>(Data());
  if (text != nullptr && DataBytes() != 0) placeholderName_ = oStringA::FromCharsMax(text, DataBytes());
}

void PlayerCharacterHost::OnActivated() {
  // Lets RequestUserData subscribe the slot; before activation that method just notes the wish.
  activated_ = true;
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

const CommanderSummary* PlayerCharacterHost::FindCommanderSummary(uint64_t commanderId) const {
  for (const CommanderSummary& summary : user_.commanders) {
    if (summary.id == commanderId) return &summary;
  }
  return nullptr;
}

bool PlayerCharacterHost::IsReady() const {
  if (LookupInterface<SystemAccess>() == nullptr) return false;
  if (user_.commanders.empty()) return false;
  return LookupInterface<IMainGameFlow>() != nullptr;
}

void PlayerCharacterHost::CreateCharacter(uint8_t kind) {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return;
  if (kind != 0 && user_.commanders.empty()) {
    // A commander character needs the account's commander; none is made.
    SetLastFailure(-1, oStringA("CreateCharacter: the user data lists no commander"));
    return;
  }
  const GameObjectHandle character = spawner->CreateObject(kPrototypeName, kind == 0, GetOwnerHandle());
  GameObject* object = GameObject::FromHandle(character);
  if (object == nullptr) return;
  // Kind, commander id and name are set before GoLive, so the object already has its identity when
  // it goes live.
  if (auto* player = static_cast<IPlayerCharacter*>(object->QueryInterface(InterfaceIdFor<IPlayerCharacter>()))) {
    if (kind == 0) {
      player->SetName(placeholderName_);
    } else {
      const CommanderSummary& summary = user_.commanders.front();
      player->SetKind(kind);
      player->SetCommanderId(summary.id);
      player->SetName(summary.name);
    }
  }
  object->GoLive();
  // Replaces the held handle without killing the object behind it, so DestroyCharacter comes first
  // when a character is already held.
  character_ = character;
  ObjectLogFormat(1, "PlayerCharacterHost: \"%s\" created (kind %u)", kPrototypeName, static_cast<unsigned>(kind));
}

void PlayerCharacterHost::CreateCommanderObject(bool first, bool) { CreateCharacter(first ? 1 : 0); }

void PlayerCharacterHost::ReleaseCommanderObject() {
  DestroyCharacter();
  record_.reset();
}

bool PlayerCharacterHost::TakeCommanderDocument(const oStringA& document) {
  // Read into a fresh record, so a half-read document never becomes the current one. A refused
  // document also drops the record held before, leaving HasCurrentRecord false.
  auto record = std::make_unique<CommanderRecord>();
  bool saveMissing = false;
  if (!ReadCommanderDocument(*record, document.Text(), document.Length(), &saveMissing, nullptr,
                             kDocumentCargoUnitLimit) &&
      !saveMissing) {
    record_.reset();
    return false;
  }
  record_ = std::move(record);
  return true;
}

void PlayerCharacterHost::DestroyCharacter() {
  if (!character_.IsSet()) return;
  character_.KillObject(0);
  // Clearing the handle makes a second call do nothing.
  character_ = GameObjectHandle();
}

GameObjectHandle PlayerCharacterHost::GetCharacterShip() const {
  const auto* player = character_.GetInterface<IPlayerCharacter>();
  return player != nullptr ? player->GetCurrentShip() : GameObjectHandle();
}

void PlayerCharacterHost::RemoveKnownCharacter(const GameObjectHandle& character) {
  // AddKnownCharacter does not look for duplicates, so this removes every equal handle, not just
  // the first.
  known_.erase(std::remove(known_.begin(), known_.end(), character), known_.end());
}

GameObjectHandle PlayerCharacterHost::FindCharacterByUserId(uint32_t userId) const {
  for (const GameObjectHandle& character : known_) {
    const auto* player = character.GetInterface<IPlayerCharacter>();
    // The id is cast to the signed type of the character number. Handles that yield no player
    // interface are passed over.
    if (player != nullptr && player->GetCharacterNumber() == static_cast<int32_t>(userId)) return character;
  }
  return GameObjectHandle();
}

void PlayerCharacterHost::SetLastFailure(int32_t code, const oStringA& text) {
  failure_.code = code;
  failure_.text = text;
  failure_.set = true;
}

void PlayerCharacterHost::RequestUserData() {
  rereadUser_ = true;
  const uint32_t state = slot_.GetState();
  // Update leaves the frame list once it returns true, so a reread has to subscribe again. A slot
  // that is live or pending is left alone, as it will see the flag anyway.
  if (activated_ && state != SubscriberSlot::kLive && state != SubscriberSlot::kPending) {
    SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  }
}

// Spreads one request over many frames: the first call with the login up sends it, later ones
// advance it, and the last takes the reply. False keeps the poll in the list, also after a
// failure.
bool PlayerCharacterHost::Update(float) {
  if (user_.loaded && !rereadUser_) return true;
  const auto* login = LookupInterface<oWeb::IWebApiLogin>();
  if (login == nullptr || !login->IsLoggedIn()) return false;
  // Covers both the first request and one that is neither pending nor finished, which is replaced.
  if (userRequest_ == nullptr || (!userRequest_->IsPending() && !userRequest_->IsFinished())) {
    userRequest_ = std::make_unique<UserRequest>(this);
    userRequest_->Send(WebRequestParams::Empty());
    return false;
  }
  if (!userRequest_->IsFinished() && !userRequest_->Update()) return false;
  const bool accepted = userRequest_->Succeeded() && TakeUserReply(userRequest_->GetReplyText());
  // Dropped whatever the outcome, so after a failed or refused reply the next frame with a login
  // sends a new request.
  userRequest_.reset();
  if (accepted) {
    // Cleared on acceptance alone; otherwise data that was already loaded would end the poll
    // before the reread succeeded.
    rereadUser_ = false;
    ObjectLogFormat(1, "PlayerCharacterHost: user data of user %u, %u commanders", GetLocalUserId(),
                    static_cast<unsigned>(user_.commanders.size()));
  }
  return accepted;
}
