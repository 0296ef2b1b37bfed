// The element walkers the readers of the server's star-system document
// share: a polity's laws and the text lists (commodities, services). The
// elements are outside data: absent elements read as empty. Any thread.
#pragma once

#include <vector>

#include "game/interfaces/crime_type.h"
#include "src/core/text/string.h"
#include "src/core/xml/xml_document.h"

// Fills laws[0..14] from a "laws" element: for every kind but illegal cargo
// (3), the child named by the kind's key word without regard to case, with
// the unsigned children "fine" and "bounty" (decimal or 0x hexadecimal).
// Entries without a child, and entry 3, are set to {0, 0}. True when any
// fine or bounty read is not 0.
bool ReadPolityLaws(const XmlElementRef& laws, CrimePenalty (&out)[kLawKindCount]);

// Appends the text of every child element, in order.
void AppendChildTexts(const XmlElementRef& list, std::vector<oStringA>& out);
