/*
 * Turns the text of an input script into a flat list of timed device events that can be replayed
 * later without further checking. ParseInputScript makes one Parser, whose Run feeds it line by
 * line to Line, and lines about game controllers go on to Pad. A line is stored only once it has
 * passed its checks, and the first refusal discards the whole result. The parser carries state
 * from line to line: which pads have been declared and of which kind, and whether a wait has been
 * seen. Because of that, the order of lines decides what is valid.
 */
#include "platform/input/sinput_script.h"

#include <strings.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/input/sinput_types.h"

namespace sinput {

namespace {

struct ButtonName {
  const char* name;
  uint16_t mask;
};
// Names are matched without regard to case. The parser reads a mask of 0 as an unknown name, so an
// entry added here needs a nonzero mask.
constexpr ButtonName kPadButtons[] = {
    {"DPadUp", kPadDPadUp},
    {"DPadDown", kPadDPadDown},
    {"DPadLeft", kPadDPadLeft},
    {"DPadRight", kPadDPadRight},
    {"Start", kPadStart},
    {"Back", kPadBack},
    {"LThumb", kPadLeftThumb},
    {"RThumb", kPadRightThumb},
    {"LBumper", kPadLeftShoulder},
    {"RBumper", kPadRightShoulder},
    {"A", kPadA},
    {"B", kPadB},
    {"X", kPadX},
    {"Y", kPadY},
};

// Base 0 lets the prefix choose the radix: "0x1F" gives 31 and "010" gives 8. The caller's limits
// must fit in int32_t, as the range test is what makes the narrowing cast exact. On failure *out
// is left alone.
bool ParseInt(const std::string& text, int64_t minimum, int64_t maximum, int32_t* out) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so a stale value would refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  // The whole word has to be consumed, so "12ms" is refused instead of being read as 12.
  if (errno != 0 || end == nullptr || *end != '\0' || value < minimum || value > maximum) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool ParseFloat(const std::string& text, float minimum, float maximum, float* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  // The finite test is needed for "nan", which would pass both range comparisons because each of
  // them is false. It also refuses overflowing text such as "1e99", which strtof returns as
  // infinity.
  if (end == nullptr || *end != '\0' || !std::isfinite(value) || value < minimum || value > maximum) return false;
  *out = value;
  return true;
}

// UTF-8 to UTF-16; false for a malformed sequence.
bool DecodeUtf8(const std::string& text, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t code;
    size_t extra;
    // The lead byte gives the number of continuation bytes and the top bits of the code. For C3 A9
    // the lead leaves 3 and one byte follows: (3 << 6) | 0x29 = 0xE9.
    if (c < 0x80) {
      code = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      code = c & 0x1Fu;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      code = c & 0x0Fu;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      code = c & 0x07u;
      extra = 3;
    } else {
      // A continuation byte with no lead (0x80 to 0xBF) and any byte from 0xF8 up end here.
      return false;
    }
    // Checked before the loop reads ahead: a two-byte lead at index 2 of a 3-byte string gives 2 +
    // 1 >= 3 and is refused.
    if (extra != 0 && i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3Fu);
    }
    // Smallest code allowed for each sequence length. It refuses overlong forms, such as C0 80,
    // which decodes to 0 although two bytes must carry at least 0x80.
    const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
    if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code >= 0x10000) {
      // Codes above the 16-bit range become a surrogate pair: 0x1F600 leaves 0xF600, which splits
      // into 0xD83D and 0xDE00.
      code -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(code));
    }
    i += extra + 1;
  }
  return true;
}

// Good for one script only: Run moves script_ out at the end and does not reset started_.
class Parser {
 public:
  bool Run(const std::string& text, InputScript* out, std::string* error) {
    std::istringstream stream(text);
    std::string raw;
    uint32_t number = 0;
    while (std::getline(stream, raw)) {
      ++number;
      // getline strips only the line feed, so a script with CRLF line ends would otherwise keep a
      // carriage return in typed text.
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      if (!Line(raw, number)) {
        if (error != nullptr) *error = "Input script line " + std::to_string(number) + ": " + reason_;
        *out = InputScript();
        return false;
      }
    }
    *out = std::move(script_);
    return true;
  }

 private:
  bool Fail(const std::string& reason) {
    reason_ = reason;
    return false;
  }

  // Ids are compared exactly, case included. Entries are never removed from padIds, so an index
  // stays valid for the rest of the script, even after the pad is unplugged.
  int32_t PadIndex(const std::string& id) const {
    for (size_t i = 0; i < script_.padIds.size(); ++i) {
      if (script_.padIds[i] == id) return static_cast<int32_t>(i);
    }
    return -1;
  }

