// The representation of values; shared by the files of this package and
// not part of its interface.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <variant>
#include <vector>

#include "platform/dynval/value.h"

namespace dynval::detail {

enum class State : uint8_t { Known, Null, Unknown };

struct ValueRep {
  Type type;
  State state = State::Known;
  std::variant<std::monostate, bool, Number, std::string, std::vector<Value>, std::map<std::string, Value>,
               std::shared_ptr<const void>>
      payload;
  std::shared_ptr<const Refinements> refinements;  // unknown values only; null for none
  bool deepUnknown = false;  // some element, at any depth, is unknown
  bool deepMarked = false;   // some element, at any depth, is marked
};

struct Access {
  static Value Make(std::shared_ptr<const ValueRep> rep, MarkSet marks = {}) {
    return Value(std::move(rep), std::move(marks));
  }
  static const ValueRep* Rep(const Value& v) { return v.rep_.get(); }
};

inline const ValueRep& RepOf(const Value& v) { return *Access::Rep(v); }

// A known value of type t with a payload; its record is taken from mem
// when one is given.
template <class P>
Value MakeKnown(Type t, P&& payload, std::pmr::memory_resource* mem = nullptr) {
  auto rep = mem == nullptr ? std::make_shared<ValueRep>()
                            : std::allocate_shared<ValueRep>(std::pmr::polymorphic_allocator<ValueRep>(mem));
  rep->type = std::move(t);
  rep->payload = std::forward<P>(payload);
  return Access::Make(std::move(rep));
}

// Orders two known, non-null, unmarked elements of one set type; negative,
// zero (equal) or positive.
int CompareSetElements(const Value& a, const Value& b);

}  // namespace dynval::detail
