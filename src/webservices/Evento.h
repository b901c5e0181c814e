#pragma once

#include <memory>
#include <string>

#include "webservices/RegistrosRetorno.h"
#include "webservices/WebServicesBase.h"

namespace travio {

// Sends a signed event to the event reception of the authoriser.
class TEvento : public TWebServicesBase {
  public:
    explicit TEvento(const TWebServices& servicos);

    // Input: the signed event.
    std::string XMLEvento;
    // The answer record of the last run.
    std::unique_ptr<TEventoRetorno> Retorno;

    // True when the event was registered (cStat 135) and, with saving on, its answer saved.
    bool Transmitir() override;

    // The event record of the signed event and the answer that registered it.
    std::string MontarProcEvento(const std::string& eventoAssinado,
                                 const std::string& retornoXML) const;

  protected:
    void MontarCorpo() override;
    // The suffix of the saved answer: "-can.xml" or "-enc.xml".
    virtual std::string SufixoRetorno() const = 0;

  private:
    bool TrocarELer();
    void ConferirRegistro(const TEventoRetorno& retorno) const;
    void ConferirRegistroComoGuardado() const;
};

class TEventoCancelamento : public TEvento {
  public:
    using TEvento::TEvento;

  protected:
    std::string SufixoRetorno() const override { return "-can.xml"; }
};

class TEventoEncerramento : public TEvento {
  public:
    using TEvento::TEvento;

  protected:
    std::string SufixoRetorno() const override { return "-enc.xml"; }
};

// The call of any other event of the manifest; its answer is saved under the key followed by
// `sufixoRetorno`.
class TEventoDoTipo : public TEvento {
  public:
    TEventoDoTipo(const TWebServices& servicos, std::string sufixoRetorno)
        : TEvento(servicos), sufixo_(std::move(sufixoRetorno)) {}

  protected:
    std::string SufixoRetorno() const override { return sufixo_; }

  private:
    std::string sufixo_;
};

}  // namespace travio
