// The system's description of an error number, in the one form every error text uses:
// "No such file or directory (os error 2)".
#pragma once

#include <string>
#include <system_error>

namespace corvane {

std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& code);

}  // namespace corvane
