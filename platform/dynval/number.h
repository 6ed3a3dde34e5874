// Arbitrary-precision numbers of the dynamic value library.
//
// A Number is a binary floating-point value with a 512-bit mantissa; every
// operation rounds to nearest, ties to even. Infinities exist, NaN never
// does: an operation whose result would be NaN fails instead. Zero has one
// sign only: every result that is zero is +0, so -0 is never seen or printed.
#pragma once

// <cstdint> before <mpfr.h>, which declares its intmax_t functions only then.
#include <cstdint>

#include <mpfr.h>

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace dynval {

class Number {
 public:
  // Bits of mantissa of every number.
  static constexpr mpfr_prec_t Precision = 512;
  // The largest decimal exponent (in scientific notation, d.ddd x 10^k) a
  // number may have to be written out in plain decimal notation: 10^10000
  // and 10^-10000 can be written, 10^10001 and 10^-10001 cannot. This bounds
  // the text of one number to about ten thousand characters.
  static constexpr int64_t MaxPlainExponent = 10000;

  Number();  // zero
  Number(const Number& o);
  Number(Number&& o) noexcept;
  Number& operator=(const Number& o);
  Number& operator=(Number&& o) noexcept;
  ~Number();

  static Number FromInt64(int64_t v);
  static Number FromUint64(uint64_t v);
  // Exact; a NaN argument is a programming error.
  static Number FromDouble(double v);
  static Number Infinity(bool negative = false);

  // Reads a decimal number: an optional sign, digits with an optional
  // fraction (at least one digit on either side of the point), and an
  // optional exponent ("e" or "E", an optional sign, digits). Nothing else:
  // no blanks, "inf", "nan", "0x", "_" or other bases. The result is rounded
  // to nearest even. A non-zero value whose magnitude lies beyond the
  // exponent range (about 10^323228496, either way) is refused rather than
  // read as an infinity or as zero.
  static errors::Result<Number> Parse(std::string_view s);

  bool IsInf() const { return mpfr_inf_p(v_) != 0; }
  bool IsZero() const { return mpfr_zero_p(v_) != 0; }
  // -1, 0 or 1.
  int Sign() const { return mpfr_sgn(v_); }
  // A finite whole number.
  bool IsInteger() const { return mpfr_integer_p(v_) != 0; }
  // The value when it is a whole number within int64.
  std::optional<int64_t> Int64() const;
  // The nearest double (an infinity beyond its range).
  double Float64() const;

  int Cmp(const Number& o) const { return mpfr_cmp(v_, o.v_); }
  friend bool operator==(const Number& a, const Number& b) { return mpfr_equal_p(a.v_, b.v_) != 0; }
  friend std::strong_ordering operator<=>(const Number& a, const Number& b) { return a.Cmp(b) <=> 0; }

  // Arithmetic; each fails only where the result would be NaN. Division of
  // a non-zero number by zero gives an infinity. The remainder is truncated
  // (it takes the sign of the dividend: -5 % 3 is -2) and exact.
  static errors::Result<Number> Add(const Number& a, const Number& b);
  static errors::Result<Number> Sub(const Number& a, const Number& b);
  static errors::Result<Number> Mul(const Number& a, const Number& b);
  static errors::Result<Number> Div(const Number& a, const Number& b);
  static errors::Result<Number> Mod(const Number& a, const Number& b);
  Number Neg() const;

  // The shortest decimal text that reads back as exactly this number, in
  // plain notation, never with an exponent: "5", "-0.1", "1000", "0.00001";
  // infinities as "+Inf" and "-Inf". Fails for a number whose decimal
  // exponent is beyond MaxPlainExponent.
  errors::Result<std::string> ToString() const;
  // ToString, but beyond MaxPlainExponent a scientific form ("1e+100000");
  // for debugging texts, never fails.
  std::string DebugString() const;

  mpfr_srcptr raw() const { return v_; }

 private:
  // The mantissa's limbs live inside the object (MPFR's custom
  // interface), so making, copying or destroying a number allocates nothing.
  static constexpr size_t kLimbs = (Precision + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
  void init();
  // Sets -0 to +0.
  void normalise();
  mpfr_t v_;
  mp_limb_t limbs_[kLimbs];
};

}  // namespace dynval
