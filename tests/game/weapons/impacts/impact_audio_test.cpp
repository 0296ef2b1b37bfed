/*
 * Plays hits through ImpactAudio and compares the exact sound names and reports that come out with
 * expected lists. A firing ship's handle goes into the constructor, Start sets the mode and the
 * damage, PlayImpactSounds handles a hit, and Stop or destruction ends a running continuous sound.
 * Recording doubles keep what was posted, created, stopped and released, and several tests clear
 * the posted list between steps to see one step alone. The later tests add doubles for the audio
 * conditions, the player manager and a hardpoint's mix, to check who is told about a hit.
 */
#include "game/weapons/impacts/impact_audio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/interfaces/hardpoint_audio.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/player_manager.h"
#include "game/interfaces/surface_names.h"
#include "tests/game/weapons/impacts/impact_test_world.h"

namespace impact_audio_test {

using impact_test::RecordingAudio;
using impact_test::RecordingReceiver;
using impact_test::TestBodyOwner;

class ImpactSounds : public impact_test::ImpactWorld {
 protected:
  // A weapon dealing only thermal damage, with unit multipliers.
  static DamageParams Thermal() {
    DamageParams damage;
    damage.amounts[static_cast<uint32_t>(DamageKind::Thermic)] = 10.0f;
    return damage;
  }
  // With a multiplier of 1 and the default offsets, a kind's weight equals its damage. Thermal()
  // then gives 1 x 10 = 10 for the thermic kind, which is positive and so can add a name of its
  // own.
  static ImpactAudio::SoundWeights Unit() {
    ImpactAudio::SoundWeights weights;
    for (float& m : weights.multipliers) m = 1.0f;
    return weights;
  }
  RecordingAudio audio_;
};

// The player is involved when its ship fires or when the struck receiver is local. The damage
// kinds add names only in those cases: the two hits between other ships deal the same thermal
// damage but post the surface name alone.
TEST_F(ImpactSounds, NamesFollowThePointOfViewTheSurfaceAndTheDamageKinds) {
  const GameObjectHandle player = Make(*localShip_);
  const GameObjectHandle enemy = Make(*otherShip_);
  struct Case {
    const char* name;
    bool playerFires;
    bool playerStruck;
    ImpactAudio::Mode mode;
    uint32_t surface;
    std::vector<std::string> posted;
    std::vector<std::string> atStop;
  };
  // A continuous hit posts a name with b before the last letter, and Stop posts the same name with
  // e instead: ShipShield_bs_Impact is followed by ShipShield_es_Impact. An individual hit leaves
  // nothing for Stop to post. A hit without a surface still plays, under the invalid group's name.
  const Case cases[] = {
      {"the player's shot on an enemy hull",
       true,
       false,
       ImpactAudio::kIndividual,
       SurfaceIds::Make(0, 0),
       {"ShipMetal_i_Impact", "Thermic_i_Impact"},
       {}},
      {"an enemy beam on the player's shield",
       false,
       true,
       ImpactAudio::kContinuous,
       SurfaceIds::Make(0, 1),
       {"ShipShield_bs_Impact", "Thermic_bs_Impact"},
       {"ShipShield_es_Impact", "Thermic_es_Impact"}},
      {"two other ships, individual",
       false,
       false,
       ImpactAudio::kIndividual,
       SurfaceIds::Make(1, 1),
       {"StationGlass_o_Impact"},
       {}},
      {"two other ships, continuous",
       false,
       false,
       ImpactAudio::kContinuous,
       SurfaceIds::Make(2, 0),
       {"AstroidRock_bo_Impact"},
       {"AstroidRock_eo_Impact"}},
      {"no surface",
       true,
       false,
       ImpactAudio::kIndividual,
       SurfaceIds::kNone,
       {"InvalidSurfaceGroup_i_Impact", "Thermic_i_Impact"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAudio audio;
    RecordingReceiver receiver;
    receiver.local = c.playerStruck;
    TestBodyOwner struck;
    struck.receiver = &receiver;
    {
      // The inner scope destroys sounds while audio is still alive, so the checks after the brace
      // can see what the destructor did.
      ImpactAudio sounds(&audio, c.playerFires ? player : enemy, GameObjectHandle());
      sounds.Start(c.mode, Thermal());
      sounds.PlayImpactSounds(oVector4(1.0f, 2.0f, 3.0f, 1.0f), c.surface, &struck, Unit());
      EXPECT_EQ(audio.posted, c.posted);
      // Asserted rather than expected, because the next check indexes the first created object.
      // That object must sit at the hit position, whose third lane is 3.
      ASSERT_EQ(audio.created, std::vector<std::string>{"impact/120"});
      EXPECT_FLOAT_EQ(audio.objects[0]->position.Lane(2), 3.0f);
      audio.posted.clear();
      sounds.Stop();
      EXPECT_EQ(audio.posted, c.atStop);
      // Emptied again so that a name found after the scope can only come from the destructor.
      audio.posted.clear();
    }
    // Destruction posts nothing more once stopped and lets the sounds run
    // out.
    EXPECT_TRUE(audio.posted.empty());
    EXPECT_EQ(audio.stops, 0);
    EXPECT_EQ(audio.released, 1);
  }
}

// The first hit decides the name for the whole run. The shield is struck first, so the later hit
// on metal posts nothing and the end is also named after the shield.
TEST_F(ImpactSounds, AContinuousSoundBeginsOnceAndEndsOnceWhateverItHits) {
  const GameObjectHandle enemy = Make(*otherShip_);
  RecordingReceiver receiver;
  receiver.local = true;
  TestBodyOwner struck;
  struck.receiver = &receiver;
  ImpactAudio sounds(&audio_, enemy, GameObjectHandle());
  sounds.Start(ImpactAudio::kContinuous, DamageParams());
  // Default weights give no kind a positive weight, which keeps the expected lists down to surface
  // names.
  ImpactAudio::SoundWeights none;
  sounds.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(0, 1), &struck, none);
  sounds.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(0, 0), &struck, none);
  EXPECT_EQ(audio_.posted, std::vector<std::string>{"ShipShield_bs_Impact"});
  sounds.Stop();
  sounds.Stop();
  EXPECT_EQ(audio_.posted, (std::vector<std::string>{"ShipShield_bs_Impact", "ShipShield_es_Impact"}));
  // A new hit after the stop begins again.
  sounds.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(0, 0), &struck, none);
  EXPECT_EQ(audio_.posted.back(), "ShipMetal_bs_Impact");
}

