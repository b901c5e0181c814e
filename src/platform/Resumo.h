#pragma once

#include <string>
#include <string_view>

namespace travio {

// The SHA-1 digest (FIPS 180-4) of the bytes: 20 raw bytes.
std::string ResumoSHA1(std::string_view dados);

}  // namespace travio
