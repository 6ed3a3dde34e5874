/*
 * Checks error identity, wrapping and joining, the errors made from errno values, and the result
 * type that holds a value or an error. Identity matters throughout: matching follows the error
 * object through its wrappers, not its text.
 */
#include "platform/errors/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(Errors, IdentityAndWrapping) {
  errors::Error a = errors::New("a");
  errors::Error a2 = errors::New("a");
  EXPECT_NE(a, a2);  // same text, different errors
  errors::Error w = errors::Wrapped("outer: a", a);
  EXPECT_TRUE(errors::Is(w, a));
  EXPECT_FALSE(errors::Is(w, a2));
  EXPECT_FALSE(errors::Is(errors::Error(), a));
  EXPECT_TRUE(errors::Is(errors::Error(), errors::Error()));
  // The empty error adds neither text nor a blank line, and the search for a goes through the join
  // and then through the wrapper w.
  errors::Error j = errors::Join({errors::New("x"), errors::Error(), w});
  EXPECT_EQ(j.Text(), "x\nouter: a");
  EXPECT_TRUE(errors::Is(j, a));
  EXPECT_TRUE(errors::Join({errors::Error()}).ok());
}

TEST(Errors, OperatingSystemTexts) {
  // ENOENT gives both the text and the match with ErrNotExist, while the operation stays readable
  // through As.
  errors::Error e = errors::PathErrno("chdir", "/x", ENOENT);
  EXPECT_EQ(e.Text(), "chdir /x: no such file or directory");
  EXPECT_TRUE(errors::Is(e, errors::ErrNotExist));
  EXPECT_FALSE(errors::Is(e, errors::ErrExist));
  const auto* pe = errors::As<errors::PathError>(e);
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->op, "chdir");
  EXPECT_TRUE(errors::Is(errors::FromErrno(EACCES), errors::ErrPermission));
  EXPECT_EQ(errors::FromErrno(EEXIST).Text(), "file exists");
}

TEST(Result, ValueOrError) {
  errors::Result<int> ok = 5;
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 5);
  EXPECT_TRUE(ok.error().ok());
  errors::Result<std::string> bad = errors::New("nope");
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "nope");
  EXPECT_EQ(bad.value_or("d"), "d");
  errors::Result<std::string> conv = "text";
  EXPECT_EQ(conv.value(), "text");
}

}  // namespace
