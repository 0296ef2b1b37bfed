// The camera hub: the one global subscriber hub of every camera pass (the
// layers' blends, the camera activities' passes, the stack services'
// default transforms). Its lists are keyed by order number; lower orders
// run first, so an entry runs before the layer that blends it and a layer
// after every layer below it. CameraManager runs it once a frame with the
// frame time (camera passes do not read it).
#pragma once

class SubscriberHub;

extern SubscriberHub gCameraHub;
