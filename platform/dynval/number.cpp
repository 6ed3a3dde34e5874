#include "platform/dynval/number.h"

#include <gmp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/text/format.h"

namespace dynval {

namespace {

constexpr mpfr_rnd_t RND = MPFR_RNDN;

// MPFR keeps per-thread caches (constants used by decimal conversion) that
// only the owning thread can free. Every thread that converts numbers
// releases them when it ends, so short-lived threads leak nothing.
struct threadCaches {
  ~threadCaches() { mpfr_free_cache(); }
};
void noteConversion() {
  thread_local threadCaches caches;
  (void)caches;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether s follows the number grammar:
//   [+-] ( digits [ "." [digits] ] | "." digits ) [ (e|E) [+-] digits ]
bool validSyntax(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t intDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  size_t fracDigits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

errors::Error nanError(const char* what) { return errors::New(what); }

// RAII for a GMP integer.
struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  std::string str() const {
    std::string s(mpz_sizeinbase(z, 10) + 2, '\0');
    mpz_get_str(s.data(), 10, z);
    s.resize(std::char_traits<char>::length(s.c_str()));
    return s;
  }
};

// The shortest decimal of the positive finite x: digits (no leading or
// trailing zeros) and the scientific exponent k, x ~ d.ddd x 10^k.
//
// x = m * 2^e with m of exactly Precision bits. Every number strictly
// between the midpoints to x's neighbours reads back as x; the midpoints
// themselves do when m is even (ties to even). Below a power of two the
// neighbour is half as far away. The three numbers (lower midpoint, x,
// upper midpoint) are taken exactly as decimal digit strings on one grid,
// and the first digit position at which a rounded-down or rounded-up x lies
// within the midpoints gives the shortest text.
void shortestDigits(mpfr_srcptr x, std::string& digits, int64_t& k) {
  Mpz m;
  mpfr_exp_t e = mpfr_get_z_2exp(m.z, x);
  mpz_abs(m.z, m.z);
  const bool inclusive = mpz_even_p(m.z) != 0;
  const bool powerOfTwo = mpz_scan1(m.z, 0) == static_cast<mp_bitcnt_t>(Number::Precision - 1);

  // Scaled by 2^(e-2): X = 4m, HI = 4m + 2, LO = 4m - 2 (4m - 1 at a power of two).
  Mpz X, HI, LO;
  mpz_mul_2exp(X.z, m.z, 2);
  mpz_add_ui(HI.z, X.z, 2);
  mpz_sub_ui(LO.z, X.z, powerOfTwo ? 1 : 2);
  int64_t f = static_cast<int64_t>(e) - 2;
  int64_t fracDigits = 0;
  if (f >= 0) {
    mpz_mul_2exp(X.z, X.z, static_cast<mp_bitcnt_t>(f));
    mpz_mul_2exp(HI.z, HI.z, static_cast<mp_bitcnt_t>(f));
    mpz_mul_2exp(LO.z, LO.z, static_cast<mp_bitcnt_t>(f));
  } else {
    // N * 2^f = N * 5^-f / 10^-f
    Mpz p;
    mpz_ui_pow_ui(p.z, 5, static_cast<unsigned long>(-f));
    mpz_mul(X.z, X.z, p.z);
    mpz_mul(HI.z, HI.z, p.z);
    mpz_mul(LO.z, LO.z, p.z);
    fracDigits = -f;
  }
  std::string sh = HI.str();
  std::string sx = X.str();
  std::string sl = LO.str();
  const size_t L = sh.size();
  sx.insert(0, L - sx.size(), '0');
  sl.insert(0, L - sl.size(), '0');

  // The positions after which only zeros follow.
  size_t lZerosFrom = L, hZerosFrom = L;
  while (lZerosFrom > 0 && sl[lZerosFrom - 1] == '0') --lZerosFrom;
  while (hZerosFrom > 0 && sh[hZerosFrom - 1] == '0') --hZerosFrom;

  int dl = 0, du = 0;  // prefix differences X-LO and HI-X, capped at 2
  size_t cut = L;      // digits kept
  bool up = false;
  for (size_t i = 0; i < L; ++i) {
    dl = std::min(2, dl * 10 + (sx[i] - sl[i]));
    du = std::min(2, du * 10 + (sh[i] - sx[i]));
    bool restLZero = lZerosFrom <= i + 1;
    bool restHZero = hZerosFrom <= i + 1;
    bool okDown = dl >= 1 || (dl == 0 && restLZero && inclusive);
    bool okUp = du >= 2 || (du == 1 && (!restHZero || inclusive));
    if (okDown && okUp) {
      // Both are close enough: the nearer one, ties to an even last digit.
      int c = 0;
      if (i + 1 < L) {
        c = sx[i + 1] - '5';
        if (c == 0) {
          for (size_t j = i + 2; j < L; ++j) {
            if (sx[j] != '0') {
              c = 1;
              break;
            }
          }
        }
      } else {
        c = -1;
      }
      up = c > 0 || (c == 0 && (sx[i] - '0') % 2 == 1);
      cut = i + 1;
      break;
    }
    if (okDown || okUp) {
      up = okUp && !okDown;
      cut = i + 1;
      break;
    }
  }
  std::string d = sx.substr(0, cut);
  if (up) {
    size_t j = d.size();
    while (j > 0 && d[j - 1] == '9') d[--j] = '0';
    if (j == 0) d.insert(0, "1");
    else d[j - 1]++;
  }
  // d x 10^q
  int64_t q = static_cast<int64_t>(L) - static_cast<int64_t>(cut) - fracDigits;
  size_t lead = d.find_first_not_of('0');
  d.erase(0, lead);
  while (!d.empty() && d.back() == '0') {
    d.pop_back();
    ++q;
  }
  digits = d;
  k = static_cast<int64_t>(d.size()) - 1 + q;
}

std::string plain(bool negative, const std::string& d, int64_t k) {
  std::string out;
  if (negative) out.push_back('-');
  const auto n = static_cast<int64_t>(d.size());
  if (k >= n - 1) {
    out += d;
    out.append(static_cast<size_t>(k - (n - 1)), '0');
  } else if (k >= 0) {
    out.append(d, 0, static_cast<size_t>(k + 1));
    out.push_back('.');
    out.append(d, static_cast<size_t>(k + 1), std::string::npos);
  } else {
    out += "0.";
    out.append(static_cast<size_t>(-k - 1), '0');
    out += d;
  }
  return out;
}

// Whether the decimal exponent of the non-zero finite x is certainly beyond
// the plain-notation bound, judged from its binary exponent alone:
// 2^(E-1) <= |x| < 2^E.
int beyondPlainBound(mpfr_srcptr x) {
  const double log10of2 = 0.30102999566398120;
  auto E = static_cast<double>(mpfr_get_exp(x));
  if ((E - 1) * log10of2 > static_cast<double>(Number::MaxPlainExponent) + 1) return 1;
  if (E * log10of2 < -static_cast<double>(Number::MaxPlainExponent) - 2) return -1;
  return 0;
}

std::string scientific(mpfr_srcptr x) {
  // 154 significant digits are within the mantissa's precision, so values
  // that came from decimal texts show without noise.
  noteConversion();
  mpfr_exp_t exp = 0;
  char* s = mpfr_get_str(nullptr, &exp, 10, 154, x, RND);
  std::string digits = s;
  mpfr_free_str(s);
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int64_t k = static_cast<int64_t>(exp) - 1;
  std::string out = negative ? "-" : "";
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += k < 0 ? "e-" : "e+";
  out += std::to_string(k < 0 ? -k : k);
  return out;
}

}  // namespace

void Number::init() {
  mpfr_custom_init(limbs_, Precision);
  mpfr_custom_init_set(v_, MPFR_ZERO_KIND, 0, Precision, limbs_);
}

Number::Number() { init(); }

Number::Number(const Number& o) {
  init();
  mpfr_set(v_, o.v_, RND);
}

// A move copies: the limbs are part of the object, and swapping the MPFR
// structures would leave each pointing into the other's storage.
Number::Number(Number&& o) noexcept : Number(static_cast<const Number&>(o)) {}

Number& Number::operator=(const Number& o) {
  if (this != &o) mpfr_set(v_, o.v_, RND);
  return *this;
}

Number& Number::operator=(Number&& o) noexcept { return *this = static_cast<const Number&>(o); }

Number::~Number() = default;

void Number::normalise() {
  if (mpfr_zero_p(v_)) mpfr_set_zero(v_, 1);
}

Number Number::FromInt64(int64_t v) {
  Number n;
  mpfr_set_sj(n.v_, v, RND);
  return n;
}

Number Number::FromUint64(uint64_t v) {
  Number n;
  mpfr_set_uj(n.v_, v, RND);
  return n;
}

Number Number::FromDouble(double v) {
  if (std::isnan(v)) {
    std::fprintf(stderr, "dynval: NaN is not a number value\n");
    std::abort();
  }
  Number n;
  mpfr_set_d(n.v_, v, RND);
  n.normalise();
  return n;
}

Number Number::Infinity(bool negative) {
  Number n;
  mpfr_set_inf(n.v_, negative ? -1 : 1);
  return n;
}

errors::Result<Number> Number::Parse(std::string_view s) {
  if (!validSyntax(s)) return errors::New("invalid number syntax");
  Number n;
  // Short whole numbers need no decimal conversion.
  size_t sign = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (s.size() - sign <= 18 && s.find_first_not_of("0123456789", sign) == std::string_view::npos) {
    int64_t v = 0;
    for (size_t i = sign; i < s.size(); ++i) v = v * 10 + (s[i] - '0');
    mpfr_set_sj(n.v_, s[0] == '-' ? -v : v, RND);
    n.normalise();
    return n;
  }
  std::string z(s);
  char* end = nullptr;
  mpfr_clear_overflow();
  mpfr_clear_underflow();
  noteConversion();
  mpfr_strtofr(n.v_, z.c_str(), &end, 10, RND);
  if (end != z.c_str() + z.size()) return errors::New("invalid number syntax");
  // A text beyond the exponent range would silently become an infinity or
  // zero; it is refused instead, so that no finite text reads as "+Inf".
  if (mpfr_overflow_p() || mpfr_underflow_p()) return errors::New("number out of range");
  n.normalise();
  return n;
}

std::optional<int64_t> Number::Int64() const {
  if (!IsInteger() || !mpfr_fits_intmax_p(v_, RND)) return std::nullopt;
  return static_cast<int64_t>(mpfr_get_sj(v_, RND));
}

double Number::Float64() const { return mpfr_get_d(v_, RND); }

errors::Result<Number> Number::Add(const Number& a, const Number& b) {
  if (a.IsInf() && b.IsInf() && a.Sign() != b.Sign()) return nanError("cannot add infinities of opposite signs");
  Number r;
  mpfr_add(r.v_, a.v_, b.v_, RND);
  r.normalise();
  return r;
}

errors::Result<Number> Number::Sub(const Number& a, const Number& b) {
  if (a.IsInf() && b.IsInf() && a.Sign() == b.Sign()) {
    return nanError("cannot subtract an infinity from an infinity of the same sign");
  }
  Number r;
  mpfr_sub(r.v_, a.v_, b.v_, RND);
  r.normalise();
  return r;
}

errors::Result<Number> Number::Mul(const Number& a, const Number& b) {
  if ((a.IsInf() && b.IsZero()) || (a.IsZero() && b.IsInf())) return nanError("cannot multiply zero by an infinity");
  Number r;
  mpfr_mul(r.v_, a.v_, b.v_, RND);
  r.normalise();
  return r;
}

errors::Result<Number> Number::Div(const Number& a, const Number& b) {
  if (a.IsZero() && b.IsZero()) return nanError("cannot divide zero by zero");
  if (a.IsInf() && b.IsInf()) return nanError("cannot divide an infinity by an infinity");
  Number r;
  mpfr_div(r.v_, a.v_, b.v_, RND);
  r.normalise();
  return r;
}

errors::Result<Number> Number::Mod(const Number& a, const Number& b) {
  if (b.IsZero()) return nanError("cannot take the remainder of a division by zero");
  if (a.IsInf()) return nanError("cannot take the remainder of an infinity");
  Number r;
  mpfr_fmod(r.v_, a.v_, b.v_, RND);
  r.normalise();
  return r;
}

Number Number::Neg() const {
  Number r;
  mpfr_neg(r.v_, v_, RND);
  r.normalise();
  return r;
}

errors::Result<std::string> Number::ToString() const {
  if (IsZero()) return std::string("0");
  if (IsInf()) return std::string(Sign() < 0 ? "-Inf" : "+Inf");
  // A whole number within int64 is its own shortest form: at this
  // precision nothing shorter lies within half a unit of it.
  if (auto i = Int64()) return std::to_string(*i);
  if (int beyond = beyondPlainBound(v_)) {
    return errors::New(text::Sprintf("the number %s is too %s to write without an exponent", scientific(v_),
                                     beyond > 0 ? "large" : "small"));
  }
  noteConversion();
  std::string d;
  int64_t k = 0;
  shortestDigits(v_, d, k);
  if (k > MaxPlainExponent || k < -MaxPlainExponent) {
    return errors::New(text::Sprintf("the number %s is too %s to write without an exponent", scientific(v_),
                                     k > 0 ? "large" : "small"));
  }
  return plain(Sign() < 0, d, k);
}

std::string Number::DebugString() const {
  auto s = ToString();
  if (s.ok()) return *s;
  return scientific(v_);
}

}  // namespace dynval
