#pragma once

#include <string>
#include <vector>

#include "webservices/WebServicesBase.h"

namespace travio {

// One manifest the authority still holds open.
struct MDFeNaoEncerrado {
    std::string chMDFe;
    std::string nProt;
};

// Asks the authority which manifests of an issuer are not closed.
class TConsultaNaoEncerrados : public TWebServicesBase {
  public:
    explicit TConsultaNaoEncerrados(const TWebServices& servicos);

    // True when the answer lists some (111) or none (112). A failed exchange raises.
    bool Transmitir() override;

    std::string CNPJCPF;  // input: the issuer's CNPJ (14 digits) or CPF (11)
    int cStat = 0;
    std::string xMotivo;
    std::vector<MDFeNaoEncerrado> Manifestos;

  protected:
    void MontarCorpo() override;

  private:
    void Ler();
};

}  // namespace travio
