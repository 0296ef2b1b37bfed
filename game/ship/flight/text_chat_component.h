// TextChatComponent (key 0xF72F178F): a ship's text chat (ITextChat).
// SendTo hands a text to a target ship's chat once the target is live and
// its pilot's user is not on the local ignore list; between two ships that
// users fly it first logs the text with the web API (POST
// "1.5/vantor/user/textchatlog", query "textTime=<s>&type=sent&toUser=<u>
// &fromUser=<u>", the text as the body, sent once, the reply not read).
// Deliver and DeliverNotice are remote methods run on the machine with
// authority over the recipient (route 8): Deliver gives the text to the
// listeners in the order they were added, DeliverNotice tells the social
// lists of a chat from a user (not on AI-piloted ships). The local
// player's ship registers its chat with the comms panel while active. A
// frame-update pass is held while active; it does no work. Pooled (32).
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/handle_argument.h"
#include "game/interfaces/text_chat.h"
#include "src/core/app/subscriber_hub.h"

class TextChatComponent final : public ComponentBase, public ITextChat {
 public:
  static constexpr const char* kClassName = "TextChatComponent";
  static constexpr uint32_t kClassKey = 0xF72F178Fu;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr const char* kLogPath = "1.5/vantor/user/textchatlog";

  TextChatComponent(GameObject* owner, const void* data);
  ~TextChatComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  // ITextChat.
  void SendTo(const GameObjectHandle& target, int32_t kind, const oStringA& text,
              const GameObjectHandle& extra) override;
  void SendToParticipants(int32_t kind, const oStringA& text, const GameObjectHandle& extra) override;
  void AddListener(ITextChatListener* listener) override;
  void RemoveListener(ITextChatListener* listener) override;
  void Deliver(const GameObjectHandle& from, int32_t kind, const oStringA& text,
               const GameObjectHandle& extra) override;
  void DeliverNotice(const GameObjectHandle& from, int32_t kind) override;

  // The query of a log request: the time in seconds ("%f"), the type and
  // the two user ids as unsigned 32-bit numbers.
  static oStringA LogQuery(float seconds, const char* type, int32_t toUser, int32_t fromUser);

  bool IsRegistered() const { return registered_; }
  int32_t UserId() const { return userId_; }
  // The handle of the last log request sent (0: none sent).
  uint32_t LastLogHandle() const { return lastLog_; }

 private:
  void TakeDelivery(const GameObjectHandle& from, int32_t kind, const oStringA& text, const GameObjectHandle& extra);
  void TakeNotice(const GameObjectHandle& from, int32_t kind);
  void SendLog(float seconds, int32_t toUser, int32_t fromUser, const oStringA& text);

  bool registered_ = false;
  int32_t userId_ = -1;
  uint32_t lastLog_ = 0;
  std::vector<ITextChatListener*> listeners_;
  TypedRemoteMethod<GameObjectHandle, int32_t, oStringA, GameObjectHandle>* deliver_ = nullptr;
  TypedRemoteMethod<GameObjectHandle, int32_t>* deliverNotice_ = nullptr;
  UpdateSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<TextChatComponent, &TextChatComponent::slot_, float, &TextChatComponent::Update> kPass;
};
