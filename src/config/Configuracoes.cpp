#include "config/Configuracoes.h"

#include <ctime>
#include <filesystem>
#include <vector>

#include "document/DataHora.h"
#include "document/Estados.h"
#include "document/TextoUtil.h"
#include "document/Validacoes.h"
#include "platform/Arquivos.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/Relogio.h"
#include "platform/Texto.h"
#include "platform/TokenPkcs11.h"

namespace travio {
namespace {

// Every line of a stored text ends with CR LF, whatever the text brought.
std::string ComFimDeLinhaWindows(const std::string& texto) {
    std::string saida = Substituir(Substituir(texto, "\r\n", "\n"), "\n", "\r\n");
    return saida;
}

void GarantirPasta(const std::string& pasta) {
    if (pasta.empty()) {
        throw Erro("Unable to create directory: nenhuma pasta informada");
    }
    if (std::string motivo; !CriarPastas(pasta, motivo)) {
        throw Erro("Unable to create directory " + pasta + ": " + motivo);
    }
}

// The name under which an older processed file is kept: its name without the extension,
// followed by the time of the move; never one that already exists.
std::string NomeDatado(const std::string& alvo) {
    std::string semExtensao = alvo;
    std::string nome = NomeDoArquivo(alvo);
    if (auto ponto = nome.rfind('.'); ponto != std::string::npos) {
        semExtensao = alvo.substr(0, alvo.size() - (nome.size() - ponto));
    }
    std::string base = semExtensao + FormatarDataHora("yyyymmdd-hhnnss", Agora());
    std::string candidato = base + ".xml";
    for (int n = 1; ArquivoExiste(candidato); ++n) {
        candidato = base + "-" + std::to_string(n) + ".xml";
    }
    return candidato;
}

bool ContemTexto(const std::string& texto, const std::string& parte) {
    return !parte.empty() && texto.find(parte) != std::string::npos;
}

std::string Contagem(std::size_t quantidade, const std::string& singular,
                     const std::string& plural) {
    return std::to_string(quantidade) + " " + (quantidade == 1 ? singular : plural);
}

std::string DataDaValidade(std::time_t validade) {
    const std::tm local = HoraLocal(validade);
    return DataBR(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

std::string Juntar(const std::vector<std::string>& partes, const std::string& separador) {
    std::string texto;
    for (const auto& parte : partes) {
        texto += (texto.empty() ? "" : separador) + parte;
    }
    return texto;
}

// What the search looked at, so that the user can tell a missing folder, a wrong password, a
// certificate of another company and an expired one apart. Never the password itself.
struct BuscaCertificado {
    const std::string& pasta;
    bool senhaVazia;
    const std::string& numeroSerie;
    const std::string& cnpj;

    std::string Pasta(const RepositorioCertificados& repositorio, std::size_t semChave) const {
        if (pasta.empty()) {
            return "token: " + Contagem(repositorio.Certificados().size(), "certificado com chave",
                                        "certificados com chave");
        }
        if (!PastaExiste(pasta)) {
            return "pasta " + pasta + " nao existe";
        }
        const std::size_t ignorados = repositorio.Ignorados().size() + semChave;
        const std::size_t arquivos =
            repositorio.Certificados().size() + repositorio.Ignorados().size();
        if (arquivos == 0) {
            return "pasta " + pasta + ": nenhum arquivo de certificado";
        }
        std::string texto = "pasta " + pasta + ": " + Contagem(arquivos, "arquivo", "arquivos");
        if (ignorados > 0) {
            texto += ", " + Contagem(ignorados, "nao abre", "nao abrem") + " com a senha" +
                     (senhaVazia ? " vazia" : "");
        }
        return texto;
    }

    bool DoEmitente(const CertificadoDigital& c) const {
        return (!numeroSerie.empty() && c.NumeroSerie() == numeroSerie) ||
               ContemTexto(c.Sujeito(), cnpj) || ContemTexto(c.Sujeito(), cnpj.substr(0, 8));
    }

    // A file whose key does not open with the password counts among those that do not open:
    // here, where nothing was found, every key is tried.
    std::string Descrever(const RepositorioCertificados& repositorio) const {
        std::vector<std::shared_ptr<const CertificadoDigital>> comChave;
        for (const auto& c : repositorio.Certificados()) {
            if (c->ChaveDisponivel()) {
                comChave.push_back(c);
            }
        }
        std::vector<std::string> partes{
            Pasta(repositorio, repositorio.Certificados().size() - comChave.size())};
        std::vector<std::string> vencidos;
        std::size_t deOutros = 0;
        bool serieVista = false;
        for (const auto& c : comChave) {
            serieVista = serieVista || c->NumeroSerie() == numeroSerie;
            if (DoEmitente(*c)) {
                vencidos.push_back(DataDaValidade(c->Validade()));
            } else {
                ++deOutros;
            }
        }
        if (!numeroSerie.empty() && !serieVista) {
            partes.push_back("NumSerie " + numeroSerie + " nao encontrado");
        }
        partes.push_back(cnpj.empty() ? "CNPJ do emitente nao configurado" : "CNPJ " + cnpj);
        if (!vencidos.empty()) {
            partes.push_back(Contagem(vencidos.size(), "vencido", "vencidos") + " em " +
                             Juntar(vencidos, ", "));
        }
        if (deOutros > 0) {
            partes.push_back(std::to_string(deOutros) + " de outro CNPJ");
        }
        return Juntar(partes, "; ");
    }
};

}  // namespace

void TGeralConf::DefinirFormaEmissao(TTipoEmissao forma) {
    formaEmissao_ = forma;
    formaEmissaoCodigo_ = std::stoi(EmissaoParaTexto(forma));
}

TDateTime TGeralConf::AgoraNoFuso() const {
    return travio::AgoraNoFuso(TZD);
}

std::string TGeralConf::PastaSalvar() const {
    return Aparar(PathSalvar).empty() ? PastaDoPrograma() : PathSalvar;
}

void TGeralConf::SalvarArquivo(const std::string& nome, const std::string& texto) const {
    if (!PastaExiste(PathSalvar)) {
        try {
            GarantirPasta(PathSalvar);
        } catch (const std::exception& e) {
            throw Erro("Erro ao criar diretorio " + PathSalvar + " " + e.what());
        }
    }
    std::string alvo = JuntarCaminho(PathSalvar, nome);
    try {
        GravarArquivoAtomico(alvo, ComFimDeLinhaWindows(texto));
    } catch (const std::exception& e) {
        throw Erro("Erro ao salvar: " + alvo + " - " + e.what());
    }
}

void TGeralConf::SalvarProcessado(const std::string& nome, const std::string& texto) const {
    try {
        GarantirPasta(PathSalvarXML);
        std::string alvo = JuntarCaminho(PathSalvarXML, nome);
        if (ArquivoExiste(alvo)) {
            std::error_code erro;
            std::filesystem::rename(alvo, NomeDatado(alvo), erro);
            if (erro) {
                throw Erro(alvo + ": " + erro.message());
            }
        }
        GravarArquivoAtomico(alvo, ComFimDeLinhaWindows(texto));
    } catch (const std::exception& e) {
        throw Erro(std::string("Erro ao salvar .") + e.what());
    }
}

void TWebServicesConf::DefinirUF(const std::string& uf) {
    int codigo = SiglaParaCodigoUF(uf);
    if (codigo == 0) {
        throw Erro("UF inválida");
    }
    uf_ = uf;
    ufCodigo_ = codigo;
}

void TWebServicesConf::DefinirAmbiente(TTipoAmbiente ambiente) {
    ambiente_ = ambiente;
    ambienteCodigo_ = std::stoi(AmbienteParaTexto(ambiente));
}

TCertificadosConf::TCertificadosConf(const std::string& cnpjEmitente) {
    DefinirCNPJEmitente(cnpjEmitente);
}

void TCertificadosConf::DefinirNumeroSerie(const std::string& numero) {
    numeroSerie_ = Aparar(Maiusculas(Substituir(numero, " ", "")));
}

void TCertificadosConf::DefinirCNPJEmitente(const std::string& cnpj) {
    cnpjEmitente_ = CaracteresDoCNPJCPF(cnpj);
}

std::shared_ptr<const CertificadoDigital> TCertificadosConf::ObterCertificado() {
    if (certificado_) {
        return certificado_;
    }
    const std::time_t agora = InstanteAgora().segundos;
    auto valido = [agora](const CertificadoDigital& c) { return agora <= c.Validade(); };
    const std::string serieProcurada = NormalizarNumeroSerie(numeroSerie_);
    // The first certificate the first search below takes ends the opening of the store: the
    // searches take the files in order, so the outcome is the same.
    auto primeiroProcurado = [&](const CertificadoDigital& c) {
        return valido(c) && (serieProcurada.empty() ? ContemTexto(c.Sujeito(), cnpjEmitente_)
                                                    : c.NumeroSerie() == serieProcurada);
    };
    const RepositorioCertificados repositorio =
        ModuloPKCS11.empty() ? RepositorioCertificados(Repositorio, Senha, primeiroProcurado)
                             : RepositorioCertificados(AcessoToken{ModuloPKCS11, Token, PIN});
    // A certificate is taken when its key opens: only the chosen one's is decrypted.
    auto procurar = [&](auto condicao) -> std::shared_ptr<const CertificadoDigital> {
        for (const auto& c : repositorio.Certificados()) {
            if (valido(*c) && condicao(*c) && c->ChaveDisponivel()) {
                return c;
            }
        }
        return nullptr;
    };
    std::shared_ptr<const CertificadoDigital> achado;
    if (!numeroSerie_.empty()) {
        std::string serie = NormalizarNumeroSerie(numeroSerie_);
        achado = procurar([&](const CertificadoDigital& c) { return c.NumeroSerie() == serie; });
    }
    if (!achado) {
        achado = procurar(
            [&](const CertificadoDigital& c) { return ContemTexto(c.Sujeito(), cnpjEmitente_); });
    }
    if (!achado) {
        std::string raiz = cnpjEmitente_.substr(0, 8);
        achado =
            procurar([&](const CertificadoDigital& c) { return ContemTexto(c.Sujeito(), raiz); });
    }
    if (!achado) {
        const std::string pasta = ModuloPKCS11.empty() ? Repositorio : std::string();
        const BuscaCertificado busca{pasta, Senha.empty(), NormalizarNumeroSerie(numeroSerie_),
                                     cnpjEmitente_};
        // The usual text comes first: callers look for it.
        throw Erro("Certificado Digital nao encontrado! (" + busca.Descrever(repositorio) + ")");
    }
    certificado_ = achado;
    return certificado_;
}

bool TCertificadosConf::TlsSomentePkcs1() const {
    return Maiusculas(Aparar(AssinaturaTLS)) == "PKCS1";
}

TCTe NovoManifesto(const TConfiguracoes& configuracoes) {
    TCTe manifesto;
    manifesto.Ide.modelo = "57";
    manifesto.Ide.verProc = "1.0.0.0";
    manifesto.Ide.tpAmb = configuracoes.WebServices.Ambiente();
    manifesto.Ide.tpEmis = configuracoes.Geral.FormaEmissao();
    manifesto.TZD = configuracoes.Geral.TZD;
    return manifesto;
}

}  // namespace travio
