#include "tools/standin_galaxy/standin_catalogue.h"

namespace standin {

CatalogueStar MakeSol() {
  CatalogueStar sol;
  SectorStar& r = sol.record;
  // Mass 1.0 lies in the level-3 band [230, 460); index 0 of its cell.
  r.address = SystemAddress::Pack(4998, 4098, 2410, 3).Value();
  r.ownId = 0;
  r.primaryId = -1;
  r.mass = 256;
  r.magnitude = 0x320000;  // not yet computed
  r.temperature = 5778;
  r.radius = 1 << 15;
  r.setupValue = 0xF4240000u;
  r.age = 4600;
  r.classFlags = static_cast<uint16_t>(4u | (2u << 6) | (18u << 10));  // G2 V
  // The centre of level-0 cell (4998, 4098, 2410) inside level-3 cell (4992, 4096, 2408).
  r.offsets[0] = 6 * 320 + 160;
  r.offsets[1] = 2 * 320 + 160;
  r.offsets[2] = 2 * 320 + 160;
  r.regionId = 0xFFFF;
  r.source = 5;
  sol.name = "Sol";
  return sol;
}

}  // namespace standin
