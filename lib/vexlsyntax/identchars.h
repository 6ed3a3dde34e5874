// Identifier character classes of the native syntax (Unicode 9.0.0).
#pragma once

namespace vexlsyntax {

// The Unicode 9.0.0 property ID_Start. "_" is not among them.
bool isIDStart(char32_t r);
// The Unicode 9.0.0 property ID_Continue (which includes the ASCII digits
// and "_").
bool isIDContinue(char32_t r);

}  // namespace vexlsyntax
