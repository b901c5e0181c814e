#include "email/Email.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <set>
#include <thread>

#include "document/ChaveAcesso.h"
#include "document/TextoUtil.h"
#include "platform/Arquivos.h"
#include "platform/Charset.h"
#include "platform/ClienteSmtp.h"
#include "platform/Erro.h"
#include "platform/Segredo.h"
#include "platform/Texto.h"

namespace travio {
namespace {

std::vector<std::string> Partes(const std::string& texto, char separador) {
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    while (true) {
        const std::size_t fim = texto.find(separador, inicio);
        partes.push_back(texto.substr(inicio, fim - inicio));
        if (fim == std::string::npos) {
            return partes;
        }
        inicio = fim + 1;
    }
}

std::string Juntar(const std::vector<std::string>& partes, const std::string& separador) {
    std::string texto;
    for (const std::string& parte : partes) {
        texto += (texto.empty() ? "" : separador) + parte;
    }
    return texto;
}

std::string SubstituirSemCaixa(const std::string& texto, const std::string& de,
                               const std::string& para) {
    const std::string procurado = Minusculas(de);
    const std::string minusculo = Minusculas(texto);
    std::string resultado;
    std::size_t inicio = 0;
    for (std::size_t achado = minusculo.find(procurado); achado != std::string::npos;
         achado = minusculo.find(procurado, inicio)) {
        resultado += texto.substr(inicio, achado - inicio) + para;
        inicio = achado + procurado.size();
    }
    return resultado + texto.substr(inicio);
}

std::string JuntarDestinatarios(const std::string& dados, const ConfiguracaoEmail& email) {
    if (email.Destinatarios.empty()) {
        return dados;
    }
    return dados.empty() ? email.Destinatarios : dados + ";" + email.Destinatarios;
}

std::vector<std::string> LinhasDoCorpo(const std::string& corpo) {
    const std::string texto = SubstituirSemCaixa(corpo, "\\e", "\r\n");
    std::vector<std::string> linhas;
    for (std::string linha : Partes(texto, '\n')) {
        if (!linha.empty() && linha.back() == '\r') {
            linha.pop_back();
        }
        linhas.push_back(linha);
    }
    return linhas;
}

std::string NumeroDoDocumento(const TCTe& documento) {
    return std::to_string(documento.Ide.nMDF);
}

int Porta(const std::string& texto) {
    int porta = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), porta);
    if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size()) {
        throw Erro("[Email] Port: '" + texto + "' não é um número de porta válido");
    }
    return porta;
}

std::string ArquivoDeErro(const std::string& arquivoResultado) {
    const std::string nome = NomeDoArquivo(arquivoResultado);
    const std::size_t ponto = nome.rfind('.');
    const std::string base =
        ponto == std::string::npos
            ? arquivoResultado
            : arquivoResultado.substr(0, arquivoResultado.size() - (nome.size() - ponto));
    return base + ".err";
}

void Enviar(const std::vector<std::string>& anexos, const std::string& corpo,
            const std::string& assunto, const std::string& destinatarios, ContextoEmail& contexto) {
    const ConfiguracaoEmail& email = contexto.email;
    try {
        EnviarEmail(email.User, email.Pass, email.TLS, anexos, LinhasDoCorpo(corpo), destinatarios,
                    email.Email, email.Nome, assunto, email.SSL, Porta(email.Port), email.Host,
                    email.CACertificados, contexto.tentativas);
    } catch (const std::exception& e) {
        if (!contexto.arquivoResultado.empty()) {
            contexto.gravarArquivoErro(ArquivoDeErro(contexto.arquivoResultado), e.what());
        } else if (contexto.avisarSemArquivo) {
            contexto.avisarSemArquivo(e.what());
        }
    }
}

const char* TipoDoAnexo(const std::string& caminho) {
    const std::string nome = Minusculas(caminho);
    if (nome.ends_with(".pdf")) {
        return "application/pdf";
    }
    if (nome.ends_with(".xml")) {
        return "application/xml";
    }
    return "application/octet-stream";
}

// Each pause doubles the one before, up to this: a server that is down for a moment is not
// hammered, and one that stays down ends the run within its time limit.
constexpr std::chrono::milliseconds kPausaMaxima{5000};

// Keeps the password out of freed memory once the exchange is over, however it ends.
class SenhaApagadaAoSair {
  public:
    explicit SenhaApagadaAoSair(std::string& senha) : senha_(senha) {}
    ~SenhaApagadaAoSair() { ApagarSegredo(senha_); }
    SenhaApagadaAoSair(const SenhaApagadaAoSair&) = delete;
    SenhaApagadaAoSair& operator=(const SenhaApagadaAoSair&) = delete;

  private:
    std::string& senha_;
};

}  // namespace

