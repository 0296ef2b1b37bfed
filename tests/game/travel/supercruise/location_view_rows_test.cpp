// The view selection's kept rows: the walk over them finds what the walk
// over the store's records finds (the same records seen, in the same order
// and at the same positions, the same current record and alignment), from
// any place, and after any change of the records or of the bodies made
// between two frames.
#include "game/travel/supercruise/location_view_rows.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "game/travel/shipcomponents/location_view_selection.h"
#include "game/travel/shipcomponents/system_locations.h"
#include "game/travel/supercruise/system_space.h"

namespace {

namespace fm = frame_maths;

// A star with three planets (moons, a ring and a station among them), and
// a pair centre grouping two more planets.
struct ViewRowsWorld {
  // The order matters: all the bodies are made first, Link then gives them their table slots,
  // Advance moves them along their orbits, and only then is the store built from them and the ship
  // placed, since its place is worked out from a body's composed frame.
  ViewRowsWorld() : system(std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0)) {
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, system.get());
    star->radius = 7.0e8f;
    for (int p = 0; p < 3; ++p) {
      PlanetBody* planet = body_factory::MakePlanet(nullptr, star, system.get());
      planet->radius = 6.0e6;
      // The fourth argument is the semi-major axis, so the planets circle at 1e11, 2e11 and 3e11
      // m; the other arguments vary with p to keep them from lining up.
      planet->SetOrbit(Orbit(0.4 * p, 0.05, 0.1 * p, 1.0e11 * (p + 1), 3.0e7, 0.0, 0, 0, 0));
      planets.push_back(planet);
      for (int m = 0; m < 2; ++m) {
        PlanetBody* moon = body_factory::MakePlanet(nullptr, planet, system.get());
        moon->radius = 1.0e6;
        moon->SetOrbit(Orbit(0.5 * m, 0.0, 0.3, 4.0e8 * (m + 1), 2.0e6, 0.1, 0, 0, 0));
      }
    }
    body_factory::MakeRing(kBodyRing, nullptr, planets[0], system.get(), 1e7, 2e7, 1e3, Orbit());
    // The station is given no orbit, so it lies at its planet's centre and the walks meet two
    // records at one position.
    body_factory::MakeStation(nullptr, planets[1], system.get())->radius = 1500.0;
    PairCentreBody* pair = body_factory::MakePairCentre(40, star, system.get());
    pair->SetOrbit(Orbit(1.0, 0.0, 0.0, 6.0e11, 3.0e7, 0.0, 0, 0, 0));
    for (int p = 0; p < 2; ++p) {
      PlanetBody* twin = body_factory::MakePlanet(nullptr, pair, system.get());
      twin->radius = 5.0e6;
      twin->SetOrbit(Orbit(3.0 * p, 0.0, 0.0, 2.0e9, 1.0e6, 0.0, 0, 0, 0));
    }
    system->Link();
    system->Advance(100.0);
    store = std::make_unique<SystemLocations>();
    store->BuildFromSystem(*system);
    // The ship 0.02 AU outside the second planet, looking at the star.
    LookFromOutside(planets[1], 3.0e9);
  }

  // The body's place in the system's space, read from the frame table at the body's own slot. The
  // body must be linked: the slot is cast to unsigned, so a negative one would index far outside
  // the table.
  oVector3d Centre(const SystemBody* body) const {
    return fm::Origin(
        system->FrameRecords()[static_cast<uint32_t>(body->TableIndex())].frames[BodyFrameRecord::kComposed]);
  }
  // Puts the ship on the line from the system's origin through the body, `out` metres beyond it,
  // and turns the axis back to the origin, so that the body and the star both lie ahead. For a
  // body 2e11 m out and `out` = 3e9 the factor is 1.015 and the ship stands at 2.03e11 m. The body
  // must not be at the origin itself, as its distance is the divisor.
  void LookFromOutside(const SystemBody* body, double out) {
    const oVector3d c = Centre(body);
    const double length = fm::Length(c);
    ship = oVector3d{c.x * (1.0 + out / length), c.y * (1.0 + out / length), c.z * (1.0 + out / length)};
    const double s = fm::Length(ship);
    axis = oVector3d{-ship.x / s, -ship.y / s, -ship.z / s};
  }

  // Declared before the store and so destroyed after it, because the store's records point at this
  // system's bodies.
  std::unique_ptr<StarSystem> system;
  std::vector<PlanetBody*> planets;
  std::unique_ptr<SystemLocations> store;
  oVector3d ship{0.0, 0.0, 0.0};
  oVector3d axis{0.0, 0.0, 1.0};
};

