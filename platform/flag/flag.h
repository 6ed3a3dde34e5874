// Command-line flags.
//
// A FlagSet holds named flags and parses an argument list into them. It
// prints nothing: every problem comes back as an error value. Parsing stops
// at the first argument that is not a flag ("-" alone counts as one that is
// not) and after "--", which is consumed. "-name" and "--name" mean the
// same; a flag takes its value after "=" or, unless it is a boolean flag,
// from the next argument. A boolean flag takes a value only after "=".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace flag {

// The value behind one flag.
class Value {
 public:
  virtual ~Value() = default;
  virtual std::string String() const = 0;
  // Takes the text given on the command line; an error when it does not fit.
  virtual errors::Error Set(std::string_view text) = 0;
  // A boolean flag may stand alone and takes a value only after "=".
  virtual bool IsBoolFlag() const { return false; }
};

// The causes that Set of the built-in values reports.
extern const errors::Error ErrParse;  // "parse error"
extern const errors::Error ErrRange;  // "value out of range"
// Returned by Parse for -help or -h when no such flag is defined.
extern const errors::Error ErrHelp;   // "flag: help requested"

// A truth value: 1 t T TRUE true True, 0 f F FALSE false False; ErrParse
// for any other text. Boolean flags take their values with it.
errors::Result<bool> ParseBool(std::string_view s);

// One defined flag.
struct Flag {
  std::string Name;
  std::string Usage;
  std::shared_ptr<flag::Value> Value;
  std::string DefValue;  // the value's text when it was defined
};

class FlagSet {
 public:
  explicit FlagSet(std::string name = "");
  FlagSet(FlagSet&&) = default;
  FlagSet& operator=(FlagSet&&) = default;
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  const std::string& Name() const { return name_; }

  // Define flags writing into *target; the target gets the default now and
  // must outlive every Parse of this set. Defining a name twice is a
  // programming error and stops the program.
  void BoolVar(bool* target, std::string name, bool def, std::string usage);
  void StringVar(std::string* target, std::string name, std::string def, std::string usage);
  void IntVar(int64_t* target, std::string name, int64_t def, std::string usage);
  // A flag of the caller's own kind (a repeatable list, for example).
  void Var(std::shared_ptr<Value> value, std::string name, std::string usage);

  // Parses the arguments, which must not include the program or command
  // name. On an error the flags parsed so far keep their values.
  errors::Error Parse(const std::vector<std::string>& args);
  bool Parsed() const { return parsed_; }

  // The arguments left after the flags.
  const std::vector<std::string>& Args() const { return args_; }
  size_t NArg() const { return args_.size(); }
  // The i-th remaining argument; "" when there is none.
  std::string Arg(size_t i) const { return i < args_.size() ? args_[i] : std::string(); }

  // The named flag, or nullptr.
  const Flag* Lookup(std::string_view name) const;
  // Sets the named flag as if it had been given on the command line.
  errors::Error Set(std::string_view name, std::string_view value);
  // Names of the flags given by the last Parse or Set, in byte order.
  std::vector<std::string> Visited() const;
  // Every defined flag in byte order of name.
  std::vector<const Flag*> All() const;

 private:
  void define(std::shared_ptr<Value> value, std::string name, std::string usage);
  // One argument; false when parsing ends.
  errors::Result<bool> parseOne();

  std::string name_;
  std::map<std::string, Flag, std::less<>> formal_;
  std::map<std::string, bool, std::less<>> actual_;
  std::vector<std::string> args_;
  bool parsed_ = false;
};

}  // namespace flag
