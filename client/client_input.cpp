/*
 * Builds an input platform from the settings, hands it to the device manager and updates the root
 * object's input manager each frame. The platform can ask back whether a named state machine is in
 * a given state; that query searches the object tree under the root handle stored by the latest
 * Frame call. Types are registered separately from starting the devices, and Stop undoes both,
 * each guarded by its own flag.
 */
#include "client/client_input.h"

#include <strings.h>

#include "client/standin_control_log.h"
#include "engine/activities/code_state_machine.h"
#include "engine/activities/state_machine_host.h"
#include "engine/input/control_group_type.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "game/gameflow/main_game_flow.h"
#include "src/core/app/app_config.h"
#include "src/core/window/headless_display.h"
#include "src/core/window/window_system.h"
#include "src/core/xml/xml_document.h"

namespace {

// Whether a state machine entry of the object or one below it is in the
// state.
bool MachineInState(const GameObject* object, const char* machine, const char* state) {
  // Searches depth first, the object's own components before its children, and stops at the first
  // match. Names of states compare without regard to case. A null object, such as a root that is
  // not there yet, simply counts as not in the state.
  if (object == nullptr) return false;
  for (ComponentBase* component : object->Components()) {
    auto* host = dynamic_cast<StateMachineHost*>(component);
    const CodeStateMachine* running = host != nullptr ? host->Machine(machine) : nullptr;
    const char* current = running != nullptr ? running->GetCurrentStateName() : nullptr;
    if (current != nullptr && strcasecmp(current, state) == 0) return true;
    // The game flow's machine, by its definition's name.
    const auto* flow = dynamic_cast<const MainGameFlow*>(component);
    // A component may be a state machine host, the game flow or neither, so both casts are tried;
    // here the machine's name must match as well before its state is looked at.
    current = flow != nullptr && strcasecmp(flow->MachineName().Text(), machine) == 0
                  ? flow->Machine().GetCurrentStateName()
                  : nullptr;
    if (current != nullptr && strcasecmp(current, state) == 0) return true;
  }
  for (const GameObject* child : object->Children()) {
    if (MachineInState(child, machine, state)) return true;
  }
  return false;
}

}  // namespace

struct ClientInput::State {
  std::unique_ptr<ComponentType<StandInControlLog>> logType;
  bool typesRegistered = false;
  bool started = false;
  // Refreshed every frame and cleared by Stop; the platform's state query reads it.
  GameObjectHandle root;
};

// The one place the "Input" section is read.
void ClientInputSettings::Read(const XmlElement* documentRoot) {
  // A missing document or section leaves the fields as they were, so several documents can be
  // applied one after another.
  if (documentRoot == nullptr) return;
  // The cast is needed because the reference type takes a non-const element; the section is only
  // read.
  const XmlElementRef section = XmlElementRef(const_cast<XmlElement*>(documentRoot)).FindChild("Input");
  if (!section.IsValid()) return;
  const XmlElement* s = section.Element();
  ReadSettingString(s, "Backend", backend);
  ReadSettingString(s, "Script", script);
  ReadSettingString(s, "KeyboardLayout", keyboardLayout);
}

ClientInput::ClientInput() : state_(std::make_unique<State>()) {}

ClientInput::~ClientInput() { Stop(); }

void ClientInput::RegisterTypes() {
  // A second call does nothing until Stop has cleared the flag.
  if (state_->typesRegistered) return;
  state_->typesRegistered = true;
  ControlGroupType::Register();
  state_->logType = std::make_unique<ComponentType<StandInControlLog>>(StandInControlLog::kClassName, 1);
}

void ClientInput::Start(const ClientInputSettings& settings, const oStringA& baseFolder, oStringA* log) {
  if (state_->started) return;
  state_->started = true;
  const std::string backend = settings.backend.IsEmpty() ? "none" : settings.backend.Text();
  std::string script = settings.script.Text();
  // The folder and the script are joined without adding a separator, so the folder must end in
  // one: "/work/" and "pad.txt" give "/work/pad.txt". A path starting with a slash is used as it
  // is.
  if (!script.empty() && script[0] != '/') script = std::string(baseFolder.Text()) + script;
  std::string error;
  std::unique_ptr<sinput::Platform> platform =
      sinput::CreatePlatform(backend, script, settings.keyboardLayout.Text(), &error);
  oStringA lines;
  if (platform == nullptr) {
    lines = oStringA::FromFormat("Input: %s; running without devices", error.c_str());
    // Falls back to the back end without devices, so the rest of the start-up runs the same way.
    platform = sinput::CreatePlatform("none", "", "", nullptr);
  } else if (!platform->Error().empty()) {
    lines = oStringA::FromFormat("Input: %s; the script runs nothing", platform->Error().c_str());
  }
  // Must be set before the platform is moved into the manager. The callback keeps a pointer to
  // this object, which therefore has to outlive the platform; the destructor sees to that by
  // calling Stop.
  platform->SetStateQuery(
      [](void* context, const char* machine, const char* stateName) {
        const auto* self = static_cast<ClientInput*>(context);
        return MachineInState(GameObject::FromHandle(self->state_->root), machine, stateName);
      },
      this);
  // Fetched before the move below, which leaves the local pointer empty.
  const char* name = platform->BackendName();
  InputDeviceManager* manager = InputDeviceManager::Create(std::move(platform));
  if (manager != nullptr) {
    if (!lines.IsEmpty()) lines.AppendChar('\n');
    lines.Append(
        oStringA::FromFormat("Input: back end %s, %u pad(s), %s, %s", name, manager->GetPadCount(),
                             manager->GetKeyboard() != nullptr ? "a keyboard" : "no keyboard",
                             manager->BufferedDeviceCount() != 0 ? "buffered devices" : "no buffered devices"));
    if (!settings.script.IsEmpty() && backend == "scripted") {
      lines.Append(oStringA::FromFormat(" (script %s)", settings.script.Text()));
    }
  }
  // Replaces the caller's text rather than adding to it.
  if (log != nullptr) *log = lines;
}

void ClientInput::Frame(const GameObjectHandle& root, float dt) {
  // Stored even when the root is not live, so the state query follows the current root and not an
  // earlier one.
  state_->root = root;
  GameObject* object = GameObject::FromHandle(root);
  if (object == nullptr || !root.IsLive()) return;
  if (auto* input = object->ProvideInterface<IInputManager>()) input->Update(dt);
}

void ClientInput::Stop() {
  // Cleared first, so a state query made during teardown finds no object and answers false.
  state_->root = GameObjectHandle();
  // The manager goes before the types are unregistered, and only if Start ran.
  if (state_->started) InputDeviceManager::Destroy();
  state_->started = false;
  if (state_->typesRegistered) {
    state_->logType.reset();
    ControlGroupType::Unregister();
    state_->typesRegistered = false;
  }
}

bool ClientInput::GetViewSize(float* width, float* height) const {
  ClientRect client{};
  const WindowHandle window = WindowSystem::GetMainWindowHandle();
  if (window == nullptr || !HeadlessDisplay::GetClientRectOnScreen(window, &client)) return false;
  *width = static_cast<float>(client.right - client.left);
  *height = static_cast<float>(client.bottom - client.top);
  // A window with no area, say 1280 by 0, has its size written but still returns false, so callers
  // must check the result before dividing by it.
  return *width > 0.0f && *height > 0.0f;
}
