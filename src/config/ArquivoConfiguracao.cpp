#include "config/ArquivoConfiguracao.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "document/DataHora.h"
#include "document/Enumeracoes.h"
#include "document/Estados.h"
#include "document/TextoUtil.h"
#include "document/Validacoes.h"
#include "platform/ArquivoIni.h"
#include "platform/Arquivos.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/Relogio.h"
#include "platform/Texto.h"

namespace travio {
namespace {

constexpr const char* kFimDeLinha = "\r\n";

// One key of the file: the value that /GERARCONFIG writes for it and the value the loader takes
// when the file lacks it. A key without a template value is not written; one without a default
// is not read.
struct ChaveConfiguracao {
    const char* secao;
    const char* chave;
    std::optional<std::string> modelo;
    std::optional<std::string> padrao;
};

std::string PastaPadrao(const char* nome) {
    return PastaDoPrograma() + nome;
}

// Every key of the file, in the template's order (the keys of each section, then the keys this
// platform adds to it), followed by the keys that only the loader reads.
std::vector<ChaveConfiguracao> ChavesDoArquivo() {
    const std::string certificados = PastaPadrao("Certificados");
    const std::string schemas = PastaPadrao("Schemas");
    const TWebServicesConf webServices;
    const std::string vazio;
    const std::nullopt_t nenhum = std::nullopt;
    return {
        {"Certificado", "NumSerie", vazio, vazio},
        {"Certificado", "Repositorio", certificados, certificados},
        {"Certificado", "Senha", vazio, vazio},
        {"Certificado", "ModuloPKCS11", vazio, vazio},
        {"Certificado", "Token", vazio, vazio},
        {"Certificado", "PIN", vazio, vazio},
        {"Certificado", "AssinaturaTLS", vazio, vazio},
        {"Geral", "DACTE", "1", nenhum},
        {"Geral", "FormaEmissao", "1", "1"},
        {"Geral", "LogoMarca", vazio, vazio},
        {"Geral", "Salvar", "1", nenhum},
        {"Geral", "PathSalvar", vazio, vazio},
        {"Geral", "PathSalvarPDF", vazio, vazio},
        {"Geral", "PathSalvarXML", vazio, vazio},
        {"Geral", "ArquivoLOG", vazio, "vanto.log"},
        {"Geral", "ArquivoSaidaPadrao", vazio, vazio},
        {"Geral", "AbrirPDFAuto", "N", "N"},
        {"Geral", "Sistema", vazio, "DEMO"},
        {"Geral", "PathSchemas", schemas, schemas},
        {"Geral", "TZD", vazio, vazio},
        {"Geral", "ValidacaoPrevia", "1", "1"},
        {"WebService", "UF", "RS", "RS"},
        {"WebService", "Ambiente", "2", "2"},
        {"WebService", "EnderecoProducao", webServices.EnderecoProducao,
         webServices.EnderecoProducao},
        {"WebService", "EnderecoHomologacao", webServices.EnderecoHomologacao,
         webServices.EnderecoHomologacao},
        {"WebService", "CACertificados", vazio, vazio},
        {"WebService", "TimeOut", "60", "60"},
        {"Proxy", "Host", vazio, vazio},
        {"Proxy", "Porta", vazio, vazio},
        {"Proxy", "User", vazio, vazio},
        {"Proxy", "Pass", vazio, vazio},
        {"Emitente", "CNPJ", vazio, vazio},
        {"Emitente", "IE", vazio, vazio},
        {"Emitente", "RazaoSocial", vazio, vazio},
        {"Emitente", "Fantasia", vazio, vazio},
        {"Emitente", "Fone", vazio, vazio},
        {"Emitente", "CEP", vazio, vazio},
        {"Emitente", "Logradouro", vazio, vazio},
        {"Emitente", "Numero", vazio, vazio},
        {"Emitente", "Complemento", vazio, vazio},
        {"Emitente", "Bairro", vazio, vazio},
        {"Emitente", "CodCidade", vazio, vazio},
        {"Emitente", "Cidade", vazio, vazio},
        {"Emitente", "UF", vazio, vazio},
        {"Email", "Nome", vazio, vazio},
        {"Email", "Host", vazio, vazio},
        {"Email", "Port", vazio, vazio},
        {"Email", "User", vazio, vazio},
        {"Email", "Email", vazio, vazio},
        {"Email", "Pass", vazio, vazio},
        {"Email", "Assunto", vazio, vazio},
        {"Email", "Mensagem", vazio, vazio},
        {"Email", "Destinatarios", vazio, vazio},
        {"Email", "CACertificados", vazio, vazio},
        // Written so that a new user finds every setting the README describes.
        {"Email", "SSL", vazio, vazio},
        {"Email", "TLS", "S", "S"},
        {"RespTec", "CNPJ", vazio, vazio},
        {"RespTec", "Contato", vazio, vazio},
        {"RespTec", "Email", vazio, vazio},
        {"RespTec", "Fone", vazio, vazio},
        {"RespTec", "IdCSRT", vazio, vazio},
        {"RespTec", "CSRT", vazio, vazio},
        {"TZD", "Antes", vazio, vazio},
        {"TZD", "Data", vazio, vazio},
        {"TZD", "Apartir", vazio, vazio},
        {"Geral", "RAV_DAMDFE", nenhum, PastaDoPrograma() + "Report/DAMDFe.rav"},
    };
}

// Reads the keys of the table, each with its default; asking for any other key is a mistake of
// the program, so that the loader and the template cannot drift apart.
class LeitorConfiguracao {
  public:
    explicit LeitorConfiguracao(const std::string& caminho) : chaves_(ChavesDoArquivo()) {
        ini_.Carregar(caminho);
    }

