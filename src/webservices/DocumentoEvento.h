#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/CodigosAutoridade.h"
#include "document/DataHora.h"
#include "document/ModeloMDFe.h"
#include "platform/RepositorioCertificados.h"

namespace travio {
namespace U_Evento {

// The detail of an event; its kind follows the event type.
class TDetEvento {
  public:
    explicit TDetEvento(std::string descricao) : descEvento(std::move(descricao)) {}
    virtual ~TDetEvento() = default;
    TDetEvento(const TDetEvento&) = delete;
    TDetEvento& operator=(const TDetEvento&) = delete;

    double versao = 3.0;
    const std::string descEvento;
};

class TCancelamento : public TDetEvento {
  public:
    TCancelamento() : TDetEvento("Cancelamento") {}
    std::int64_t nProt = 0;
    std::string xJust;
};

class TEncerramento : public TDetEvento {
  public:
    TEncerramento() : TDetEvento("Encerramento") {}
    std::int64_t nProt = 0;
    TDateTime dtEnc{};
    int cUF = 0;
    int cMun = 0;
    // Closed by a carrier other than the manifest's issuer.
    bool indEncPorTerceiro = false;
};

// A driver joined to the manifest on the road.
class TInclusaoCondutor : public TDetEvento {
  public:
    TInclusaoCondutor() : TDetEvento("Inclusao Condutor") {}
    std::string xNome;
    std::string CPF;
};

// One invoice loaded on the way and where it is unloaded.
struct TInfDocInclusao {
    int cMunDescarga = 0;
    std::string xMunDescarga;
    std::string chNFe;
};

class TInclusaoDFe : public TDetEvento {
  public:
    TInclusaoDFe() : TDetEvento("Inclusao DF-e") {}
    std::int64_t nProt = 0;
    int cMunCarrega = 0;
    std::string xMunCarrega;
    std::vector<TInfDocInclusao> infDoc;
};

// How many trips the freight payment covers and which of them this manifest is.
struct TInfViagens {
    int qtdViagens = 0;
    int nroViagem = 0;
};

// The freight payment of the transport operation.
class TPagamentoOperacao : public TDetEvento {
  public:
    TPagamentoOperacao() : TDetEvento("Pagamento Operacao MDF-e") {}
    std::int64_t nProt = 0;
    TInfViagens infViagens;
    TinfPagCollection infPag;
};

// The payment groups of the manifest replaced.
class TAlteracaoPagamento : public TDetEvento {
  public:
    TAlteracaoPagamento() : TDetEvento("Alteracao Pagamento Servico MDFe") {}
    std::int64_t nProt = 0;
    TinfPagCollection infPag;
};

// The short name of an event type in the names of its files ("Can", "Enc", "IncCondutor",
// "IncDFe", "Pagto", "AltPagto"); empty for a type no command sends.
std::string NomeDoTipoDeEvento(int tipo);

class TInfEvento {
  public:
    int cOrgao = 0;
    int tpAmb = 0;
    std::string chMDFe;
    TDateTime dhEvento{};
    int nSeqEvento = 1;

    const std::string& CNPJ() const { return cnpj_; }
    // Keeps only the digits of the text.
    void DefinirCNPJ(const std::string& texto);

    int tpEvento() const { return tpEvento_; }
    // Stores the type and creates the detail of that type (none for a type no command sends).
    void DefinirTpEvento(int tipo);

    TDetEvento* DetEvento() const { return detEvento_.get(); }
    TCancelamento& Cancelamento() const;
    TEncerramento& Encerramento() const;
    TInclusaoCondutor& InclusaoCondutor() const;
    TInclusaoDFe& InclusaoDFe() const;
    TPagamentoOperacao& PagamentoOperacao() const;
    TAlteracaoPagamento& AlteracaoPagamento() const;

  private:
    std::string cnpj_;
    int tpEvento_ = 110110;
    std::unique_ptr<TDetEvento> detEvento_;
};

// The event document of a manifest: built, signed and stored before it is sent.
class TEvento {
  public:
    TEvento(std::shared_ptr<const CertificadoDigital> certificado, std::string tzd);

    double versao = 3.0;
    TInfEvento InfEvento;

    const std::string& PastaEventos() const { return pastaEventos_; }
    void DefinirPastaEventos(const std::string& pasta);
    const std::string& PastaXML() const { return pastaXml_; }
    void DefinirPastaXML(const std::string& pasta);

    // The event as text, unsigned; empty for a type without a detail.
    std::string TextoDoEvento() const;
    // Builds the event, signs it, stores it in PastaEventos under NomeArquivo and returns the
    // signed text.
    std::string GerarEvento();
    // The key, the sequence number, "-", the type's short name and ".xml"; empty for a type
    // without one.
    std::string NomeArquivo() const;

  private:
    std::shared_ptr<const CertificadoDigital> certificado_;
    std::string tzd_;
    std::string pastaEventos_;
    std::string pastaXml_;
};

}  // namespace U_Evento
}  // namespace travio
