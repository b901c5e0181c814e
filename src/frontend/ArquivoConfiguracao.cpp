#include "frontend/ArquivoConfiguracao.h"

#include <cstdio>
#include <ctime>

#include "document/DataHora.h"
#include "document/Enumeracoes.h"
#include "document/TextoUtil.h"
#include "engine/KoraCTe.h"
#include "platform/ArquivoIni.h"
#include "platform/Arquivos.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

constexpr const char* kFimDeLinha = "\r\n";

struct ChaveModelo {
    const char* secao;
    const char* chave;
    std::string valor;
};

std::string PastaPadrao(const char* nome) {
    return PastaDoPrograma() + nome;
}

// The template in the order the file is read by people: the keys of each section, then the
// keys this platform adds to it.
std::vector<ChaveModelo> ChavesDoModelo() {
    return {
        {"Certificado", "NumSerie", ""},
        {"Certificado", "Repositorio", PastaPadrao("Certificados")},
        {"Certificado", "Senha", ""},
        {"Geral", "DACTE", "1"},
        {"Geral", "FormaEmissao", "1"},
        {"Geral", "LogoMarca", ""},
        {"Geral", "Salvar", "1"},
        {"Geral", "PathSalvar", ""},
        {"Geral", "PathSalvarPDF", ""},
        {"Geral", "PathSalvarXML", ""},
        {"Geral", "ArquivoLOG", ""},
        {"Geral", "ArquivoSaidaPadrao", ""},
        {"Geral", "AbrirPDFAuto", "N"},
        {"Geral", "Sistema", ""},
        {"Geral", "PathSchemas", PastaPadrao("Schemas")},
        {"WebService", "UF", "RS"},
        {"WebService", "Ambiente", "2"},
        {"WebService", "EnderecoProducao", TWebServicesConf().EnderecoProducao},
        {"WebService", "EnderecoHomologacao", TWebServicesConf().EnderecoHomologacao},
        {"WebService", "CACertificados", ""},
        {"WebService", "TimeOut", "60"},
        {"Proxy", "Host", ""},
        {"Proxy", "Porta", ""},
        {"Proxy", "User", ""},
        {"Proxy", "Pass", ""},
        {"Emitente", "CNPJ", ""},
        {"Emitente", "IE", ""},
        {"Emitente", "RazaoSocial", ""},
        {"Emitente", "Fantasia", ""},
        {"Emitente", "Fone", ""},
        {"Emitente", "CEP", ""},
        {"Emitente", "Logradouro", ""},
        {"Emitente", "Numero", ""},
        {"Emitente", "Complemento", ""},
        {"Emitente", "Bairro", ""},
        {"Emitente", "CodCidade", ""},
        {"Emitente", "Cidade", ""},
        {"Emitente", "UF", ""},
        {"Email", "Nome", ""},
        {"Email", "Host", ""},
        {"Email", "Port", ""},
        {"Email", "User", ""},
        {"Email", "Email", ""},
        {"Email", "Pass", ""},
        {"Email", "Assunto", ""},
        {"Email", "Mensagem", ""},
        {"Email", "Destinatarios", ""},
    };
}

int InteiroOuPadrao(const std::string& texto, int padrao) {
    return TextoParaInteiro(Aparar(texto)).value_or(padrao);
}

// A folder setting must exist or be created with its parents before anything is stored there.
void GarantirPastaConfigurada(const std::string& pasta) {
    if (pasta.empty()) {
        throw Erro("Unable to create directory");
    }
    std::string semBarra = pasta;
    if (!semBarra.empty() && (semBarra.back() == '/' || semBarra.back() == '\\')) {
        semBarra.pop_back();
    }
    if (semBarra.size() < 3 || PastaExiste(pasta)) {
        return;
    }
    if (!CriarPastas(pasta)) {
        throw Erro("Unable to create directory");
    }
}

// An empty folder for a file that must live somewhere means its default.
std::string PastaOuPadrao(const ArquivoIni& ini, const char* secao, const char* chave,
                          const char* padrao) {
    std::string valor = ini.LerTexto(secao, chave, "");
    return Aparar(valor).empty() ? PastaPadrao(padrao) : valor;
}

