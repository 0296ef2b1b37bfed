// libFuzzer target for the mission elements' parameter readers: the first
// byte picks one of the twelve element types, the rest is read as the
// spec's parameter bits. Parameters that read are written again and read
// back to the same bits; the element is made through the element registry
// over the same bits and takes them again as a changed spec.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/missions/mission_element_types.h"
#include "game/missions/objective_elements.h"
#include "game/missions/station_elements.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/service_registry.h"

namespace {

// An owner that offers no services.
class EmptyOwner final : public ServiceResolver {
 public:
  // registry_ is already constructed when this body runs, so the overrides below can hand out its
  // address. One empty registry answers for the owner, its parents and the global scope alike.
  EmptyOwner() {
    CompleteOwn();
    CompleteParents();
  }
  const ServiceFinder* OwnRegistry() override { return &registry_; }
  const ServiceEnumerator* OwnEnumerator() override { return &registry_; }
  const ServiceFinder* ParentsFinder() override { return &registry_; }
  const ServiceFinder* GlobalFinder() override { return &registry_; }

 private:
  ServiceRegistry registry_;
};

// Compares only the counted bits, so whatever a field holds past its last written bit does not
// matter. With 40 bits, just the low 8 bits of word 1 are looked at; bit 37 is word 1, bit 5.
bool SameBits(const oBitField& a, uint32_t aBits, const oBitField& b, uint32_t bBits) {
  if (aBits != bBits) return false;
  for (uint32_t i = 0; i < aBits; ++i) {
    const uint32_t word = i / 32;
    const uint32_t bit = 1u << (i % 32);
    if ((a.Words()[word] & bit) != (b.Words()[word] & bit)) return false;
  }
  return true;
}

// The round trip compares the first write with the second, not with the input, so input bits left
// over after a successful read are no failure. Bits that Read refuses skip the round trip but
// still go on to element creation below.
template <class Element>
void Exercise(const oBitField& bits) {
  typename Element::Parameters parameters;
  ParameterReader reader(bits);
  if (Element::Parameters::Read(reader, parameters)) {
    oBitField once;
    oBitStream first(once, 0);
    Element::Parameters::Write(first, parameters);
    const uint32_t onceBits = first.Position();
    typename Element::Parameters again;
    ParameterReader back(once);
    // The second read must succeed and stop exactly where the first write ended; any other
    // position means Read and Write disagree on the layout.
    if (!Element::Parameters::Read(back, again) || back.Position() != onceBits) std::abort();
    oBitField twice;
    oBitStream second(twice, 0);
    Element::Parameters::Write(second, again);
    if (!SameBits(once, onceBits, twice, second.Position())) std::abort();
  }
  // Declared before the element, so it outlives it: locals are destroyed in reverse order.
  EmptyOwner owner;
  MissionElementSpec spec;
  spec.text = Element::kTypeName;
  spec.bits = bits;
  std::unique_ptr<MissionProgressionElement> element = CreateElement(owner, spec, 1, 1);
  // No element is an accepted outcome for arbitrary bits, not a failure.
  if (element == nullptr) return;
  // A fresh reader, since the one above has already moved through the bits.
  ParameterReader changed(spec.bits);
  element->UpdateSpec(CommonPartOf(spec), changed);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  // Runs once, before the first input, so that CreateElement has creators to use.
  CreateMissionElementCreators();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no selector byte. The upper limit keeps the bit count small: at most 65535
  // * 8 = 524280, well within 32 bits.
  if (size == 0 || size > (1u << 16)) return 0;
  oBitField bits;
  const uint32_t count = static_cast<uint32_t>((size - 1) * 8);
  if (!bits.Resize(count)) return 0;
  // A lone selector byte gives a count of 0 and nothing to copy; the element is then exercised
  // with an empty field.
  if (count != 0) std::memcpy(bits.Words(), data + 1, size - 1);
  // The remainder maps every byte value to a type: 255 gives 3, and 11 falls to the default. A new
  // type needs both a larger divisor and its own case, and changing the divisor alters which type
  // existing inputs select.
  switch (data[0] % 12) {
    case 0:
      Exercise<InstantWinElement>(bits);
      break;
    case 1:
      Exercise<PlayerHandsInMissionAtStationElement>(bits);
      break;
    case 2:
      Exercise<TimeoutElement>(bits);
      break;
    case 3:
      Exercise<PlayerDiesElement>(bits);
      break;
    case 4:
      Exercise<MissionInfoPanelMessageElement>(bits);
      break;
    case 5:
      Exercise<PlayerKillsShipElement>(bits);
      break;
    case 6:
      Exercise<PlayerEventOverrideElement>(bits);
      break;
    case 7:
      Exercise<PlayerEventOverride2Element>(bits);
      break;
    case 8:
      Exercise<MissionExternalPanelEntryElement>(bits);
      break;
    case 9:
      Exercise<MissionFailedExternalPanelEntryElement>(bits);
      break;
    case 10:
      Exercise<NpcMessengerElement>(bits);
      break;
    default:
      Exercise<CapitalShipObjectiveDestroyedElement>(bits);
      break;
  }
  return 0;
}
