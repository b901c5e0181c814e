#pragma once

#include <string>

namespace travio {

// The SMTP settings of section Email, with the two flags derived on loading.
struct ConfiguracaoEmail {
    std::string Nome;
    std::string Host;
    std::string Port;
    std::string User;
    std::string Email;
    std::string Pass;
    std::string Assunto;
    std::string Mensagem;
    std::string Destinatarios;
    // A PEM bundle that verifies the SMTP server; empty: the system's CA store.
    std::string CACertificados;
    bool SSL = false;
    bool TLS = true;
};

// The issuer data of section Emitente.
struct DadosEmitente {
    std::string CNPJ;
    std::string IE;
    std::string RazaoSocial;
    std::string Fantasia;
    std::string Fone;
    std::string CEP;
    std::string Logradouro;
    std::string Numero;
    std::string Complemento;
    std::string Bairro;
    std::string CodCidade;
    std::string Cidade;
    std::string UF;
};

// The settings of the file that are not the engine's: what the commands read.
struct ConfiguracaoExecucao {
    DadosEmitente Emitente;
    std::string LogoMarca;
    std::string Sistema;
    std::string ArquivoSaidaPadrao;
    std::string ArquivoLOG;
    std::string RelatorioDAMDFE;
    std::string TZDAntes;
    std::string TZDData;
    std::string TZDApartir;
    ConfiguracaoEmail Email;
};

}  // namespace travio
