/*
 * Instance builds the process's shared listener node on its first call.
 */
#include "client/client_skeletons.h"

ClientSkeletonListener& ClientSkeletonListener::Instance() {
  static ClientSkeletonListener node;
  return node;
}
