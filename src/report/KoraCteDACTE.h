#pragma once

#include <string>

#include "document/Enumeracoes.h"

namespace travio {

class TKoraCTe;

// The DAMDFE parameters through which the commands pass status and protocol texts to the
// report. Attached to at most one engine; the link is kept on both sides.
class TKoraCteDACTEClass {
public:
    TKoraCteDACTEClass() = default;
    virtual ~TKoraCteDACTEClass();
    TKoraCteDACTEClass(const TKoraCteDACTEClass&) = delete;
    TKoraCteDACTEClass& operator=(const TKoraCteDACTEClass&) = delete;

    TKoraCTe* KoraCTE() const { return koraCTE_; }
    // Attaches this object to the engine (or detaches it, with null), on both sides.
    void DefinirKoraCTE(TKoraCTe* motor);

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

private:
    friend class TKoraCTe;
    TKoraCTe* koraCTE_ = nullptr;
};

}  // namespace travio
