// The station's news feed: the items of a starport news reply turned into
// localisation tokens, one entry each, the text chosen at random among the
// numbered variants the localised tables hold.
//
// Each item of the reply's "news" needs "date", "type" and a "params" list
// with at least one "item" ({"key", "value", "type"}). A "string"
// parameter whose value is hexadecimal text (even length, digits 0-9, A-F,
// a-f) stands for the bytes it encodes; "list" parameters are gathered as
// ":#list=&" + each value + "<br>"; every other parameter adds ":#" + key
// + "=&" + value; then ":#system=&" + the system's name and ";" close the
// parameters. The key is "newsfeed_" + type, or "newsfeed_" + type + "_" +
// the location's variant suffix when the tables hold that; the candidates
// are the key itself and the key + 1 ... + 9 up to the first that the
// tables lack or whose token does not translate. An item without a
// candidate is left out; an "sticky" element marks the entry sticky.
//
// NewsTexts answers what the tables hold and what translates (the running
// UI's translator by default); the chooser picks a candidate index below n
// (RandomInt by default). Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

struct NewsEntry {
  oStringA date;
  oStringA token;
  bool sticky = false;
};

class NewsTexts {
 public:
  virtual ~NewsTexts() = default;
  // The tables hold a string for the key.
  virtual bool HasKey(const oStringA& key) const;
  // The token ("$" key ... ";") translates.
  virtual bool Translates(const oStringA& token) const;
};

using NewsChooser = int32_t (*)(int32_t n);

// Clears the feed, then fills it from the reply.
void ReadNewsFeed(const oStringA& reply, const oStringA& systemName, const oStringA& variantSuffix,
                  std::vector<NewsEntry>& feed, const NewsTexts& texts = NewsTexts(), NewsChooser choose = nullptr);

// The value of a "string" parameter: the bytes of a valid hexadecimal text,
// else the value unchanged.
oStringA DecodeNewsString(const oStringA& value);
