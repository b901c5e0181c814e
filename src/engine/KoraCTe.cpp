#include "engine/KoraCTe.h"

#include <algorithm>

#include "document/DataHora.h"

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

namespace {

// Production documents are validated before sending since the authoriser began to reject
// invalid ones; homologation documents always are.
bool DeveValidar(TTipoAmbiente ambiente) {
    static const TDateTime kInicioValidacaoProducao = EncodeDate(2020, 9, 8);
    return ambiente == TTipoAmbiente::taHomologacao || Hoje() >= kInicioValidacaoProducao;
}

}  // namespace

bool TKoraCTe::EnviarDocumentos(int lote) {
    Documentos.AssinarDocumentos();
    if (Documentos.Count() > 0 && DeveValidar(Documentos.Items(0).Manifesto.Ide.tpAmb)) {
        Documentos.ValidarDocumentos();
    }
    return Servicos.EnviarLote(lote);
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
