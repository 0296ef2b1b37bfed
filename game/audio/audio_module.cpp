#include "game/audio/audio_module.h"

#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "game/audio/ambience.h"
#include "game/audio/atmospheric_mix.h"
#include "game/audio/audio_activities.h"
#include "game/audio/audio_blend_global_rtpc.h"
#include "game/audio/audio_body_classes.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_emitter_library.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_event_callbacks.h"
#include "game/audio/audio_mixer_helper.h"
#include "game/audio/audio_one_shot_player.h"
#include "game/audio/audio_output_stream.h"
#include "game/audio/audio_reverb_manager.h"
#include "game/audio/audio_reverb_zone.h"
#include "game/audio/audio_service.h"
#include "game/audio/audio_settings_component.h"
#include "game/audio/cockpit_activities.h"
#include "game/audio/cockpit_audio_component.h"
#include "game/audio/cockpit_reporter.h"
#include "game/audio/collision_audio.h"
#include "game/audio/drive_charge_audio.h"
#include "game/audio/dynamic_range_mix.h"
#include "game/audio/emitter_activities.h"
#include "game/audio/flight_transition_audio.h"
#include "game/audio/galaxy_map_audio.h"
#include "game/audio/global_audio_activities.h"
#include "game/audio/global_audio_components.h"
#include "game/audio/hardpoint_audio_component.h"
#include "game/audio/hardpoint_weapon_audio.h"
#include "game/audio/kinematic_audio_event_component.h"
#include "game/audio/lock_on_audio.h"
#include "game/audio/mix_focus.h"
#include "game/audio/music_activities.h"
#include "game/audio/music_engine.h"
#include "game/audio/scanner_audio.h"
#include "game/audio/shield_audio.h"
#include "game/audio/ship_audio_activities.h"
#include "game/audio/ship_audio_component.h"
#include "game/audio/ship_reporter.h"
#include "game/audio/ship_voice_component.h"
#include "game/audio/staged_loops.h"
#include "game/audio/station_audio_components.h"
#include "game/audio/station_voice.h"
#include "game/audio/stellar_ambience.h"
#include "game/audio/supercruise_ship_audio.h"
#include "game/audio/system_map_audio.h"
#include "game/audio/thruster_audio.h"
#include "game/audio/tone_direction.h"
#include "game/audio/transmitter_audio.h"
#include "game/audio/voice_capture.h"
#include "src/core/resource/resource_type_info.h"

