/*
 * Turns a star record that holds mass, age and composition into a finished star by integer
 * arithmetic and a stream of random draws. Run compares the age with the durations for that mass
 * and hands over to one stage, which writes temperature, radius and class, and sometimes a reduced
 * mass. Luminosity classes come from AssignLuminosityClass, which compares the star's magnitude
 * with the class tables. The same seed repeats a star only while the number and order of draws
 * stay as they are, so even draws whose value is dropped matter. Nebulae have entry points of
 * their own.
 */
#include "galaxy/sectors/stellar_setup.h"

#include <cstdlib>

#include "galaxy/generatordata/percentile_tables.h"
#include "galaxy/generatordata/star_class_tables.h"
#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/sector_stars.h"

namespace {

constexpr int64_t kOne24 = 0x1000000;

// Works in place on the caller's record and stream, which must both outlive it. Masses have 8
// fraction bits, star radii 15, and temperatures are whole kelvins.
class Setup {
 public:
  Setup(SectorStar& star, StellarDraws& draws) : s_(star), draws_(draws) {}

  uint32_t Next() { return draws_.Next(); }
  // Gives lo to hi - 1 for one draw; hi must be above lo, or the remainder divides by zero. U(179,
  // 230), used for mass loss, is a factor of 0.70 to 0.89 in 256ths.
  uint32_t U(uint32_t lo, uint32_t hi) { return lo + Next() % (hi - lo); }

  // Reads the record each time, so a stage that has stored a reduced mass sees that one from then
  // on, also through P18 and P24.
  uint32_t m() const { return s_.mass; }
  // Temperature factor with 24 fraction bits: 1 plus composition / 19200, so 256 gives 1.0133.
  // Below -19200 it would turn negative and 1.0 is used instead.
  int64_t k() const {
    const int64_t value = kOne24 + (int64_t{s_.composition} * 256 * (int64_t{1} << 32)) / 0x4B000000ll;
    return value < 0 ? kOne24 : value;
  }
  // Mass to the power 0.625 with 18 fraction bits; P24 is the same with 24. Mass 256 gives 1.0 in
  // either.
  int64_t P18() const { return FixedPow18x64(int64_t{s_.mass} << 10, 0x28000); }
  int64_t P24() const { return FixedPow24x64(int64_t{s_.mass} << 16, 0xA00000); }

  // classFlags holds the kind in bits 0 to 5, the digit in 6 to 9, the luminosity index in 10 to
  // 14 and a flag in 15. Each setter leaves the other fields alone.
  void SetKind(uint32_t kind) { s_.classFlags = static_cast<uint16_t>((s_.classFlags & ~0x3Fu) | (kind & 0x3Fu)); }
  void SetDigit(uint32_t digit) {
    s_.classFlags = static_cast<uint16_t>((s_.classFlags & ~(0xFu << 6)) | ((digit & 0xFu) << 6));
  }
  void SetLuminosity(uint32_t index) {
    s_.classFlags = static_cast<uint16_t>((s_.classFlags & ~(0x1Fu << 10)) | ((index & 0x1Fu) << 10));
  }
  // Sets kind and digit but not the luminosity index, so it may run before or after
  // AssignLuminosityClass.
  void SetClass(uint32_t table, int64_t temperature) {
    const StarClassTable* t = GetStarClassTable(table);
    const StarClassKey key = t ? t->ClassAtTemperature(static_cast<uint32_t>(temperature)) : StarClassKey{};
    SetKind(static_cast<uint32_t>(key.kind));
    SetDigit(key.digit);
  }
  // Clears the cached magnitude first, or an earlier value would come back. Call it once
  // temperature and radius are final, since the result stays in the record.
  int32_t Magnitude() {
    s_.magnitude = kMagnitudeNotComputed;
    return sector_star::GetAbsoluteMagnitude(s_);
  }
  // The T x k chain of the turn-off and pre-main-sequence set-ups.
  // The products are formed in 128 bits: f x (5778 << 40) alone passes
  // 2^63 once f reaches 1450.
  static int64_t ScaledTemperature(int64_t f, int64_t p24, int64_t k) {
    // The result has 8 more fraction bits than f. With f = 1 and both other factors at 1.0 it is
    // 5778 x 256 = 1479168.
    const __int128 a = (static_cast<__int128>(f) * (int64_t{5778} << 40)) >> 24;
    return static_cast<int64_t>(((a * p24 >> 24) * k) >> 32);
  }