// The destructor has work to do only if end names are still pending. It then posts them and stops
// the audio object, while in the other two cases the object is released without a stop.
TEST_F(ImpactSounds, DestructionEndsOnlyARunningContinuousSound) {
  const GameObjectHandle enemy = Make(*otherShip_);
  struct Case {
    const char* name;
    ImpactAudio::Mode mode;
    bool stoppedFirst;
    std::vector<std::string> atDestruction;
    int stops;
  };
  const Case cases[] = {
      {"an individual hit runs out", ImpactAudio::kIndividual, false, {}, 0},
      {"a running continuous sound ends and stops", ImpactAudio::kContinuous, false, {"ShipMetal_eo_Impact"}, 1},
      {"a continuous sound already ended", ImpactAudio::kContinuous, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAudio audio;
    {
      ImpactAudio sounds(&audio, enemy, GameObjectHandle());
      sounds.Start(c.mode, DamageParams());
      // A null struck owner is accepted and does not count as the player, hence the eo form of the
      // expected end name.
      sounds.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(0, 0), nullptr, ImpactAudio::SoundWeights());
      if (c.stoppedFirst) sounds.Stop();
      // Drops the names from the hit and from Stop, leaving the destructor's own posts to compare.
      audio.posted.clear();
    }
    EXPECT_EQ(audio.posted, c.atDestruction);
    EXPECT_EQ(audio.stops, c.stops);
    EXPECT_EQ(audio.released, 1);
  }
  // Without an audio object (no service) nothing is posted or stopped.
  ImpactAudio silent(nullptr, enemy, GameObjectHandle());
  silent.Start(ImpactAudio::kContinuous, DamageParams());
  silent.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(0, 0), nullptr, ImpactAudio::SoundWeights());
  silent.PostAll();
  silent.Stop();
  // Started is still false after Start and a hit, since no sound could begin without the service.
  EXPECT_FALSE(silent.Started());
}

TEST_F(ImpactSounds, PostAllRepostsThePendingEndNamesAndNothingWhenThereAreNone) {
  const GameObjectHandle enemy = Make(*otherShip_);
  ImpactAudio sounds(&audio_, enemy, GameObjectHandle());
  sounds.Start(ImpactAudio::kContinuous, DamageParams());
  // No hit has come yet, so there are no end names to post, and the call must not create an audio
  // object either.
  sounds.PostAll();
  EXPECT_TRUE(audio_.created.empty());
  sounds.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(0, 1), nullptr, ImpactAudio::SoundWeights());
  audio_.posted.clear();
  // PostAll keeps the pending names, so two calls post the same end name twice.
  sounds.PostAll();
  sounds.PostAll();
  EXPECT_EQ(audio_.posted, (std::vector<std::string>{"ShipShield_eo_Impact", "ShipShield_eo_Impact"}));
  audio_.posted.clear();
  // The stop posts them once more and forgets them.
  sounds.Stop();
  sounds.PostAll();
  EXPECT_EQ(audio_.posted, std::vector<std::string>{"ShipShield_eo_Impact"});
}

