/*
 * Defines the single hub object that camera passes subscribe to.
 */
#include "game/cameras/camera_hub.h"

#include "src/core/app/subscriber_hub.h"

SubscriberHub gCameraHub;
