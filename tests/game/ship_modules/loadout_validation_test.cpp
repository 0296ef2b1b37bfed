/*
 * Runs the loadout rules on small ships held in memory and checks the returned flag, the problem
 * mask and the text keys together. Each case of the table puts one candidate module into one slot
 * of a fresh valid ship, so a reported problem comes from that case's own changes. Two further
 * tests call the count rules and the category search directly, without a ship.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ship_modules/loadout_validation.h"

namespace {

using namespace LoadoutCategory;

LoadoutModule Mod(std::vector<uint32_t> bits, float mass = 1.0f) {
  LoadoutModule m;
  m.present = true;
  // Categories add up by OR, so one module can belong to several: {kFuelScoop, kRefinery} gives a
  // module with both bits set.
  for (uint32_t bit : bits) m.category |= Bit(bit);
  m.mass = mass;
  return m;
}

LoadoutModule Drawing(std::vector<uint32_t> bits, float draw) {
  LoadoutModule m = Mod(bits);
  m.hasPowerDraw = true;
  m.powerDraw = draw;
  return m;
}

// A valid ship: FSD, life support, sensors, distributor, tank, engine,
// generator, cargo rack (slots 0-7), each vital module drawing 1.
struct Ship {
  Ship() {
    fitted = {Drawing({kFrameShiftDrive}, 1),
              Drawing({kLifeSupport}, 1),
              Drawing({kRadar}, 1),
              Drawing({kPowerDistributorModule}, 1),
              Drawing({kFuelTank}, 1),
              Mod({kMainEngine}),
              Mod({kGenerator}),
              Mod({kCargoRack})};
    // These indexes rely on the order of the list above: 4 is the tank, 5 the engine, 6 the
    // generator and 7 the rack. The output of 5 equals the five draws of 1, so the ship sits
    // exactly at the power limit and a further vital draw breaks it.
    fitted[4].fuelCapacity = 4.0f;
    fitted[5].engineMassLimit = 100.0f;
    fitted[6].powerOutput = 5.0f;
    fitted[7].cargoCapacity = 8.0f;
    figures.ladenMass = 50.0f;
    figures.hullMass = 30.0f;
    figures.cargoCapacity = 8;
    figures.cargoUsed = 0;
  }
  std::vector<LoadoutModule> fitted;
  LoadoutShipFigures figures;
};

std::vector<std::string> Texts(const oArray<oStringA>& texts) {
  std::vector<std::string> out;
  for (const oStringA& t : texts) out.push_back(t.Text());
  return out;
}

TEST(LoadoutValidation, ChecksTheChangedLoadoutAndCollectsEveryViolation) {
  struct Case {
    const char* what;
    bool shieldFitted;  // a shield generator in slot 8
    // Index that the candidate takes over; 99 lies past the eight fitted modules and leaves the
    // ship unchanged.
    uint32_t slot;
    LoadoutModule candidate;
    int32_t cargoUsed;
    uint32_t mask;
    std::vector<std::string> texts;
  };
  LoadoutModule shield = Mod({kShieldGenerator});
  shield.shieldMaxHullMass = 100.0f;
  LoadoutModule hungryShield = Drawing({kShieldGenerator}, 0.5f);  // vital: 5.5 drawn against 5 made
  hungryShield.shieldMaxHullMass = 100.0f;
  LoadoutModule drivenShield = Drawing({kShieldGenerator, kFrameShiftDrive}, 4.0f);
  drivenShield.shieldMaxHullMass = 10.0f;  // the hull is 30
  LoadoutModule smallerRack = Mod({kCargoRack});
  smallerRack.cargoCapacity = 3.0f;
  // Only the count and power rules yield a text here: 0x40, 0x80 and 0x100 appear in the mask with
  // no key of their own. In the case with several problems the shield replaces the generator, so 5
  // + 4 = 9 is drawn against 0 made, its FSD bit is a second one, and its limit of 10 is below the
  // hull's 30.
  const Case cases[] = {
      {"the valid ship as it is (power made equals the vital draw)", false, 99, LoadoutModule(), 0, 0, {}},
      {"the only FSD replaced by a heat sink",
       false,
       0,
       Mod({11}),
       0,
       0x08,
       {"$OutfittingLoadoutProblem_MustHaveAnFSD;"}},
      {"a first shield generator", false, 7, shield, 0, 0, {}},
      {"a second shield generator",
       true,
       7,
       shield,
       0,
       0x10,
       {"$OutfittingLoadoutProblem_NoMoreThanOneShieldGenerator;"}},
      {"a vital draw above the power made",
       false,
       7,
       hungryShield,
       0,
       0x20,
       {"$OutfittingLoadoutProblem_NotEnoughPowerToSupportVitalModules;"}},
      {"a scoop and refinery in one counts for both rules", false, 7, Mod({kFuelScoop, kRefinery}), 0, 0, {}},
      {"several at once: counts in rule order, power last",
       false,
       6,
       drivenShield,
       0,
       0x08 | 0x10 | 0x20 | 0x80,
       {"$OutfittingLoadoutProblem_NoMoreThanOneFSD;", "$OutfittingLoadoutProblem_AtLeastOneGenerator;",
        "$OutfittingLoadoutProblem_NotEnoughPowerToSupportVitalModules;"}},
      {"emptying the engine's slot",
       false,
       5,
       LoadoutModule(),
       0,
       0x08 | 0x40,
       {"$OutfittingLoadoutProblem_MustHaveAMainEngine;"}},
      {"a smaller rack with exactly its capacity carried", false, 7, smallerRack, 3, 0, {}},
      {"a smaller rack with more carried", false, 7, smallerRack, 4, 0x100, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ship ship;
    if (c.shieldFitted) ship.fitted.push_back(shield);
    ship.figures.cargoUsed = c.cargoUsed;
    LoadoutProblemMask mask = 0x1;  // ORed into, never cleared
    oArray<oStringA> texts;
    const bool ok = ValidateLoadoutModules(ship.fitted, c.slot, c.candidate, ship.figures, mask, &texts);
    // The result tells of this call's findings, not of the mask: the valid ship returns true
    // although 0x1 was set beforehand.
    EXPECT_EQ(ok, c.mask == 0);
    EXPECT_EQ(mask, c.mask | 0x1);
    EXPECT_EQ(Texts(texts), c.texts);
    // Without a text list the mask is the same.
    LoadoutProblemMask quiet = 0;
    EXPECT_EQ(ValidateLoadoutModules(ship.fitted, c.slot, c.candidate, ship.figures, quiet, nullptr), ok);
    EXPECT_EQ(quiet, c.mask);
  }
}

// The game flow's use: a stored loadout with one entry left at 0.
TEST(LoadoutValidation, AnEmptyListViolatesTheSevenMinimumRules) {
  LoadoutProblemMask mask = 0;
  oArray<oStringA> texts;
  EXPECT_FALSE(CheckModuleCountRules(oArray<uint64_t>(), mask, &texts));
  // All seven missing-module rules share the bit 0x08, so only the texts tell which of them
  // failed.
  EXPECT_EQ(mask, 0x08u);
  EXPECT_EQ(Texts(texts), (std::vector<std::string>{
                              "$OutfittingLoadoutProblem_MustHaveAnFSD;",
                              "$OutfittingLoadoutProblem_MustHaveALifeSupport;",
                              "$OutfittingLoadoutProblem_MustHaveASensor;",
                              "$OutfittingLoadoutProblem_MustHaveAPowerDistributor;",
                              "$OutfittingLoadoutProblem_MustHaveAFuelTank;",
                              "$OutfittingLoadoutProblem_MustHaveAMainEngine;",
                              "$OutfittingLoadoutProblem_AtLeastOneGenerator;",
                          }));
}

TEST(LoadoutValidation, FindsTheFirstSlotSharingABitInEitherWord) {
  // Slot 0 is empty and has no bits to match, and the refinery is fitted twice, so the expected 2
  // shows that the lowest matching index wins.
  const std::vector<LoadoutModule> fitted = {LoadoutModule(), Mod({kRadar}), Mod({kRefinery}), Mod({kRefinery})};
  EXPECT_EQ(FindSlotWithCategory(fitted, 0, 1), 2);  // bit 32: the high word
  EXPECT_EQ(FindSlotWithCategory(fitted, 1u << kRadar, 0), 1);
  EXPECT_EQ(FindSlotWithCategory(fitted, 1u << kFuelTank, 0), -1);
}

}  // namespace