// What one walk found. positions[i] belongs to walk.visible[i] and is relative to the ship, not to
// the system's origin.
struct Seen {
  location_view::ViewResult walk;
  std::vector<oVector3d> positions;
};

// Both walks use this one filter with the same flag, so a difference between them can't come from
// the choice of kinds.
bool Passes(const LocationRecord& record) { return location_view::PassesKindFilter(record.kind, true); }

// The walk over the records themselves, with the calls the frame used
// before the rows were kept. A record placed nowhere is at the system's
// origin (the star of system 0 has key 0, so its record is such a one).
Seen WalkRecords(const ViewRowsWorld& w, const SystemLocations& store) {
  const StarSystem& system = *w.system;
  const oVector3d ship = w.ship;
  const auto position = [&system, ship](const LocationRecord& record) {
    // Starts at zero and the call's result is not looked at: a record that gets no place keeps the
    // origin, and its position comes out as minus the ship's.
    oVector3d at{0.0, 0.0, 0.0};
    supercruise::RecordInSystemSpace(system, record, &at);
    return oVector3d{at.x - ship.x, at.y - ship.y, at.z - ship.z};
  };
  // The calls are given by place: position, kind filter, ring radius, grouping test, and last the
  // view axis.
  const location_view::ViewCalls calls{position, [](const LocationRecord& record) { return Passes(record); },
                                       [](const LocationRecord& record, double* radius) {
                                         // Only a record with a ring as its body gives a radius;
                                         // for the others `radius` is left unwritten and the false
                                         // result says so.
                                         if (record.body == nullptr || record.body->Kind() != kBodyRing) return false;
                                         *radius = record.body->GetRadius();
                                         return true;
                                       },
                                       [](const LocationRecord& record) {
                                         // A pair centre counts as a group only while its record
                                         // still has children; it is the record's children that
                                         // are asked, not the body's.
                                         return record.body != nullptr && record.body->Kind() == kBodyPairCentre &&
                                                !record.children.empty();
                                       },
                                       w.axis};
  Seen seen;
  // Root is dereferenced without a test, so a caller must not come here once the root record has
  // been removed.
  location_view::WalkViewTreeInto(*store.Root(), calls, &seen.walk);
  // The tree walk returns records only, so the positions are worked out again here with the same
  // call, one for each visible record in its order. The walk over the rows fills its positions
  // itself.
  for (const LocationRecord* record : seen.walk.visible) seen.positions.push_back(position(*record));
  return seen;
}

Seen WalkRows(const ViewRowsWorld& w, const supercruise::LocationViewRows& rows) {
  const oVector3d ship = w.ship;
  Seen seen;
  supercruise::WalkViewRows(
      rows, *w.system,
      [ship](const oVector3d& at) {
        return oVector3d{at.x - ship.x, at.y - ship.y, at.z - ship.z};
      },
      [ship](const LocationRecord&) {
        // Written as 0.0 minus the coordinate and not as a negation: for a ship at 0.0 this gives
        // +0.0, as the walk over the records does, while -ship.x would give -0.0 and fail the
        // comparison by bits.
        return oVector3d{0.0 - ship.x, 0.0 - ship.y, 0.0 - ship.z};
      },
      Passes, w.axis, &seen.walk, &seen.positions);
  return seen;
}

// Stricter than ==, which takes +0.0 and -0.0 as equal; a NaN here equals another with the same
// bits.
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// An ASSERT that fails in here leaves only this helper, and the calling test goes on. The sizes
// are asserted first because the loop indexes both lists.
void ExpectSame(const Seen& rows, const Seen& records) {
  EXPECT_EQ(rows.walk.currentId, records.walk.currentId);
  EXPECT_EQ(std::bit_cast<uint32_t>(rows.walk.bestAlignment), std::bit_cast<uint32_t>(records.walk.bestAlignment));
  // These are pointers, so the two walks must have met the very same record objects in the same
  // order; records of equal content from another store would not match.
  ASSERT_EQ(rows.walk.visible, records.walk.visible);
  ASSERT_EQ(rows.positions.size(), records.positions.size());
  for (size_t i = 0; i < rows.positions.size(); ++i) {
    SCOPED_TRACE(rows.walk.visible[i]->id);
    EXPECT_TRUE(SameBits(rows.positions[i].x, records.positions[i].x) &&
                SameBits(rows.positions[i].y, records.positions[i].y) &&
                SameBits(rows.positions[i].z, records.positions[i].z));
  }
}

