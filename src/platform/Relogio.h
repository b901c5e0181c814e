#pragma once

#include <ctime>

namespace travio {

// The local wall-clock time now, from the system's time zone.
std::tm HoraLocalAgora();

}  // namespace travio
