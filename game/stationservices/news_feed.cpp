/*
 * Turns each news item into one localisation token by joining its parameters into a string,
 * collecting the table keys that translate with it and picking one, at random by default.
 * ReadNewsFeed skips an item it cannot use and goes on with the next, so the feed keeps the
 * reply's order but may be shorter.
 */
#include "game/stationservices/news_feed.h"

#include "engine/ui/ui_translator.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/hex.h"
#include "src/core/xml/xml_document.h"

bool NewsTexts::HasKey(const oStringA& key) const { return TextTranslator::HasKey(key.Text()); }

bool NewsTexts::Translates(const oStringA& token) const {
  oStringW out;
  return TextTranslator::Translate(oStringW::FromUtf8(token), &out);
}

oStringA DecodeNewsString(const oStringA& value) {
  oByteBuffer bytes;
  if (!HexDecodeBytes(value, bytes)) return value;
  oStringA out;
  for (uint32_t i = 0; i < bytes.Size(); ++i) out.AppendChar(static_cast<char>(bytes.Data()[i]));
  return out;
}

void ReadNewsFeed(const oStringA& reply, const oStringA& systemName, const oStringA& variantSuffix,
                  std::vector<NewsEntry>& feed, const NewsTexts& texts, NewsChooser choose) {
  // Cleared before parsing, so a reply that does not parse or has no news leaves an empty feed,
  // not the old one.
  feed.clear();
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return;
  const XmlElementRef news = document.GetRootRef().FindChild("news");
  if (!news.IsValid()) return;
  const uint32_t count = news.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = news.GetChild(i);
    const XmlElementRef date = item.FindChild("date");
    const XmlElementRef type = item.FindChild("type");
    const XmlElementRef params = item.FindChild("params");
    if (!date.IsValid() || !type.IsValid() || !params.IsValid() || params.CountChildren("item") == 0) continue;
    oStringA parameters, list;
    const uint32_t paramCount = params.CountChildren(nullptr);
    for (uint32_t p = 0; p < paramCount; ++p) {
      const XmlElementRef param = params.GetChild(p);
      const XmlElementRef key = param.FindChild("key");
      const XmlElementRef value = param.FindChild("value");
      const XmlElementRef kind = param.FindChild("type");
      if (!key.IsValid() || !value.IsValid() || !kind.IsValid()) continue;
      oStringA text = value.GetText(oStringA());
      if (kind.GetText(oStringA()) == oStringA("string")) text = DecodeNewsString(text);
      const oStringA name = key.GetText(oStringA());
      if (name == oStringA("list")) {
        list.Append(text);
        list.Append(oStringA("<br>"));
      } else {
        parameters.Append(oStringA(":#") + name + oStringA("=&") + text);
      }
    }
    // Several list entries become a single parameter, placed after the others wherever they stood
    // in the reply.
    if (!list.IsEmpty()) parameters.Append(oStringA(":#list=&") + list);
    parameters.Append(oStringA(":#system=&") + systemName + oStringA(";"));

    oStringA base = oStringA("newsfeed_") + type.GetText(oStringA());
    const oStringA variant = base + oStringA("_") + variantSuffix;
    // From here the variant replaces the base key, so the numbered texts are looked up under it as
    // well.
    if (texts.HasKey(variant)) base = variant;
    std::vector<oStringA> candidates;
    const oStringA first = oStringA("$") + base + parameters;
    if (texts.HasKey(base) && texts.Translates(first)) candidates.push_back(first);
    // The numbers must run on from 1 without a gap: with 1 and 3 in the tables but no 2, only 1 is
    // added. A missing unnumbered key does not stop this search.
    for (uint32_t n = 1; n <= 9; ++n) {
      const oStringA key = base + oStringA::FromFormat("%u", n);
      const oStringA token = oStringA("$") + key + parameters;
      if (!texts.HasKey(key) || !texts.Translates(token)) break;
      candidates.push_back(token);
    }
    if (candidates.empty()) continue;
    const auto n = static_cast<int32_t>(candidates.size());
    int32_t pick = choose != nullptr ? choose(n) : RandomInt(n);
    // Keeps a custom chooser's index within the candidates; n is at least 1 here, so 0 is a valid
    // fallback.
    if (pick < 0 || pick >= n) pick = 0;
    feed.push_back(
        NewsEntry{date.GetText(oStringA()), candidates[static_cast<size_t>(pick)], item.FindChild("sticky").IsValid()});
  }
}
