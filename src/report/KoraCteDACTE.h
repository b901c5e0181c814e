#pragma once

#include <string>

#include "document/Enumeracoes.h"

namespace travio {

// The DAMDFE parameters through which the commands pass status and protocol texts to the
// report. The engine that it is attached to owns it, so it belongs to one engine at most.
class TKoraCteDACTEClass {
  public:
    TKoraCteDACTEClass() = default;
    virtual ~TKoraCteDACTEClass() = default;
    TKoraCteDACTEClass(const TKoraCteDACTEClass&) = delete;
    TKoraCteDACTEClass& operator=(const TKoraCteDACTEClass&) = delete;

    std::string Logo;
    std::string Sistema;
    std::string Usuario;
    std::string PathPDF;
    std::string Impressora;
    bool ImprimirHoraSaida = false;
    bool MostrarPreview = true;
    TTipoImpressao TipoDACTE = TTipoImpressao::tiRetrato;
    int NumCopias = 1;
    std::string Fax;
    std::string Site;
    std::string Email;
    bool ImprimirDescPorc = false;
    std::string nProt;
    std::string nProtEvento;
    int cStat = 0;
    std::string chaveMDFe;
    double MargemInferior = 0.8;

    virtual void Imprimir();
    virtual void ImprimirPDF();
};

}  // namespace travio