  void MainSequence();
  void TurnOff();
  void PreMainSequence();
  void Giant(uint32_t lifetime);
  void Remnant(uint32_t lifetime);
  void WolfRayet();
  void BlueSupergiant();
  void RedSupergiant();
  void EmbeddedNebula();
  void ClassFlag15();
  void Run(bool allowSpecial, bool young, bool populationIsZero);

  SectorStar& s_;
  StellarDraws& draws_;
};

void Setup::MainSequence() {
  const int64_t u = ((235929 + Next() % 52429) * int64_t{0x5A480000}) >> 18;
  const int64_t w = (u * P18()) >> 18;
  s_.temperature = static_cast<int32_t>(((w * (k() >> 6)) >> 32) >> 4);
  s_.radius = static_cast<int32_t>(((235929 + Next() % 52429) * P18()) >> 21);
  const StarClassTable* main = GetStarClassTable(0);
  const StarClassKey key = main ? main->ClassAtTemperature(static_cast<uint32_t>(s_.temperature)) : StarClassKey{};
  SetKind(static_cast<uint32_t>(key.kind));
  // From age 120 on, kinds 0 to 6 are graded by magnitude and cooler ones get plain V. Younger
  // stars get digit 0 and Vz.
  if (s_.age >= 120) {
    SetDigit(key.digit);
    if (key.kind >= 0 && key.kind <= 6) {
      AssignLuminosityClass(s_, Magnitude(), false);
    } else {
      SetLuminosity(18);
    }
  } else {
    SetDigit(0);
    SetLuminosity(22);
  }
}

void Setup::TurnOff() {
  uint32_t mass = (m() * U(179, 230)) >> 8;
  if (mass == 0) mass = U(25, 51);
  s_.mass = static_cast<uint16_t>(mass);
  s_.composition = static_cast<int16_t>(s_.composition + static_cast<int32_t>(U(0, 25)));
  // Taken after the mass is stored, so temperature and radius follow the reduced mass.
  const int64_t p24 = P24();
  const int64_t f = (55705 + Next() % 22938) >> 8;
  s_.temperature = static_cast<int32_t>(ScaledTemperature(f, p24, k()) >> 16);
  s_.radius = static_cast<int32_t>(((222822 + Next() % 104858) * p24) >> 27);
  SetClass(5, s_.temperature);
  AssignLuminosityClass(s_, Magnitude(), false);
}

void Setup::PreMainSequence() {
  if (m() > 768) {
    const int64_t f = U(204, 230);
    const int64_t x = (f * m() * 128) >> 15;
    s_.radius = static_cast<int32_t>((int64_t{FixedPow15(static_cast<int32_t>(x), 0x5000)} * 37027) >> 15);
    // 3500 to 6000 K times k. The draw and the factor carry 18 fraction bits each, which the shift
    // by 36 removes.
    s_.temperature = static_cast<int32_t>((((int64_t{U(0, 655360000)} + 0x36B00000) * (k() >> 6)) >> 36) & 0x3FFF);
    SetClass(0, s_.temperature);
    SetKind(10);
  } else {
    const int64_t f = U(230, 243);
    // x is 0.90 to 0.95 of the mass with 15 fraction bits; the radius is 1.13 times its power
    // 0.625.
    const int64_t x = ((f << 7) * m() * 128) >> 15;
    s_.radius = static_cast<int32_t>((int64_t{FixedPow15(static_cast<int32_t>(x), 0x5000)} * 37027) >> 15);
    const int64_t g = 52428 + Next() % 26215;
    // g carries 16 fraction bits: 5778 x g x (f M)^0.625 x k lands 24 bits up.
    s_.temperature = static_cast<int32_t>(ScaledTemperature(g, FixedPow24x64(x << 9, 0xA00000), k()) >> 24);
    // Runs for the digit alone; the kind it sets is replaced at once.
    SetClass(0, s_.temperature);
    SetKind(9);
  }
  AssignLuminosityClass(s_, Magnitude(), false);
}

void Setup::WolfRayet() {
  // 3 to 10 solar radii.
  s_.radius = static_cast<int32_t>(0x18000 + Next() % 0x38000);
  // 30,000 to 200,000 K: the shifted draw times k passes 2^63, so the
  // product is formed in 128 bits.
  const __int128 t = (static_cast<__int128>(int64_t{30720000 + Next() % 174080000} << 14) * k()) >> 48;
  s_.temperature = static_cast<int32_t>(t);
  SetLuminosity(1);
  // 15 in 100 become kind 13 and another 15 kind 14, whatever the mass. The rest go by mass: above
  // 60 solar masses 16, up to 25 kind 12, between them 15.
  const uint32_t i = U(0, 25600);
  if (i < 3840) {
    SetKind(13);
  } else if (i <= 7679) {
    SetKind(14);
  } else if (m() >= 15361) {
    SetKind(16);
  } else if (m() < 6401) {
    SetKind(12);
  } else {
    SetKind(15);
  }
}

void Setup::BlueSupergiant() {
  // One draw sets both values, so larger stars are cooler: 30 solar radii go with 50000 K times k,
  // and the temperature falls by almost 40000 K towards 500 radii.
  const int64_t d = Next() % 0xEB0000;
  s_.radius = static_cast<int32_t>(0xF0000 + d);
  const int64_t hot = ((k() >> 9) * 13107200000ll) >> 18;
  const int64_t cool = (((d * 83886080000ll) & ~int64_t{0x3FFFF}) / 0x7580000) >> 3;
  s_.temperature = static_cast<int32_t>((hot - cool) >> 15);
  // The class must wait for this call, because the table it returns is the one the temperature is
  // looked up in.
  const uint32_t table = AssignLuminosityClass(s_, Magnitude(), true);
  SetClass(table, s_.temperature);
}

void Setup::RedSupergiant() {
  if ((Next() & 0xFF) < 244) {
    // Giant has already cut the mass once before coming here, so this second cut leaves about half
    // to four fifths of the first mass.
    s_.mass = static_cast<uint16_t>((m() * U(179, 230)) >> 8);
    // 13 of 256 draws give 800 to 1500 solar radii, the others 200 to 800.
    if ((Next() & 0xFF) > 242) {
      s_.radius = static_cast<int32_t>(0x1900000 + Next() % 0x15E0000);
    } else {
      s_.radius = static_cast<int32_t>(0x640000 + Next() % 0x12C0000);
    }
    s_.temperature = static_cast<int32_t>((((int64_t{Next() % 0xFA00000} + 0x36B00000) * (k() >> 6)) >> 36) & 0x3FFF);
  } else {
    const int64_t d = Next() % 0x960000;
    s_.radius = static_cast<int32_t>(0x320000 + d);
    s_.temperature = static_cast<int32_t>(((k() * 0x7D000000ll >> 18) - 8 * ((d << 18) / 0x9600000)) >> 18);
  }
  const uint32_t table = AssignLuminosityClass(s_, Magnitude(), true);
  SetClass(table, s_.temperature);
}

void Setup::Giant(uint32_t lifetime) {
  const uint32_t mass = m();
  const uint32_t a = s_.age;
  // From 10 solar masses up, mass and age pick a set-up that does the whole job, and nothing below
  // this block runs. Combinations that match no test end as remnants.
  if (mass >= 2560) {
    if (mass > 10239 && a <= lifetime + 10) {
      if (U(0, 256) >= 128) return WolfRayet();
      s_.mass = static_cast<uint16_t>((m() * U(179, 230)) >> 8);
      return BlueSupergiant();
    }
    if (mass >= 6400 && mass <= 10239 && a >= lifetime + 10) {
      if (U(0, 256) >= 128) return WolfRayet();
      s_.mass = static_cast<uint16_t>((m() * U(179, 230)) >> 8);
      return RedSupergiant();
    }
    if (mass <= 6399 && a >= lifetime + 100) {
      s_.mass = static_cast<uint16_t>((m() * U(179, 230)) >> 8);
      return RedSupergiant();
    }
    return Remnant(lifetime);
  }
  const int64_t p24 = P24();
  // The chain without a factor: 5778 x M^0.625 x k lands 8 bits up, so the
  // shift by 7 leaves twice it, which the halving below brings back.
  int64_t t = ScaledTemperature(1, p24, k()) >> 7;
  int64_t r = p24 >> 9;
  const StarClassTable* main = GetStarClassTable(0);
  // Read before t is halved; only its digit is used, in the test for kind 22.
  const StarClassKey class0 = main ? main->ClassAtTemperature(static_cast<uint32_t>(t)) : StarClassKey{};
  // The value is dropped, but the draw moves the stream on, and the kinds chosen below depend on
  // that.
  Next();
  t >>= 1;
  // Half the radius times 200 / (M + 3) + 10. At one solar mass that is 0.5 x 60, or 30 solar
  // radii.
  r = ((r >> 1) * (0x3200000000ll / ((int64_t{mass} + 768) << 7) + 0x50000)) >> 15;
  s_.temperature = static_cast<int32_t>(t);
  s_.radius = static_cast<int32_t>(r);
  const uint32_t table = AssignLuminosityClass(s_, Magnitude(), true);
  SetClass(table, s_.temperature);
  const uint32_t kind = s_.Kind();
  // Long after the main sequence the kind turns into one of 17 to 22. After the 5 in 100 that
  // become 20, the kind decides, and for kinds 0 to 4 the composition, with limits near -0.2 and
  // 0.2 in 256ths. A kind may also stay as it was.
  if (a > lifetime + 900) {
    if (U(0, 100) <= 4) {
      SetKind(20);
    } else if (kind == 5 || kind == 6) {
      SetKind(19);
    } else if (kind > 6) {
      SetKind(18);
    } else if (s_.composition < -51) {
      SetKind(21);
    } else if (s_.composition < 52) {
      if (class0.digit >= 8) SetKind(22);
    } else {
      SetKind(17);
    }
  } else if (kind == 6) {
    const uint32_t i = U(0, 100);
    if (i < 5) {
      SetKind(24);
    } else if (i < 10) {
      SetKind(23);
    }
  }
}

void Setup::Remnant(uint32_t lifetime) {
  // Up to about 1.44 solar masses the remnant is one of the D kinds; above that it is a neutron
  // star or a black hole.
  if (m() <= 368) {
    const int64_t f = U(76, 128);
    Next();
    const int64_t o = (int64_t{m()} << 16) / 614400;
    const int64_t t = o * 130000 + 81920000;
    // Cooling by a factor of e every 3000 age units past the lifetime, down to a floor of 4000 K.
    // A star of mass 256 starts near 24900 K and is near 11700 K after 3000 units.
    const int64_t decay = FixedExp12s(static_cast<int32_t>(((int64_t{lifetime} - s_.age) * 4096) / 3000));
    const int64_t temperature = ((t * decay) >> 24) + 4000;
    uint32_t mass = static_cast<uint32_t>((f * m()) >> 8);
    // The mass is a divisor just below, so it must not be 0.
    if (mass == 0) mass = 1;
    s_.mass = static_cast<uint16_t>(mass);
    const int64_t b = mass;
    // c is 1.44 / M and d is M / 1.44, both with 15 fraction bits; the radius goes with the root
    // of the difference of their 2/3 powers. The reduced mass is at most 182, or 0.71, so c stays
    // above d and the root never sees a negative number.
    const int64_t c = 1546158080ll / (b << 7);
    const int64_t d = (b << 22) / 47185;
    const uint32_t root = FixedSqrt15(
        static_cast<uint32_t>(FixedPow15(static_cast<int32_t>(c), 21845) - FixedPow15(static_cast<int32_t>(d), 21845)));
    s_.radius = static_cast<int32_t>(((((26214 + Next() % 13107) * 367) >> 15) * int64_t{root}) >> 15);
    s_.temperature = static_cast<int32_t>(temperature);
    const bool metal = s_.composition >= 52;
    if (temperature >= 45001) {
      SetKind(34);
    } else if (temperature < 8001) {
      SetKind(37);
    } else if (temperature <= 12000) {
      // Between 8001 and 12000 K, 10 in 100 become kind 38, 20 kind 26, 30 kind 27 and 40 kind 37.
      const uint32_t i = U(0, 25600);
      if (i < 2560) {
        SetKind(38);
      } else if (i > 7679) {
        SetKind(i < 15360 ? 27 : 37);
      } else {
        SetKind(26);
      }
    } else {
      const uint32_t i = U(0, 25600);
      if (i < 3840) {
        SetKind(metal ? 32 : (U(0, 25600) < 2560 ? 33 : 31));
      } else if (i <= 5119 && s_.mass >= 205) {
        SetKind(36);
      } else if (i <= 6399) {
        SetKind(27);
      } else {
        SetKind(metal ? 29 : (U(0, 25600) < 2560 ? 30 : 26));
      }
    }
  } else {
    uint32_t mass = (m() * U(76, 128)) >> 8;
    if (mass == 0) mass = 1;
    s_.mass = static_cast<uint16_t>(mass);
    // Both radii are in kilometres with 15 fraction bits: 10 / M^(1/3) for a neutron star against
    // a horizon of 2.95 x M. At mass 1.0 that is 10 against 2.95, so it stays a neutron star; the
    // two cross near 2.5.
    const int64_t neutron = (0xA0000 / FixedPow8Wide(static_cast<int32_t>(mass), 85)) << 7;
    const int64_t horizon = (int64_t{mass} * 128 * 96665) >> 15;
    if (neutron < horizon) {
      SetKind(41);
      s_.radius = static_cast<int32_t>(horizon);
      // Zero makes GetAbsoluteMagnitude answer without storing and GetLuminosity return 0.
      s_.temperature = 0;
    } else {
      SetKind(40);
      s_.radius = static_cast<int32_t>(neutron);
      s_.temperature = static_cast<int32_t>(U(900000, 10000000));
    }
  }
  SetLuminosity(24);
}

void Setup::EmbeddedNebula() {
  SetKind(44);
  const int64_t radius = 0x4000 + Next() % 0x31C000;
  s_.radius = static_cast<int32_t>(radius);
  // A factor of 1.8 to 2.2 with 15 fraction bits. extentB is that many radii and extentA the rest
  // of four radii, in steps of 2048: radius 65536 with q = 65536 gives 64 and 64.
  const int64_t q = int64_t{Next() % 6553} * 2 + 58982;
  const int64_t b = (q * radius) >> 26;
  s_.extentB = static_cast<uint16_t>(b);
  s_.extentA = static_cast<uint16_t>((radius * 4 - b * 2048) >> 11);
  // From here the field holds a logarithm, so Run returns at once and makes no further mass tests.
  s_.mass = static_cast<uint16_t>(FixedLog8(static_cast<uint16_t>(s_.mass)));
  Next();
  s_.source = 0;
}

// Sets bit 15 with a chance that grows with composition and falls with mass. Composition 0 and
// mass 256 give p = 413696 / 819 = 505 out of 409600, about one star in 811.
void Setup::ClassFlag15() {
  const uint32_t r = Next();
  const int64_t numerator =
      (int64_t{FixedExp12s(static_cast<int32_t>((int64_t{s_.composition} * 16 * 2457) >> 12))} * 101) & ~int64_t{0xFFF};
  const int64_t denominator = (int64_t{m()} * 16 * 819) >> 12;
  const int64_t p = denominator == 0 ? 0 : numerator / denominator;
  if (int64_t{r % 409600} < p) {
    s_.classFlags = static_cast<uint16_t>(s_.classFlags | 0x8000u);
  } else {
    s_.classFlags = static_cast<uint16_t>(s_.classFlags & 0x7FFFu);
  }
}

void Setup::Run(bool allowSpecial, bool young, bool populationIsZero) {
  s_.classFlags = 0;
  s_.source = 5;
  s_.setupValue = 0xF4240000u;
  s_.magnitude = kMagnitudeNotComputed;
  s_.ownId = s_.primaryId = -1;
  // A record without mass keeps the blank values above and takes no draws.
  if (m() == 0) return;
  if (m() <= 10) {
    // Replaced again by the main-sequence set-up below.
    MainSequence();
    SetKind(46);
  }
  if (m() > 17920 && allowSpecial) {
    const uint32_t r = U(0, 65536);
    // Chances out of 65536, higher above 90 solar masses: 9 or 13 when populationIsZero is set,
    // otherwise 327 or 655, about 0.5 and 1 percent.
    const uint32_t threshold = populationIsZero ? (m() < 23041 ? 9 : 13) : (m() < 23041 ? 327 : 655);
    if (r < threshold) return EmbeddedNebula();
  }
  if (m() > 368) {
    // 400 light years up to 16 solar masses and 1400 above. Being near on x or on z is enough, and
    // y is not looked at. Such a star gets a new mass of 25 to 280; its radius and temperature are
    // overwritten by the stage that follows.
    const int32_t g = m() < 4097 ? 12800 : 44800;
    const SystemAddress reference = SystemAddress::Pack(4998, 4098, 2410, 0);
    if (std::abs(SystemAddress::DeltaXUnits(s_.Address(), reference)) < g ||
        std::abs(SystemAddress::DeltaZUnits(s_.Address(), reference)) < g) {
      s_.mass = static_cast<uint16_t>(U(25, 281));
      s_.radius = 0x8000;
      s_.temperature = 1;
    }
  }
  // Must come after the replacement above, so that the stage is chosen by the final mass.
  const uint32_t mass = m();
  // Masses 205 to 1100 map to entries 0 to 35 of the table: 460 gives (4600 - 2040) >> 8 = 10.
  const uint32_t d = mass <= 204    ? PreMainSequenceDurations[0]
                     : mass <= 1100 ? PreMainSequenceDurations[std::min<uint32_t>(35, (10 * mass - 2040) >> 8)]
                                    : 0;
  if (d > 0 && s_.age < d) return PreMainSequence();
  // The draw is taken only when the first two tests hold, so the order of the tests is part of the
  // stream.
  if (d == 0 && s_.age < 100 && U(0, 100) < 10) {
    s_.age = 1;
    return PreMainSequence();
  }
  if (mass > 237) {
    const uint32_t lifetime = MainSequenceLifetime(mass);
    // Redraws the age within 0 to lifetime, both included. An age equal to the lifetime becomes 0
    // without a draw.
    if (young) s_.age = static_cast<uint16_t>(s_.age == lifetime ? 0 : U(0, lifetime + 1));
    const int64_t x = int64_t{mass} * 16;
    const int64_t e1 = FixedExp12s(static_cast<int32_t>((((-23301 * x) >> 12) * x >> 12) + 42902));
    const int64_t e2 = FixedExp12s(static_cast<int32_t>(((-3273 * x) >> 12) + 15528));
    // Age units between the end of the main sequence and the remnant: about 830 at mass 256,
    // falling towards 1 for heavy stars.
    const int64_t span = ((20198 * e1 + 49020 * e2) / 4096 + 4096) / 4096;
    const uint32_t a = s_.age;
    if (a < lifetime) {
      // The last twentieth of the lifetime is the turn-off. With a lifetime of 1000, age 950 gives
      // 13107 and stays on the main sequence; 951 gives 12845 and turns off.
      if ((int64_t{lifetime - a} << 18) / lifetime > 13106) {
        MainSequence();
      } else {
        TurnOff();
      }
    } else {
      const int64_t reach = span == 0 ? 1 : std::min<int64_t>(span, 4000);
      // Leaves without the draw for bit 15; a remnant reached through Giant does take it. Young
      // stars go to Giant whatever the span.
      if (!young && a >= lifetime + reach) return Remnant(lifetime);
      Giant(lifetime);
    }
  } else {
    MainSequence();
  }
  ClassFlag15();
}

}  // namespace

