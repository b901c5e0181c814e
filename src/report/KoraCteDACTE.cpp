#include "report/KoraCteDACTE.h"

#include "platform/Erro.h"

namespace travio {

void TKoraCteDACTEClass::Imprimir() {
    throw Erro("Imprimir");
}

void TKoraCteDACTEClass::ImprimirPDF() {
    throw Erro("ImprimirPDF");
}

}  // namespace travio
