// A computer-flown ship's comms over its chat and chatter: what is sent,
// who hears what the chat delivers (in order, once each, a listener that
// leaves mid-message not told), what is said, and a ship without a chat.
#include "game/ai_pilots/ship_comms_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The ship's chat and chatter, recording.
class Radio final : public ComponentBase, public ITextChat, public IChatter {
 public:
  Radio(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ITextChat>(registry, this, clearing);
    RegisterInterface<IChatter>(registry, this, clearing);
  }
  void SendTo(const GameObjectHandle& target, int32_t kind, const oStringA& text,
              const GameObjectHandle& extra) override {
    // Only the equality of target and extra is noted, as " about it", so the expected strings need
    // no handles.
    sent.push_back("to " + std::to_string(kind) + " '" + text.Text() + "'" + (target == extra ? " about it" : ""));
  }
  void SendToParticipants(int32_t kind, const oStringA& text, const GameObjectHandle&) override {
    sent.push_back("all " + std::to_string(kind) + " '" + std::string(text.Text()) + "'");
  }
  // Keeps duplicates on purpose of checking: a component that registered twice would show up as a
  // listener count of 2.
  void AddListener(ITextChatListener* listener) override { listeners.push_back(listener); }
  void RemoveListener(ITextChatListener* listener) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  }
  void SetChatterName(const oStringA&) override {}
  bool Say(const char* category, const GameObjectHandle& target) override {
    said.push_back(std::string(category) + (target.IsSet() ? " to one" : " to all"));
    return true;
  }
  void Deliver(const GameObject* from, int32_t kind, const char* text) {
    // Walks a copy, so a listener may add or remove itself at the chat while being told without
    // upsetting the loop.
    const std::vector<ITextChatListener*> now = listeners;
    for (ITextChatListener* listener : now) {
      // A null sender becomes an empty handle. The text is always wrapped in a string, so an empty
      // message reaches the listener as "" and not as null.
      listener->OnTextChat(from != nullptr ? from->Handle() : GameObjectHandle(), kind, oStringA(text), {});
    }
  }

  std::vector<ITextChatListener*> listeners;
  std::vector<std::string> sent, said;
};

// Writes down each message it hears and can remove another listener while doing so. A default-made
// Ear has no list to write to and must not be sent a message.
struct Ear final : IShipCommsListener {
  Ear() = default;
  Ear(std::string n, std::vector<std::string>* h, IShipComms* c) : name(std::move(n)), heard(h), comms(c) {}
  void OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char* text) override {
    // Null text is written as null without quotes, which keeps it apart from an empty string in
    // the expectations.
    heard->push_back(name + " " + std::to_string(kind) + (text != nullptr ? std::string(" '") + text + "'" : " null") +
                     (sender.IsSet() ? " from one" : ""));
    // Runs while the comms are still handing out the current message, which is the moment the
    // removal test needs.
    if (leaveWith != nullptr) comms->RemoveListener(leaveWith);
  }
  std::string name;
  std::vector<std::string>* heard = nullptr;
  IShipComms* comms = nullptr;
  IShipCommsListener* leaveWith = nullptr;
};

class ShipComms : public object_test::ObjectWorld {
 protected:
  // A live ship with the comms and, when asked, the radio.
  GameObjectHandle Ship(bool radio) {
    // The two kinds of ship need separate prototype names because their component lists differ.
    ObjectPrototype& prototype = Prototype(radio ? "RadioShip" : "MuteShip", {});
    if (radio) {
      EXPECT_TRUE(prototype.AddComponent("Radio"));
    }
    EXPECT_TRUE(prototype.AddComponent("ShipComms"));
    const GameObjectHandle ship = Create(prototype);
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_TRUE(ship.IsLive());
    return ship;
  }

  ComponentType<Radio> radioType_{"Radio", 4};
  ComponentType<ShipCommsComponent> commsType_{ShipCommsComponent::kClassName, 4};
};