void CarregarEmitente(const ArquivoIni& ini, DadosEmitente& emitente) {
    emitente.IE = ini.LerTexto("Emitente", "IE", "");
    emitente.RazaoSocial = ini.LerTexto("Emitente", "RazaoSocial", "");
    emitente.Fantasia = ini.LerTexto("Emitente", "Fantasia", "");
    emitente.Fone = ini.LerTexto("Emitente", "Fone", "");
    emitente.CEP = ini.LerTexto("Emitente", "CEP", "");
    emitente.Logradouro = ini.LerTexto("Emitente", "Logradouro", "");
    emitente.Numero = ini.LerTexto("Emitente", "Numero", "");
    emitente.Complemento = ini.LerTexto("Emitente", "Complemento", "");
    emitente.Bairro = ini.LerTexto("Emitente", "Bairro", "");
    emitente.CodCidade = ini.LerTexto("Emitente", "CodCidade", "");
    emitente.Cidade = ini.LerTexto("Emitente", "Cidade", "");
    emitente.UF = ini.LerTexto("Emitente", "UF", "");
}

bool PrimeiroEhS(const std::string& texto) {
    return !texto.empty() && Maiusculas(texto.substr(0, 1)) == "S";
}

void CarregarEmail(const ArquivoIni& ini, ConfiguracaoEmail& email) {
    email.Nome = ini.LerTexto("Email", "Nome", "");
    email.Host = ini.LerTexto("Email", "Host", "");
    email.Port = ini.LerTexto("Email", "Port", "");
    email.User = ini.LerTexto("Email", "User", "");
    email.Email = ini.LerTexto("Email", "Email", "");
    email.Pass = ini.LerTexto("Email", "Pass", "");
    email.Assunto = ini.LerTexto("Email", "Assunto", "");
    std::string ssl = ini.LerTexto("Email", "SSL", "");
    std::string tls = ini.LerTexto("Email", "TLS", "S");
    email.Mensagem = ini.LerTexto("Email", "Mensagem", "");
    email.Destinatarios = ini.LerTexto("Email", "Destinatarios", "");
    if (!Aparar(ssl).empty()) {
        email.SSL = PrimeiroEhS(Aparar(ssl));
    } else {
        email.SSL = email.Port != "25" && email.Port != "587";
    }
    email.TLS = PrimeiroEhS(tls);
}

void CarregarWebServices(const ArquivoIni& ini, TWebServicesConf& ws) {
    ws.Visualizar = false;
    ws.DefinirUF(ini.LerTexto("WebService", "UF", "RS"));
    ws.DefinirAmbiente(TTipoAmbiente::taHomologacao);
    if (ini.LerTexto("WebService", "Ambiente", "2") == "1") {
        ws.DefinirAmbiente(TTipoAmbiente::taProducao);
    }
    ws.EnderecoProducao = ini.LerTexto("WebService", "EnderecoProducao", ws.EnderecoProducao);
    ws.EnderecoHomologacao =
        ini.LerTexto("WebService", "EnderecoHomologacao", ws.EnderecoHomologacao);
    ws.CACertificados = ini.LerTexto("WebService", "CACertificados", "");
    int tempo = InteiroOuPadrao(ini.LerTexto("WebService", "TimeOut", "60"), 60);
    ws.TimeOut = tempo > 0 ? tempo : 60;
    ws.ProxyHost = ini.LerTexto("Proxy", "Host", "");
    ws.ProxyPort = ini.LerTexto("Proxy", "Porta", "");
    ws.ProxyUser = ini.LerTexto("Proxy", "User", "");
    ws.ProxyPass = ini.LerTexto("Proxy", "Pass", "");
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
    for (const auto& chave : ChavesDoModelo()) {
        if (chave.secao != secaoAtual) {
            if (!secaoAtual.empty()) {
                texto += kFimDeLinha;
            }
            secaoAtual = chave.secao;
            texto += "[" + secaoAtual + "]" + kFimDeLinha;
        }
        texto += std::string(chave.chave) + "=" + chave.valor + kFimDeLinha;
    }
    // It will hold passwords: only its owner may read it.
    GravarArquivoAtomico(caminho, texto, 0600);
    return true;
}

