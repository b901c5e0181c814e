#pragma once

#include "frontend/Execucao.h"

namespace travio {

// /TRANSMITIR [key]: sends the manifests issued in contingency that wait in the journal (or the
// one named) as they were signed; one outcome line each.
void ExecutarTransmitir(Execucao& execucao);

}  // namespace travio
