#pragma once

#include "email/Email.h"
#include "frontend/Execucao.h"

namespace travio {

// The e-mail settings, folders and result file of the run, for the e-mail steps of the
// commands; failures go to the ".err" file of the run's result file.
ContextoEmail ContextoEmailDaExecucao(Execucao& execucao);

}  // namespace travio