// 11000 x M^-2.5: mass 256 gives 11000 and 512 about 1944. The mass must not be 0.
uint32_t MainSequenceLifetime(uint32_t mass) {
  const int64_t inverse = (int64_t{1} << 26) / mass;
  return static_cast<uint32_t>((int64_t{FixedPow18(static_cast<int32_t>(inverse), 0xA0000)} * 1375) >> 15);
}

// Computes exp(y ln x) with 8 fraction bits. 1.0 and a zero exponent give exactly 256, and 0 is
// answered before the logarithm. x must fit in 16 bits.
int32_t FixedPow8Wide(int32_t x, int32_t y) {
  if (x == 256 || y == 0) return 256;
  if (x == 0) return 0;
  const int32_t product = y * FixedLog8(static_cast<uint16_t>(x));
  return FixedExp8(product >> 8);
}

// Walks from faint to bright through tables 6, 0, 5, 4, 7, 3, 2, 1, or from 5 when startAtIV is
// set, and stops as soon as the next one is no nearer in magnitude. It stores the luminosity index
// and returns the table for the class lookup; kind and digit are untouched.
uint32_t AssignLuminosityClass(SectorStar& star, int32_t magnitude, bool startAtIV) {
  const uint32_t temperature = static_cast<uint32_t>(star.temperature);
  auto reference = [temperature](uint32_t table) -> int64_t {
    const StarClassTable* t = GetStarClassTable(table);
    return t ? t->MagnitudeAtTemperature(temperature) : 0;
  };
  // The tables hold magnitudes with 8 fraction bits and the argument has 16, hence the 256. A
  // missing table counts as magnitude 0.
  auto distance = [&](uint32_t table) { return std::llabs(int64_t{magnitude} - reference(table) * 256); };
  const int64_t l = int64_t{magnitude} >> 8;
  auto setIndex = [&star](uint32_t index) {
    star.classFlags = static_cast<uint16_t>((star.classFlags & ~(0x1Fu << 10)) | (index << 10));
  };
  // b when l >= R + 85, a when l < R - 85, else ab.
  auto variant = [&](int64_t r, uint32_t b, uint32_t a, uint32_t ab) {
    // 85 is a third of a magnitude. With a reference of 1000, 1090 is fainter and gets b, 900 gets
    // a and 1050 gets ab.
    setIndex(l >= r + 85 ? b : l < r - 85 ? a : ab);
  };

  uint32_t candidate = startAtIV ? 5 : 6;
  int64_t d = distance(candidate);
  const uint32_t start = candidate;
  // A start 90 magnitudes or more away is given up for table 4 with the distance capped at 90.0.
  if (d > 0x59FFFF) {
    d = 0x5A0000;
    candidate = 4;
  }
  if (!startAtIV) {
    const int64_t d0 = distance(0);
    if (d0 >= d) {
      setIndex(23);
      return candidate;
    }
    const int64_t d5 = distance(5);
    if (d5 >= d0) {
      variant(reference(0), 21, 19, 20);
      return 0;
    }
    candidate = 5;
    d = d5;
  }
  (void)start;
  const int64_t d4 = distance(4);
  if (d4 >= d) {
    variant(reference(5), 17, 15, 16);
    return candidate;
  }
  const int64_t d7 = distance(7);
  if (d7 >= d4) {
    variant(reference(4), 13, 11, 12);
    return 4;
  }
  const int64_t d3 = distance(3);
  if (d3 >= d7) {
    variant(reference(7), 9, 7, 8);
    return 7;
  }
  const int64_t d2 = distance(2);
  if (d2 >= d3) {
    setIndex(l < reference(3) ? 4 : 5);
    return 3;
  }
  const int64_t d1 = distance(1);
  if (d1 < d2) {
    setIndex(l < reference(1) ? 2 : 0);
    return 1;
  }
  setIndex(l < reference(2) ? 5 : 3);
  return 2;
}

