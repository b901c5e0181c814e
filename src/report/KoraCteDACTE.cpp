#include "report/KoraCteDACTE.h"

#include "engine/KoraCTe.h"
#include "platform/Erro.h"

namespace travio {

TKoraCteDACTEClass::~TKoraCteDACTEClass() {
    if (koraCTE_) {
        koraCTE_->NotificarRemocao(this);
    }
}

void TKoraCteDACTEClass::DefinirKoraCTE(TKoraCTe* motor) {
    if (motor == koraCTE_) {
        return;
    }
    if (koraCTE_ && koraCTE_->DACTe() == this) {
        koraCTE_->VincularDACTe(nullptr);
    }
    koraCTE_ = motor;
    if (motor) {
        motor->VincularDACTe(this);
    }
}

void TKoraCteDACTEClass::Imprimir() { throw Erro("Imprimir"); }

void TKoraCteDACTEClass::ImprimirPDF() { throw Erro("ImprimirPDF"); }

}  // namespace travio
