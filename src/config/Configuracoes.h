#pragma once

#include <memory>
#include <optional>
#include <string>

#include "document/DataHora.h"
#include "document/Enumeracoes.h"
#include "document/ModeloMDFe.h"
#include "platform/RepositorioCertificados.h"

namespace travio {

class TGeralConf {
  public:
    TTipoEmissao FormaEmissao() const { return formaEmissao_; }
    int FormaEmissaoCodigo() const { return formaEmissaoCodigo_; }
    void DefinirFormaEmissao(TTipoEmissao forma);

    bool Salvar = false;
    std::string PathSalvar;
    std::string PathSalvarPDF;
    std::string PathSalvarXML;
    std::string AbrirPDFAuto;
    std::string TZD;
    std::string PathSchemas;
    // Whether a manifest is checked against the authority's rejections before it is signed;
    // off only for the day the authority changes a rule before this program does.
    bool ValidacaoPrevia = true;

    // Now as the documents write local times: the current instant expressed in TZD, so that a
    // server kept on another zone writes the same time as one kept on Brazilian time.
    TDateTime AgoraNoFuso() const;

    // PathSalvar when it is set, else the program's folder.
    std::string PastaSalvar() const;

    // Stores a signed document, a request or an answer in PathSalvar.
    void SalvarArquivo(const std::string& nome, const std::string& texto) const;

    // Stores a processed document in PathSalvarXML; an older file of the same name is kept
    // under a dated name.
    void SalvarProcessado(const std::string& nome, const std::string& texto) const;

  private:
    TTipoEmissao formaEmissao_ = TTipoEmissao::teNormal;
    int formaEmissaoCodigo_ = 1;
};

class TWebServicesConf {
  public:
    const std::string& UF() const { return uf_; }
    int UFCodigo() const { return ufCodigo_; }
    // Only the 27 upper-case abbreviations are accepted; anything else fails with "UF inválida"
    // and leaves the state as it was.
    void DefinirUF(const std::string& uf);

    TTipoAmbiente Ambiente() const { return ambiente_; }
    int AmbienteCodigo() const { return ambienteCodigo_; }
    void DefinirAmbiente(TTipoAmbiente ambiente);

    std::string ProxyHost;
    std::string ProxyPort;
    std::string ProxyUser;
    std::string ProxyPass;

    std::string EnderecoProducao = "https://mdfe.svrs.rs.gov.br";
    std::string EnderecoHomologacao = "https://mdfe-homologacao.svrs.rs.gov.br";
    std::string CACertificados;
    int TimeOut = 60;

  private:
    std::string uf_ = "SP";
    int ufCodigo_ = 35;
    TTipoAmbiente ambiente_ = TTipoAmbiente::taHomologacao;
    int ambienteCodigo_ = 2;
};

class TCertificadosConf {
  public:
    explicit TCertificadosConf(const std::string& cnpjEmitente = "");

    const std::string& NumeroSerie() const { return numeroSerie_; }
    void DefinirNumeroSerie(const std::string& numero);

    const std::string& CNPJEmitente() const { return cnpjEmitente_; }
    void DefinirCNPJEmitente(const std::string& cnpj);

    std::string Repositorio;
    std::string Senha;
    // A certificate on a smart card or USB token: the path of its PKCS#11 module (empty: the
    // store folder), the token's label or serial (empty: the only one present) and its PIN.
    std::string ModuloPKCS11;
    std::string Token;
    std::string PIN;
    // "PKCS1": the TLS client signs with RSA PKCS#1 v1.5 only, for tokens without RSA-PSS.
    std::string AssinaturaTLS;
    bool TlsSomentePkcs1() const;

    // The issuer's certificate: the configured serial number, else the full CNPJ in the
    // subject, else its root; only certificates that have not expired. Kept once found.
    std::shared_ptr<const CertificadoDigital> ObterCertificado();

  private:
    std::string numeroSerie_;
    std::string cnpjEmitente_;
    std::shared_ptr<const CertificadoDigital> certificado_;
};

class TConfiguracoes {
  public:
    explicit TConfiguracoes(const std::string& cnpjEmitente = "") : Certificados(cnpjEmitente) {}

    TGeralConf Geral;
    TWebServicesConf WebServices;
    TCertificadosConf Certificados;
    // The software house's technical responsible, the same on every manifest; empty when the
    // configuration names none.
    std::optional<TinfRespTec> RespTec;
};

// A new manifest as these settings create it: model, process version, environment, emission
// form and zone offset; the import or the reader set the real values over them.
TCTe NovoManifesto(const TConfiguracoes& configuracoes);

}  // namespace travio
