/*
 * Checks how a list of errors prints, grows, unwraps and sorts. The tests share three leaf errors
 * built once, and later comparisons rely on getting those same errors back.
 */
#include "lib/cli/multierror/multierror.h"

#include <gtest/gtest.h>

namespace {

const errors::Error A = errors::New("a failed");
const errors::Error B = errors::New("b failed");
const errors::Error C = errors::New("c failed");

TEST(MultiError, TextForOneAndSeveral) {
  EXPECT_EQ(multierror::Append({}, {A}).Text(), "1 error occurred:\n\t* a failed\n\n");
  EXPECT_EQ(multierror::Append(A, {B, C}).Text(), "3 errors occurred:\n\t* a failed\n\t* b failed\n\t* c failed\n\n");
}

TEST(MultiError, AppendFlattensAndSkipsAbsentErrors) {
  auto inner = multierror::Append(A, {B});
  // Starting from no error, the absent item adds nothing and inner adds its own two, so the result
  // is A, B, C and not a list within a list.
  auto all = multierror::Append(errors::Error(), {errors::Error(), inner, C});
  auto list = errors::As<multierror::Error>(all);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Errors, (std::vector<errors::Error>{A, B, C}));
  // appending to a list leaves the original alone
  auto more = multierror::Append(inner, {C});
  EXPECT_EQ(errors::As<multierror::Error>(inner)->Errors.size(), 2u);
  EXPECT_EQ(errors::As<multierror::Error>(more)->Errors.size(), 3u);
}

TEST(MultiError, ErrorOrNil) {
  // Append gives a list even when every item was absent; ErrorOrNil is what turns that empty list
  // into no error.
  EXPECT_TRUE(multierror::ErrorOrNil(multierror::Append({}, {errors::Error()})).ok());
  EXPECT_TRUE(multierror::ErrorOrNil(errors::Error()).ok());
  EXPECT_FALSE(multierror::ErrorOrNil(multierror::Append({}, {A})).ok());
  EXPECT_EQ(multierror::ErrorOrNil(A), A);
}

TEST(MultiError, UnwrapsToTheSingleErrorOrAChain) {
  EXPECT_EQ(multierror::Append({}, {A}).Unwrap(), A);
  auto all = multierror::Append(A, {B, C});
  auto first = all.Unwrap();
  EXPECT_EQ(first.Text(), "a failed");
  EXPECT_EQ(first.Unwrap().Text(), "b failed");
  EXPECT_EQ(first.Unwrap().Unwrap().Text(), "c failed");
  EXPECT_TRUE(first.Unwrap().Unwrap().Unwrap().ok());
  EXPECT_TRUE(errors::Is(all, A));
  EXPECT_TRUE(errors::Is(all, C));
  // Same text but a separate New: Is matches the error itself, not its wording.
  EXPECT_FALSE(errors::Is(all, errors::New("a failed")));
}

TEST(MultiError, SortsByText) {
  // Added as C, A, B so that the order of insertion can't pass for the sorted one.
  auto sorted = multierror::Sorted(multierror::Append(C, {A, B}));
  EXPECT_EQ(errors::As<multierror::Error>(sorted)->Errors, (std::vector<errors::Error>{A, B, C}));
  EXPECT_EQ(multierror::Sorted(A), A);
}

}  // namespace
