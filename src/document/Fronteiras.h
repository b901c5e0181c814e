#pragma once

#include <span>
#include <string_view>

namespace travio {

// The states that share a land border with the state, in alphabetical order; empty for
// anything but the 27 states.
std::span<const std::string_view> UFsVizinhas(std::string_view sigla);

// Whether the two states share a land border (a state is not its own neighbour).
bool UFsFazemDivisa(std::string_view uma, std::string_view outra);

}  // namespace travio