// A kind's weight is multiplier x amount + offset, and its name is posted only if the result is
// above zero. Explosive gives 1 x 5 + 0 = 5 and chemical gives 0.25, so both are heard, while
// kinetic lands exactly on zero and is not.
TEST_F(ImpactSounds, DamageKindWeightsUseMultipliersAndOffsets) {
  const GameObjectHandle player = Make(*localShip_);
  ImpactAudio sounds(&audio_, player, GameObjectHandle());
  DamageParams damage;
  damage.amounts[0] = 4.0f;  // kinetic
  damage.amounts[2] = 5.0f;  // explosive
  sounds.Start(ImpactAudio::kIndividual, damage);
  ImpactAudio::SoundWeights weights;
  weights.multipliers[0] = 0.5f;
  weights.offsets[0] = -2.0f;  // 0.5 x 4 - 2 = 0: not positive
  weights.multipliers[2] = 1.0f;
  weights.offsets[5] = 0.25f;  // chemical from its offset alone
  sounds.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(3, 0), nullptr, weights);
  // The surface name comes first, then the damage kinds in index order.
  EXPECT_EQ(audio_.posted, (std::vector<std::string>{"ItemMetal_i_Impact", "Explosive_i_Impact", "Chemical_i_Impact"}));
  // The last sound weight is the sum over the kinds: 5 + 0.25 = 5.25.
  EXPECT_FLOAT_EQ(sounds.LastSoundWeight(), 5.25f);
}

// With an empty firing handle a hit has no effect at all: no audio object is created, Started
// stays false, and Stop has no end name to post.
TEST_F(ImpactSounds, ADeadOrUnboundFiringShipPlaysNothing) {
  ImpactAudio unbound(&audio_, GameObjectHandle(), GameObjectHandle());
  unbound.Start(ImpactAudio::kContinuous, Thermal());
  unbound.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(0, 0), nullptr, Unit());
  unbound.Stop();
  EXPECT_TRUE(audio_.created.empty());
  EXPECT_TRUE(audio_.posted.empty());
  EXPECT_FALSE(unbound.Started());
}

// Continuous mode needs both the flag and a beam type of 2 or 8. Type 1 with the flag, or type 2
// or 8 without it, falls back to individual hits.
TEST(ImpactAudioModes, ContinuousOnlyForContinuousBeamTypes) {
  struct Case {
    bool flag;
    uint32_t type;
    ImpactAudio::Mode mode;
  };
  const Case cases[] = {{true, 2, ImpactAudio::kContinuous},
                        {true, 8, ImpactAudio::kContinuous},
                        {true, 1, ImpactAudio::kIndividual},
                        {false, 2, ImpactAudio::kIndividual},
                        {false, 8, ImpactAudio::kIndividual}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flag << " " << c.type);
    EXPECT_EQ(ImpactAudio::ModeFor(c.flag, c.type), c.mode);
  }
  EXPECT_STREQ(ImpactAudio::DamageKindName(5), "Chemical");
  // An index just past the last kind returns a fixed text rather than reading beyond the table.
  EXPECT_STREQ(ImpactAudio::DamageKindName(6), "UNKNOWN_VALUE");
}

// Stores the reported handles in call order, so that tests can check both which ship was named and
// how often. The two location calls are ignored.
class RecordingConditions final : public IAudioConditions {
 public:
  void SetLocationFlag(uint32_t) override {}
  void ResetLocationValue() override {}
  void ReportPlayerHit(const GameObjectHandle& ship) override { hit.push_back(ship); }
  void ReportAttacker(const GameObjectHandle& ship) override { attackers.push_back(ship); }
  std::vector<GameObjectHandle> hit;
  std::vector<GameObjectHandle> attackers;
};

class FixedPlayer final : public IPlayerManager {
 public:
  GameObjectHandle GetLocalPlayerShip() const override { return ship; }
  GameObjectHandle ship;
};

// A hardpoint's impact mix.
class MixHardpoint final : public ComponentBase, public IHardpointImpactMix {
 public:
  // The prototype's AddComponent finds the class by this name, so it must be the one mixType_ is
  // built with.
  static constexpr const char* kClassName = "ImpactTestMixHardpoint";
  MixHardpoint(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHardpointImpactMix>(registry, static_cast<IHardpointImpactMix*>(this), clearing);
  }
  // Keeps each struck object instead of the latest one, which lets a test prove that a second hit
  // was not passed on.
  void SetStruckObject(const GameObjectHandle& object) override { struck.push_back(object); }
  void SetHitting(bool) override {}
  std::vector<GameObjectHandle> struck;
};