  // Blank lines and comments succeed without adding an entry, yet they still count in the line
  // number. A '#' starts a comment only as the first visible character; later in a line it is
  // ordinary text.
  bool Line(const std::string& raw, uint32_t number) {
    std::string body = raw;
    const size_t first = body.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos || body[first] == '#') return true;
    std::istringstream words(body);
    std::vector<std::string> w;
    std::string word;
    while (words >> word) w.push_back(word);
    if (w.empty()) return true;
    ScriptLine line;
    line.line = number;
    const std::string& verb = w[0];
    if (verb == "wait") {
      if (w.size() == 2) {
        line.kind = ScriptLine::Kind::kWait;
        if (!ParseInt(w[1], 0, 86400000, &line.a)) return Fail("wait needs milliseconds (0 to 86400000)");
      } else if (w.size() == 4 && w[1] == "state") {
        line.kind = ScriptLine::Kind::kWaitState;
        line.text = w[2];
        line.text2 = w[3];
      } else {
        return Fail("wait needs <ms> or state <machine> <state>");
      }
      // Either form of wait ends the start phase, after which "mouse swap" is refused.
      started_ = true;
    } else if (verb == "key") {
      if (w.size() != 3 || (w[1] != "down" && w[1] != "up")) return Fail("key needs down|up <key>");
      line.kind = ScriptLine::Kind::kKey;
      line.down = w[1] == "down";
      line.a = static_cast<int32_t>(ScanCodeOfKeyName(w[2].c_str()));
      if (line.a == 0) return Fail("unknown key '" + w[2] + "'");
    } else if (verb == "mouse") {
      if (w.size() >= 4 && w.size() <= 5 && w[1] == "move") {
        line.kind = ScriptLine::Kind::kMouseMove;
        if (!ParseInt(w[2], -100000, 100000, &line.a) || !ParseInt(w[3], -100000, 100000, &line.b) ||
            (w.size() == 5 && !ParseInt(w[4], -100000, 100000, &line.c))) {
          return Fail("mouse move needs whole numbers");
        }
      } else if (w.size() == 3 && (w[1] == "down" || w[1] == "up")) {
        line.kind = ScriptLine::Kind::kMouseButton;
        line.down = w[1] == "down";
        if (!ParseInt(w[2], 1, 8, &line.a)) return Fail("mouse buttons are 1 to 8");
      } else if (w.size() == 2 && w[1] == "swap") {
        if (started_) return Fail("mouse swap only before the first wait");
        line.kind = ScriptLine::Kind::kMouseSwap;
      } else {
        return Fail("mouse needs move <dx> <dy> [<dz>], down|up <button> or swap");
      }
    } else if (verb == "pad") {
      // Pad has already set the reason through Fail, so its false is passed straight on.
      if (!Pad(w, line)) return false;
    } else if (verb == "focus") {
      if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return Fail("focus needs on|off");
      line.kind = ScriptLine::Kind::kFocus;
      line.down = w[1] == "on";
    } else if (verb == "layout") {
      // The identifier stays text. Only its shape is checked here; whether such a layout exists is
      // found out when the line is executed.
      if (w.size() != 2 || w[1].size() != 8 || w[1].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return Fail("layout needs an 8-digit identifier");
      }
      line.kind = ScriptLine::Kind::kLayout;
      line.text = w[1];
    } else if (verb == "text") {
      // Typed text is cut from the raw line, since splitting into words would lose its spacing.
      // Only one separator is dropped: "text  hi" yields " hi" with its second space kept.
      const size_t at = body.find("text") + 4;
      std::string rest = at < body.size() ? body.substr(at) : std::string();
      if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.erase(0, 1);
      line.kind = ScriptLine::Kind::kText;
      if (rest.empty()) return Fail("text needs characters");
      if (!DecodeUtf8(rest, &line.chars)) return Fail("text is not UTF-8");
    } else if (verb == "wmi") {
      if (w.size() != 2 || w[1] != "fail") return Fail("wmi needs fail");
      line.kind = ScriptLine::Kind::kWmiFail;
    } else {
      return Fail("unknown directive '" + verb + "'");
    }
    script_.lines.push_back(std::move(line));
    return true;
  }

  bool Pad(const std::vector<std::string>& w, ScriptLine& line) {
    if (w.size() < 3) return Fail("pad needs more words");
    if (w[1] == "add") {
      if (w.size() < 5 || w.size() > 7) return Fail("pad add needs <id> <vid> <pid> [xinput] [name=<text>]");
      line.kind = ScriptLine::Kind::kPadAdd;
      line.text = w[2];
      // Hexadecimal ids need the 0x prefix: "0x12AB" is accepted, while "12AB" stops at the A and
      // is refused.
      if (!ParseInt(w[3], 0, 0xFFFF, &line.b) || !ParseInt(w[4], 0, 0xFFFF, &line.c)) {
        return Fail("pad add needs vendor and product ids of 0 to 0xFFFF");
      }
      for (size_t i = 5; i < w.size(); ++i) {
        if (w[i] == "xinput") {
          line.xinput = true;
        } else if (w[i].compare(0, 5, "name=") == 0 && w[i].size() > 5) {
          line.text2 = w[i].substr(5);
        } else {
          return Fail("pad add: unknown option '" + w[i] + "'");
        }
      }
      int32_t index = PadIndex(line.text);
      if (index < 0) {
        if (line.xinput) {
          uint32_t polled = 0;
          // Counts every polled pad declared so far, unplugged ones included, because a pad keeps
          // its user number for the whole run.
          for (bool x : script_.padIsXInput) polled += x ? 1 : 0;
          if (polled >= kMaxPadUsers) return Fail("at most 4 polled pads");
        }
        index = static_cast<int32_t>(script_.padIds.size());
        script_.padIds.push_back(line.text);
        script_.padIsXInput.push_back(line.xinput);
      } else if (script_.padIsXInput[static_cast<size_t>(index)] != line.xinput) {
        return Fail("pad '" + line.text + "' returns as another kind");
      }
      line.pad = static_cast<uint32_t>(index);
      return true;
    }
    if (w[1] == "remove") {
      if (w.size() != 3) return Fail("pad remove needs <id>");
      const int32_t index = PadIndex(w[2]);
      if (index < 0) return Fail("unknown pad '" + w[2] + "'");
      line.kind = ScriptLine::Kind::kPadRemove;
      line.pad = static_cast<uint32_t>(index);
      return true;
    }
    const int32_t index = PadIndex(w[1]);
    if (index < 0) return Fail("unknown pad '" + w[1] + "'");
    line.pad = static_cast<uint32_t>(index);
    const bool xinput = script_.padIsXInput[static_cast<size_t>(index)];
    line.xinput = xinput;
    const std::string& what = w[2];
    if (what == "down" || what == "up") {
      if (w.size() != 4) return Fail("pad button needs a button");
      line.kind = ScriptLine::Kind::kPadButton;
      line.down = what == "down";
      if (xinput) {
        // For a polled pad line.a holds a button mask; for a PC pad it holds a button number
        // counted from 1.
        line.a = PadButtonOfName(w[3]);
        if (line.a == 0) return Fail("unknown pad button '" + w[3] + "'");
      } else if (!ParseInt(w[3], 1, 32, &line.a)) {
        return Fail("PC pad buttons are 1 to 32");
      }
      return true;
    }
    if (what == "axis") {
      if (w.size() != 5) return Fail("pad axis needs <axis> <value>");
      line.kind = ScriptLine::Kind::kPadAxis;
      // The kind matters even for equal names: "RX" is axis 3 on a PC pad but 2 on a polled one.
      line.a = PadAxisOfName(w[3], xinput);
      if (line.a < 0) return Fail("unknown axis '" + w[3] + "'");
      if (xinput) {
        int32_t raw = 0;
        // Indices 4 and 5 are LT and RT, which run from 0 to 255 instead of the signed stick
        // range.
        const bool trigger = line.a >= 4;
        if (!ParseInt(w[4], trigger ? 0 : -32768, trigger ? 255 : 32767, &raw)) return Fail("axis value out of range");
        line.value = static_cast<float>(raw);
      } else {
        const bool slider = line.a >= 6;
        if (!ParseFloat(w[4], slider ? 0.0f : -1.0f, 1.0f, &line.value)) return Fail("axis value out of range");
      }
      return true;
    }
    if (what == "hat") {
      if (xinput) return Fail("polled pads have no hats");
      if (w.size() != 5) return Fail("pad hat needs <1-4> <angle|centre>");
      line.kind = ScriptLine::Kind::kPadHat;
      if (!ParseInt(w[3], 1, 4, &line.a)) return Fail("hats are 1 to 4");
      if (w[4] == "centre") {
        // -1 lies outside the accepted angles, so it cannot be confused with a real direction.
        line.b = -1;
      } else if (!ParseInt(w[4], 0, 35999, &line.b)) {
        return Fail("hat angles are 0 to 35999 or centre");
      }
      return true;
    }
    if (what == "lost") {
      if (xinput || w.size() != 3) return Fail("pad lost needs a PC pad");
      line.kind = ScriptLine::Kind::kPadLost;
      return true;
    }
    return Fail("pad: unknown action '" + what + "'");
  }

  InputScript script_;
  std::string reason_;
  bool started_ = false;
};

}  // namespace

uint16_t PadButtonOfName(const std::string& name) {
  for (const ButtonName& b : kPadButtons) {
    if (strcasecmp(b.name, name.c_str()) == 0) return b.mask;
  }
  return 0;
}

// The position in each list is a contract with the playback code: a PC axis index times 4 is its
// byte offset in the joystick state, and a polled index selects the field to set.
int32_t PadAxisOfName(const std::string& name, bool xinput) {
  static const char* const kPc[] = {"X", "Y", "Z", "RX", "RY", "RZ", "U", "V"};
  static const char* const kPolled[] = {"LX", "LY", "RX", "RY", "LT", "RT"};
  const char* const* names = xinput ? kPolled : kPc;
  const int32_t count = xinput ? 6 : 8;
  for (int32_t i = 0; i < count; ++i) {
    if (strcasecmp(names[i], name.c_str()) == 0) return i;
  }
  return -1;
}

bool ParseInputScript(const std::string& text, InputScript* out, std::string* error) {
  Parser parser;
  return parser.Run(text, out, error);
}

}  // namespace sinput
