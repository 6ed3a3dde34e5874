// The cost of the value library's numbers and collections, each next to a
// native peer in the same run: parsing and printing a number against
// strtod and "%.17g" on a double, building and indexing a list and a map
// of 100000 elements against std::vector and std::map of the same contents,
// converting a tuple of 100000 texts and numbers to a list of strings
// against the same on a std::vector of variants, and unifying two wide
// object types against comparing them for equality (the floor: unification
// must at least visit every attribute).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/dynval/convert.h"
#include "platform/dynval/unify.h"
#include "platform/dynval/value.h"

namespace {

// Each collection benchmark and its peer use this same count, so their items per second compare
// directly.
constexpr int kElements = 100000;

// Both parse benchmarks and, through parsedNumbers, both print benchmarks draw on these texts.
// Each one must parse, since parsedNumbers takes the value without checking. The fourth has 21
// significant digits, more than a double can hold.
const char* const kNumberTexts[] = {"0.1", "12345", "-2.5e-3", "3.14159265358979323846", "1e300", "42.000001"};

void BM_NumberParse(benchmark::State& state) {
  for (auto _ : state) {
    // The result is handed to DoNotOptimize so that the otherwise unused parse is not dropped as
    // dead code.
    for (const char* s : kNumberTexts) benchmark::DoNotOptimize(dynval::Number::Parse(s));
  }
  // Counts single numbers, six per iteration, so the rate is per text rather than per pass over
  // the array.
  state.SetItemsProcessed(state.iterations() * std::size(kNumberTexts));
}
BENCHMARK(BM_NumberParse);

void BM_PeerStrtod(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* s : kNumberTexts) benchmark::DoNotOptimize(std::strtod(s, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * std::size(kNumberTexts));
}
BENCHMARK(BM_PeerStrtod);

std::vector<dynval::Number> parsedNumbers() {
  std::vector<dynval::Number> out;
  for (const char* s : kNumberTexts) out.push_back(dynval::Number::Parse(s).value());
  // One third has no finite decimal expansion, so the set also holds a quotient that no short text
  // produced. It brings the count to seven.
  out.push_back(*dynval::Number::Div(dynval::Number::FromInt64(1), dynval::Number::FromInt64(3)));
  return out;
}

void BM_NumberPrint(benchmark::State& state) {
  auto numbers = parsedNumbers();
  for (auto _ : state) {
    for (const auto& n : numbers) benchmark::DoNotOptimize(n.ToString());
  }
  state.SetItemsProcessed(state.iterations() * numbers.size());
}
BENCHMARK(BM_NumberPrint);

void BM_PeerPrintDouble(benchmark::State& state) {
  std::vector<double> numbers;
  // The same seven values, rounded to double before the timed loop so that only the printing is
  // measured.
  for (const auto& n : parsedNumbers()) numbers.push_back(n.Float64());
  char buf[64];
  for (auto _ : state) {
    // 17 significant digits are enough to read the same double back. The longest such text, with
    // sign, point and exponent, is 24 characters, well within the buffer.
    for (double d : numbers) benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.17g", d));
  }
  state.SetItemsProcessed(state.iterations() * numbers.size());
}
BENCHMARK(BM_PeerPrintDouble);

// The number is not padded, so map order is not numeric order: "key10" sorts before "key2".
std::string key(int i) { return "key" + std::to_string(i); }

// Building and indexing are timed together, so one item stands for one element built plus one
// lookup.
void BM_ListBuildAndIndex(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<dynval::Value> elems;
    elems.reserve(kElements);
    for (int i = 0; i < kElements; ++i) elems.push_back(dynval::NumberIntVal(i));
    // The elements are moved into the list, which is why each iteration has to fill a new vector.
    dynval::Value list = dynval::ListVal(std::move(elems)).value();
    // The index must itself be a library value, so making it is part of the measured lookup; the
    // vector peer uses a plain integer.
    for (int i = 0; i < kElements; ++i) benchmark::DoNotOptimize(list.Index(dynval::NumberIntVal(i)));
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ListBuildAndIndex)->Unit(benchmark::kMillisecond);

void BM_PeerVectorBuildAndIndex(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int64_t> elems;
    elems.reserve(kElements);
    for (int i = 0; i < kElements; ++i) elems.push_back(i);
    for (int i = 0; i < kElements; ++i) benchmark::DoNotOptimize(elems[static_cast<size_t>(i)]);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PeerVectorBuildAndIndex)->Unit(benchmark::kMillisecond);

void BM_MapBuildAndIndex(benchmark::State& state) {
  std::vector<dynval::Value> keys;
  // Lookup keys are made once, outside the timing. The keys inserted below are still built in
  // every iteration, here and in the std::map peer alike.
  for (int i = 0; i < kElements; ++i) keys.push_back(dynval::StringVal(key(i)));
  for (auto _ : state) {
    std::map<std::string, dynval::Value> elems;
    for (int i = 0; i < kElements; ++i) elems.emplace(key(i), dynval::NumberIntVal(i));
    dynval::Value map = dynval::MapVal(std::move(elems)).value();
    for (const auto& k : keys) benchmark::DoNotOptimize(map.Index(k));
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_MapBuildAndIndex)->Unit(benchmark::kMillisecond);

void BM_PeerStdMapBuildAndIndex(benchmark::State& state) {
  std::vector<std::string> keys;
  for (int i = 0; i < kElements; ++i) keys.push_back(key(i));
  for (auto _ : state) {
    std::map<std::string, int64_t> elems;
    for (int i = 0; i < kElements; ++i) elems.emplace(key(i), i);
    // Only the search is measured: the iterator is kept but the element is not read.
    for (const auto& k : keys) benchmark::DoNotOptimize(elems.find(k));
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PeerStdMapBuildAndIndex)->Unit(benchmark::kMillisecond);

// Every other element a number, which becomes its text.
void BM_ConvertTupleToListOfStrings(benchmark::State& state) {
  std::vector<dynval::Value> elems;
  elems.reserve(kElements);
  // Even positions hold text and odd ones numbers: 0 gives "key0", 1 gives the number 1, which
  // converts to "1".
  for (int i = 0; i < kElements; ++i) elems.push_back(i % 2 ? dynval::NumberIntVal(i) : dynval::StringVal(key(i)));
  // A tuple can hold elements of differing types. It is built once, so the loop times the
  // conversion alone.
  const dynval::Value tuple = dynval::TupleVal(std::move(elems));
  const dynval::Type want = dynval::ListType(dynval::StringType());
  for (auto _ : state) benchmark::DoNotOptimize(dynval::Convert(tuple, want));
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ConvertTupleToListOfStrings)->Unit(benchmark::kMillisecond);

void BM_PeerVariantsToStrings(benchmark::State& state) {
  std::vector<std::variant<std::string, int64_t>> elems;
  elems.reserve(kElements);
  for (int i = 0; i < kElements; ++i) {
    if (i % 2) elems.emplace_back(int64_t{i});
    else elems.emplace_back(key(i));
  }
  for (auto _ : state) {
    std::vector<std::string> out;
    out.reserve(elems.size());
    for (const auto& e : elems) {
      // get_if yields null for a text element, which is then copied, so the source stays intact
      // for the next iteration.
      if (auto* n = std::get_if<int64_t>(&e)) out.push_back(std::to_string(*n));
      else out.push_back(std::get<std::string>(e));
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PeerVariantsToStrings)->Unit(benchmark::kMillisecond);

constexpr int kAttributes = 1000;

// Two object types of kAttributes attributes, half of them differing
// (string and number), which unify to an object of strings.
std::vector<dynval::Type> wideObjectTypes() {
  std::map<std::string, dynval::Type> a, b;
  for (int i = 0; i < kAttributes; ++i) {
    a.emplace(key(i), dynval::StringType());
    // Both types have the same attribute names: key0 is a string in both, key1 a string in one and
    // a number in the other.
    b.emplace(key(i), i % 2 ? dynval::NumberType() : dynval::StringType());
  }
  return {dynval::ObjectType(std::move(a)), dynval::ObjectType(std::move(b))};
}

void BM_UnifyWideObjects(benchmark::State& state) {
  const auto types = wideObjectTypes();
  for (auto _ : state) benchmark::DoNotOptimize(dynval::UnifyUnsafe(types));
  state.SetItemsProcessed(state.iterations() * kAttributes);
}
BENCHMARK(BM_UnifyWideObjects)->Unit(benchmark::kMicrosecond);

void BM_FloorCompareWideObjects(benchmark::State& state) {
  const auto types = wideObjectTypes();
  // Built anew from the first type's attributes, so the two are equal and no difference can end
  // the comparison early. Against types[1], key1 would already differ.
  const dynval::Type same = dynval::ObjectType(types[0].AttributeTypes());
  for (auto _ : state) benchmark::DoNotOptimize(types[0].Equals(same));
  state.SetItemsProcessed(state.iterations() * kAttributes);
}
BENCHMARK(BM_FloorCompareWideObjects)->Unit(benchmark::kMicrosecond);

}  // namespace
