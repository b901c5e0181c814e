#pragma once

#include "frontend/Execucao.h"

namespace travio {

// Writes the configuration template; "S" in argument 2 replaces an existing file, argument 3
// names the result file.
void ExecutarGerarConfig(Execucao& execucao);

}  // namespace travio
