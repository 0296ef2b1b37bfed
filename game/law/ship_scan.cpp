/*
 * Turns the XML text of a scan reply into two numbers. ReadShipScanReply finds the element that
 * holds the fields and gives each field's text to ReadScanNumber, whose 0 for unreadable text
 * means that only a failed XML parse rejects the reply.
 */
#include "game/law/ship_scan.h"

#include <cctype>
#include <cstring>

#include "src/core/xml/xml_document.h"

uint32_t ReadScanNumber(const char* text) {
  if (text == nullptr) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  uint32_t base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  uint64_t value = 0;
  size_t digits = 0;
  for (; *text != '\0'; ++text) {
    const auto c = static_cast<unsigned char>(*text);
    uint32_t digit = 0;
    if (std::isdigit(c)) {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(c)) {
      digit = static_cast<uint32_t>(std::tolower(c) - 'a' + 10);
    } else {
      break;
    }
    value = value * base + digit;
    // Checked after every digit, so value is below 2^32 before each step and the 64-bit product
    // cannot overflow; 4294967296 gives 0.
    if (value > 0xFFFFFFFFull) return 0;
    ++digits;
  }
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  // Trailing spaces are accepted, other text is not: "12 " gives 12, while "12a" and a bare "0x"
  // give 0.
  return digits != 0 && *text == '\0' ? static_cast<uint32_t>(value) : 0;
}

bool ReadShipScanReply(const oStringA& text, ShipScanResult* out) {
  XmlDocument document;
  if (!document.Parse(text, nullptr)) return false;
  XmlElement* root = document.Root();
  if (root != nullptr && root->FindChild("newFines") == nullptr && root->FindChild("newBounties") == nullptr &&
      root->FirstChild() != nullptr) {
    root = root->FirstChild();  // the document node above the root element
  }
  ShipScanResult result;
  if (root != nullptr) {
    const XmlElementRef fines(root->FindChild("newFines"));
    const XmlElementRef bounties(root->FindChild("newBounties"));
    if (fines.IsValid()) result.newFines = ReadScanNumber(fines.GetText(oStringA()).Text());
    if (bounties.IsValid()) result.newBounties = ReadScanNumber(bounties.GetText(oStringA()).Text());
  }
  *out = result;
  return true;
}