void CarregarConfiguracao(const std::string& caminho, std::unique_ptr<TKoraCTe>& motor,
                          ConfiguracaoExecucao& execucao) {
    if (!ArquivoExiste(caminho)) {
        throw Erro("Arquivo " + caminho + Ansi(" não encontrado"));
    }
    ArquivoIni ini;
    ini.Carregar(caminho);

    execucao.Emitente.CNPJ = FiltrarDigitos(ini.LerTexto("Emitente", "CNPJ", ""));
    if (!motor) {
        motor = std::make_unique<TKoraCTe>(execucao.Emitente.CNPJ);
    }
    TConfiguracoes& conf = motor->Configuracoes;
    conf.Certificados.DefinirNumeroSerie(ini.LerTexto("Certificado", "NumSerie", ""));
    conf.Certificados.Repositorio =
        PastaOuPadrao(ini, "Certificado", "Repositorio", "Certificados");
    conf.Certificados.Senha = ini.LerTexto("Certificado", "Senha", "");

    std::string pathSalvar = ini.LerTexto("Geral", "PathSalvar", "");
    std::string pathSalvarPDF = ini.LerTexto("Geral", "PathSalvarPDF", "");
    std::string pathSalvarXML = ini.LerTexto("Geral", "PathSalvarXML", "");
    for (const auto& pasta : {pathSalvar, pathSalvarPDF, pathSalvarXML}) {
        GarantirPastaConfigurada(pasta);
    }

    execucao.ArquivoSaidaPadrao = ini.LerTexto("Geral", "ArquivoSaidaPadrao", "");
    execucao.Sistema = Minusculas(ini.LerTexto("Geral", "Sistema", "DEMO"));
    conf.Geral.Salvar = true;
    conf.Geral.PathSalvar = pathSalvar;
    execucao.LogoMarca = ini.LerTexto("Geral", "LogoMarca", "");
    conf.Geral.PathSalvarPDF = pathSalvarPDF;
    conf.Geral.PathSalvarXML = pathSalvarXML;
    conf.Geral.AbrirPDFAuto = ini.LerTexto("Geral", "AbrirPDFAuto", "N");
    conf.Geral.PathSchemas = PastaOuPadrao(ini, "Geral", "PathSchemas", "Schemas");
    execucao.ArquivoLOG = ini.LerTexto("Geral", "ArquivoLOG", "vanto.log");
    execucao.RelatorioDAMDFE =
        ini.LerTexto("Geral", "RAV_DAMDFE", PastaDoPrograma() + "Report/DAMDFe.rav");
    conf.Geral.DefinirFormaEmissao(InteiroOuPadrao(ini.LerTexto("Geral", "FormaEmissao", "1"), 1) ==
                                           1
                                       ? TTipoEmissao::teNormal
                                       : TTipoEmissao::teContingencia);
    CarregarWebServices(ini, conf.WebServices);

    execucao.TZDAntes = ini.LerTexto("TZD", "Antes", "");
    execucao.TZDData = ini.LerTexto("TZD", "Data", "");
    execucao.TZDApartir = ini.LerTexto("TZD", "Apartir", "");
    conf.Geral.TZD =
        AjustarTZD(conf.Geral.TZD, execucao.TZDAntes, execucao.TZDData, execucao.TZDApartir);
    if (conf.Geral.TZD.empty()) {
        try {
            conf.Geral.TZD = FusoHorarioSistema();
        } catch (const std::exception&) {
            conf.Geral.TZD = ini.LerTexto("Geral", "TZD", "");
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
    std::time_t agora = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&agora, &local)) {
        throw Erro("Fuso horario do sistema indisponivel");
    }
    return FormatarFuso(local.tm_gmtoff);
}

}  // namespace travio
