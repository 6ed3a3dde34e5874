// Service host names in their normal, comparable form.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace svchost {

// The normal form of a host name with an optional port: the IDNA ASCII
// lookup form of the host (lower case, internationalised labels in
// punycode), then ":" and the port in decimal when a port other than 443
// was given. Two ways of writing the same host give byte-equal values, so a
// Hostname serves as a map key. The empty value means that no host is set.
//
// Values are made only by ForComparison and Constant, so every non-empty
// value is in normal form.
class Hostname {
 public:
  Hostname() = default;

  // For host names written in code: the text must already be in normal
  // form; anything else ends the program.
  static Hostname Constant(std::string_view normal_form);

  // The Unicode form of the host followed by the stored port part, if any.
  std::string ForDisplay() const;
  // The stored normal form.
  const std::string& String() const { return s_; }
  // svchost.Hostname("...") for debugging.
  std::string GoString() const;
  bool empty() const { return s_.empty(); }

  friend bool operator==(const Hostname&, const Hostname&) = default;
  friend std::strong_ordering operator<=>(const Hostname&, const Hostname&) = default;

 private:
  explicit Hostname(std::string s) : s_(std::move(s)) {}
  friend errors::Result<Hostname> ForComparison(std::string_view given);

  std::string s_;
};

// Normalises a host name as the user wrote it, optionally followed by ":"
// and a port.
errors::Result<Hostname> ForComparison(std::string_view given);

}  // namespace svchost
