// The primitives behind the operators of the configuration language, as
// values and as functions with parameter specifications.
//
// The value primitives take operands of their type (bool or number) or of
// the dynamic pseudo-type, never null. An unknown operand makes the result
// unknown (a bool result is then refined as not null); the marks of both
// operands go on the result. Arithmetic fails only where the result would
// be NaN (0/0, an infinity minus itself, 0 times an infinity, an infinity
// divided by an infinity, a remainder of a division by zero or of an
// infinity), with the number library's text. The remainder is truncated: it
// takes the dividend's sign (-5 % 3 is -2).
#pragma once

#include "platform/dynval/function.h"
#include "platform/dynval/value.h"
#include "platform/errors/errors.h"

namespace dynval {

Value Not(const Value& v);
Value And(const Value& a, const Value& b);
Value Or(const Value& a, const Value& b);
// Equality of any two values (Value::Equals): null equals null.
Value Equal(const Value& a, const Value& b);
Value NotEqual(const Value& a, const Value& b);
Value GreaterThan(const Value& a, const Value& b);
Value GreaterThanOrEqualTo(const Value& a, const Value& b);
Value LessThan(const Value& a, const Value& b);
Value LessThanOrEqualTo(const Value& a, const Value& b);
errors::Result<Value> Add(const Value& a, const Value& b);
errors::Result<Value> Subtract(const Value& a, const Value& b);
errors::Result<Value> Multiply(const Value& a, const Value& b);
errors::Result<Value> Divide(const Value& a, const Value& b);
errors::Result<Value> Modulo(const Value& a, const Value& b);
Value Negate(const Value& v);

// The functions of the fifteen operators, made once. Parameters: "a" and
// "b" (binary) or "val" and "num" (prefix ! and -), with these types and
// permissions (dyn: dynamic pseudo-type, marks, unknown, null allowed):
//   Or, And: bool; dyn, marks            Not ("val"): bool; dyn, marks
//   Equal, NotEqual: any type; unknown, dyn, null
//   GreaterThan and the other three comparisons: number; unknown, dyn, marks
//   Add, Subtract, Multiply, Divide, Modulo: number; dyn
//   Negate ("num"): number; dyn, marks
// The result type is bool for the logical operators and the comparisons,
// number for the arithmetic.
const Function& OrFunc();
const Function& AndFunc();
const Function& NotFunc();
const Function& EqualFunc();
const Function& NotEqualFunc();
const Function& GreaterThanFunc();
const Function& GreaterThanOrEqualToFunc();
const Function& LessThanFunc();
const Function& LessThanOrEqualToFunc();
const Function& AddFunc();
const Function& SubtractFunc();
const Function& MultiplyFunc();
const Function& DivideFunc();
const Function& ModuloFunc();
const Function& NegateFunc();

}  // namespace dynval
