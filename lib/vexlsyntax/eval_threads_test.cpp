// One syntax tree evaluated by several threads at once, each with its own
// context.
#include <gtest/gtest.h>

#include <mpfr.h>

#include <thread>

#include "lib/vexlsyntax/eval_test_util.h"

namespace {

using dynval::Value;
using vexlsyntax::testutil::Parsed;

TEST(EvalThreads, OneTreeEightThreads) {
  Parsed p("\"v${x * 2}-${x > 3 ? \"big\" : \"small\"}-${names[x % 2]}\"");
  // An object constructor around it, keyed by a parenthesised reference.
  vexlsyntax::testutil::TreeBuilder b("t.vexl", "{(k) = e, n = [x, -x]}");
  int64_t tuple = b.Find("[x");
  auto tree = b.Object({{b.Key(b.Paren(b.Ref("k")), true), p.E},
                        {b.Ref("n"), b.Tuple({b.Ref("x"), b.Unary(vexlsyntax::OpNegate(), b.Find("-x"),
                                                                      b.Ref("x", 1))},
                                             tuple, tuple + 6)}},
                       0, static_cast<int64_t>(b.Source().size()) - 1);

  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto ctx = vexlsyntax::testutil::Ctx({{"x", dynval::NumberIntVal(t)},
                                {"k", dynval::StringVal("key" + std::to_string(t))},
                                {"names", dynval::TupleVal({dynval::StringVal("even"), dynval::StringVal("odd")})}});
      const std::string text = "v" + std::to_string(t * 2) + "-" + (t > 3 ? "big" : "small") + "-" +
                               (t % 2 ? "odd" : "even");
      const Value want = dynval::ObjectVal(
          {{"key" + std::to_string(t), dynval::StringVal(text)},
           {"n", dynval::TupleVal({dynval::NumberIntVal(t), dynval::NumberIntVal(-t)})}});
      for (int r = 0; r < kRounds; ++r) {
        auto [v, diags] = tree->Value(ctx);
        if (!diags.empty() || !v.RawEquals(want)) ++failures[static_cast<size_t>(t)];
      }
      // Number texts fill per-thread caches of the number library, which
      // only the thread itself can release.
      mpfr_free_cache();
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << "thread " << t;

  // The same tree once more, checked in full.
  auto [v, diags] = tree->Value(vexlsyntax::testutil::Ctx({{"x", dynval::NumberIntVal(5)},
                                               {"k", dynval::StringVal("five")},
                                               {"names", dynval::TupleVal({dynval::StringVal("e"), dynval::StringVal("o")})}}));
  EXPECT_TRUE(diags.empty()) << diags.Error();
  EXPECT_EQ(v.GetAttr("five").AsString(), "v10-big-o");
}

}  // namespace