class HitReports : public ImpactSounds {
 protected:
  // Expects a live handle whose first component is the TestShip. The cast gives null if another
  // component comes first in the prototype.
  static impact_test::TestShip* ShipOf(const GameObjectHandle& handle) {
    return dynamic_cast<impact_test::TestShip*>(GameObject::FromHandle(handle)->Components()[0]);
  }
  // Being a fixture member, this type exists before a test body adds the component to a prototype
  // and outlasts the objects local to that test.
  ComponentType<MixHardpoint> mixType_{MixHardpoint::kClassName, 4};
};

// One hit is reported at two levels. The conditions and the ship's pulses get the enemy ship,
// found by going up from the struck module, while the hardpoint's mix gets the module itself.
TEST_F(HitReports, ThePlayersHitOnAModuleReportsTheShipItBelongsTo) {
  ObjectPrototype mixPrototype("MixHardpoint");
  ASSERT_TRUE(mixPrototype.AddComponent(MixHardpoint::kClassName));
  const GameObjectHandle player = Make(*localShip_);
  const GameObjectHandle hardpoint = Make(mixPrototype, player);
  const GameObjectHandle enemy = Make(*otherShip_);
  const GameObjectHandle module = Make(*plain_, enemy);
  RecordingConditions conditions;
  TestBodyOwner struck;
  struck.object = module;
  ImpactAudio sounds(&audio_, player, hardpoint);
  sounds.SetReports(&conditions, nullptr);
  sounds.Start(ImpactAudio::kIndividual, Thermal());
  sounds.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(0, 0), &struck, Unit());
  EXPECT_EQ(conditions.hit, std::vector<GameObjectHandle>{enemy});
  EXPECT_EQ(ShipOf(enemy)->pulses, "B");
  auto* mix = dynamic_cast<MixHardpoint*>(GameObject::FromHandle(hardpoint)->Components()[0]);
  EXPECT_EQ(mix->struck, std::vector<GameObjectHandle>{module});
  // Without a positive sound weight the hardpoint's mix hears nothing.
  sounds.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(0, 0), &struck, ImpactAudio::SoundWeights());
  EXPECT_EQ(mix->struck.size(), 1u);
  // The report to the conditions does not depend on the sound weight, so the second hit is counted
  // there as well.
  EXPECT_EQ(conditions.hit.size(), 2u);
}

// The roles are reversed here: the conditions and the player's ship both learn the attacker, and
// the attacking ship gets pulse A instead of B. The hit list stays empty because the player did
// not fire.
TEST_F(HitReports, AnEnemyHitOnThePlayerReportsTheAttackerEverywhere) {
  const GameObjectHandle player = Make(*localShip_);
  const GameObjectHandle enemy = Make(*otherShip_);
  RecordingConditions conditions;
  FixedPlayer players;
  players.ship = player;
  RecordingReceiver hull;
  // The player is marked in two places, by the local receiver and by the player manager's ship,
  // and the test sets both so that they agree.
  hull.local = true;
  TestBodyOwner struck;
  struck.receiver = &hull;
  struck.object = player;
  ImpactAudio sounds(&audio_, enemy, GameObjectHandle());
  sounds.SetReports(&conditions, &players);
  sounds.Start(ImpactAudio::kIndividual, Thermal());
  sounds.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(0, 0), &struck, Unit());
  EXPECT_EQ(conditions.attackers, std::vector<GameObjectHandle>{enemy});
  EXPECT_EQ(ShipOf(player)->attacker, enemy);
  EXPECT_EQ(ShipOf(enemy)->pulses, "A");
  EXPECT_TRUE(conditions.hit.empty());
}

// Damage and weights are positive as in the tests above, so the silence comes only from the player
// being neither the firing nor the struck ship.
TEST_F(HitReports, HitsBetweenOtherShipsReportNothing) {
  const GameObjectHandle enemy = Make(*otherShip_);
  const GameObjectHandle other = Make(*otherShip_);
  RecordingConditions conditions;
  TestBodyOwner struck;
  struck.object = other;
  ImpactAudio sounds(&audio_, enemy, GameObjectHandle());
  sounds.SetReports(&conditions, nullptr);
  sounds.Start(ImpactAudio::kIndividual, Thermal());
  sounds.PlayImpactSounds(oVector4::Zero(), SurfaceIds::Make(0, 0), &struck, Unit());
  EXPECT_TRUE(conditions.hit.empty());
  EXPECT_TRUE(conditions.attackers.empty());
  EXPECT_TRUE(ShipOf(other)->pulses.empty());
  EXPECT_TRUE(ShipOf(enemy)->pulses.empty());
}

}  // namespace impact_audio_test