    std::string Padrao(std::string_view secao, std::string_view chave) const {
        for (const auto& item : chaves_) {
            if (item.secao == secao && item.chave == chave && item.padrao) {
                return *item.padrao;
            }
        }
        throw std::logic_error("chave de configuracao sem padrao: " + std::string(secao) + "/" +
                               std::string(chave));
    }

    std::string Ler(const char* secao, const char* chave) const {
        return ini_.LerTexto(secao, chave, Padrao(secao, chave));
    }

    // A value that is no number counts as the default.
    int LerInteiro(const char* secao, const char* chave) const {
        return TextoParaInteiro(Aparar(Ler(secao, chave)))
            .value_or(*TextoParaInteiro(Padrao(secao, chave)));
    }

    // An empty folder for a file that must live somewhere means its default.
    std::string LerPasta(const char* secao, const char* chave) const {
        std::string valor = Ler(secao, chave);
        return Aparar(valor).empty() ? Padrao(secao, chave) : valor;
    }

  private:
    std::vector<ChaveConfiguracao> chaves_;
    ArquivoIni ini_;
};

// A folder setting must exist or be created with its parents before anything is stored there.
// The failure keeps the usual text first and names the setting, the folder and the reason.
void GarantirPastaConfigurada(const char* chave, const std::string& pasta) {
    const std::string falha = "Unable to create directory " + std::string(chave) + "=" + pasta;
    if (pasta.empty()) {
        throw Erro(falha + ": nenhuma pasta informada");
    }
    std::string semBarra = pasta;
    if (!semBarra.empty() && (semBarra.back() == '/' || semBarra.back() == '\\')) {
        semBarra.pop_back();
    }
    if (semBarra.size() < 3 || PastaExiste(pasta)) {
        return;
    }
    if (std::string motivo; !CriarPastas(pasta, motivo)) {
        throw Erro(falha + ": " + motivo);
    }
}

// The file holds passwords and the folders written to: one that another user may change would
// let them redirect what the program stores or sends.
void ExigirArquivoProtegido(const std::string& caminho) {
    const AlteravelPorOutros alteravel = QuemMaisPodeAlterar(caminho);
    if (alteravel.outroDono) {
        throw Erro("Arquivo de configuracao " + caminho +
                   " pertence a outro usuario; corrija com: chown " +
                   std::to_string(alteravel.usuario) + " " + caminho);
    }
    if (alteravel.gravavelPorOutros) {
        throw Erro("Arquivo de configuracao " + caminho +
                   " pode ser alterado por outros usuarios; corrija com: chmod go-w " + caminho);
    }
}

// A password that others may read is no longer the owner's secret.
void ExigirSenhasProtegidas(const std::string& caminho, const LeitorConfiguracao& ini) {
    const bool temSenha = !ini.Ler("Certificado", "Senha").empty() ||
                          !ini.Ler("Certificado", "PIN").empty() ||
                          !ini.Ler("Email", "Pass").empty() || !ini.Ler("Proxy", "Pass").empty() ||
                          !ini.Ler("RespTec", "CSRT").empty();
    if (temSenha && QuemMaisPodeAlterar(caminho).legivelPorOutros) {
        throw Erro("Arquivo de configuracao " + caminho +
                   " guarda senhas e pode ser lido por outros usuarios; corrija com: chmod go-r " +
                   caminho);
    }
}

// Any key given makes the group; a missing required one is then the validation's to report.
std::optional<TinfRespTec> CarregarRespTec(const LeitorConfiguracao& ini) {
    TinfRespTec resp;
    resp.CNPJ = Aparar(ini.Ler("RespTec", "CNPJ"));
    resp.xContato = Aparar(ini.Ler("RespTec", "Contato"));
    resp.email = Aparar(ini.Ler("RespTec", "Email"));
    resp.fone = Aparar(ini.Ler("RespTec", "Fone"));
    const std::string id = Aparar(ini.Ler("RespTec", "IdCSRT"));
    resp.CSRT = Aparar(ini.Ler("RespTec", "CSRT"));
    if (resp.CNPJ.empty() && resp.xContato.empty() && resp.email.empty() && resp.fone.empty() &&
        id.empty() && resp.CSRT.empty()) {
        return std::nullopt;
    }
    if (!id.empty()) {
        const std::optional<std::int32_t> numero = TextoParaInteiro(id);
        if (!numero) {
            throw Erro("Valor invalido em [RespTec] IdCSRT: " + id);
        }
        resp.idCSRT = *numero;
    }
    return resp;
}

void CarregarEmitente(const LeitorConfiguracao& ini, DadosEmitente& emitente) {
    emitente.IE = ini.Ler("Emitente", "IE");
    emitente.RazaoSocial = ini.Ler("Emitente", "RazaoSocial");
    emitente.Fantasia = ini.Ler("Emitente", "Fantasia");
    emitente.Fone = ini.Ler("Emitente", "Fone");
    emitente.CEP = ini.Ler("Emitente", "CEP");
    emitente.Logradouro = ini.Ler("Emitente", "Logradouro");
    emitente.Numero = ini.Ler("Emitente", "Numero");
    emitente.Complemento = ini.Ler("Emitente", "Complemento");
    emitente.Bairro = ini.Ler("Emitente", "Bairro");
    emitente.CodCidade = ini.Ler("Emitente", "CodCidade");
    emitente.Cidade = ini.Ler("Emitente", "Cidade");
    emitente.UF = ini.Ler("Emitente", "UF");
}

bool PrimeiroEhS(const std::string& texto) {
    return !texto.empty() && Maiusculas(texto.substr(0, 1)) == "S";
}

void CarregarEmail(const LeitorConfiguracao& ini, ConfiguracaoEmail& email) {
    email.Nome = ini.Ler("Email", "Nome");
    email.Host = ini.Ler("Email", "Host");
    email.Port = ini.Ler("Email", "Port");
    email.User = ini.Ler("Email", "User");
    email.Email = ini.Ler("Email", "Email");
    email.Pass = ini.Ler("Email", "Pass");
    email.Assunto = ini.Ler("Email", "Assunto");
    std::string ssl = ini.Ler("Email", "SSL");
    std::string tls = ini.Ler("Email", "TLS");
    email.Mensagem = ini.Ler("Email", "Mensagem");
    email.Destinatarios = ini.Ler("Email", "Destinatarios");
    email.CACertificados = ini.Ler("Email", "CACertificados");
    if (!Aparar(ssl).empty()) {
        email.SSL = PrimeiroEhS(Aparar(ssl));
    } else {
        email.SSL = email.Port != "25" && email.Port != "587";
    }
    email.TLS = PrimeiroEhS(tls);
}

void CarregarWebServices(const LeitorConfiguracao& ini, TWebServicesConf& ws) {
    ws.DefinirUF(ini.Ler("WebService", "UF"));
    ws.DefinirAmbiente(TTipoAmbiente::taHomologacao);
    if (ini.Ler("WebService", "Ambiente") == "1") {
        ws.DefinirAmbiente(TTipoAmbiente::taProducao);
    }
    ws.EnderecoProducao = ini.Ler("WebService", "EnderecoProducao");
    ws.EnderecoHomologacao = ini.Ler("WebService", "EnderecoHomologacao");
    ws.CACertificados = ini.Ler("WebService", "CACertificados");
    int tempo = ini.LerInteiro("WebService", "TimeOut");
    ws.TimeOut = tempo > 0 ? tempo : std::stoi(ini.Padrao("WebService", "TimeOut"));
    ws.ProxyHost = ini.Ler("Proxy", "Host");
    ws.ProxyPort = ini.Ler("Proxy", "Porta");
    ws.ProxyUser = ini.Ler("Proxy", "User");
    ws.ProxyPass = ini.Ler("Proxy", "Pass");
}

// A server or container kept on UTC (or any zone outside Brazil) would write its own time as the
// manifest's: with no offset configured, the legal time of the issuer state's capital is taken
// for the documents, the events and the outcome and log stamps alike.
void AdotarZonaDoEmitente(const LeitorConfiguracao& ini) {
    if (ZonaDoSistemaBrasileira()) {
        return;
    }
    std::string uf = Aparar(ini.Ler("Emitente", "UF"));
    if (SiglaParaCodigoUF(uf) == 0) {
        uf = ini.Ler("WebService", "UF");
    }
    AdotarZona(ZonaDaCapital(uf));
}

}  // namespace

std::string CaminhoArquivo(const std::string& seletor) {
    std::string programa = CaminhoDoPrograma();
    if (seletor == "EXE") {
        return programa;
    }
    std::string nome = NomeDoArquivo(programa);
    auto ponto = nome.rfind('.');
    std::string semExtensao = ponto == std::string::npos
                                  ? programa
                                  : programa.substr(0, programa.size() - nome.size() + ponto);
    return semExtensao + ".ini";
}

bool GerarConfiguracao(const std::string& caminho) {
    std::string texto;
    std::string secaoAtual;
    for (const auto& chave : ChavesDoArquivo()) {
        if (!chave.modelo) {
            continue;
        }
        if (chave.secao != secaoAtual) {
            if (!secaoAtual.empty()) {
                texto += kFimDeLinha;
            }
            secaoAtual = chave.secao;
            texto += "[" + secaoAtual + "]" + kFimDeLinha;
        }
        texto += std::string(chave.chave) + "=" + *chave.modelo + kFimDeLinha;
    }
    // It will hold passwords: only its owner may read it.
    GravarArquivoAtomico(caminho, Utf8ParaAnsi(texto), 0600);
    return true;
}

void CarregarConfiguracao(const std::string& caminho, const ConfiguracoesDoEmitente& destino,
                          ConfiguracaoExecucao& execucao) {
    if (!ArquivoExiste(caminho)) {
        throw Erro("Arquivo " + caminho + " não encontrado");
    }
    ExigirArquivoProtegido(caminho);
    LeitorConfiguracao ini(caminho);
    ExigirSenhasProtegidas(caminho, ini);

    execucao.Emitente.CNPJ = CaracteresDoCNPJCPF(ini.Ler("Emitente", "CNPJ"));
    TConfiguracoes& conf = destino(execucao.Emitente.CNPJ);
    conf.Certificados.DefinirNumeroSerie(ini.Ler("Certificado", "NumSerie"));
    conf.Certificados.Repositorio = ini.LerPasta("Certificado", "Repositorio");
    conf.Certificados.Senha = ini.Ler("Certificado", "Senha");
    conf.Certificados.ModuloPKCS11 = ini.Ler("Certificado", "ModuloPKCS11");
    conf.Certificados.Token = ini.Ler("Certificado", "Token");
    conf.Certificados.PIN = ini.Ler("Certificado", "PIN");
    conf.Certificados.AssinaturaTLS = ini.Ler("Certificado", "AssinaturaTLS");

    std::string pathSalvar = ini.Ler("Geral", "PathSalvar");
    std::string pathSalvarPDF = ini.Ler("Geral", "PathSalvarPDF");
    std::string pathSalvarXML = ini.Ler("Geral", "PathSalvarXML");
    GarantirPastaConfigurada("PathSalvar", pathSalvar);
    GarantirPastaConfigurada("PathSalvarPDF", pathSalvarPDF);
    GarantirPastaConfigurada("PathSalvarXML", pathSalvarXML);

    execucao.ArquivoSaidaPadrao = ini.Ler("Geral", "ArquivoSaidaPadrao");
    // The caller's own name, printed as the caller spells it.
    execucao.Sistema = ini.Ler("Geral", "Sistema");
    conf.Geral.Salvar = true;
    conf.Geral.PathSalvar = pathSalvar;
    execucao.LogoMarca = ini.Ler("Geral", "LogoMarca");
    conf.Geral.PathSalvarPDF = pathSalvarPDF;
    conf.Geral.PathSalvarXML = pathSalvarXML;
    conf.Geral.AbrirPDFAuto = ini.Ler("Geral", "AbrirPDFAuto");
    conf.Geral.PathSchemas = ini.LerPasta("Geral", "PathSchemas");
    conf.Geral.ValidacaoPrevia = Aparar(ini.Ler("Geral", "ValidacaoPrevia")) != "0";
    execucao.ArquivoLOG = ini.Ler("Geral", "ArquivoLOG");
    execucao.RelatorioDAMDFE = ini.Ler("Geral", "RAV_DAMDFE");
    conf.Geral.DefinirFormaEmissao(ini.LerInteiro("Geral", "FormaEmissao") == 1
                                       ? TTipoEmissao::teNormal
                                       : TTipoEmissao::teContingencia);
    CarregarWebServices(ini, conf.WebServices);
    conf.RespTec = CarregarRespTec(ini);

    execucao.TZDAntes = ini.Ler("TZD", "Antes");
    execucao.TZDData = ini.Ler("TZD", "Data");
    execucao.TZDApartir = ini.Ler("TZD", "Apartir");
    conf.Geral.TZD =
        AjustarTZD(conf.Geral.TZD, execucao.TZDAntes, execucao.TZDData, execucao.TZDApartir);
    // An offset the user wrote beats the system zone: servers are often kept on UTC, and the
    // documents must carry Brazilian local times.
    if (conf.Geral.TZD.empty()) {
        conf.Geral.TZD = Aparar(ini.Ler("Geral", "TZD"));
    }
    if (conf.Geral.TZD.empty()) {
        AdotarZonaDoEmitente(ini);
        try {
            conf.Geral.TZD = FusoHorarioSistema();
        } catch (const std::exception&) {
            // No offset is known at all: TZD stays empty, as the loading must not fail here.
        }
    }
    CarregarEmitente(ini, execucao.Emitente);
    CarregarEmail(ini, execucao.Email);
}

std::string AjustarTZD(const std::string& atual, const std::string& antes, const std::string& data,
                       const std::string& apartir) {
    auto numero = [&](size_t inicio, size_t tamanho) {
        std::string parte = Trecho(data, inicio, tamanho);
        return parte.size() == tamanho && TextoNumerico(parte) ? std::stoi(parte) : -1;
    };
    int ano = numero(6, 4);
    int mes = numero(3, 2);
    int dia = numero(0, 2);
    auto mudanca = TryEncodeDateTime(ano, mes, dia);
    if (ano < 0 || mes < 0 || dia < 0 || !mudanca) {
        return atual;
    }
    const std::string& candidato = Hoje() >= *mudanca ? apartir : antes;
    return !candidato.empty() && candidato != atual ? candidato : atual;
}

std::string FormatarFuso(long segundosAFrenteDeUTC) {
    long minutos = (segundosAFrenteDeUTC < 0 ? -segundosAFrenteDeUTC : segundosAFrenteDeUTC) / 60;
    char texto[16];
    std::snprintf(texto, sizeof texto, "%c%02ld:%02ld", segundosAFrenteDeUTC < 0 ? '-' : '+',
                  minutos / 60 % 100, minutos % 60);
    return texto;
}

std::string FusoHorarioSistema() {
    return FormatarFuso(FusoSistemaAgora());
}

}  // namespace travio