// Tells whether two walks saw different records or positions. The current id and the alignment are
// left out, so a change of those alone doesn't count.
bool Differs(const Seen& a, const Seen& b) {
  if (a.walk.visible != b.walk.visible || a.positions.size() != b.positions.size()) return true;
  for (size_t i = 0; i < a.positions.size(); ++i) {
    if (!SameBits(a.positions[i].x, b.positions[i].x) || !SameBits(a.positions[i].y, b.positions[i].y) ||
        !SameBits(a.positions[i].z, b.positions[i].z)) {
      return true;
    }
  }
  return false;
}

TEST(LocationViewRowsTest, TheRowsFindWhatTheRecordsFindFromEveryPlace) {
  ViewRowsWorld w;
  const SystemBody* pair = nullptr;
  for (const SystemBody* child : w.system->GetPrimaryBody().Get()->Children()) {
    if (child->Kind() == kBodyPairCentre) pair = child;
  }
  ASSERT_NE(pair, nullptr);
  // The first moon of the third planet; the pointer stays good through the cases because they move
  // only the ship and the axis.
  const SystemBody* moon = w.planets[2]->Children()[0];
  const struct {
    const char* name;
    // The cases share one world and run in order, so what a case doesn't set is carried over from
    // the one before: the last sets only the ship and keeps the axis of the third.
    std::function<void(ViewRowsWorld&)> place;
    bool seesCurrent;  // some record lies within the current alignment
  } cases[] = {
      {"outside a planet, looking at the star", [](ViewRowsWorld&) {}, true},
      {"far out, looking at the pair's twins", [pair](ViewRowsWorld& v) { v.LookFromOutside(pair, 5.0e12); }, true},
      {"beside a moon, looking along its planet's axis",
       [moon](ViewRowsWorld& v) {
         // LookFromOutside sets the axis too, so the axis of this case has to be written after the
         // call.
         v.LookFromOutside(moon, 1.0e7);
         v.axis = oVector3d{0.0, 0.0, 1.0};
       },
       false},
      {"at the star's centre",
       [](ViewRowsWorld& v) {
         // Here the star's record has a relative position of zero length. It is set by hand
         // because LookFromOutside would divide by the star's distance from the origin, which is
         // 0.
         v.ship = oVector3d{0.0, 0.0, 0.0};
       },
       false},
  };
  // One set of rows serves all the places, as a moving ship changes nothing the rows are made
  // from.
  supercruise::LocationViewRows rows;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.place(w);
    rows.Refresh(*w.system, *w.store);
    const Seen expected = WalkRecords(w, *w.store);
    // Two empty walks would compare as equal and prove nothing.
    ASSERT_FALSE(expected.walk.visible.empty());
    EXPECT_EQ(expected.walk.currentId >= 0, c.seesCurrent);
    ExpectSame(WalkRows(w, rows), expected);
  }
}