TEST_F(ShipComms, MessagesAndChatterGoOutThroughTheShipsChatAndChatter) {
  const GameObjectHandle ship = Ship(true);
  const GameObjectHandle other = Ship(true);
  auto* comms = ship.GetInterface<IShipComms>();
  auto* speaker = ship.GetInterface<IChatterSpeaker>();
  // The chat interface is offered by Radio itself, so the downcast holds and gives access to what
  // was recorded.
  auto* radio = static_cast<Radio*>(ship.GetInterface<ITextChat>());
  ASSERT_NE(comms, nullptr);
  ASSERT_NE(speaker, nullptr);
  comms->SendToShip(other, 3, "$Pirate_Demand;", other);
  // Null text is still sent, as an empty string.
  comms->SendToShip(other, 7, nullptr, GameObjectHandle());
  comms->Broadcast(8, "$Refuse;", GameObjectHandle());
  EXPECT_EQ(radio->sent, (std::vector<std::string>{"to 3 '$Pirate_Demand;' about it", "to 7 ''", "all 8 '$Refuse;'"}));
  speaker->Say("Pirate_Arrival", GameObjectHandle());
  speaker->Say("Pirate_OnSatisfactoryCargoDropped", other);
  // A null category is dropped before it reaches the chatter: three calls to Say leave two
  // entries.
  speaker->Say(nullptr, other);
  EXPECT_EQ(radio->said,
            (std::vector<std::string>{"Pirate_Arrival to all", "Pirate_OnSatisfactoryCargoDropped to one"}));
}

TEST_F(ShipComms, ListenersHearEachDeliveredMessageInOrderOnce) {
  const GameObjectHandle ship = Ship(true);
  const GameObjectHandle sender = Ship(true);
  auto* comms = ship.GetInterface<IShipComms>();
  auto* radio = static_cast<Radio*>(ship.GetInterface<ITextChat>());
  // The comms have put themselves on the ship's chat once by the time the ship is live; no test
  // code does it.
  ASSERT_EQ(radio->listeners.size(), 1u);
  std::vector<std::string> heard;
  Ear first{"first", &heard, comms}, second{"second", &heard, comms}, third{"third", &heard, comms};
  comms->AddListener(&first);
  comms->AddListener(&second);
  // A second add of the same listener changes nothing, neither its count nor its place: first is
  // told once and stays ahead of second. The null added below is ignored too.
  comms->AddListener(&first);
  comms->AddListener(&third);
  comms->AddListener(nullptr);
  radio->Deliver(GameObject::FromHandle(sender), 3, "$Demand;");
  // Empty text from the chat is passed on as null, hence "first 7 null" below.
  radio->Deliver(nullptr, 7, "");
  EXPECT_EQ(heard,
            (std::vector<std::string>{"first 3 '$Demand;' from one", "second 3 '$Demand;' from one",
                                      "third 3 '$Demand;' from one", "first 7 null", "second 7 null", "third 7 null"}));

  // The second, hearing a message, sends the third away: it is not told.
  heard.clear();
  // The third is later in the order, so at the time of its removal it has not yet been told of
  // this message.
  second.leaveWith = &third;
  radio->Deliver(nullptr, 8, "$No;");
  EXPECT_EQ(heard, (std::vector<std::string>{"first 8 '$No;'", "second 8 '$No;'"}));
  comms->RemoveListener(&first);
  heard.clear();
  // Stops the second from removing anyone, so the single entry below shows that the earlier
  // removal of the third lasted.
  second.leaveWith = nullptr;
  radio->Deliver(nullptr, 3, "x");
  EXPECT_EQ(heard, (std::vector<std::string>{"second 3 'x'"}));
}

TEST_F(ShipComms, AShipWithoutAChatSendsAndHearsNothing) {
  const GameObjectHandle ship = Ship(false);
  auto* comms = ship.GetInterface<IShipComms>();
  ASSERT_NE(comms, nullptr);
  // There is no radio to record anything here; these calls only have to return without a chat or
  // chatter to pass them to.
  comms->SendToShip(ship, 3, "x", ship);
  comms->Broadcast(3, "x", ship);
  ship.GetInterface<IChatterSpeaker>()->Say("Pirate_Arrival", ship);
  Ear ear;
  comms->AddListener(&ear);
  // The comms keep their own listener list, so adding works without a chat even though no message
  // will come from one.
  EXPECT_EQ(static_cast<ShipCommsComponent*>(comms)->ListenerCount(), 1u);
}

}  // namespace
