// The player character host: the user reply it accepts or refuses whole,
// the placeholder and commander characters it creates (none without a
// commander), the known characters and the last failure.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/objects/object_factory.h"
#include "game/commander/character_component.h"
#include "game/commander/player_character_host.h"
#include "game/commander/user_reply.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/commander/commander_fixtures.h"

namespace {

using object_test::ObjectWorld;

// Names travel as hex digits: 4A6F65 reads as "Joe" and 4142 as "AB". Some entries are bad on
// purpose: commander 43's name holds a G, which is no hex digit, commander 44 has no credits, and
// group 6 lacks its member count and pending value. One commander and one group are left once
// these are skipped.
const char kUserReply[] =
    "<reply><user><id>7</id><commsID>99</commsID><displayName>4A6F65</displayName></user>"
    "<commanders><c><id>42</id><name>5354414E442D494E2050494C4F54</name><credits>1000</credits></c>"
    "<c><id>43</id><name>4G</name><credits>1</credits></c><c><id>44</id><name>41</name></c></commanders>"
    "<privategroups><g><id>5</id><name>4142</name><numberOfMembers>3</numberOfMembers><pending>0</pending></g>"
    "<g><id>6</id><name>41</name></g></privategroups>"
    "<lastCommanderName>4142</lastCommanderName></reply>";

TEST(UserReply, AcceptedWholeOrNotAtAll) {
  UserData data;
  ASSERT_TRUE(ReadUserReply(oStringA(kUserReply), data));
  EXPECT_TRUE(data.loaded);
  EXPECT_EQ(data.userId, 7u);
  EXPECT_EQ(data.commsId, 99u);
  EXPECT_EQ(std::string(data.displayName.Text()), "Joe");
  EXPECT_EQ(std::string(data.lastCommanderName.Text()), "AB");
  ASSERT_EQ(data.commanders.size(), 1u);  // a bad name and a missing value are skipped
  EXPECT_EQ(data.commanders[0].id, 42u);
  EXPECT_EQ(data.commanders[0].credits, 1000);
  ASSERT_EQ(data.privateGroups.size(), 1u);
  EXPECT_EQ(data.privateGroups.at(5).members, 3u);
  // The pending value 0 in group 5 reads as canAccept false.
  EXPECT_FALSE(data.privateGroups.at(5).canAccept);

  // In order: no privategroups element, no commsID, a display name of a single hex digit, and text
  // that does not parse. An empty commanders or privategroups element is not what gets a reply
  // refused here; it is the absent element or value.
  const char* const kRefused[] = {
      "<reply><user><id>1</id><commsID>2</commsID><displayName>41</displayName></user><commanders/></reply>",
      "<reply><user><id>1</id><displayName>41</displayName></user><commanders/><privategroups/></reply>",
      "<reply><user><id>1</id><commsID>2</commsID><displayName>4</displayName></user><commanders/>"
      "<privategroups/></reply>",
      "not xml",
  };
  for (const char* reply : kRefused) {
    SCOPED_TRACE(reply);
    // The copy starts from the accepted data, so a read that wrote some fields before refusing
    // would show: the refused replies carry user id 1, and 7 must still be there afterwards.
    UserData kept = data;
    EXPECT_FALSE(ReadUserReply(oStringA(reply), kept));
    EXPECT_EQ(kept.userId, 7u);
    EXPECT_EQ(kept.commanders.size(), 1u);
  }
}

// Holds plain pointers and owns nothing. HostWorld keeps the prototypes themselves in prototypes_,
// and those must live as long as lookups can reach them.
class Prototypes final : public IPrototypeSource {
 public:
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : list) {
      if (prototype->Name() == name) return prototype;
    }
    // An unknown name gives null rather than a failure.
    return nullptr;
  }
  std::vector<const ObjectPrototype*> list;
};

// Builds a live root object that carries the host, with a second prototype, "PlayerCharacter",
// ready for the host to spawn. The character prototype has to be in the source's list before a
// test calls CreateCharacter.
class HostWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    factory_->SetSource(&source_);
    // The factory is registered under its spawner interface. The cast fixes which base the stored
    // pointer refers to, so that whoever looks the interface up gets a matching pointer.
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerCharacter"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("CharacterComponent", &byte, 1));
    source_.list.push_back(prototypes_.back().get());
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    // The host's component data is the placeholder's name with its ending zero: 11 letters and the
    // zero make 12 bytes. The same text comes back later as the placeholder character's commander
    // name.
    const char name[] = "Placeholder";
    ASSERT_TRUE(prototypes_.back()->AddComponent("PlayerCharacterHost", name, sizeof name));
    GameObject* root = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(root, nullptr);
    root->GoLive();
    system_->RunPass(0.016f);
    host_ = static_cast<PlayerCharacterHost*>(root->QueryInterface(InterfaceIdFor<PlayerCharacterHost>()));
    ASSERT_NE(host_, nullptr);
  }
  // Asks through the host's present handle at each call, so the result follows a destroy and a new
  // create instead of keeping a pointer to the old character.
  IPlayerCharacter* Character() { return host_->GetCommanderObject().GetInterface<IPlayerCharacter>(); }

  Prototypes source_;
  // Fixture members are constructed before SetUp runs, so both component types exist by the time
  // the prototypes name them.
  ComponentType<CharacterComponent> characterType_{"CharacterComponent", 20};
  ComponentType<PlayerCharacterHost> hostType_{"PlayerCharacterHost", 1};
  PlayerCharacterHost* host_ = nullptr;
};