TEST(LocationViewRowsTest, EveryChangeOfTheRecordsOrTheBodiesIsSeenOnTheNextFrame) {
  const struct {
    const char* name;
    std::function<void(ViewRowsWorld&)> change;
    // What the Refresh right after the change must return: true if the rows were made again, false
    // if the kept ones still stand.
    bool remade;
    bool seenMoves = true;  // what is seen changes (else the change is checked on its own)
  } cases[] = {
      {"a planet's record removed: its moons move up to the star",
       [](ViewRowsWorld& w) { w.store->RemoveLocation(w.store->FindByBody(w.planets[1])->id); }, true},
      {"the star's record removed: the root goes",
       [](ViewRowsWorld& w) { w.store->RemoveLocation(w.store->Root()->id); }, true},
      {"a moon's record taken over by a location handed in (kind 7, its own frame)",
       [](ViewRowsWorld& w) {
         const SystemBody* moon = w.planets[1]->Children()[1];
         w.store->SetExternalLocations({ExternalLocation{moon->Address().Value(), fm::Translation({500.0, 0.0, 0.0})}});
         const StarSystem& system = *w.system;
         // The distance between two locations in the system's space. If either can't be placed the
         // answer is infinite, so the two never pass for neighbours. `forward` is filled by the
         // call and not used.
         w.store->MergeExternal([&system](uint64_t a, const oMatrix44d& fa, uint64_t b, const oMatrix44d& fb) {
           BodyFrameLocation la, lb;
           la.bodyAddress = a;
           la.SetFrame(fa);
           lb.bodyAddress = b;
           lb.SetFrame(fb);
           oVector3d pa, pb, forward;
           if (!supercruise::InSystemSpace(system, la, &pa, &forward) ||
               !supercruise::InSystemSpace(system, lb, &pb, &forward)) {
             return HUGE_VAL;
           }
           return fm::Length(oVector3d{pa.x - pb.x, pa.y - pb.y, pa.z - pb.z});
         });
         // Checks that the merge really took the moon's record over; otherwise the case would test
         // a change that never happened.
         ASSERT_EQ(w.store->FindByBody(moon)->kind, 7);
       },
       true},
      {"a moon added to the first planet: the later bodies' table slots move",
       [](ViewRowsWorld& w) {
         // A moon of the second planet, seen from beside it, takes the
         // next slot: the rows' old slot would place it at its sibling.
         const LocationRecord* later = w.store->FindByBody(w.planets[1]->Children()[1]);
         const int32_t before = supercruise::RecordSlot(*w.system, *later);
         // No stamped field is written: only the bodies' stamp moves.
         PlanetBody* moon = body_factory::MakePlanet(nullptr, w.planets[0], w.system.get());
         moon->SetOrbit(Orbit(0.2, 0.0, 0.3, 9.0e8, 2.0e6, 0.1, 0, 0, 0));
         w.system->Link();
         // No time passes, so the old bodies stay where they are, and the store is not built
         // again, so the new moon has no record. What is seen is therefore unchanged, which is why
         // this case turns seenMoves off and checks the slot instead.
         w.system->Advance(0.0);
         ASSERT_NE(supercruise::RecordSlot(*w.system, *later), before);
       },
       true, false},
      {"the bodies moved on: the rows stand, the frames are read anew",
       [](ViewRowsWorld& w) { w.system->Advance(5.0e5); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, as the changes are not undone.
    ViewRowsWorld w;
    supercruise::LocationViewRows rows;
    ASSERT_TRUE(rows.Refresh(*w.system, *w.store));
    const Seen first = WalkRows(w, rows);
    ExpectSame(first, WalkRecords(w, *w.store));
    c.change(w);
    EXPECT_EQ(rows.Refresh(*w.system, *w.store), c.remade);
    // With the root gone there is nothing to walk, and WalkRecords would dereference a null root.
    if (w.store->Root() == nullptr) {
      EXPECT_EQ(rows.Count(), 0u);
      continue;
    }
    const Seen expected = WalkRecords(w, *w.store);
    // Each change moves what is seen, so rows kept from before it would not
    // match.
    if (c.seenMoves) {
      EXPECT_TRUE(Differs(first, expected));
    }
    ExpectSame(WalkRows(w, rows), expected);
    // With nothing changed since the last call the rows must be kept: a Refresh that always made
    // them again would pass the checks above but fail here.
    EXPECT_FALSE(rows.Refresh(*w.system, *w.store));
  }
}

TEST(LocationViewRowsTest, AnotherStoreOfTheSameSystemIsTakenAfresh) {
  ViewRowsWorld w;
  SystemLocations other;
  other.BuildFromSystem(*w.system);
  supercruise::LocationViewRows rows;
  // Both stores hold like records of the same bodies, so only the record pointers tell them apart.
  // Going back to the first store at the end shows that the rows follow the store they are given
  // now, not just the first switch.
  for (const SystemLocations* store : {w.store.get(), &other, w.store.get()}) {
    rows.Refresh(*w.system, *store);
    const Seen seen = WalkRows(w, rows);
    ExpectSame(seen, WalkRecords(w, *store));
    // Also guards the index 0 on the next line.
    ASSERT_FALSE(seen.walk.visible.empty());
    EXPECT_EQ(seen.walk.visible[0], store->Root());
  }
}

}  // namespace
