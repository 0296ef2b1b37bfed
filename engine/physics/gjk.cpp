/*
 * Binds the GJK templates to concrete ways of reading each side. Each entry point wraps its
 * mappings in small adaptors that hold pointers to them, so the mappings must outlive the call,
 * and the outcome is left in the caller's result record.
 */
#include "engine/physics/gjk.h"

#include "engine/physics/gjk_internal.h"

namespace oPhysics {

void GjkRunDirect(const SupportMapping& a, const SupportMapping& b, oVector4 vInit, GjkResult* result) {
  gjk::Run(gjk::Direct{&a}, gjk::Direct{&b}, vInit, result);
}

void GjkRunTransformed(const TransformedSupportMapping& a, const SupportMapping& b, oVector4 vInit, GjkResult* result) {
  gjk::Run(gjk::Transformed{&a}, gjk::Direct{&b}, vInit, result);
}

void GjkRunDirectMargin(const SupportMapping& a, const SupportMapping& b, oVector4 vInit, GjkResult* result) {
  // Each side is inflated by 0.0125, so the pair meets up to 0.025 before its cores do.
  gjk::Run(gjk::Margin<gjk::Direct>{{&a}, kConvexMargin}, gjk::Margin<gjk::Direct>{{&b}, kConvexMargin}, vInit, result);
}

void GjkRunTransformedMargin(const TransformedSupportMapping& a, const SupportMapping& b, oVector4 vInit,
                             GjkResult* result) {
  gjk::Run(gjk::Margin<gjk::Transformed>{{&a}, kConvexMargin}, gjk::Margin<gjk::Direct>{{&b}, kConvexMargin}, vInit,
           result);
}

void GjkClosestPoints(const SupportMapping* a, const SupportMapping* b, oVector4 vInit, GjkResult* result) {
  gjk::ClosestPoints(gjk::Direct{a}, gjk::Direct{b}, vInit, result);
}

void GjkClosestPoints(const SupportMappingPair& pair, oVector4 vInit, GjkResult* result) {
  gjk::ClosestPoints(gjk::Direct{&pair.a}, gjk::Direct{&pair.b}, vInit, result);
}

bool TestConvexOverlap(const SupportMapping& a, const SupportMapping& b) {
  GjkResult result;
  GjkRunDirect(a, b, a.GetReferencePoint() - b.GetReferencePoint(), &result);
  // kGjkApart also covers a run that stalls or uses up its iterations, so such a pair counts as
  // not overlapping.
  return result.state == kGjkIntersecting;
}

// Each query contributes just the coordinate along its own axis. A unit sphere centred at (5, 0,
// 0) has its support along -x at (4, 0, 0) and along +x at (6, 0, 0), so x spans 4 to 6.
oAabb BoundsFromSupport(const SupportMapping& mapping) {
  oAabb box;
  box.min = oVector4(mapping.Support(oVector4(-1, 0, 0)).x(), mapping.Support(oVector4(0, -1, 0)).y(),
                     mapping.Support(oVector4(0, 0, -1)).z(), 0.0f);
  box.max = oVector4(mapping.Support(oVector4(1, 0, 0)).x(), mapping.Support(oVector4(0, 1, 0)).y(),
                     mapping.Support(oVector4(0, 0, 1)).z(), 0.0f);
  return box;
}

}  // namespace oPhysics
