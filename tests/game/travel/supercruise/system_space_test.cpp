// A location record's place in its system's space: through the body it was
// made from, exactly where its body key and frame put it; a record whose
// body pointer does not match its key, or whose body is not in the system,
// or whose frame is not finite, is placed as its key says or not at all.
#include "game/travel/supercruise/system_space.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "game/interfaces/system_locations.h"

namespace {

TEST(SystemSpaceTest, ARecordIsPlacedWhereItsBodyKeyAndFrameSay) {
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &system);
  planet->SetOrbit(Orbit(0.3, 0.1, 0.2, 1.5e11, 3.0e7, 0.0, 0, 0, 0));
  PlanetBody* moon = body_factory::MakePlanet(nullptr, planet, &system);
  moon->SetOrbit(Orbit(0.5, 0.0, 0.4, 4.0e8, 2.0e6, 0.1, 0, 0, 0));
  system.Link();
  system.Advance(1000.0);

  enum Body { kKeyed, kOther, kNone };
  const struct {
    const char* name;
    Body body;            // the record's body pointer: the keyed body, another one, none
    uint64_t systemBits;  // added to the key: 0 this system, else another
    bool finite;
    bool placed;
  } cases[] = {
      {"made from its body", kKeyed, 0, true, true},
      {"a body pointer naming another body: the key counts", kOther, 0, true, true},
      {"no body pointer", kNone, 0, true, true},
      {"another system", kKeyed, 1, true, false},
      {"a frame that is not finite", kKeyed, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocationRecord record;
    record.bodyKey = moon->Address().Value() + c.systemBits;
    record.body = c.body == kKeyed   ? static_cast<const SystemBody*>(moon)
                  : c.body == kOther ? static_cast<const SystemBody*>(planet)
                                     : nullptr;
    record.frame = frame_maths::Translation({1.0e6, -2.0e5, 3.0e4});
    if (!c.finite) record.frame.rows[3][1] = NAN;
    oVector3d viaKey{0.0, 0.0, 0.0}, forward, viaRecord{0.0, 0.0, 0.0};
    const bool keyed = supercruise::InSystemSpace(system, supercruise::RecordLocation(record), &viaKey, &forward);
    ASSERT_EQ(supercruise::RecordInSystemSpace(system, record, &viaRecord), c.placed);
    EXPECT_EQ(keyed, c.placed);
    if (!c.placed) continue;
    EXPECT_EQ(viaRecord.x, viaKey.x);
    EXPECT_EQ(viaRecord.y, viaKey.y);
    EXPECT_EQ(viaRecord.z, viaKey.z);
    // The moon's composed frame, not its parent's.
    const oVector3d centre = frame_maths::Origin(
        system.FrameRecords()[static_cast<uint32_t>(moon->TableIndex())].frames[BodyFrameRecord::kComposed]);
    EXPECT_LT(std::sqrt((viaRecord.x - centre.x) * (viaRecord.x - centre.x) +
                        (viaRecord.y - centre.y) * (viaRecord.y - centre.y) +
                        (viaRecord.z - centre.z) * (viaRecord.z - centre.z)),
              1.1e6);
  }
}

}  // namespace