void EnviarEmailDocumento(const TCTe& documento, const std::string& destinatarios,
                          const std::string& caminhoXml, ContextoEmail& contexto) {
    const std::string todos = JuntarDestinatarios(destinatarios, contexto.email);
    if (todos.empty()) {
        return;
    }
    const std::string digitos = CaracteresDaChave(documento.infCTe.ID);
    // The folders come from travio.ini with or without their closing slash.
    std::vector<std::string> anexos{JuntarCaminho(contexto.pathSalvarPDF, digitos + ".pdf")};
    anexos.push_back(caminhoXml.empty()
                         ? JuntarCaminho(contexto.pathSalvarXML, digitos + "-mdfe.xml")
                         : caminhoXml);
    const std::string numero = NumeroDoDocumento(documento);
    ConfiguracaoEmail& email = contexto.email;
    email.Mensagem = SubstituirSemCaixa(email.Mensagem, ":nmdf", numero);
    email.Assunto = SubstituirSemCaixa(email.Assunto, ":nmdf", numero);
    Enviar(anexos, email.Mensagem, email.Assunto, todos, contexto);
}

void EnviarEmailCancelamento(const TCTe& documento, const std::string& destinatarios,
                             const std::string& assunto, const std::string& anexos,
                             const std::string& corpo, ContextoEmail& contexto) {
    const std::string todos = JuntarDestinatarios(destinatarios, contexto.email);
    if (todos.empty()) {
        return;
    }
    std::vector<std::string> arquivos;
    std::set<std::string> tomados;
    for (const std::string& parte : Partes(anexos, ';')) {
        const std::string caminho = Aparar(parte);
        if (!caminho.empty() && ArquivoExiste(caminho) && tomados.insert(caminho).second) {
            arquivos.push_back(caminho);
        }
    }
    const std::string numero = NumeroDoDocumento(documento);
    Enviar(arquivos, SubstituirSemCaixa(corpo, ":nmdf", numero),
           SubstituirSemCaixa(assunto, ":nmdf", numero), todos, contexto);
}

SegurancaSmtp SegurancaDoEnvio(bool ssl, bool tls, int porta) {
    if (ssl) {
        return porta == 587 ? SegurancaSmtp::StartTls : SegurancaSmtp::TlsImplicito;
    }
    return tls ? SegurancaSmtp::StartTls : SegurancaSmtp::Nenhuma;
}

std::string LimparDestinatarios(const std::string& destinatarios) {
    std::vector<std::string> mantidos;
    std::set<std::string> vistos;
    for (const std::string& parte : Partes(destinatarios, ';')) {
        if (parte.empty() || parte.back() == 'x' || parte.back() == 'X') {
            continue;
        }
        if (vistos.insert(Minusculas(parte)).second) {
            mantidos.push_back(parte);
        }
    }
    return Juntar(mantidos, ";");
}

void EnviarEmail(const std::string& usuario, const std::string& senha, bool tls,
                 const std::vector<std::string>& anexos, const std::vector<std::string>& linhas,
                 const std::string& destinatarios, const std::string& remetente,
                 const std::string& nomeRemetente, const std::string& assunto, bool ssl, int porta,
                 const std::string& host, const std::string& caCertificados,
                 const TentativasEmail& tentativas) {
    EnvioSmtp envio;
    envio.host = host;
    envio.porta = porta;
    envio.seguranca = SegurancaDoEnvio(ssl, tls, porta);
    envio.caCertificados = caCertificados;
    // The login comes with the TLS flag, as the settings have always meant it.
    if (tls) {
        envio.usuario = usuario;
        envio.senha = senha;
    }
    envio.remetente = remetente;
    envio.nomeRemetente = nomeRemetente;
    const std::string limpos = LimparDestinatarios(destinatarios);
    if (!limpos.empty()) {
        envio.destinatarios = Partes(limpos, ';');
    }
    envio.assunto = assunto;
    envio.corpo = Juntar(linhas, "\r\n") + "\r\n";
    for (const std::string& anexo : anexos) {
        if (ArquivoExiste(anexo)) {
            envio.anexos.push_back({anexo, TipoDoAnexo(anexo)});
        }
    }
    const SenhaApagadaAoSair apagarSenha(envio.senha);
    envio.tempoConexaoSegundos = tentativas.tempoConexaoSegundos;
    envio.tempoSemProgressoSegundos = tentativas.tempoSemProgressoSegundos;

    using Relogio = std::chrono::steady_clock;
    const auto limite = Relogio::now() + std::chrono::seconds(tentativas.tempoTotalSegundos);
    std::chrono::milliseconds pausa{tentativas.esperaMilissegundos};
    std::string ultima;
    for (int tentativa = 1; tentativa <= tentativas.tentativas; ++tentativa) {
        const auto restante =
            std::chrono::ceil<std::chrono::seconds>(limite - Relogio::now()).count();
        envio.tempoLimiteSegundos = static_cast<int>(
            std::max<long long>(1, std::min<long long>(tentativas.tempoLimiteSegundos, restante)));
        try {
            EnviarSmtp(envio);
            return;
        } catch (const ErroSmtp& e) {
            ultima = e.what();
            // A refusal is the server's answer: trying again would only repeat it (and a wrong
            // password, tried again and again, can lock the account).
            if (!e.Transitoria()) {
                break;
            }
        }
        if (tentativa == tentativas.tentativas || Relogio::now() + pausa >= limite) {
            break;
        }
        std::this_thread::sleep_for(pausa);
        pausa = std::min(pausa * 2, std::max(kPausaMaxima, pausa));
    }
    throw Erro(ultima);
}

}  // namespace travio
