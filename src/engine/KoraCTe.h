#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/Configuracoes.h"
#include "engine/Conhecimentos.h"
#include "report/KoraCteDACTE.h"
#include "webservices/WebServices.h"

namespace travio {

// The engine of one run: settings, documents, web-service calls and DAMDFE parameters.
class TKoraCTe {
  public:
    explicit TKoraCTe(const std::string& cnpjEmitente);
    ~TKoraCTe();
    TKoraCTe(const TKoraCTe&) = delete;
    TKoraCTe& operator=(const TKoraCTe&) = delete;

    TConfiguracoes Configuracoes;
    TConhecimentos Documentos;
    TWebServices Servicos;
    std::function<void(TKoraCTe&)> OnStatusChange;

    // Signs, validates and sends the documents; true when the reception authorised them.
    bool EnviarDocumentos(int lote);

    int Situacao() const { return situacao_; }
    void AlterarStatus(int codigo);

    TKoraCteDACTEClass* DACTe() const { return dacte_; }
    // Attaches a parameter object (or none), keeping the link on both sides.
    void VincularDACTe(TKoraCteDACTEClass* dacte);
    // Replaces the attached object by a new default one that the engine owns.
    TKoraCteDACTEClass& CriarDACTe();

    // Called by a parameter object that is going away.
    void NotificarRemocao(TKoraCteDACTEClass* dacte);

  private:
    int situacao_ = 0;
    TKoraCteDACTEClass* dacte_ = nullptr;
    std::vector<std::unique_ptr<TKoraCteDACTEClass>> dactesProprios_;
};

}  // namespace travio
