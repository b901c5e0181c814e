#pragma once

#include <memory>
#include <string>

namespace travio {

class TKoraCTe;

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
    bool SSL = false;
    bool TLS = true;
};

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

// "EXE" gives the program file, "CONFIGURACAO" the configuration file beside it.
std::string CaminhoArquivo(const std::string& seletor);

// Writes the template of the configuration file.
bool GerarConfiguracao(const std::string& caminho);

// Loads the configuration file into the engine (created here when absent) and the run
// settings. Fails with the message the console shows.
void CarregarConfiguracao(const std::string& caminho, std::unique_ptr<TKoraCTe>& motor,
                          ConfiguracaoExecucao& execucao);

// The offset text of the change date rule of section TZD, or `atual` when it does not apply.
std::string AjustarTZD(const std::string& atual, const std::string& antes,
                       const std::string& data, const std::string& apartir);

// The system zone's offset now, daylight saving included, as "-03:00".
std::string FusoHorarioSistema();

// Formats an offset from UTC in seconds as the layout writes it.
std::string FormatarFuso(long segundosAFrenteDeUTC);

}  // namespace travio
