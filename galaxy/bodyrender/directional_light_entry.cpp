/*
 * Keeps a light's colour and direction, copies them into one or two light objects and registers
 * one of those with the registrar. RegisteredLight picks which one, so the old choice is removed
 * before second_ changes and the new one added after. forObjects_ and forBodies_ record where it
 * is registered, and both removal and re-adding follow them.
 */
#include "galaxy/bodyrender/directional_light_entry.h"

#include "engine/renderer/light_param_object.h"
#include "galaxy/bodyrender/light_registrar.h"

DirectionalLightEntry::DirectionalLightEntry(LightRegistrar* registrar, bool castsShadow)
    : first_(new LightParamObject()), registrar_(registrar), castsShadow_(castsShadow ? 1 : 0) {
  CopyInto(first_);
  first_->castsShadows = castsShadow_;
}

DirectionalLightEntry::~DirectionalLightEntry() {
  // Has to come before the delete, or the registrar would keep a pointer to a destroyed light
  // object.
  Unregister(RegisteredLight());
  delete first_;
}

void DirectionalLightEntry::Register(LightParamObject* light) {
  if (registrar_ == nullptr) return;
  if (forObjects_ != 0) registrar_->AddObjectLight(light);
  if (forBodies_ != 0) registrar_->AddBodyLight(light);
}

void DirectionalLightEntry::Unregister(LightParamObject* light) {
  if (registrar_ == nullptr) return;
  if (forObjects_ != 0) registrar_->RemoveObjectLight(light);
  if (forBodies_ != 0) registrar_->RemoveBodyLight(light);
}

void DirectionalLightEntry::SetRegistration(bool forObjects, bool forBodies) {
  LightParamObject* light = RegisteredLight();
  if (registrar_ != nullptr) {
    // Acts only when a flag changes: asking for objects twice adds the light once, which matters
    // because the registrar's list accepts duplicates.
    if (forObjects && forObjects_ == 0) registrar_->AddObjectLight(light);
    if (!forObjects && forObjects_ != 0) registrar_->RemoveObjectLight(light);
    if (forBodies && forBodies_ == 0) registrar_->AddBodyLight(light);
    if (!forBodies && forBodies_ != 0) registrar_->RemoveBodyLight(light);
  }
  forObjects_ = forObjects ? 1 : 0;
  forBodies_ = forBodies ? 1 : 0;
}

void DirectionalLightEntry::SetShadowLightObject(LightParamObject* light) {
  // Runs while second_ still names the old object; later RegisteredLight would give the new one
  // and the old would stay registered.
  Unregister(RegisteredLight());
  second_ = light;
  if (second_ != nullptr) CopyInto(second_);
  Register(RegisteredLight());
}

void DirectionalLightEntry::SetColour(const float value[4]) {
  for (int i = 0; i < 4; ++i) colour[i] = value[i];
  colourDirty_ = true;
}

void DirectionalLightEntry::SetDirection(const float value[4]) {
  for (int i = 0; i < 4; ++i) direction[i] = value[i];
  directionDirty_ = true;
}

void DirectionalLightEntry::CopyInto(LightParamObject* light) const {
  light->colour = oVector4(colour[0], colour[1], colour[2], colour[3]);
  light->direction = oVector4(direction[0], direction[1], direction[2], direction[3]);
}

void DirectionalLightEntry::Update(float) {
  LightParamObject* lights[2] = {first_, second_};
  for (LightParamObject* light : lights) {
    if (light == nullptr) continue;
    if (colourDirty_) light->colour = oVector4(colour[0], colour[1], colour[2], colour[3]);
    if (directionDirty_) light->direction = oVector4(direction[0], direction[1], direction[2], direction[3]);
  }
  // Cleared only after both objects are written; clearing inside the loop would leave second_ with
  // old values.
  colourDirty_ = directionDirty_ = false;
}
