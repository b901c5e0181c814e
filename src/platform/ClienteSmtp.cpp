#include "platform/ClienteSmtp.h"

#include <curl/curl.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>

#include "platform/BibliotecaCurl.h"
#include "platform/Charset.h"
#include "platform/Gzip.h"
#include "platform/Relogio.h"
#include "platform/Texto.h"

namespace travio {
namespace {

struct LiberarEasy {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct LiberarLista {
    void operator()(curl_slist* lista) const { curl_slist_free_all(lista); }
};
struct LiberarMime {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

class ListaCurl {
  public:
    void Adicionar(const std::string& item) {
        curl_slist* nova = curl_slist_append(lista_.get(), item.c_str());
        if (nova == nullptr) {
            throw ErroSmtp(Ansi("Sem memória para a mensagem"));
        }
        if (!lista_) {
            lista_.reset(nova);
        }
    }
    curl_slist* get() const { return lista_.get(); }

  private:
    std::unique_ptr<curl_slist, LiberarLista> lista_;
};

// One libcurl easy handle with its error buffer.
class SessaoSmtp {
  public:
    SessaoSmtp() : curl_(curl_easy_init()) {
        if (!curl_) {
            throw ErroSmtp(Ansi("Não foi possível preparar a conexão SMTP"));
        }
        Definir(CURLOPT_ERRORBUFFER, erro_.data());
    }

    template <typename T>
    void Definir(CURLoption opcao, T valor) {
        const CURLcode resultado = curl_easy_setopt(curl_.get(), opcao, valor);
        if (resultado != CURLE_OK) {
            throw ErroSmtp(Ansi("Opção de conexão SMTP recusada pela libcurl: ") +
                           curl_easy_strerror(resultado));
        }
    }

    CURL* get() const { return curl_.get(); }

    std::string Explicacao(CURLcode codigo) const {
        const std::string texto = Aparar(erro_.data());
        return Utf8ParaAnsi(texto.empty() ? curl_easy_strerror(codigo) : texto);
    }

