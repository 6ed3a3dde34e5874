/*
 * Keeps several errors as one list error. Append and its helper build the list, Text prints it as
 * bullet points, and Unwrap exposes the members one after another through a chain, so that a
 * search along wrapped errors can reach each of them.
 */
#include "lib/cli/multierror/multierror.h"

#include <algorithm>

#include "platform/text/format.h"

namespace multierror {

namespace {

// The chain over a list's errors: the first one, then the rest.
class chain : public errors::ErrorImpl {
 public:
  // The list must not be empty, since Text and Is read its first element. Both places that build a
  // chain make sure of that.
  explicit chain(std::vector<errors::Error> errs) : errs_(std::move(errs)) {}
  std::string Text() const override { return errs_.front().Text(); }
  // Looks at the first error only; the others are reached through Unwrap, which drops one each
  // time: (a, b, c), then (b, c), then (c), then null.
  bool Is(const errors::Error& target) const override { return errors::Is(errs_.front(), target); }
  errors::Error Unwrap() const override {
    if (errs_.size() == 1) return nullptr;
    return errors::Error(std::make_shared<chain>(std::vector<errors::Error>(errs_.begin() + 1, errs_.end())));
  }
  std::string TypeName() const override { return "multierror.chain"; }

 private:
  std::vector<errors::Error> errs_;
};

// Spreads nested lists at any depth and drops values that hold no error.
void flattenInto(std::vector<errors::Error>& out, const errors::Error& e) {
  if (e.ok()) return;
  if (auto list = dynamic_cast<const Error*>(e.impl())) {
    for (const auto& sub : list->Errors) flattenInto(out, sub);
    return;
  }
  out.push_back(e);
}

}  // namespace

std::string Error::Text() const {
  if (Errors.size() == 1) return text::Sprintf("1 error occurred:\n\t* %s\n\n", Errors.front().Text());
  std::string points;
  for (size_t i = 0; i < Errors.size(); ++i) {
    if (i) points += "\n\t";
    points += "* " + Errors[i].Text();
  }
  return text::Sprintf("%d errors occurred:\n\t%s\n\n", Errors.size(), points);
}

errors::Error Error::Unwrap() const {
  if (Errors.empty()) return nullptr;
  if (Errors.size() == 1) return Errors.front();
  return errors::Error(std::make_shared<chain>(Errors));
}

// The result is a list even when nothing was added; ErrorOrNil turns such an empty list into no
// error.
errors::Error Append(const errors::Error& err, const std::vector<errors::Error>& errs) {
  std::vector<errors::Error> items;
  if (auto list = dynamic_cast<const Error*>(err.impl())) {
    items = list->Errors;
  } else if (!err.ok()) {
    items.push_back(err);
  }
  for (const auto& e : errs) flattenInto(items, e);
  return errors::Error(std::make_shared<Error>(std::move(items)));
}

errors::Error ErrorOrNil(const errors::Error& err) {
  if (auto list = dynamic_cast<const Error*>(err.impl()); list && list->Errors.empty()) return nullptr;
  return err;
}

errors::Error Sorted(const errors::Error& err) {
  auto list = dynamic_cast<const Error*>(err.impl());
  if (!list) return err;
  auto items = list->Errors;
  // Sorts a copy, so err keeps its order; errors with equal text stay in their original sequence.
  std::stable_sort(items.begin(), items.end(),
                   [](const errors::Error& a, const errors::Error& b) { return a.Text() < b.Text(); });
  return errors::Error(std::make_shared<Error>(std::move(items)));
}

}  // namespace multierror
