// A list of errors that stands as one error.
#pragma once

#include <memory>
#include <vector>

#include "platform/errors/errors.h"

namespace multierror {

// The list. Its text is "1 error occurred:\n\t* %s\n\n" for one error and
// "%d errors occurred:\n\t%s\n\n" with the items "* %s" joined by "\n\t"
// for several. It unwraps to its single error, or to a chain over its
// errors whose text is the first error's and which unwraps to the rest.
class Error : public errors::ErrorImpl {
 public:
  explicit Error(std::vector<errors::Error> errs) : Errors(std::move(errs)) {}
  std::string Text() const override;
  errors::Error Unwrap() const override;
  std::string TypeName() const override { return "*multierror.Error"; }

  std::vector<errors::Error> Errors;
};

// Adds errs to err: a list's items are taken one by one (nested lists
// flattened), absent errors are skipped. When err is a list, the result is
// a new list holding its items and then the new ones; otherwise a list of
// err (when present) and the new ones.
errors::Error Append(const errors::Error& err, const std::vector<errors::Error>& errs);

// The error, or no error when it is an empty list.
errors::Error ErrorOrNil(const errors::Error& err);

// A copy of the list sorted by error text; other errors unchanged.
errors::Error Sorted(const errors::Error& err);

}  // namespace multierror