// Hands out the scripted values first, then the generator's. steps_ counts generator draws only.
uint32_t StellarDraws::Next() {
  if (left_ != 0) {
    --left_;
    return *script_++;
  }
  ++steps_;
  return MinstdNext(state_);
}

void SetupSectorStar(SectorStar& star, StellarDraws& draws, bool allowSpecial, bool young, bool populationIsZero) {
  Setup(star, draws).Run(allowSpecial, young, populationIsZero);
}

void SetupSectorStar(SectorStar& star, uint32_t seed, bool allowSpecial, bool young, bool populationIsZero) {
  StellarDraws draws(seed);
  SetupSectorStar(star, draws, allowSpecial, young, populationIsZero);
}

// Runs this one stage without the resets at the top of Run, so ids, source and bit 15 stay as the
// caller left them.
void SetupMainSequence(SectorStar& star, StellarDraws& draws) { Setup(star, draws).MainSequence(); }

// Fills an existing record as kind 45 and leaves its ids, magnitude and other class bits alone.
// The mass is replaced by its logarithm, so a second call on the same record would take the
// logarithm twice.
void SetupPlanetaryNebula(SectorStar& star, uint32_t seed) {
  StellarDraws draws(seed);
  Setup setup(star, draws);
  setup.SetKind(45);
  star.temperature = static_cast<int32_t>(setup.U(3, 10));
  const int64_t radius = 3276 + setup.Next() % 95028;
  star.radius = static_cast<int32_t>(radius);
  const int64_t q = int64_t{setup.Next() % 6553} * 2 + 58982;
  const int64_t b = ((q * radius) >> 15) >> 11;
  star.extentB = static_cast<uint16_t>(b);
  star.extentA = static_cast<uint16_t>((radius * 4 - b * 2048) >> 11);
  star.mass = static_cast<uint16_t>(FixedLog8(star.mass));
  star.source = 3;
}

void SetupDiscNebula(SectorStar& star, uint32_t seed) {
  StellarDraws draws(seed);
  Setup setup(star, draws);
  setup.SetKind(44);
  star.setupValue = 0xF4240000u;
  star.magnitude = kMagnitudeNotComputed;
  star.ownId = -1;
  star.primaryId = -1;
  star.source = 4;
  star.temperature = static_cast<int32_t>(setup.Next() % 7u + 3u);
  const int64_t radius = (int64_t{100} << 16) + setup.Next() % (125u << 16);
  star.radius = static_cast<int32_t>(radius);
  // A share of 0.45 to 0.55 in 65536ths, which splits radius / 512 between the two extents. Radius
  // 100 << 16 with k = 32768 gives 6400 each.
  const int64_t k = setup.Next() % 6553u + 29491u;
  star.extentA = static_cast<uint16_t>((k * radius) >> 25);
  star.extentB = static_cast<uint16_t>(((65536 - k) * radius) >> 25);
  star.mass = static_cast<uint16_t>(FixedLog8(star.mass));
}
