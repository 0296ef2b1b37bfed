/*
 * Parses tab-separated text into source structs, lays those out as binary records and writes the
 * records to overlay files or fuzzing seeds. The parsers share ForEachLine, which hands them split
 * fields and stops at the first refusal, and Fail, which adds file and line to the message. The
 * builders reserve space in a BlockBuilder and address it by offset; pointers are listed beside
 * the bytes, and ResolveInPlace puts their targets in. The builders check no ranges, so the limits
 * the parsers enforce keep the values inside the fixed layouts.
 */
#include "tools/standin_celestial/celestial_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace standin_celestial {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline yields no part after a closing separator, so the empty last one is added here: "a,"
  // gives "a" and "", while an empty text gives no parts. The parsers' field counts rely on this.
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

// Strips spaces and carriage returns but leaves tabs, so a row ending in a tab keeps its empty
// last field when ForEachLine splits it.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

bool Fail(std::string* error, const std::string& file, size_t line, const std::string& what) {
  if (error != nullptr) *error = file + ":" + std::to_string(line) + ": " + what;
  return false;
}

// Succeeds only when the number takes up the whole text: "1.5" passes, "1.5x" and "" do not. *out
// is overwritten even on failure. strtof also takes "nan" and "inf", so a caller that needs a
// range must test for it.
bool ToFloat(const std::string& text, float* out) {
  char* end = nullptr;
  *out = std::strtof(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0';
}

// Base 0 lets the prefix choose: "16", "0x10" and "020" all give 16.
bool ToInt(const std::string& text, long long* out) {
  char* end = nullptr;
  *out = std::strtoll(text.c_str(), &end, 0);
  return !text.empty() && end != nullptr && *end == '\0';
}

bool ToUInt64(const std::string& text, uint64_t* out) {
  char* end = nullptr;
  *out = std::strtoull(text.c_str(), &end, 0);
  return !text.empty() && end != nullptr && *end == '\0';
}

bool Colour(const std::string& text, uint8_t out[3]) {
  const std::vector<std::string> parts = Split(text, ',');
  if (parts.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    long long v;
    if (!ToInt(parts[i], &v) || v < 0 || v > 255) return false;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

// "key=value;key=value"; "-" is none.
bool KeyValues(const std::string& text, std::vector<std::pair<std::string, std::string>>* out) {
  out->clear();
  if (text == "-" || text.empty()) return true;
  for (const std::string& item : Split(text, ';')) {
    // An item without '=' refuses the whole field, and so does the empty item after a closing ';'.
    // Only the first '=' divides: "a=b=c" gives the value "b=c".
    const size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    out->emplace_back(Trim(item.substr(0, eq)), Trim(item.substr(eq + 1)));
  }
  return true;
}

template <class Line>
bool ForEachLine(const std::string& text, Line line) {
  std::istringstream in(text);
  std::string row;
  size_t number = 0;
  while (std::getline(in, row)) {
    // Counted before blank and comment rows are skipped, so that the number in a message matches
    // the row's place in the file.
    ++number;
    row = Trim(row);
    if (row.empty() || row[0] == '#') continue;
    if (!line(Split(row, '\t'), number)) return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return true;
}

void PutF32(BlockBuilder& b, uint32_t at, float v) { b.PutF32(at, v); }

}  // namespace

// --- Sources -----------------------------------------------------------------------------

bool ParseOverrides(const std::string& text, const std::string& file, std::vector<OverrideSource>* out,
                    std::string* error) {
  return ForEachLine(text, [&](const std::vector<std::string>& f, size_t line) {
    if (f.size() != 6) return Fail(error, file, line, "an override line has 6 fields");
    OverrideSource o;
    o.name = Trim(f[0]);
    if (!ToUInt64(Trim(f[1]), &o.bodyAddress)) return Fail(error, file, line, "bad body address");
    if (Trim(f[2]) != "-") {
      long long seed;
      if (!ToInt(Trim(f[2]), &seed)) return Fail(error, file, line, "bad seed");
      o.hasSeed = true;
      o.seed = static_cast<int32_t>(seed);
    }
    std::vector<std::pair<std::string, std::string>> kv;
    if (!KeyValues(Trim(f[3]), &kv)) return Fail(error, file, line, "bad group 1");
    // Presence depends on the "-" alone: an empty field gives a group with no flags set, which
    // BuildOverrideList still writes.
    o.group1 = Trim(f[3]) != "-";
    for (const auto& [key, value] : kv) {
      float x;
      if (key == "colours") {
        // Colours are separated by '/' and kept as a flat run of bytes: "1,2,3/4,5,6" adds six,
        // and BuildOverrideList divides by 3 for the count.
        o.flags1 |= 2u;
        for (const std::string& c : Split(value, '/')) {
          uint8_t rgb[3];
          if (!Colour(c, rgb)) return Fail(error, file, line, "bad colour " + c);
          o.colours.insert(o.colours.end(), rgb, rgb + 3);
        }
      } else if (key == "c7") {
        o.flags1 |= 1u << 11;
        if (!Colour(value, o.c7)) return Fail(error, file, line, "bad c7");
      } else if (key == "c8") {
        o.flags1 |= 1u << 12;
        if (!Colour(value, o.c8)) return Fail(error, file, line, "bad c8");
      } else if (key.size() == 2 && key[0] == 's' && key[1] >= '0' && key[1] <= '9' && ToFloat(value, &x)) {
        const int n = key[1] - '0';
        o.s[n] = x;
        // Bit 1 belongs to colours, so s0 takes bit 0 and the others move up by one: s1 sets bit 2
        // and s9 bit 10, just below c7 at bit 11.
        o.flags1 |= n == 0 ? 1u : 1u << (n + 1);
      } else {
        return Fail(error, file, line, "unknown group-1 value " + key);
      }
    }
    if (!KeyValues(Trim(f[4]), &kv)) return Fail(error, file, line, "bad group 2");
    o.group2 = Trim(f[4]) != "-";
    for (const auto& [key, value] : kv) {
      float x;
      // The digit is both the place in v and the flag bit, so v3 sets the value 8.
      if (key.size() == 2 && key[0] == 'v' && key[1] >= '0' && key[1] <= '4' && ToFloat(value, &x)) {
        o.v[key[1] - '0'] = x;
        o.flags2 |= 1u << (key[1] - '0');
      } else {
        return Fail(error, file, line, "unknown group-2 value " + key);
      }
    }
    if (!KeyValues(Trim(f[5]), &kv)) return Fail(error, file, line, "bad group 3");
    o.group3 = Trim(f[5]) != "-";
    for (const auto& [key, value] : kv) {
      long long n;
      float x;
      // Each branch tests key and value together, so a known key with an unreadable value ends in
      // the error below. The flag bits tell a value given as 0 from one left out.
      if (key == "k" && Colour(value, o.k)) {
        o.flags3 |= 1u;
      } else if (key == "class" && ToInt(value, &n)) {
        o.atmosphereClass = static_cast<int32_t>(n);
        o.flags3 |= 2u;
      } else if (key == "thickness" && ToInt(value, &n)) {
        o.atmosphereThickness = static_cast<int32_t>(n);
        o.flags3 |= 4u;
      } else if (key == "material" && ToInt(value, &n)) {
        o.material = static_cast<uint32_t>(n);
        o.flags3 |= 8u;
      } else if (key == "w0" && ToFloat(value, &x)) {
        o.w0 = x;
        o.flags3 |= 16u;
      } else if (key == "w1" && ToFloat(value, &x)) {
        o.w1 = x;
        o.flags3 |= 32u;
      } else {
        return Fail(error, file, line, "unknown group-3 value " + key);
      }
    }
    out->push_back(o);
    return true;
  });
}

bool ParseStars(const std::string& text, const std::string& file, std::vector<StarSource>* out, std::string* error) {
  return ForEachLine(text, [&](const std::vector<std::string>& f, size_t line) {
    if (f.size() != 5) return Fail(error, file, line, "a star line has 5 fields");
    StarSource s;
    s.name = Trim(f[0]);
    // Shared by the three key lists: each number is cast to the element type of the vector passed
    // in, and "-" leaves that vector empty.
    auto list = [&](const std::string& field, auto* values) {
      if (Trim(field) == "-") return true;
      for (const std::string& item : Split(Trim(field), ',')) {
        long long n;
        if (!ToInt(Trim(item), &n)) return false;
        values->push_back(static_cast<typename std::remove_pointer_t<decltype(values)>::value_type>(n));
      }
      return true;
    };
    if (!list(f[1], &s.kinds) || !list(f[2], &s.luminosities) || !list(f[3], &s.subclasses)) {
      return Fail(error, file, line, "bad key list");
    }
    std::vector<std::pair<std::string, std::string>> kv;
    if (!KeyValues(Trim(f[4]), &kv)) return Fail(error, file, line, "bad words");
    for (const auto& [key, value] : kv) {
      long long index;
      float x;
      if (ToInt(key, &index) && index >= kStarFirstNameWord && index <= kStarLastNameWord) {
        if (value.empty()) return Fail(error, file, line, "empty name in word " + key);
        s.names[static_cast<uint32_t>(index)] = value;
        continue;
      }
      // Name words were taken above because they hold text; the others must be numbers. Words 0 to
      // 5 are refused because BuildStar keeps the key pointers and counts there.
      if (!ToInt(key, &index) || index < 6 || index > 161 || !ToFloat(value, &x)) {
        return Fail(error, file, line, "bad word " + key);
      }
      s.words[static_cast<uint32_t>(index)] = x;
    }
    out->push_back(s);
    return true;
  });
}

// Reads one term, either a comparison such as "P<=3" or a group any(...|...), for which it calls
// itself on each alternative. A comparison becomes a kind and words whose meaning depends on that
// kind.
bool ParseCondition(const std::string& term, ConditionSource* out, std::string* error) {
  const std::string t = Trim(term);
  if (t.rfind("any(", 0) == 0 && t.back() == ')') {
    out->kind = 0;
    // Drops the 4 characters of "any(" and the closing bracket: "any(P<=3)" has 9 characters,
    // which leaves the 4 of "P<=3".
    const std::string inner = t.substr(4, t.size() - 5);
    // Split on '|' at depth 0.
    int depth = 0;
    std::string part;
    // The added '|' closes the last alternative, so no step is needed after the loop. A '|' in a
    // nested group stays in the part for the inner call.
    for (char ch : inner + "|") {
      if (ch == '(') ++depth;
      if (ch == ')') --depth;
      if (ch == '|' && depth == 0) {
        // Blank alternatives are skipped, so "any()" succeeds with none.
        if (!Trim(part).empty()) {
          ConditionSource sub;
          if (!ParseCondition(part, &sub, error)) return false;
          out->any.push_back(sub);
        }
        part.clear();
      } else {
        part += ch;
      }
    }
    return true;
  }
  // "=" must come last, since it also occurs inside the other two: searched first, it would split
  // "P<=3" into "P<" and "3".
  const char* ops[] = {"<=", ">=", "="};
  size_t at = std::string::npos;
  std::string op;
  for (const char* o : ops) {
    at = t.find(o);
    if (at != std::string::npos) {
      op = o;
      break;
    }
  }
  if (at == std::string::npos) {
    if (error != nullptr) *error = "no operator in condition " + t;
    return false;
  }
  const std::string name = Trim(t.substr(0, at));
  const std::string value = Trim(t.substr(at + op.size()));
  const uint32_t mode = op == "<=" ? 0u : 1u;
  long long n = 0;
  float x = 0.0f;
  uint64_t address = 0;
  const struct {
    const char* name;
    uint32_t kind;
  } equalities[] = {{"class", 1},     {"material", 4},  {"volcanism-category", 5},
                    {"volcanism", 6}, {"thickness", 7}, {"atmosphere", 9}};
  for (const auto& e : equalities) {
    if (name == e.name) {
      // A wrong operator or value leaves the loop; no later test knows these names, so the term
      // ends as a bad condition.
      if (op != "=" || !ToInt(value, &n)) break;
      out->kind = e.kind;
      out->a = static_cast<uint32_t>(n);
      return true;
    }
  }
  // A negative number keeps its 32-bit pattern: -1 is stored as 0xFFFFFFFF.
  if (name == "P" && op != "=" && ToInt(value, &n)) {
    *out = ConditionSource{2, mode, static_cast<uint32_t>(static_cast<int32_t>(n)), 0, {}};
    return true;
  }
  if ((name == "Q" || name == "pressure") && op != "=" && ToFloat(value, &x)) {
    // The condition's words are integers, so the float goes in as its bit pattern: 1.5 becomes
    // 0x3FC00000.
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    *out = ConditionSource{name == "Q" ? 3u : 8u, mode, bits, 0, {}};
    return true;
  }
  // The 64-bit address is split with the low half first: 0x100000002 gives 2, then 1.
  if (name == "body" && op == "=" && ToUInt64(value, &address)) {
    *out = ConditionSource{10, 0, static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), {}};
    return true;
  }
  if (error != nullptr) *error = "bad condition " + t;
  return false;
}

bool ParseMapping(const std::string& text, const std::string& file, MappingSource* out, std::string* error) {
  return ForEachLine(text, [&](const std::vector<std::string>& f, size_t line) {
    if (f.size() != 3) return Fail(error, file, line, "a mapping line has 3 fields");
    const std::string list = Trim(f[0]);
    RuleSource rule;
    std::vector<std::pair<std::string, std::string>> kv;
    if (!KeyValues(Trim(f[1]), &kv)) return Fail(error, file, line, "bad result");
    for (const auto& [key, value] : kv) {
      long long n;
      if ((key == "kind" || key == "index") && ToInt(value, &n)) {
        rule.code = static_cast<int32_t>(n);
      } else if (key == "generator" || key == "name") {
        // "-" becomes an empty text, for which WriteRules sets no pointer.
        rule.name = value == "-" ? "" : value;
      } else if (key == "second") {
        rule.second = value == "-" ? "" : value;
      } else if (key == "values") {
        for (const std::string& v : Split(value, ',')) {
          float x;
          if (!ToFloat(Trim(v), &x)) return Fail(error, file, line, "bad value " + v);
          rule.values.push_back(x);
        }
      } else {
        return Fail(error, file, line, "unknown result value " + key);
      }
    }
    if (Trim(f[2]) != "-") {
      int depth = 0;
      std::string term;
      // Splits on commas outside brackets, with an added comma to close the last term:
      // "class=1,any(P<=3|Q>=2)" gives two conditions. An empty term is refused here, so a rule
      // without conditions needs "-".
      for (char ch : Trim(f[2]) + ",") {
        if (ch == '(') ++depth;
        if (ch == ')') --depth;
        if (ch == ',' && depth == 0) {
          ConditionSource condition;
          std::string why;
          if (!ParseCondition(term, &condition, &why)) return Fail(error, file, line, why);
          rule.conditions.push_back(condition);
          term.clear();
        } else {
          term += ch;
        }
      }
    }
    // The counts match the fixed results in WriteRules: 5 floats from byte 8 fill the 28 bytes for
    // thickness, 3 from byte 12 fill the 24 for cloud. One more would land past the result's end.
    const size_t wanted = list == "thickness" ? 5 : list == "cloud" ? 3 : 0;
    if (rule.values.size() != wanted) return Fail(error, file, line, "wrong number of values");
    if (list == "surface") {
      out->surface.push_back(rule);
    } else if (list == "thickness") {
      out->thickness.push_back(rule);
    } else if (list == "cloud") {
      out->cloud.push_back(rule);
    } else {
      return Fail(error, file, line, "unknown list " + list);
    }
    return true;
  });
}

bool ParseCellModels(const std::string& text, const std::string& file, std::vector<CellModelSource>* out,
                     std::string* error) {
  return ForEachLine(text, [&](const std::vector<std::string>& f, size_t line) {
    if (f.size() != 6) return Fail(error, file, line, "a cell model line has 6 fields");
    CellModelSource m;
    m.name = Trim(f[0]);
    if (m.name.empty()) return Fail(error, file, line, "a cell model needs a name");
    const std::vector<std::string> fog = Split(Trim(f[1]), ',');
    long long wanted = 0;
    if (fog.size() != 3 || !ToFloat(Trim(fog[0]), &m.fogNear) || !ToFloat(Trim(fog[1]), &m.fogFar) ||
        !ToInt(Trim(fog[2]), &wanted) || wanted < 0 || wanted > 1) {
      return Fail(error, file, line, "bad fog (near,far,wanted)");
    }
    m.fogWanted = static_cast<uint32_t>(wanted);
    // "a:b,a:b"; "-" is none.
    auto pairs = [](const std::string& field, auto take) {
      if (field == "-") return true;
      for (const std::string& item : Split(field, ',')) {
        const std::vector<std::string> ab = Split(Trim(item), ':');
        if (ab.size() != 2 || !take(Trim(ab[0]), Trim(ab[1]))) return false;
      }
      return true;
    };
    const bool classes = pairs(Trim(f[2]), [&](const std::string& a, const std::string& b) {
      float radius;
      long long count;
      // Written as !(radius > 0) the test also refuses NaN, which radius <= 0 would let through.
      // The count may be 0 to 65535.
      if (!ToFloat(a, &radius) || !(radius > 0.0f) || !ToInt(b, &count) || count < 0 || count > 0xFFFF) return false;
      m.sizeClasses.emplace_back(radius, static_cast<uint32_t>(count));
      return true;
    });
    if (!classes) return Fail(error, file, line, "bad size classes (radius:count,...)");
    const bool pockets = pairs(Trim(f[3]), [&](const std::string& a, const std::string& b) {
      float xz, y;
      if (!ToFloat(a, &xz) || !ToFloat(b, &y) || !(xz > 0.0f) || !(y > 0.0f)) return false;
      m.pockets.emplace_back(xz, y);
      return true;
    });
    if (!pockets) return Fail(error, file, line, "bad pockets (x-z scale:y scale,...)");
    // Rocks and variants have no "-" form: a lone "-" fails the six-part check.
    for (const std::string& item : Split(Trim(f[4]), ';')) {
      const std::vector<std::string> r = Split(Trim(item), '/');
      CellRockSource rock;
      long long kind, flags;
      if (r.size() != 6 || Trim(r[0]).empty() || !ToFloat(Trim(r[1]), &rock.weight) || !(rock.weight >= 0.0f) ||
          !ToInt(Trim(r[2]), &kind) || kind < 0 || !ToInt(Trim(r[3]), &flags) || flags < 0 ||
          !ToFloat(Trim(r[4]), &rock.maxSpinRate) || !ToFloat(Trim(r[5]), &rock.spinSpread)) {
        return Fail(error, file, line, "bad rock (item/weight/kind/flags/max spin/spread)");
      }
      rock.item = Trim(r[0]);
      rock.kind = static_cast<uint32_t>(kind);
      rock.flags = static_cast<uint32_t>(flags);
      m.rocks.push_back(rock);
    }
    for (const std::string& item : Split(Trim(f[5]), ';')) {
      const std::vector<std::string> w = Split(Trim(item), ',');
      std::array<uint32_t, 3> words{};
      for (size_t i = 0; i < 3; ++i) {
        long long v;
        // The part count is tested ahead of w[i], so a short variant is refused before the read. A
        // word may use all 32 bits, hence the wider integer and the limit 0xFFFFFFFF.
        if (w.size() != 3 || !ToInt(Trim(w[i]), &v) || v < 0 || v > 0xFFFFFFFFll) {
          return Fail(error, file, line, "bad variant (three words)");
        }
        words[i] = static_cast<uint32_t>(v);
      }
      m.variants.push_back(words);
    }
    // BuildCellModel writes the two counts separately, so their equality rests on this test.
    if (m.variants.size() != m.rocks.size()) return Fail(error, file, line, "one variant per rock");
    out->push_back(m);
    return true;
  });
}

// Needs all four files, also for a caller that uses only some of them. The parsers append to out,
// so after a failure it still holds whatever was accepted before.
bool ReadSources(const std::string& folder, CelestialSources* out, std::string* error) {
  // One buffer serves all files, so each must be parsed before the next is read.
  std::string text;
  const std::string overrides = folder + "/overrides.tsv", stars = folder + "/stars.tsv",
                    mapping = folder + "/mapping.tsv";
  if (!ReadFile(overrides, &text)) return Fail(error, overrides, 0, "cannot be read");
  if (!ParseOverrides(text, overrides, &out->overrides, error)) return false;
  if (!ReadFile(stars, &text)) return Fail(error, stars, 0, "cannot be read");
  if (!ParseStars(text, stars, &out->stars, error)) return false;
  if (!ReadFile(mapping, &text)) return Fail(error, mapping, 0, "cannot be read");
  if (!ParseMapping(text, mapping, &out->mapping, error)) return false;
  const std::string cells = folder + "/ringcells.tsv";
  if (!ReadFile(cells, &text)) return Fail(error, cells, 0, "cannot be read");
  return ParseCellModels(text, cells, &out->cellModels, error);
}

// --- Records -----------------------------------------------------------------------------

BlockBuilder BuildOverrideList(const std::vector<OverrideSource>& entries) {
  BlockBuilder b;
  // The space ahead of the root puts it at kRootOffset, the value that callers pass on with the
  // finished block.
  b.Reserve(kRootOffset);
  const uint32_t root = b.Reserve(8);
  const uint32_t table = b.Reserve(static_cast<uint32_t>(32 * entries.size()));
  if (!entries.empty()) b.PointAt(root, table);
  b.PutU32(root + 4, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const OverrideSource& o = entries[i];
    // An entry takes 32 bytes: address at 0, seed at 8, the seed's presence at 12 and the group
    // pointers at 16, 20 and 24. Entry 2 starts 64 bytes into the table.
    const uint32_t e = table + static_cast<uint32_t>(32 * i);
    b.PutU64(e, o.bodyAddress);
    b.PutU32(e + 8, static_cast<uint32_t>(o.seed));
    b.PutU8(e + 12, o.hasSeed ? 1 : 0);
    if (o.group1) {
      // The colour bytes of an earlier entry may end anywhere, so each group is aligned anew
      // before its 32-bit fields: two colours take 6 bytes and stop 2 short of a word.
      b.Align(4);
      const uint32_t g = b.Reserve(60);
      b.PointAt(e + 16, g);
      b.PutU32(g, o.flags1);
      PutF32(b, g + 4, o.s[0]);
      b.PutU32(g + 12, static_cast<uint32_t>(o.colours.size() / 3));
      // s0 stands apart at 4 because the colour pointer and count take 8 and 12; s1 to s9 follow
      // from 16 to 48, and the two byte triples fill 52 to 57.
      for (int n = 1; n <= 9; ++n) PutF32(b, g + 16 + 4 * (n - 1), o.s[n]);
      for (int c = 0; c < 3; ++c) {
        b.PutU8(g + 52 + c, o.c7[c]);
        b.PutU8(g + 55 + c, o.c8[c]);
      }
      if (!o.colours.empty()) {
        const uint32_t colours = b.Reserve(static_cast<uint32_t>(o.colours.size()));
        for (size_t c = 0; c < o.colours.size(); ++c) b.PutU8(colours + static_cast<uint32_t>(c), o.colours[c]);
        b.PointAt(g + 8, colours);
      }
    }
    if (o.group2) {
      b.Align(4);
      const uint32_t g = b.Reserve(24);
      b.PointAt(e + 20, g);
      b.PutU32(g, o.flags2);
      for (int n = 0; n < 5; ++n) PutF32(b, g + 4 + 4 * n, o.v[n]);
    }
    if (o.group3) {
      b.Align(4);
      const uint32_t g = b.Reserve(28);
      b.PointAt(e + 24, g);
      b.PutU32(g, o.flags3);
      for (int c = 0; c < 3; ++c) b.PutU8(g + 4 + c, o.k[c]);
      b.PutU32(g + 8, static_cast<uint32_t>(o.atmosphereClass));
      b.PutU32(g + 12, static_cast<uint32_t>(o.atmosphereThickness));
      b.PutU32(g + 16, o.material);
      PutF32(b, g + 20, o.w0);
      PutF32(b, g + 24, o.w1);
    }
  }
  b.Align(4);
  return b;
}

// A number comes from the star itself, else from defaults, else it is 1; names fall back in the
// same way. Keys come from the star alone. defaults may be null, or the star being built.
BlockBuilder BuildStar(const StarSource& star, const StarSource* defaults) {
  BlockBuilder b;
  b.Reserve(kRootOffset);
  // 648 bytes are 162 words: 0 to 2 point to the key arrays, 3 to 5 hold their counts, and the
  // rest are numbers and names.
  const uint32_t root = b.Reserve(648);
  for (uint32_t w = 6; w < 162; ++w) {
    float value = 1.0f;
    if (defaults != nullptr) {
      auto d = defaults->words.find(w);
      if (d != defaults->words.end()) value = d->second;
    }
    auto own = star.words.find(w);
    if (own != star.words.end()) value = own->second;
    // Zeroed after the lookup, so a number that a source gives for these two words has no effect.
    if (w == 7 || w == 55) value = 0.0f;  // the names' places
    // Without this, a name word would hold the bits of 1.0 instead of an unset pointer when
    // neither the star nor defaults gives the name.
    if (w >= kStarFirstNameWord && w <= kStarLastNameWord) value = 0.0f;
    PutF32(b, root + 4 * w, value);
  }
  // slot and countAt are byte offsets in the root. The count is written even for an empty list,
  // whose pointer stays unset.
  auto keys = [&](uint32_t slot, uint32_t countAt, const auto& values) {
    b.PutU32(root + countAt, static_cast<uint32_t>(values.size()));
    if (values.empty()) return;
    const uint32_t at = b.Reserve(static_cast<uint32_t>(4 * values.size()));
    for (size_t i = 0; i < values.size(); ++i) b.PutU32(at + static_cast<uint32_t>(4 * i), values[i]);
    b.PointAt(root + slot, at);
  };
  keys(0, 12, star.kinds);
  keys(4, 16, star.luminosities);
  std::vector<uint32_t> subclasses(star.subclasses.begin(), star.subclasses.end());
  keys(8, 20, subclasses);
  // The names after the key arrays, which stay aligned.
  for (uint32_t w = kStarFirstNameWord; w <= kStarLastNameWord; ++w) {
    const std::string* name = nullptr;
    if (auto own = star.names.find(w); own != star.names.end()) {
      name = &own->second;
    } else if (defaults != nullptr) {
      if (auto d = defaults->names.find(w); d != defaults->names.end()) name = &d->second;
    }
    if (name != nullptr) b.PointAtText(root + 4 * w, name->c_str());
  }
  return b;
}

namespace {

// Writes a 16-byte condition and, for a group, its pointer slots and alternatives after it.
// Returns the offset, which the caller puts into its own pointer slot.
uint32_t WriteCondition(BlockBuilder& b, const ConditionSource& c) {
  b.Align(4);
  const uint32_t at = b.Reserve(16);
  b.PutU32(at, c.kind);
  b.PutU32(at + 4, c.a);
  b.PutU32(at + 8, c.b);
  b.PutU32(at + 12, c.c);
  // A group has no operands of its own: the pointer to its slots goes to byte 4 and their number
  // to byte 8, over what was put there above.
  if (c.kind == 0) {
    b.PutU32(at + 8, static_cast<uint32_t>(c.any.size()));
    if (!c.any.empty()) {
      // All slots are reserved before any alternative is written, because the nested calls extend
      // the block and the slots must stay side by side.
      const uint32_t slots = b.Reserve(static_cast<uint32_t>(4 * c.any.size()));
      for (size_t i = 0; i < c.any.size(); ++i) {
        b.PointAt(slots + static_cast<uint32_t>(4 * i), WriteCondition(b, c.any[i]));
      }
      b.PointAt(at + 4, slots);
    }
  }
  return at;
}

void WriteRules(BlockBuilder& b, uint32_t slot, uint32_t countAt, const std::vector<RuleSource>& rules,
                uint32_t listKind) {
  b.PutU32(countAt, static_cast<uint32_t>(rules.size()));
  if (rules.empty()) return;
  b.Align(4);
  const uint32_t table = b.Reserve(static_cast<uint32_t>(12 * rules.size()));
  b.PointAt(slot, table);
  for (size_t r = 0; r < rules.size(); ++r) {
    const RuleSource& rule = rules[r];
    // A rule's entry is 12 bytes: the result's pointer at 0, the conditions' pointer at 4 and
    // their count at 8.
    const uint32_t at = table + static_cast<uint32_t>(12 * r);
    // The names of the rule before may end at any byte; the same holds for this rule's names ahead
    // of the condition slots.
    b.Align(4);
    const uint32_t bytes = listKind == 0 ? 12u : listKind == 1 ? 28u : 24u;
    const uint32_t result = b.Reserve(bytes);
    b.PointAt(at, result);
    b.PutU32(result, static_cast<uint32_t>(rule.code));
    if (!rule.name.empty()) b.PointAtText(result + 4, rule.name.c_str());
    // A thickness result keeps no second name, so its values start at 8, where the other two lists
    // have that pointer.
    const uint32_t valuesAt = listKind == 1 ? 8u : 12u;
    if (listKind != 1 && !rule.second.empty()) b.PointAtText(result + 8, rule.second.c_str());
    for (size_t v = 0; v < rule.values.size(); ++v)
      b.PutF32(result + valuesAt + static_cast<uint32_t>(4 * v), rule.values[v]);
    b.PutU32(at + 8, static_cast<uint32_t>(rule.conditions.size()));
    if (!rule.conditions.empty()) {
      b.Align(4);
      const uint32_t slots = b.Reserve(static_cast<uint32_t>(4 * rule.conditions.size()));
      for (size_t i = 0; i < rule.conditions.size(); ++i) {
        b.PointAt(slots + static_cast<uint32_t>(4 * i), WriteCondition(b, rule.conditions[i]));
      }
      b.PointAt(at + 4, slots);
    }
  }
}

}  // namespace

// The root is three pairs of pointer and count, 8 bytes apart. The last argument of WriteRules
// must agree with the list, as it sets the size and layout of each result.
BlockBuilder BuildMapping(const MappingSource& mapping) {
  BlockBuilder b;
  b.Reserve(kRootOffset);
  const uint32_t root = b.Reserve(24);
  WriteRules(b, root, root + 4, mapping.surface, 0);
  WriteRules(b, root + 8, root + 12, mapping.thickness, 1);
  WriteRules(b, root + 16, root + 20, mapping.cloud, 2);
  b.Align(4);
  return b;
}

// Unlike the other builders, this one puts its record at offset 0, and WriteCellModels passes 0 as
// the root to match.
BlockBuilder BuildCellModel(const CellModelSource& m) {
  BlockBuilder b;
  const uint32_t record = b.Reserve(48);
  const auto count = [](size_t n) { return static_cast<uint32_t>(n); };
  // The elements of all four tables are whole words, so the tables need no padding: with 2 rocks
  // and 2 variants, the rocks start at 48, the variants at 96 and the size classes at 120.
  const uint32_t rocks = b.Reserve(24 * count(m.rocks.size()));
  const uint32_t variants = b.Reserve(12 * count(m.variants.size()));
  const uint32_t classes = b.Reserve(8 * count(m.sizeClasses.size()));
  const uint32_t pockets = b.Reserve(8 * count(m.pockets.size()));
  b.PutU32(record + 0, count(m.rocks.size()));
  b.PutU32(record + 8, count(m.variants.size()));
  b.PutU32(record + 16, count(m.sizeClasses.size()));
  b.PutU32(record + 24, count(m.pockets.size()));
  // Tables are reserved even at length 0, so a pointer is set only where there are elements.
  if (!m.rocks.empty()) b.PointAt(record + 4, rocks);
  if (!m.variants.empty()) b.PointAt(record + 12, variants);
  if (!m.sizeClasses.empty()) b.PointAt(record + 20, classes);
  if (!m.pockets.empty()) b.PointAt(record + 28, pockets);
  b.PutF32(record + 32, m.fogNear);
  b.PutF32(record + 36, m.fogFar);
  b.PutU32(record + 40, m.fogWanted);
  for (size_t i = 0; i < m.rocks.size(); ++i) {
    const uint32_t e = rocks + 24 * count(i);
    const CellRockSource& r = m.rocks[i];
    b.PutF32(e + 4, r.weight);
    b.PutU32(e + 8, r.kind);
    b.PutU32(e + 12, r.flags);
    b.PutF32(e + 16, r.maxSpinRate);
    b.PutF32(e + 20, r.spinSpread);
  }
  for (size_t i = 0; i < m.variants.size(); ++i) {
    for (uint32_t w = 0; w < 3; ++w) b.PutU32(variants + 12 * count(i) + 4 * w, m.variants[i][w]);
  }
  for (size_t i = 0; i < m.sizeClasses.size(); ++i) {
    b.PutF32(classes + 8 * count(i), m.sizeClasses[i].first);
    b.PutU32(classes + 8 * count(i) + 4, m.sizeClasses[i].second);
  }
  for (size_t i = 0; i < m.pockets.size(); ++i) {
    b.PutF32(pockets + 8 * count(i), m.pockets[i].first);
    b.PutF32(pockets + 8 * count(i) + 4, m.pockets[i].second);
  }
  // The texts go last because their lengths would upset the alignment of a table placed after
  // them.
  for (size_t i = 0; i < m.rocks.size(); ++i) b.PointAtText(rocks + 24 * count(i), m.rocks[i].item.c_str());
  return b;
}

// Works on a copy, so the block can still go to a pack writer. Each target is an offset from the
// block's start; memcpy lets a slot lie at any address.
std::vector<uint8_t> ResolveInPlace(const BlockBuilder& block) {
  std::vector<uint8_t> bytes = block.Bytes();
  for (const BlockBuilder::Pointer& p : block.Pointers()) std::memcpy(&bytes[p.slot], &p.target, 4);
  return bytes;
}

// Writes three packs in turn and stops at the first failure, so packs written before it stay on
// disk. Cell models are left to WriteCellModels.
bool WriteOverlays(const CelestialSources& sources, const std::string& root, std::string* error) {
  auto write = [&](RecordPackWriter& writer, const std::string& path) {
    if (writer.WriteFile(root + "/" + path)) return true;
    if (error != nullptr) *error = "cannot write " + root + "/" + path;
    return false;
  };
  RecordPackWriter overrides;
  overrides.AddItem("StandInOverrides", "Project:PlanetVisOverrideList:poverrides",
                    overrides.AddBlock(BuildOverrideList(sources.overrides)), kRootOffset);
  if (!write(overrides, "Win32/Planet/PlanetOverrides.ovl")) return false;
  RecordPackWriter mapping;
  mapping.AddItem("StandInMapping", "Project:PlanetMapping:PlanetMapping",
                  mapping.AddBlock(BuildMapping(sources.mapping)), kRootOffset);
  if (!write(mapping, "Win32/Planet/Planet.ovl")) return false;
  // Default may stand anywhere in the list, so it is found before any star is built; of several,
  // the last counts. It is also written as an item of its own.
  const StarSource* defaults = nullptr;
  for (const StarSource& star : sources.stars) {
    if (star.name == "Default") defaults = &star;
  }
  RecordPackWriter stars;
  for (const StarSource& star : sources.stars) {
    stars.AddItem(star.name, "Project:Star:star", stars.AddBlock(BuildStar(star, defaults)), kRootOffset);
  }
  return write(stars, "Win32/Astro/Star/Star.ovl");
}

bool WriteCellModels(const CelestialSources& sources, const std::string& root, std::string* error) {
  RecordPackWriter cells;
  for (const CellModelSource& model : sources.cellModels) {
    cells.AddItem(model.name, "Project:RingCellModel:ringcell", cells.AddBlock(BuildCellModel(model)), 0);
  }
  const std::string path = root + "/Win32/Celestial/RingCells.ovl";
  if (cells.WriteFile(path)) return true;
  if (error != nullptr) *error = "cannot write " + path;
  return false;
}

// Seeds hold the resolved bytes of single records, the form that PlacedRecord also uses, not a
// pack: one file per record, in a folder per target.
bool WriteFuzzSeeds(const CelestialSources& sources, const std::string& corpus, std::string* error) {
  auto write = [&](const std::string& target, const std::string& name, const BlockBuilder& block) {
    const std::string folder = corpus + "/" + target;
    // The error code needs no test: without the folder fopen fails, and the path is reported then.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::vector<uint8_t> bytes = ResolveInPlace(block);
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr && std::fclose(file) != 0) return false;
    if (!written && error != nullptr) *error = "cannot write " + path;
    return written;
  };
  if (!write("planet_overrides_fuzzer", "standin", BuildOverrideList(sources.overrides))) return false;
  if (!write("planet_mapping_fuzzer", "standin", BuildMapping(sources.mapping))) return false;
  const StarSource* defaults = nullptr;
  for (const StarSource& star : sources.stars) {
    if (star.name == "Default") defaults = &star;
  }
  // Star seeds are named after their stars, so of two stars with one name the later replaces the
  // earlier's file.
  for (const StarSource& star : sources.stars) {
    if (!write("star_resource_fuzzer", star.name, BuildStar(star, defaults))) return false;
  }
  for (const CellModelSource& model : sources.cellModels) {
    if (!write("ring_cell_model_fuzzer", model.name, BuildCellModel(model))) return false;
  }
  return true;
}

}  // namespace standin_celestial
