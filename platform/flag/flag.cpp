/*
 * Turns an argument list into values written through typed adapters. Each adapter wraps a pointer
 * to the caller's variable and converts text to its type; a FlagSet keeps the adapters by name in
 * formal_ and records in actual_ which names were set. Parse copies the arguments into args_ and
 * calls parseOne until it reports an end or an error, each step removing from the front what it
 * consumed. What remains in args_ is what the caller sees as positional arguments.
 */
#include "platform/flag/flag.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/text/format.h"

namespace flag {

const errors::Error ErrParse = errors::New("parse error");
const errors::Error ErrRange = errors::New("value out of range");
const errors::Error ErrHelp = errors::New("flag: help requested");

// Only these spellings count; mixed case such as "tRUE" and surrounding spaces are rejected.
errors::Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return ErrParse;
}

namespace {

// A signed integer with an optional sign and the base taken from its
// prefix: 0x hexadecimal, 0b binary, 0o or a bare leading 0 octal.
errors::Result<int64_t> parseInt(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return ErrParse;
  unsigned base = 10;
  // A lone "0" skips this branch and stays decimal, since dropping its leading zero would leave no
  // digits.
  if (s.size() > 1 && s[0] == '0') {
    char p = s[1];
    if (p == 'x' || p == 'X') {
      base = 16;
      s.remove_prefix(2);
    } else if (p == 'b' || p == 'B') {
      base = 2;
      s.remove_prefix(2);
    } else if (p == 'o' || p == 'O') {
      base = 8;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
    // A prefix without digits, such as "0x", is malformed.
    if (s.empty()) return ErrParse;
  }
  // The negative side reaches one further: 9223372036854775808 is allowed after "-" but not
  // without it.
  const uint64_t limit = neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                             : uint64_t(std::numeric_limits<int64_t>::max());
  uint64_t v = 0;
  bool overflow = false;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return ErrParse;
    if (d >= base) return ErrParse;
    // After an overflow the loop goes on checking digits, so a long text with a bad character is
    // reported as ErrParse and not as ErrRange.
    if (!overflow) {
      // Tests v * base + d > limit without computing the product, which could wrap. With v =
      // 922337203685477580, base 10 and the positive limit, d = 7 gives a quotient equal to v and
      // fits; d = 8 gives one less and overflows.
      if (v > (limit - d) / base) overflow = true;
      else v = v * base + d;
    }
  }
  if (overflow) return ErrRange;
  // The minimum is returned directly because its magnitude has no positive int64_t to negate.
  if (neg) return v == uint64_t(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min()
                                                                         : -int64_t(v);
  return int64_t(v);
}

class boolValue : public Value {
 public:
  explicit boolValue(bool* p) : p_(p) {}
  std::string String() const override { return *p_ ? "true" : "false"; }
  errors::Error Set(std::string_view text) override {
    // The target is written only after the text has parsed, so a rejected value leaves the old one
    // in place.
    auto r = ParseBool(text);
    if (!r.ok()) return r.error();
    *p_ = *r;
    return nullptr;
  }
  bool IsBoolFlag() const override { return true; }

 private:
  bool* p_;
};

class stringValue : public Value {
 public:
  explicit stringValue(std::string* p) : p_(p) {}
  std::string String() const override { return *p_; }
  errors::Error Set(std::string_view text) override {
    *p_ = std::string(text);
    return nullptr;
  }

 private:
  std::string* p_;
};

class intValue : public Value {
 public:
  explicit intValue(int64_t* p) : p_(p) {}
  std::string String() const override { return std::to_string(*p_); }
  errors::Error Set(std::string_view text) override {
    auto r = parseInt(text);
    if (!r.ok()) return r.error();
    *p_ = *r;
    return nullptr;
  }

 private:
  int64_t* p_;
};

}  // namespace

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {}

// All the definition methods end here. The default is read back from the value's own String(), so
// the target must already hold it when define is called.
void FlagSet::define(std::shared_ptr<Value> value, std::string name, std::string usage) {
  if (formal_.count(name)) {
    // Two registrations of one name are a programming error.
    std::fprintf(stderr, "%s flag redefined: %s\n", name_.c_str(), name.c_str());
    std::abort();
  }
  // Copies the name, because the next statement moves it into the map's key.
  Flag f{name, std::move(usage), value, value->String()};
  formal_.emplace(std::move(name), std::move(f));
}

void FlagSet::BoolVar(bool* target, std::string name, bool def, std::string usage) {
  *target = def;
  define(std::make_shared<boolValue>(target), std::move(name), std::move(usage));
}

void FlagSet::StringVar(std::string* target, std::string name, std::string def, std::string usage) {
  *target = std::move(def);
  define(std::make_shared<stringValue>(target), std::move(name), std::move(usage));
}

void FlagSet::IntVar(int64_t* target, std::string name, int64_t def, std::string usage) {
  *target = def;
  define(std::make_shared<intValue>(target), std::move(name), std::move(usage));
}

void FlagSet::Var(std::shared_ptr<Value> value, std::string name, std::string usage) {
  define(std::move(value), std::move(name), std::move(usage));
}

const Flag* FlagSet::Lookup(std::string_view name) const {
  auto it = formal_.find(name);
  return it == formal_.end() ? nullptr : &it->second;
}

errors::Error FlagSet::Set(std::string_view name, std::string_view value) {
  auto it = formal_.find(name);
  if (it == formal_.end()) return text::Errorf("no such flag -%s", name);
  // Returns the value's error as it is; only parseOne adds the flag's name to it. The name is
  // marked as set after success alone.
  if (auto err = it->second.Value->Set(value); !err.ok()) return err;
  actual_[std::string(name)] = true;
  return nullptr;
}

std::vector<std::string> FlagSet::Visited() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : actual_) out.push_back(name);
  return out;
}

