// The input script of the scripted back end: a timeline of device events,
// one per line, read whole before anything runs.
//
//   # comment                          (blank lines are skipped too)
//   wait <ms>                          the next line runs ms later
//   wait state <machine> <state>       the next line runs once the named
//                                      state machine is in the named state
//   key down|up <key>                  <key>: a scan-code name (W, LCONTROL,
//                                      UP, F1, NUMPAD7 ...) or 0xNN
//   mouse move <dx> <dy> [<dz>]
//   mouse down|up <1-8>
//   mouse swap                         the system swaps the primary and
//                                      secondary buttons (start only)
//   pad add <id> <vid> <pid> [xinput] [name=<text>]
//                                      a game controller arrives (or
//                                      returns); xinput: it speaks the
//                                      polled pad interface
//   pad remove <id>                    it is unplugged
//   pad <id> down|up <button>          PC pad 1-32; polled pad A B X Y
//                                      Start Back LThumb RThumb LBumper
//                                      RBumper DPadUp DPadDown DPadLeft
//                                      DPadRight
//   pad <id> axis <axis> <value>       PC pad X Y Z RX RY RZ (-1..1), U V
//                                      (0..1); polled pad LX LY RX RY
//                                      (-32768..32767), LT RT (0..255)
//   pad <id> hat <1-4> <0-35999|centre>   PC pad hat angle in hundredths
//   pad <id> lost                      its next read reports input lost
//   focus on|off                       another application takes the
//                                      focus, or gives it back
//   layout <identifier>                the input language changes
//                                      ("00000407")
//   text <characters>                  typed text (UTF-8), as character
//                                      messages
//   wmi fail                           the management query fails
//
// Lines before the first wait run when the script starts (devices present
// from the start). A malformed line refuses the whole script with its line
// number; nothing of it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sinput {

struct ScriptLine {
  enum class Kind : uint8_t {
    kWait,
    kWaitState,
    kKey,
    kMouseMove,
    kMouseButton,
    kMouseSwap,
    kPadAdd,
    kPadRemove,
    kPadButton,
    kPadAxis,
    kPadHat,
    kPadLost,
    kFocus,
    kLayout,
    kText,
    kWmiFail,
  };
  Kind kind = Kind::kWait;
  uint32_t line = 0;     // 1-based line number in the script
  uint32_t pad = 0;      // index of the pad id (in order of first "pad add")
  bool down = false;     // key and button lines; focus on
  bool xinput = false;   // pad add
  int32_t a = 0;         // ms, scan code, dx, button, hat, axis index
  int32_t b = 0;         // dy, vendor id
  int32_t c = 0;         // dz, product id
  float value = 0.0f;    // axis value (raw for polled pads)
  std::string text;      // machine, identifier, name
  std::string text2;     // state
  std::u16string chars;  // typed text
};

struct InputScript {
  std::vector<ScriptLine> lines;
  std::vector<std::string> padIds;  // by pad index
  std::vector<bool> padIsXInput;
};

// Reads a script; false with "Input script line <n>: <reason>" on the first
// malformed line (out is then empty).
bool ParseInputScript(const std::string& text, InputScript* out, std::string* error);

// The polled pad button mask of a name (0: unknown), and the axis index of
// a name for a pad kind (-1: unknown): PC pads X 0 .. RZ 5, U 6, V 7; polled
// pads LX 0, LY 1, RX 2, RY 3, LT 4, RT 5.
uint16_t PadButtonOfName(const std::string& name);
int32_t PadAxisOfName(const std::string& name, bool xinput);

}  // namespace sinput
