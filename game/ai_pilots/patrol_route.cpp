#include "game/ai_pilots/patrol_route.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

class RouteReader {
 public:
  RouteReader(const char* text, int32_t length) : text_(text), end_(length > 0 ? length : 0) {}

  char At(int32_t p) const { return p >= 0 && p < end_ ? text_[p] : '\0'; }
  bool AtEnd(int32_t p) const { return p >= end_; }
  void SkipBlanks(int32_t& p) const {
    while (At(p) == ' ') ++p;
  }
  bool Require(int32_t& p, char c) const {
    if (At(p) != c) return false;
    ++p;
    return true;
  }
  // A number at p (blanks and tabs before it skipped); 0 and p unchanged
  // when there is none. False for a number that is not finite.
  bool Number(int32_t& p, float* out) const {
    int32_t q = p;
    while (At(q) == ' ' || At(q) == '\t') ++q;
    const char* first = text_ + q;
    const char* last = text_ + end_;
    double value = 0.0;
    const char* stop = Parse(first, last, &value);
    if (stop == first) {
      *out = 0.0f;
      return true;
    }
    if (!std::isfinite(value)) return false;
    const float narrowed = static_cast<float>(value);
    if (!std::isfinite(narrowed)) return false;
    *out = narrowed;
    p = static_cast<int32_t>(stop - text_);
    return true;
  }

 private:
  // The longest prefix read as a decimal or hexadecimal number in the "C"
  // locale's form; first when none. An overflow reads as infinity.
  static const char* Parse(const char* first, const char* last, double* value) {
    const char* p = first;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) {
      negative = *p == '-';
      ++p;
    }
    // A sign followed by another sign is no number.
    if (p < last && (*p == '+' || *p == '-')) return first;
    const char* stop = nullptr;
    double magnitude = 0.0;
    if (last - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      stop = Convert(p + 2, last, std::chars_format::hex, &magnitude);
      if (stop == p + 2) stop = nullptr;  // "0x" without digits: the "0" alone
    }
    if (stop == nullptr) stop = Convert(p, last, std::chars_format::general, &magnitude);
    if (stop == p) return first;
    *value = negative ? -magnitude : magnitude;
    return stop;
  }
  static const char* Convert(const char* first, const char* last, std::chars_format format, double* out) {
    const std::from_chars_result r = std::from_chars(first, last, *out, format);
    if (r.ec == std::errc()) return r.ptr;
    if (r.ec != std::errc::result_out_of_range) return first;
    // Out of double's range: a tiny number reads as the nearest double (as
    // the C library gives it), a huge one as infinity.
    long double wide = 0.0L;
    const std::from_chars_result w = std::from_chars(first, last, wide, format);
    *out = w.ec == std::errc() ? static_cast<double>(wide) : HUGE_VAL;
    return r.ptr;
  }

  const char* text_;
  int32_t end_;
};

void SetValues(PatrolPoint* point, float radius, float dwell) {
  std::memcpy(&point->values[0], &radius, sizeof radius);
  std::memcpy(&point->values[1], &dwell, sizeof dwell);
}

}  // namespace

void ParsePatrolRoute(const oStringA& text, oArray<PatrolPoint>* points) {
  ParsePatrolRoute(text.Text(), text.Length(), points);
}

void ParsePatrolRoute(const char* text, int32_t length, oArray<PatrolPoint>* points) {
  if (text == nullptr || points == nullptr) return;
  const RouteReader r(text, length);
  if (r.At(0) != '[') return;
  int32_t p = 1;
  uint32_t read = 0;
  for (;;) {
    r.SkipBlanks(p);
    if (r.AtEnd(p) || r.At(p) == ']') return;
    if (r.At(p) == '(') {
      if (read == kMaxPatrolRoutePoints) return;
      ++p;
      float x = 0.0f, y = 0.0f, z = 0.0f, radius = 25.0f, dwell = 0.0f;
      if (!r.Number(p, &x)) return;
      r.SkipBlanks(p);
      if (!r.Require(p, ',') || !r.Number(p, &y)) return;
      r.SkipBlanks(p);
      if (!r.Require(p, ',') || !r.Number(p, &z)) return;
      r.SkipBlanks(p);
      if (r.Require(p, ',')) {
        if (!r.Number(p, &radius)) return;
        r.SkipBlanks(p);
        if (r.Require(p, ',')) {
          if (!r.Number(p, &dwell)) return;
          r.SkipBlanks(p);
        }
      }
      if (!r.Require(p, ')')) return;
      PatrolPoint point;
      point.position = oVector4(x, y, z, 0.0f);
      SetValues(&point, radius, dwell);
      points->Append(point);
      ++read;
    } else if (r.At(p) == '"') {
      int32_t close = p + 1;
      while (!r.AtEnd(close) && r.At(close) != '"') ++close;
      // Without its closing quote the name ends the route.
      if (r.AtEnd(close)) return;
      p = close + 1;
    } else {
      return;
    }
    r.SkipBlanks(p);
    if (r.At(p) == ',') ++p;
  }
}