// The pointers refer to entries inside formal_. Later definitions leave them valid, as a std::map
// does not move its nodes, but they must not outlive the set.
std::vector<const Flag*> FlagSet::All() const {
  std::vector<const Flag*> out;
  for (const auto& [_, f] : formal_) out.push_back(&f);
  return out;
}

errors::Error FlagSet::Parse(const std::vector<std::string>& args) {
  parsed_ = true;
  args_ = args;
  for (;;) {
    auto seen = parseOne();
    if (!seen.ok()) return seen.error();
    if (!*seen) return nullptr;
  }
}

errors::Result<bool> FlagSet::parseOne() {
  if (args_.empty()) return false;
  const std::string s = args_.front();
  // "-" is shorter than two characters and so ends the flags, and it stays in args_ like any other
  // positional argument.
  if (s.size() < 2 || s[0] != '-') return false;
  size_t minuses = 1;
  if (s[1] == '-') {
    ++minuses;
    if (s.size() == 2) {  // "--" ends the flags
      args_.erase(args_.begin());
      return false;
    }
  }
  std::string name = s.substr(minuses);
  if (name.empty() || name[0] == '-' || name[0] == '=') return text::Errorf("bad flag syntax: %s", s);

  // Removed before the name is looked up, so after an unknown flag args_ starts with the argument
  // behind it. A syntax error returns earlier and leaves the argument in place.
  args_.erase(args_.begin());
  bool hasValue = false;
  std::string value;
  // Splits at the first "=", so "--name=v=w" gives the name "name" and the value "v=w". An empty
  // value after "=" still counts as given.
  if (auto eq = name.find('=', 1); eq != std::string::npos) {
    value = name.substr(eq + 1);
    hasValue = true;
    name.resize(eq);
  }

  auto it = formal_.find(name);
  if (it == formal_.end()) {
    // Reached only when the set has no flag of that name, so a command can define its own -h.
    if (name == "help" || name == "h") return ErrHelp;
    return text::Errorf("flag provided but not defined: -%s", name);
  }
  Value& v = *it->second.Value;
  if (v.IsBoolFlag()) {
    if (hasValue) {
      if (auto err = v.Set(value); !err.ok()) return text::Errorf("invalid boolean value %q for -%s: %w", value, name, err);
    } else if (auto err = v.Set("true"); !err.ok()) {
      return text::Errorf("invalid boolean flag %s: %w", name, err);
    }
  } else {
    // The next argument is taken whatever it looks like: "-name -json" sets name to "-json".
    if (!hasValue && !args_.empty()) {
      hasValue = true;
      value = args_.front();
      args_.erase(args_.begin());
    }
    if (!hasValue) return text::Errorf("flag needs an argument: -%s", name);
    if (auto err = v.Set(value); !err.ok()) return text::Errorf("invalid value %q for flag -%s: %w", value, name, err);
  }
  actual_[name] = true;
  return true;
}

}  // namespace flag
