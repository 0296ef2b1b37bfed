// libFuzzer target for the four hit-effect calls a ship's defence system
// sends to every machine (HullHitEffect, CockpitCamHit, DefenceEffect,
// CockpitCamHitFrom): the first byte chooses the call and where reading
// starts, the rest is read as that call's arguments. Reading must stay
// inside the input; a transform read as sound has only finite rows, and a
// handler's check of the position and frame takes it exactly when both
// are finite. The next floats of the input are a hit's position, direction
// and up: the cockpit camera's frame made from them is always finite and
// unit-sized, whatever the vectors (zero, parallel, huge, not finite).
//
//   cmake --build build-fuzz --target hit_effect_call_fuzzer
//   build-fuzz/fuzz/hit_effect_call_fuzzer -max_total_time=30 -max_len=256 corpus/
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/skip_stream.h"
#include "game/interfaces/peer_dose.h"
#include "game/ship/cockpit/defence_system.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Finite3(const oVector4& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// A read transform: sound only when every row is finite; the handlers'
// check agrees with the rows.
void CheckTransform(const HitTransform& read, const oVector4& position) {
  const bool rows = Finite3(read.transform.rows[0]) && Finite3(read.transform.rows[1]) &&
                    Finite3(read.transform.rows[2]) && Finite3(read.transform.translation);
  if (read.finite) Check(rows);
  Check(DefenceSystem::IsSoundHitFrame(position, read.transform) == (rows && Finite3(position)));
}

oVector4 ReadVector(FuzzedDataProvider& provider) {
  float v[3];
  for (float& value : v) {
    uint32_t bits = provider.ConsumeIntegral<uint32_t>();
    std::memcpy(&value, &bits, sizeof value);
  }
  return oVector4(v[0], v[1], v[2], 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const uint8_t first = provider.ConsumeIntegral<uint8_t>();
  const oVector4 p = ReadVector(provider);
  const oVector4 d = ReadVector(provider);
  const oVector4 u = ReadVector(provider);
  std::vector<uint8_t> rest = provider.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint32_t> words((rest.size() + 3) / 4 + 1, 0u);
  if (!rest.empty()) std::memcpy(words.data(), rest.data(), rest.size());
  const uint32_t bits = static_cast<uint32_t>(rest.size() * 8);

  SkipStream in(words.data(), bits);
  in.Skip((first >> 2) % 32u);
  HitTransform transform;
  oStringA name;
  WirePosition position;
  switch (first & 3u) {
    case 0: {  // HullHitEffect: the value's bits, the transform
      uint32_t value = 0;
      RemoteArgument<uint32_t>::Read(in, value);
      RemoteArgument<HitTransform>::Read(in, transform);
      CheckTransform(transform, oVector4::Zero());
      break;
    }
    case 1:    // CockpitCamHit: name, position, transform
    case 3: {  // CockpitCamHitFrom: the same, then the source
      RemoteArgument<oStringA>::Read(in, name);
      RemoteArgument<WirePosition>::Read(in, position);
      RemoteArgument<HitTransform>::Read(in, transform);
      if ((first & 3u) == 3u) {
        GameObjectHandle source;
        ReadObjectHandle(in, source);
      }
      CheckTransform(transform, oVector4(position.x, position.y, position.z, 1.0f));
      break;
    }
    default: {  // DefenceEffect: transform, effect name
      RemoteArgument<HitTransform>::Read(in, transform);
      RemoteArgument<oStringA>::Read(in, name);
      CheckTransform(transform, oVector4::Zero());
      break;
    }
  }
  Check(in.Position() <= bits);

  const oMatrix44 frame = DefenceSystem::CockpitCamFrame(p, d, u);
  for (int r = 0; r < 3; ++r) {
    Check(Finite3(frame.rows[r]));
    const float length = std::sqrt(frame.rows[r].x() * frame.rows[r].x() + frame.rows[r].y() * frame.rows[r].y() +
                                   frame.rows[r].z() * frame.rows[r].z());
    Check(std::fabs(length - 1.0f) < 1e-3f);
  }
  return 0;
}
