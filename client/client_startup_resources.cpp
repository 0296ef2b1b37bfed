/*
 * Keeps the start-up types registered while a ClientStartupResources lives, and carries the audio
 * settings from configuration to the audio service. Read works on the current field values, so
 * several documents can be applied in turn before one Apply.
 */
#include "client/client_startup_resources.h"

#include "engine/objects/component_type.h"
#include "engine/startup_resources/resource_directory.h"
#include "engine/startup_resources/stellar_resource_manager.h"
#include "game/audio/audio_service.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/xml/xml_settings.h"

// Members go in reverse order, so the "Main" resource type is released before the two component
// types.
struct ClientStartupResources::State {
  ComponentType<StellarResourceManager> managerType{StellarResourceManager::kClassName, 1};
  ComponentType<ResourceDirectory> directoryType{ResourceDirectory::kClassName, 4};
  std::unique_ptr<GenericResourceType> mainType{
      RegisterResourceType(StellarResourceManager::kMainTypeGroup, StellarResourceManager::kMainTypeName,
                           StellarResourceManager::kMainTypeVersion, StellarResourceManager::kMainTypeTag)};
};

ClientStartupResources::ClientStartupResources() : state_(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete State to delete it.
ClientStartupResources::~ClientStartupResources() = default;

void ClientAudioSettings::Read(const XmlElement* documentRoot, oStringA* notes) {
  if (documentRoot == nullptr) return;
  const SettingsSection section(FindSettingsSection(documentRoot, "Audio"), notes);
  ReadSettingString(section, "Output", output);
  // A SampleRate of 4000, for example, is raised to 8000 and noted.
  ReadSettingUIntClamped(section, "SampleRate", sampleRate, 8000, 192000);
  ReadSettingUIntClamped(section, "Channels", channels, 1, 2);
  ReadSettingUIntClamped(section, "BlockFrames", blockFrames, 64, 8192);
}

void ClientAudioSettings::Apply() const {
  AudioEngineOutput engine;
  // An empty "Output" setting counts as "null".
  engine.output = output.IsEmpty() ? "null" : output.Text();
  engine.sampleRate = sampleRate;
  engine.channels = channels;
  engine.blockFrames = blockFrames;
  AudioService::SetEngineOutput(engine);
}