TEST_F(HostWorld, ThePlaceholderAndTheCommanderCharacter) {
  // The host is the hierarchy's player service: its held character is the
  // local player's, and there is none before it makes one.
  const auto* players = static_cast<const IPlayerService*>(
      GameObject::FromHandle(host_->GetOwnerHandle())->QueryInterface(InterfaceIdFor<IPlayerService>()));
  ASSERT_NE(players, nullptr);
  EXPECT_FALSE(players->GetLocalCharacter().IsSet());
  // Kind 0 is the placeholder. It needs no user reply, which is why it works at this point while
  // kind 1 does not.
  host_->CreateCharacter(0);
  ASSERT_NE(Character(), nullptr);
  EXPECT_EQ(players->GetLocalCharacter(), host_->GetCommanderObject());
  EXPECT_FALSE(players->GetLocalShip().IsSet());
  EXPECT_EQ(std::string(Character()->GetCommanderName().Text()), "Placeholder");
  EXPECT_EQ(Character()->GetKind(), 0);
  EXPECT_TRUE(Character()->IsLocalCharacter());
  // The handle is copied first because DestroyCharacter clears the host's own at once, while the
  // object itself goes down over later passes. The copy is what PassUntil watches.
  const GameObjectHandle placeholder = host_->GetCommanderObject();
  host_->DestroyCharacter();
  EXPECT_FALSE(host_->GetCommanderObject().IsSet());
  EXPECT_FALSE(players->GetLocalCharacter().IsSet());
  PassUntil([&] { return !placeholder.IsGoingLiveOrLater(); });

  // Without the user data there is no commander to make a character of.
  host_->CreateCharacter(1);
  EXPECT_FALSE(host_->GetCommanderObject().IsSet());
  // The refused create leaves its reason in the last failure, which stays until it is cleared; a
  // cleared failure has code -1.
  EXPECT_TRUE(host_->GetLastFailure().set);
  host_->ClearLastFailure();
  EXPECT_EQ(host_->GetLastFailure().code, -1);

  ASSERT_TRUE(host_->TakeUserReply(oStringA(kUserReply)));
  EXPECT_EQ(host_->GetLocalUserId(), 7u);
  EXPECT_EQ(host_->GetTalkSessionId(), 99u);
  EXPECT_EQ(host_->FindCommanderSummary(42)->credits, 1000);
  // Commander 43 was skipped when the reply was read, so a lookup gives null. Callers have to
  // check before they use the summary.
  EXPECT_EQ(host_->FindCommanderSummary(43), nullptr);
  // The same call that failed above now succeeds, as the reply has supplied commander 42 with its
  // name and id.
  host_->CreateCharacter(1);
  ASSERT_NE(Character(), nullptr);
  EXPECT_EQ(Character()->GetKind(), 1);
  EXPECT_EQ(Character()->GetCommanderId(), 42u);
  EXPECT_EQ(std::string(Character()->GetCommanderName().Text()), "STAND-IN PILOT");
  EXPECT_TRUE(Character()->IsServerCommander());
  EXPECT_FALSE(host_->GetCharacterShip().IsSet());
}

TEST_F(HostWorld, KnownCharacters) {
  host_->CreateCharacter(0);
  const GameObjectHandle first = host_->GetCommanderObject();
  host_->AddKnownCharacter(first);
  // The list takes what it is given: an empty handle and a repeat each add an entry, so three
  // calls make three entries.
  host_->AddKnownCharacter(GameObjectHandle());
  host_->AddKnownCharacter(first);
  EXPECT_EQ(host_->GetPlayerObjects().size(), 3u);
  EXPECT_EQ(host_->FindCharacterByUserId(7), GameObjectHandle());
  // Removal takes out both entries of the same handle, 3 - 2 = 1, and leaves the empty one.
  host_->RemoveKnownCharacter(first);
  EXPECT_EQ(host_->GetPlayerObjects().size(), 1u);
}

// The deleted save's reply becomes the current record; a document that
// cannot be read leaves none, and dropping the commander drops it too.
TEST_F(HostWorld, ACommanderDocumentBecomesTheCurrentRecordUntilTheCommanderIsDropped) {
  using commander_test::CommanderParts;
  using commander_test::Document;
  using commander_test::Without;
  EXPECT_FALSE(host_->HasCurrentRecord());
  // A document without a save still gives the record.
  ASSERT_TRUE(host_->TakeCommanderDocument(oStringA(Document(CommanderParts("")).c_str())));
  ASSERT_TRUE(host_->HasCurrentRecord());
  EXPECT_EQ(host_->CurrentRecord()->id, 42u);
  EXPECT_EQ(std::string(host_->CurrentRecord()->name.Text()), "STAND-IN PILOT");
  EXPECT_EQ(host_->CurrentRecord()->credits, 1000);

  for (const std::string& bad : {Document(Without(CommanderParts(""), "credits")), std::string("not xml")}) {
    SCOPED_TRACE(bad.substr(0, 40));
    // A good document goes in before each bad one, so there is a record to lose. Without it the
    // checks below would pass even if a failed read left the old record in place.
    ASSERT_TRUE(host_->TakeCommanderDocument(oStringA(Document(CommanderParts("")).c_str())));
    EXPECT_FALSE(host_->TakeCommanderDocument(oStringA(bad.c_str())));
    EXPECT_FALSE(host_->HasCurrentRecord());
    EXPECT_EQ(host_->CurrentRecord(), nullptr);
  }

  host_->CreateCharacter(0);
  // Both a character and a record are present before the release, so the two checks after it show
  // that one call clears both.
  ASSERT_TRUE(host_->TakeCommanderDocument(oStringA(Document(CommanderParts("")).c_str())));
  host_->ReleaseCommanderObject();
  EXPECT_FALSE(host_->GetCommanderObject().IsSet());
  EXPECT_FALSE(host_->HasCurrentRecord());
}

}  // namespace
