// IDNA processing of host names with the lookup profile of UTS #46:
// nontransitional processing (deviation characters such as the sharp s and
// the final sigma are kept), the lookup mapping table (which folds case),
// the STD3 ASCII rules, the hyphen checks, the joiner checks (CONTEXTJ) and
// the Bidi rule, with no check of DNS label or name lengths.
//
// The profile is a read-only constant; both conversions may run on any
// number of threads at once.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace idna {

// The ASCII lookup form of a name: mapped, lower case, internationalised
// labels in punycode with the "xn--" prefix.
errors::Result<std::string> ToASCII(std::string_view name);

// The Unicode form of a name: mapped like ToASCII, punycode labels decoded
// and validated.
errors::Result<std::string> ToUnicode(std::string_view name);

}  // namespace idna
