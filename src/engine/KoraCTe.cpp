#include "engine/KoraCTe.h"

#include <algorithm>

namespace travio {

TKoraCTe::TKoraCTe(const std::string& cnpjEmitente)
    : Configuracoes(cnpjEmitente), Documentos(Configuracoes), Servicos(*this) {
    CriarDACTe();
}

TKoraCTe::~TKoraCTe() {
    // An attached object that outlives the engine must not point back at it.
    if (dacte_ && dacte_->koraCTE_ == this) {
        dacte_->koraCTE_ = nullptr;
    }
    dacte_ = nullptr;
    for (auto& proprio : dactesProprios_) {
        proprio->koraCTE_ = nullptr;
    }
}

void TKoraCTe::AlterarStatus(int codigo) {
    if (codigo == situacao_) {
        return;
    }
    situacao_ = codigo;
    if (OnStatusChange) {
        OnStatusChange(*this);
    }
}

void TKoraCTe::VincularDACTe(TKoraCteDACTEClass* dacte) {
    if (dacte == dacte_) {
        return;
    }
    if (dacte_ && dacte_->koraCTE_ == this) {
        dacte_->koraCTE_ = nullptr;
    }
    dacte_ = dacte;
    if (dacte_) {
        dacte_->koraCTE_ = this;
    }
}

TKoraCteDACTEClass& TKoraCTe::CriarDACTe() {
    dactesProprios_.push_back(std::make_unique<TKoraCteDACTEClass>());
    dacte_ = dactesProprios_.back().get();
    return *dacte_;
}

void TKoraCTe::NotificarRemocao(TKoraCteDACTEClass* dacte) {
    if (dacte == dacte_) {
        dacte_ = nullptr;
    }
}

}  // namespace travio
