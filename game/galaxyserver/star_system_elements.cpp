/*
 * Turns parsed XML elements into fixed penalty entries and text lists for the star-system readers,
 * treating missing children as zero or empty text instead of failing.
 */
#include "game/galaxyserver/star_system_elements.h"

bool ReadPolityLaws(const XmlElementRef& laws, CrimePenalty (&out)[kLawKindCount]) {
  bool any = false;
  for (uint32_t kind = 0; kind < kLawKindCount; ++kind) {
    // Cleared before either skip below, so an array filled earlier for another polity keeps none
    // of its old values.
    out[kind] = CrimePenalty{};
    // Illegal cargo has no entry of its own: the commodity lists rule it.
    if (kind == CrimeType_IllegalCargo) continue;
    const XmlElementRef law = laws.FindChildNoCase(CrimeTypeName(static_cast<int32_t>(kind)));
    if (!law.IsValid()) continue;
    out[kind].fine = law.FindChild("fine").GetTextUInt(0);
    out[kind].bounty = law.FindChild("bounty").GetTextUInt(0);
    any = any || out[kind].fine != 0 || out[kind].bounty != 0;
  }
  return any;
}

void AppendChildTexts(const XmlElementRef& list, std::vector<oStringA>& out) {
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) out.push_back(list.GetChild(i).GetText(oStringA()));
}
