#include "src/core/serialisation/type_id.h"

constinit TypeIdFamily gInterfaceIdFamily;
constinit TypeIdFamily gClassTypeIdFamily;
constinit TypeIdFamily gMotionValueTypeFamily;
constinit TypeIdFamily gListenerKindFamily1;
constinit TypeIdFamily gListenerKindFamily2;
constinit TypeIdFamily gListenerKindFamily3;
constinit TypeIdFamily gListenerKindFamily4;