  private:
    std::unique_ptr<CURL, LiberarEasy> curl_;
    std::array<char, CURL_ERROR_SIZE + 1> erro_{};
};

bool EhAscii(const std::string& texto) {
    for (unsigned char c : texto) {
        if (c >= 0x80 || (c < 0x20 && c != '\t')) {
            return false;
        }
    }
    return true;
}

// Where a UTF-8 text may be cut at or before `limite` without splitting a character.
std::size_t CorteUtf8(const std::string& texto, std::size_t inicio, std::size_t limite) {
    std::size_t fim = std::min(texto.size(), inicio + limite);
    while (fim > inicio && fim < texto.size() &&
           (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) {
        --fim;
    }
    return fim;
}

std::string DataRfc5322() {
    const std::time_t agora = InstanteAgora().segundos;
    std::tm utc{};
    gmtime_r(&agora, &utc);
    static constexpr std::array<const char*, 7> kDias{"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMeses{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char texto[64];
    std::snprintf(texto, sizeof texto, "%s, %02d %s %04d %02d:%02d:%02d +0000",
                  kDias[static_cast<std::size_t>(utc.tm_wday)], utc.tm_mday,
                  kMeses[static_cast<std::size_t>(utc.tm_mon)], utc.tm_year + 1900, utc.tm_hour,
                  utc.tm_min, utc.tm_sec);
    return texto;
}

std::string IdentificadorMensagem(const std::string& remetente) {
    std::random_device aleatorio;
    char texto[64];
    std::snprintf(texto, sizeof texto, "%08x%08x.%lld", aleatorio(), aleatorio(),
                  static_cast<long long>(InstanteAgora().segundos));
    const std::size_t arroba = remetente.find('@');
    const std::string dominio =
        arroba == std::string::npos ? "localhost" : remetente.substr(arroba + 1);
    return "<" + std::string(texto) + "@" + dominio + ">";
}

std::string Remetente(const EnvioSmtp& envio) {
    if (envio.nomeRemetente.empty()) {
        return "<" + envio.remetente + ">";
    }
    if (EhAscii(envio.nomeRemetente)) {
        return "\"" + Substituir(Substituir(envio.nomeRemetente, "\\", "\\\\"), "\"", "\\\"") +
               "\" <" + envio.remetente + ">";
    }
    return CabecalhoCodificado(envio.nomeRemetente) + " <" + envio.remetente + ">";
}

void MontarCabecalhos(const EnvioSmtp& envio, ListaCurl& cabecalhos) {
    std::string para;
    for (const std::string& destinatario : envio.destinatarios) {
        para += (para.empty() ? "" : ", ") + destinatario;
    }
    cabecalhos.Adicionar("From: " + Remetente(envio));
    cabecalhos.Adicionar("To: " + para);
    cabecalhos.Adicionar("Subject: " + CabecalhoCodificado(envio.assunto));
    cabecalhos.Adicionar("Date: " + DataRfc5322());
    cabecalhos.Adicionar("Message-ID: " + IdentificadorMensagem(envio.remetente));
    cabecalhos.Adicionar("MIME-Version: 1.0");
}

void Verificar(CURLcode codigo, const char* oque) {
    if (codigo != CURLE_OK) {
        throw ErroSmtp(Ansi("Não foi possível montar a mensagem (") + oque +
                       "): " + curl_easy_strerror(codigo));
    }
}

std::unique_ptr<curl_mime, LiberarMime> MontarCorpo(const EnvioSmtp& envio, CURL* curl) {
    std::unique_ptr<curl_mime, LiberarMime> mime(curl_mime_init(curl));
    if (!mime) {
        throw ErroSmtp(Ansi("Sem memória para a mensagem"));
    }
    curl_mimepart* texto = curl_mime_addpart(mime.get());
    Verificar(curl_mime_data(texto, envio.corpo.data(), envio.corpo.size()), "texto");
    Verificar(curl_mime_type(texto, "text/plain; charset=UTF-8"), "texto");
    Verificar(curl_mime_encoder(texto, "quoted-printable"), "texto");
    for (const AnexoSmtp& anexo : envio.anexos) {
        curl_mimepart* parte = curl_mime_addpart(mime.get());
        const std::string caminho = AnsiParaUtf8(anexo.caminho);
        Verificar(curl_mime_filedata(parte, caminho.c_str()), "anexo");
        Verificar(curl_mime_type(parte, anexo.tipo.c_str()), "anexo");
        Verificar(curl_mime_encoder(parte, "base64"), "anexo");
    }
    return mime;
}

std::string Endereco(const EnvioSmtp& envio) {
    const char* esquema = envio.seguranca == SegurancaSmtp::TlsImplicito ? "smtps://" : "smtp://";
    const bool ipv6 = envio.host.find(':') != std::string::npos;
    return esquema + (ipv6 ? "[" + envio.host + "]" : envio.host) + ":" +
           std::to_string(envio.porta);
}

void DefinirConexao(SessaoSmtp& sessao, const EnvioSmtp& envio, const std::string& endereco) {
    sessao.Definir(CURLOPT_URL, endereco.c_str());
    sessao.Definir(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    sessao.Definir(CURLOPT_NOSIGNAL, 1L);
    sessao.Definir(CURLOPT_CONNECTTIMEOUT, static_cast<long>(envio.tempoConexaoSegundos));
    sessao.Definir(CURLOPT_TIMEOUT, static_cast<long>(envio.tempoLimiteSegundos));
    sessao.Definir(CURLOPT_LOW_SPEED_LIMIT, 1L);
    sessao.Definir(CURLOPT_LOW_SPEED_TIME, static_cast<long>(envio.tempoSemProgressoSegundos));
    sessao.Definir(CURLOPT_PROXY, "");
    sessao.Definir(CURLOPT_USE_SSL, envio.seguranca == SegurancaSmtp::Nenhuma
                                        ? static_cast<long>(CURLUSESSL_NONE)
                                        : static_cast<long>(CURLUSESSL_ALL));
    sessao.Definir(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    sessao.Definir(CURLOPT_SSL_VERIFYPEER, 1L);
    sessao.Definir(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!envio.caCertificados.empty()) {
        sessao.Definir(CURLOPT_CAINFO, envio.caCertificados.c_str());
    }
    if (!envio.usuario.empty()) {
        sessao.Definir(CURLOPT_USERNAME, envio.usuario.c_str());
        sessao.Definir(CURLOPT_PASSWORD, envio.senha.c_str());
    }
}

}  // namespace

std::string CabecalhoCodificado(const std::string& utf8) {
    if (EhAscii(utf8)) {
        return utf8;
    }
    // Each encoded-word stays within 75 characters: 45 bytes give 60 of Base64.
    std::string texto;
    for (std::size_t inicio = 0; inicio < utf8.size();) {
        std::size_t fim = CorteUtf8(utf8, inicio, 45);
        if (fim == inicio) {
            fim = std::min(utf8.size(), inicio + 45);
        }
        texto += (texto.empty() ? "" : "\r\n ") + std::string("=?UTF-8?B?") +
                 CodificarBase64(std::string_view(utf8).substr(inicio, fim - inicio)) + "?=";
        inicio = fim;
    }
    return texto;
}

void EnviarSmtp(const EnvioSmtp& envio) {
    IniciarCurl();
    SessaoSmtp sessao;
    const std::string endereco = Endereco(envio);
    DefinirConexao(sessao, envio, endereco);
    const std::string remetente = "<" + envio.remetente + ">";
    sessao.Definir(CURLOPT_MAIL_FROM, remetente.c_str());
    ListaCurl destinatarios;
    for (const std::string& destinatario : envio.destinatarios) {
        destinatarios.Adicionar("<" + destinatario + ">");
    }
    sessao.Definir(CURLOPT_MAIL_RCPT, destinatarios.get());
    ListaCurl cabecalhos;
    MontarCabecalhos(envio, cabecalhos);
    sessao.Definir(CURLOPT_HTTPHEADER, cabecalhos.get());
    auto mime = MontarCorpo(envio, sessao.get());
    sessao.Definir(CURLOPT_MIMEPOST, mime.get());
    const CURLcode codigo = curl_easy_perform(sessao.get());
    if (codigo != CURLE_OK) {
        throw ErroSmtp(Ansi("Falha no envio do e-mail por ") + Utf8ParaAnsi(endereco) + ": " +
                       sessao.Explicacao(codigo));
    }
}

}  // namespace travio