namespace {

struct AudioModuleTypes {
  ComponentType<AudioConditionContext> conditionContext{AudioConditionContext::kClassName, 1,
                                                        FixedPool::kUnlimitedBlocks, AudioConditionContext::kClassKey};
  ComponentType<AudioConditionCompanion> conditionCompanion{
      AudioConditionCompanion::kClassName, 1, FixedPool::kUnlimitedBlocks, AudioConditionCompanion::kClassKey};
  ComponentType<AudioEventCallbackRegistry> callbackRegistry{AudioEventCallbackRegistry::kClassName, 1};
  ComponentType<AudioService> service{AudioService::kClassName, 1};
  ComponentType<AudioGlobalEventControl> globalEvents{AudioGlobalEventControl::kClassName,
                                                      AudioGlobalEventControl::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                                      AudioGlobalEventControl::kClassKey};
  ComponentType<AudioSpeakerConfig> speakerConfig{AudioSpeakerConfig::kClassName, AudioSpeakerConfig::kPoolBlock,
                                                  FixedPool::kUnlimitedBlocks, AudioSpeakerConfig::kClassKey};
  ComponentType<AudioSystemFaction> systemFaction{AudioSystemFaction::kClassName, AudioSystemFaction::kPoolBlock,
                                                  FixedPool::kUnlimitedBlocks, AudioSystemFaction::kClassKey};
  ComponentType<AudioNullComponent> nullComponent{AudioNullComponent::kClassName, AudioNullComponent::kPoolBlock,
                                                  FixedPool::kUnlimitedBlocks, AudioNullComponent::kClassKey};
  ComponentType<AudioCueService> cueService{AudioCueService::kClassName, AudioCueService::kPoolBlock};
  ComponentType<AudioStubComponent> stub{AudioStubComponent::kClassName, AudioStubComponent::kPoolBlock};
  ActivityType<AudioPostGlobalEvent> postGlobalEvent{AudioPostGlobalEvent::kClassName, AudioPostGlobalEvent::kPoolBlock,
                                                     FixedPool::kUnlimitedBlocks, AudioPostGlobalEvent::kClassKey};
  ActivityType<AudioState> audioState{AudioState::kClassName, AudioState::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                      AudioState::kClassKey};
  ComponentType<SystemMapAudioComponent> systemMapAudio{
      SystemMapAudioComponent::kClassName, SystemMapAudioComponent::kPoolBlock, FixedPool::kUnlimitedBlocks,
      SystemMapAudioComponent::kClassKey};
  ComponentType<AudioTransmitter> transmitter{AudioTransmitter::kClassName, AudioTransmitter::kPoolBlock,
                                              FixedPool::kUnlimitedBlocks, AudioTransmitter::kClassKey};
  ComponentType<AudioNavBeacon> navBeacon{AudioNavBeacon::kClassName, AudioNavBeacon::kPoolBlock,
                                          FixedPool::kUnlimitedBlocks, AudioNavBeacon::kClassKey};
  ComponentType<AudioStellarAmbience> stellarAmbience{AudioStellarAmbience::kClassName,
                                                      AudioStellarAmbience::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                                      AudioStellarAmbience::kClassKey};
  ComponentType<GalaxyMapAudioComponent> galaxyMapAudio{
      GalaxyMapAudioComponent::kClassName, GalaxyMapAudioComponent::kPoolBlock, FixedPool::kUnlimitedBlocks,
      GalaxyMapAudioComponent::kClassKey};
  ActivityType<AudioGalaxyMap> galaxyMapActivity{AudioGalaxyMap::kClassName, AudioGalaxyMap::kPoolBlock,
                                                 FixedPool::kUnlimitedBlocks, AudioGalaxyMap::kClassKey};
  // Station and outpost voices.
  ActivityType<AudioStationVoice> stationVoice{AudioStationVoice::kClassName, AudioStationVoice::kPoolBlock,
                                               FixedPool::kUnlimitedBlocks, AudioStationVoice::kClassKey};
  ActivityType<AudioOutpostReporter> outpostReporter{AudioOutpostReporter::kClassName, AudioOutpostReporter::kPoolBlock,
                                                     FixedPool::kUnlimitedBlocks, AudioOutpostReporter::kClassKey};
  ComponentType<StationAudioState> stationAudioState{StationAudioState::kClassName, StationAudioState::kPoolBlock,
                                                     FixedPool::kUnlimitedBlocks, StationAudioState::kClassKey};
  ComponentType<StationVoiceItemLoader> stationVoiceItem{
      StationVoiceItemLoader::kClassName, StationVoiceItemLoader::kPoolBlock, FixedPool::kUnlimitedBlocks,
      StationVoiceItemLoader::kClassKey};
  // Station menus, condition list members and approach parameters.
  ComponentType<StationMenuSounds> stationMenuSounds{StationMenuSounds::kClassName, StationMenuSounds::kPoolBlock,
                                                     FixedPool::kUnlimitedBlocks, StationMenuSounds::kClassKey};
  ComponentType<AudioConditionListMemberA> forceField{
      AudioConditionListMemberA::kClassName, AudioConditionListMemberA::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioConditionListMemberA::kClassKey};
  ComponentType<AudioConditionListMemberB> outpost{AudioConditionListMemberB::kClassName,
                                                   AudioConditionListMemberB::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                                   AudioConditionListMemberB::kClassKey};
  ComponentType<AudioApproachEmitters> approachEmitters{AudioApproachEmitters::kClassName,
                                                        AudioApproachEmitters::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                                        AudioApproachEmitters::kClassKey};
  ComponentType<AudioOutputStreamManager> outputStreams{AudioOutputStreamManager::kClassName,
                                                        AudioOutputStreamManager::kPoolBlock};
  ComponentType<VoiceCaptureService> voiceCapture{VoiceCaptureService::kClassName, VoiceCaptureService::kPoolBlock};
  ComponentType<AudioSettingsComponent> settings{AudioSettingsComponent::kClassName, 1};
  ComponentType<DynamicRangeMix> dynamicRange{DynamicRangeMix::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                              DynamicRangeMix::kClassKey};
  ComponentType<AudioPlaceholderComponent> placeholder{
      AudioPlaceholderComponent::kClassName, 1, FixedPool::kUnlimitedBlocks, AudioPlaceholderComponent::kClassKey};
  // Mix schemes and the two helpers that run them.
  std::unique_ptr<GenericResourceType> mixScheme{RegisterResourceType("Project", "AudioMixScheme", 1, "mix")};
  std::unique_ptr<GenericResourceType> track{RegisterResourceType("Project", "Track", 1, "trk")};
  std::unique_ptr<GenericResourceType> trackPool{RegisterResourceType("Project", "TrackPool", 1, "trkpl")};
  std::unique_ptr<GenericResourceType> shipVoice{RegisterResourceType("Project", "ShipVoice", 1, "shipv")};
  ComponentType<AudioMixerHelper> mixerHelper{AudioMixerHelper::kClassName, AudioMixerHelper::kPoolBlock,
                                              FixedPool::kUnlimitedBlocks, AudioMixerHelper::kClassKey};
  ComponentType<GlobalAudioMixerHelper> globalMixerHelper{
      GlobalAudioMixerHelper::kClassName, GlobalAudioMixerHelper::kPoolBlock, FixedPool::kUnlimitedBlocks,
      GlobalAudioMixerHelper::kClassKey};
  ComponentType<MixFocus> mixFocus{MixFocus::kClassName, MixFocus::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                   MixFocus::kClassKey};
  ComponentType<MixFocusDirectory> mixFocusDirectory{MixFocusDirectory::kClassName, MixFocusDirectory::kPoolBlock,
                                                     FixedPool::kUnlimitedBlocks, MixFocusDirectory::kClassKey};
  // Emitters.
  ComponentType<AudioEmitterLibrary> emitterLibrary{AudioEmitterLibrary::kClassName, AudioEmitterLibrary::kPoolBlock,
                                                    FixedPool::kUnlimitedBlocks, AudioEmitterLibrary::kClassKey};
  ComponentType<AudioEmitterManager> emitterManager{AudioEmitterManager::kClassName, AudioEmitterManager::kPoolBlock,
                                                    FixedPool::kUnlimitedBlocks, AudioEmitterManager::kClassKey};
  std::unique_ptr<GenericResourceType> emitters{RegisterResourceType("Project", "AudioEmitters", 1, "emit")};
  ActivityType<AudioEmitterGenericParam> emitterGenericParam{
      AudioEmitterGenericParam::kClassName, AudioEmitterGenericParam::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioEmitterGenericParam::kClassKey};
  ActivityType<AudioBlendGlobalRTPC> blendGlobalRtpc{AudioBlendGlobalRTPC::kClassName, AudioBlendGlobalRTPC::kPoolBlock,
                                                     FixedPool::kUnlimitedBlocks, AudioBlendGlobalRTPC::kClassKey};
  ActivityType<AudioSetGlobalRTPC> setGlobalRtpc{AudioSetGlobalRTPC::kClassName, AudioSetGlobalRTPC::kPoolBlock,
                                                 FixedPool::kUnlimitedBlocks, AudioSetGlobalRTPC::kClassKey};
  ActivityType<AudioGameflowState> gameflowState{AudioGameflowState::kClassName, AudioGameflowState::kPoolBlock,
                                                 FixedPool::kUnlimitedBlocks, AudioGameflowState::kClassKey};
  ActivityType<AudioSetBusEffect> setBusEffect{AudioSetBusEffect::kClassName, AudioSetBusEffect::kPoolBlock,
                                               FixedPool::kUnlimitedBlocks, AudioSetBusEffect::kClassKey};
  ComponentType<MusicEngine> musicEngine{MusicEngine::kClassName, MusicEngine::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                         MusicEngine::kClassKey};
  // The ship voice.
  ComponentType<ShipVoiceComponent> shipVoiceComponent{ShipVoiceComponent::kClassName, ShipVoiceComponent::kPoolBlock,
                                                       FixedPool::kUnlimitedBlocks, ShipVoiceComponent::kClassKey};
  ActivityType<ShipVoiceReporter> shipVoiceReporter{ShipVoiceReporter::kClassName, ShipVoiceReporter::kPoolBlock,
                                                    FixedPool::kUnlimitedBlocks, ShipVoiceReporter::kClassKey};
  ComponentType<MusicCompanionComponent> musicCompanion{
      MusicCompanionComponent::kClassName, MusicCompanionComponent::kPoolBlock, FixedPool::kUnlimitedBlocks,
      MusicCompanionComponent::kClassKey};
  // Music requests and menus.
  ActivityType<MusicPoolGroupRequest> musicPoolRequest{MusicPoolGroupRequest::kClassName,
                                                       MusicPoolGroupRequest::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                                       MusicPoolGroupRequest::kClassKey};
  ActivityType<MusicReportMenu> musicReportMenu{MusicReportMenu::kClassName, MusicReportMenu::kPoolBlock,
                                                FixedPool::kUnlimitedBlocks, MusicReportMenu::kClassKey};
  ActivityType<MusicPoolGroupRequestHostileLevel> musicHostileLevel{
      MusicPoolGroupRequestHostileLevel::kClassName, MusicPoolGroupRequestHostileLevel::kPoolBlock,
      FixedPool::kUnlimitedBlocks, MusicPoolGroupRequestHostileLevel::kClassKey};
  ActivityType<AudioEmitterSetRtpc> emitterSetRtpc{AudioEmitterSetRtpc::kClassName, AudioEmitterSetRtpc::kPoolBlock,
                                                   FixedPool::kUnlimitedBlocks, AudioEmitterSetRtpc::kClassKey};
  ActivityType<AudioEmitterActivatedEvents> emitterActivatedEvents{
      AudioEmitterActivatedEvents::kClassName, AudioEmitterActivatedEvents::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioEmitterActivatedEvents::kClassKey};
  ActivityType<AudioEmitterKinematicEvents> emitterKinematicEvents{
      AudioEmitterKinematicEvents::kClassName, AudioEmitterKinematicEvents::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioEmitterKinematicEvents::kClassKey};
  ActivityType<AudioSwitchThreshold> switchThreshold{AudioSwitchThreshold::kClassName, AudioSwitchThreshold::kPoolBlock,
                                                     FixedPool::kUnlimitedBlocks, AudioSwitchThreshold::kClassKey};
  ActivityType<AudioSubmunitionExplode> submunitionExplode{
      AudioSubmunitionExplode::kClassName, AudioSubmunitionExplode::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioSubmunitionExplode::kClassKey};
  ComponentType<AudioOneShotPlayer> oneShotPlayer{AudioOneShotPlayer::kClassName, AudioOneShotPlayer::kPoolBlock,
                                                  FixedPool::kUnlimitedBlocks, AudioOneShotPlayer::kClassKey};
  // Flight states.
  ComponentType<FlightTransitionAudio> flightTransition{FlightTransitionAudio::kClassName,
                                                        FlightTransitionAudio::kPoolBlock};
  ComponentType<FlightStateAudioComponent> flightState{FlightStateAudioComponent::kClassName,
                                                       FlightStateAudioComponent::kPoolBlock};
  ActivityType<AudioTransitionResetState> transitionReset{
      AudioTransitionResetState::kClassName, AudioTransitionResetState::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioTransitionResetState::kClassKey};
  // Places.
  ComponentType<AudioAmbienceComponent> ambience{AudioAmbienceComponent::kClassName, AudioAmbienceComponent::kPoolBlock,
                                                 FixedPool::kUnlimitedBlocks, AudioAmbienceComponent::kClassKey};
  ActivityType<AudioAmbience> ambienceActivity{AudioAmbience::kClassName, AudioAmbience::kPoolBlock,
                                               FixedPool::kUnlimitedBlocks, AudioAmbience::kClassKey};
  ActivityType<AudioAmbienceStation> stationAmbience{AudioAmbienceStation::kClassName, AudioAmbienceStation::kPoolBlock,
                                                     FixedPool::kUnlimitedBlocks, AudioAmbienceStation::kClassKey};
  ComponentType<AtmosphericMixComponent> atmosphericMix{
      AtmosphericMixComponent::kClassName, AtmosphericMixComponent::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AtmosphericMixComponent::kClassKey};
  ComponentType<AudioReverbManagerComponent> reverbManager{
      AudioReverbManagerComponent::kClassName, AudioReverbManagerComponent::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioReverbManagerComponent::kClassKey};
  ComponentType<AudioReverbZoneComponent> reverbZone{AudioReverbZoneComponent::kClassName,
                                                     AudioReverbZoneComponent::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                                     AudioReverbZoneComponent::kClassKey};
  ComponentType<KinematicAudioEventComponent> kinematicEvents{KinematicAudioEventComponent::kClassName,
                                                              KinematicAudioEventComponent::kPoolBlock};
  // Ship sound.
  ComponentType<ShipAudioComponent> shipAudio{ShipAudioComponent::kClassName, ShipAudioComponent::kPoolBlock};
  ComponentType<CockpitAudioComponent> cockpitAudio{CockpitAudioComponent::kClassName,
                                                    CockpitAudioComponent::kPoolBlock, 1};
  ActivityType<AudioCockpitReporter> cockpitReporter{AudioCockpitReporter::kClassName, AudioCockpitReporter::kPoolBlock,
                                                     1, AudioCockpitReporter::kClassKey};
  ActivityType<AudioShipReporter> shipReporter{AudioShipReporter::kClassName, AudioShipReporter::kPoolBlock,
                                               FixedPool::kUnlimitedBlocks, AudioShipReporter::kClassKey};
  ComponentType<AudioThrusterControl> thrusterControl{AudioThrusterControl::kClassName,
                                                      AudioThrusterControl::kPoolBlock};
  ActivityType<AudioThrusterReporter> thrusterReporter{AudioThrusterReporter::kClassName,
                                                       AudioThrusterReporter::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                                       AudioThrusterReporter::kClassKey};
  ActivityType<AudioHyperdriveControl> hyperdriveControl{
      AudioHyperdriveControl::kClassName, AudioHyperdriveControl::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioHyperdriveControl::kClassKey};
  ActivityType<AudioSupercruiseControl> supercruiseControl{
      AudioSupercruiseControl::kClassName, AudioSupercruiseControl::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioSupercruiseControl::kClassKey};
  ActivityType<AudioHardpointWeapon> hardpointWeapon{AudioHardpointWeapon::kClassName, AudioHardpointWeapon::kPoolBlock,
                                                     FixedPool::kUnlimitedBlocks, AudioHardpointWeapon::kClassKey};
  ActivityType<AudioHardpointHeatsink> hardpointHeatsink{
      AudioHardpointHeatsink::kClassName, AudioHardpointHeatsink::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioHardpointHeatsink::kClassKey};
  ActivityType<AudioHardpointScanner> hardpointScanner{AudioHardpointScanner::kClassName,
                                                       AudioHardpointScanner::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                                       AudioHardpointScanner::kClassKey};
  ActivityType<AudioHardpointCountermeasure> hardpointCountermeasure{
      AudioHardpointCountermeasure::kClassName, AudioHardpointCountermeasure::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioHardpointCountermeasure::kClassKey};
  ComponentType<CountermeasureAudioComponent> countermeasureAudio{CountermeasureAudioComponent::kClassName,
                                                                  CountermeasureAudioComponent::kPoolBlock};
  ActivityType<AudioCollisionControl> collisionControl{AudioCollisionControl::kClassName,
                                                       AudioCollisionControl::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                                       AudioCollisionControl::kClassKey};
  ActivityType<AudioHeadlookTarget> headlookTarget{AudioHeadlookTarget::kClassName, AudioHeadlookTarget::kPoolBlock,
                                                   FixedPool::kUnlimitedBlocks, AudioHeadlookTarget::kClassKey};
  ActivityType<AudioHyperspaceEffectsControl> hyperspaceEffectsControl{
      AudioHyperspaceEffectsControl::kClassName, AudioHyperspaceEffectsControl::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioHyperspaceEffectsControl::kClassKey};
  ActivityType<AudioMaskControl> maskControl{AudioMaskControl::kClassName, AudioMaskControl::kPoolBlock,
                                             FixedPool::kUnlimitedBlocks, AudioMaskControl::kClassKey};
  ActivityType<AudioDockingAssist> dockingAssist{AudioDockingAssist::kClassName, AudioDockingAssist::kPoolBlock,
                                                 FixedPool::kUnlimitedBlocks, AudioDockingAssist::kClassKey};
  ActivityType<AudioSupercruiseShipControl> supercruiseShipControl{
      AudioSupercruiseShipControl::kClassName, AudioSupercruiseShipControl::kPoolBlock, FixedPool::kUnlimitedBlocks,
      AudioSupercruiseShipControl::kClassKey};
  ComponentType<ToneDirectionComponent> toneDirection{ToneDirectionComponent::kClassName,
                                                      ToneDirectionComponent::kPoolBlock};
  ComponentType<AudioStagedLoops> stagedLoops{AudioStagedLoops::kClassName, AudioStagedLoops::kPoolBlock};
  ComponentType<ShieldAudioComponent> shieldAudio{ShieldAudioComponent::kClassName, ShieldAudioComponent::kPoolBlock};
  ComponentType<LockOnAudioComponent> lockOnAudio{LockOnAudioComponent::kClassName, LockOnAudioComponent::kPoolBlock};
  // Hardpoint sound.
  ComponentType<HardpointAudioComponent> hardpointAudio{HardpointAudioComponent::kClassName,
                                                        HardpointAudioComponent::kPoolBlock};
};

uint32_t gUseCount = 0;
std::unique_ptr<AudioModuleTypes> gTypes;

}  // namespace

void RegisterAudioModule() {
  if (++gUseCount != 1) return;
  gTypes = std::make_unique<AudioModuleTypes>();
  BuildPlanetAudioClassTable();
}

void UnregisterAudioModule() {
  if (gUseCount == 0) return;
  if (--gUseCount != 0) return;
  FreePlanetAudioClassTable();
  gTypes.reset();
}

uint32_t AudioModuleUseCount() { return gUseCount; }

const ResourceTypeInfo* AudioMixSchemeType() { return gTypes != nullptr ? gTypes->mixScheme.get() : nullptr; }

const ResourceTypeInfo* AudioTrackType() { return gTypes != nullptr ? gTypes->track.get() : nullptr; }
const ResourceTypeInfo* AudioTrackPoolType() { return gTypes != nullptr ? gTypes->trackPool.get() : nullptr; }
const ResourceTypeInfo* AudioShipVoiceType() { return gTypes != nullptr ? gTypes->shipVoice.get() : nullptr; }
