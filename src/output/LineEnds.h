// Line ends of the 8-bit text files: every line end reaches the disk as CR LF.
#pragma once
#include <string>
#include <string_view>

namespace azimbra {

// A LF without a CR before it gains one; CR LF pairs and lone CRs stay as they are, so a text
// that already carries CR LF is not doubled to CR CR LF.
std::string ToCrLf(std::string_view text);

} // namespace azimbra
