/*
 * Sends one HTTPS POST carrying a SOAP body and returns the parsed answer, over a non-blocking
 * socket that every step waits on with poll. PostarSemProxy parses the URL with LerUrl, takes a
 * kept OpenSSL client context or builds one, connects with Conectar, then runs the handshake
 * (Apertar), the write (Escrever) and the read (Ler); all of them share one deadline, Prazo,
 * carried in Troca. LeitorResposta gathers the raw bytes and decides when the answer is whole,
 * from Content-Length, chunked encoding or the server closing. Failures are thrown as
 * ErroTransporte through Falhar. When the caller passes a ReusoTls, the context and a resumable
 * session are kept in it for the next call.
 */
#include "platform/PostHttps.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Charset.h"
#include "platform/Texto.h"

namespace travio {

// Releases the reference that SSL_get1_session handed out for the session kept in ReusoTls.
void LiberarSessaoTls::operator()(ssl_session_st* sessao) const {
    SSL_SESSION_free(sessao);
}

// Releases a context, whether it was owned by a single call or kept in ReusoTls.
void LiberarContextoTls::operator()(ssl_ctx_st* contexto) const {
    SSL_CTX_free(contexto);
}

namespace {

using enum TipoErroTransporte;
using Relogio = std::chrono::steady_clock;

// Seconds used when the request gives no positive time limit.
constexpr int kTempoPadrao = 60;
// Bytes that may arrive without the blank line that ends the header section before the answer is
// rejected.
constexpr std::size_t kLimiteCabecalhos = 64u * 1024u;

// Every transport failure leaves through here, with its category and a message for the user.
[[noreturn]] void Falhar(TipoErroTransporte tipo, const std::string& texto) {
    throw ErroTransporte(tipo, texto);
}

// Drains OpenSSL's per-thread error queue, so it empties it as well; with an empty queue the text
// is empty.
std::string ErroOpenSsl() {
    std::string texto;
    while (const unsigned long codigo = ERR_get_error()) {
        std::array<char, 256> buffer{};
        ERR_error_string_n(codigo, buffer.data(), buffer.size());
        texto = buffer.data();  // the last one is the closest to the cause reported
    }
    return texto;
}

// A case-insensitive substring test: both sides are lower-cased with Minusculas.
bool Contem(std::string_view texto, std::string_view parte) {
    return Minusculas(texto).find(Minusculas(parte)) != std::string::npos;
}

// The parts of an https URL that the connection and the request line need; ip marks an IPv4 or
// IPv6 literal, which changes name resolution and the certificate check.
struct Endereco {
    std::string host;
    std::string porta;
    std::string caminho;
    std::string cabecalhoHost;  // host[:port] as the Host header carries it
    bool ip = false;
};

// Accepts only a whole decimal number from 1 to 65535: "8443" passes, while "0", "65536", "-1",
// "+80" and "80x" fail.
bool PortaValida(const std::string& texto) {
    int porta = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), porta);
    return erro == std::errc() && fim == texto.data() + texto.size() && porta >= 1 &&
           porta <= 65535;
}

Endereco LerUrl(const std::string& url) {
    auto invalido = [&url]() {
        Falhar(EnderecoInvalido, Ansi("Endereço de serviço inválido (use https://): ") + url);
    };
    constexpr std::string_view kEsquema = "https://";
    if (url.size() <= kEsquema.size() || Minusculas(url.substr(0, kEsquema.size())) != kEsquema) {
        invalido();
    }
    const std::size_t fimAutoridade = url.find_first_of("/?#", kEsquema.size());
    std::string autoridade = url.substr(kEsquema.size(), fimAutoridade == std::string::npos
                                                             ? std::string::npos
                                                             : fimAutoridade - kEsquema.size());
    Endereco endereco;
    endereco.caminho = fimAutoridade == std::string::npos ? "/" : url.substr(fimAutoridade);
    endereco.caminho = endereco.caminho.substr(0, endereco.caminho.find('#'));
    if (endereco.caminho.empty() || endereco.caminho[0] != '/') {
        endereco.caminho.insert(0, "/");
    }
    // Userinfo is dropped. rfind makes the last '@' the separator, so an '@' inside the user part
    // does not leak into the host.
    if (const std::size_t arroba = autoridade.rfind('@'); arroba != std::string::npos) {
        autoridade.erase(0, arroba + 1);
    }
    std::string porta;
    // A bracketed IPv6 literal: otherwise the colon search would split inside the address. "[]"
    // leaves an empty host, which is rejected below.
    if (!autoridade.empty() && autoridade[0] == '[') {
        const std::size_t fecha = autoridade.find(']');
        if (fecha == std::string::npos) {
            invalido();
        }
        endereco.host = autoridade.substr(1, fecha - 1);
        const std::string resto = autoridade.substr(fecha + 1);
        if (!resto.empty() && resto[0] != ':') {
            invalido();
        }
        porta = resto.empty() ? "" : resto.substr(1);
    } else {
        // Without brackets, the first colon separates the port.
        const std::size_t doisPontos = autoridade.find(':');
        endereco.host = autoridade.substr(0, doisPontos);
        porta = doisPontos == std::string::npos ? "" : autoridade.substr(doisPontos + 1);
    }
    // "h:" leaves an empty port, which passes here and falls back to 443.
    if (endereco.host.empty() || (!porta.empty() && !PortaValida(porta))) {
        invalido();
    }
    endereco.porta = porta.empty() ? "443" : porta;
    // Scratch space sized for the larger family; only whether inet_pton succeeds is used.
    std::array<unsigned char, sizeof(in6_addr)> binario{};
    const bool v6 = inet_pton(AF_INET6, endereco.host.c_str(), binario.data()) == 1;
    endereco.ip = v6 || inet_pton(AF_INET, endereco.host.c_str(), binario.data()) == 1;
    endereco.cabecalhoHost = (v6 ? "[" + endereco.host + "]" : endereco.host) +
                             (endereco.porta == "443" ? "" : ":" + endereco.porta);
    return endereco;
}

// The whole exchange has one deadline.
class Prazo {
  public:
    // steady_clock, so a change of the wall clock neither stretches nor cuts the deadline.
    explicit Prazo(int segundos) : fim_(Relogio::now() + std::chrono::seconds(segundos)) {}
    // Milliseconds left, clamped at 0 once the deadline has passed; Esperar treats 0 as expired.
    int RestanteMs() const {
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(fim_ - Relogio::now()).count();
        return resta > 0 ? static_cast<int>(resta) : 0;
    }

  private:
    Relogio::time_point fim_;
};

// False when the time ran out first.
bool Esperar(int fd, short eventos, const Prazo& prazo) {
    // Each round polls only for the time still left, so a retry after EINTR never runs past the
    // deadline. A poll error other than EINTR is returned as ready, and the caller's next call
    // then meets the failure.
    for (;;) {
        const int ms = prazo.RestanteMs();
        if (ms <= 0) {
            return false;
        }
        pollfd alvo{fd, eventos, 0};
        const int pronto = poll(&alvo, 1, ms);
        if (pronto != 0 && !(pronto < 0 && errno == EINTR)) {
            return true;
        }
        // Zero from poll means the remaining time ran out with nothing ready.
        if (pronto == 0) {
            return false;
        }
    }
}

// Owns a descriptor and closes it when destroyed. It is movable, so Conectar can return the socket
// that connected while each failed attempt is closed at the end of its loop round.
class Soquete {
  public:
    explicit Soquete(int fd) : fd_(fd) {}
    ~Soquete() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    // The moved-from object holds -1, so only one of the two closes the descriptor.
    Soquete(Soquete&& outro) noexcept : fd_(outro.fd_) { outro.fd_ = -1; }
    Soquete(const Soquete&) = delete;
    Soquete& operator=(const Soquete&) = delete;
    Soquete& operator=(Soquete&&) = delete;
    int Fd() const { return fd_; }

  private:
    int fd_;
};

// A write to a connection the server closed raises SIGPIPE, which would end the process: it is
// held back on this thread during the exchange and discarded after.
class SemSigpipe {
  public:
    SemSigpipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pendentes;
        sigpending(&pendentes);
        // A SIGPIPE already pending before the block belongs to the rest of the program: the
        // destructor then consumes nothing, so the signal is still delivered when the old mask
        // returns.
        jaPendente_ = sigismember(&pendentes, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &anterior_);
    }
    ~SemSigpipe() {
        if (!jaPendente_) {
            // A zero timeout makes sigtimedwait only poll: it takes a pending SIGPIPE and returns
            // -1 once none is left.
            const timespec agora{};
            while (sigtimedwait(&pipe_, nullptr, &agora) == SIGPIPE) {
            }
        }
        // Restored only after draining, so a SIGPIPE from the exchange cannot be delivered in
        // between.
        pthread_sigmask(SIG_SETMASK, &anterior_, nullptr);
    }
    SemSigpipe(const SemSigpipe&) = delete;
    SemSigpipe& operator=(const SemSigpipe&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t anterior_{};
    bool jaPendente_ = false;
};

// State of one exchange, shared by connect, handshake, write and read: the request, its parsed
// address, the common deadline and the seconds it was built from, used in messages. It holds
// references, so it must not outlive PostarSemProxy's locals.
struct Troca {
    const RequisicaoHttps& requisicao;
    const Endereco& endereco;
    const Prazo& prazo;
    int segundos;
    bool conectado = false;  // the TLS handshake is over

    // The message names the phase from conectado, which Apertar sets. With 60 s it ends "Operation
    // timed out after 60000 milliseconds".
    [[noreturn]] void TempoEsgotado() const {
        Falhar(TipoErroTransporte::TempoEsgotado,
               "Tempo limite de " + std::to_string(segundos) + " s esgotado " +
                   (conectado ? "aguardando a resposta de " : "ao conectar a ") + requisicao.url +
                   ": Operation timed out after " + std::to_string(segundos * 1000) +
                   " milliseconds");
    }
};

// Turns off Nagle's algorithm so small TLS records go out without waiting for acknowledgements. A
// failing setsockopt is ignored.
void SemAtraso(int fd) {
    const int sim = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
}

// Tries the resolved addresses in getaddrinfo's order and returns the first that connects. A
// timeout ends the whole exchange at once instead of moving on to the next address. When every
// address fails, the errno of the last attempt picks the message.
Soquete Conectar(Troca& troca) {
    const Endereco& endereco = troca.endereco;
    const std::string& url = troca.requisicao.url;
    addrinfo dicas{};
    dicas.ai_family = AF_UNSPEC;
    dicas.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST keeps a literal address from causing any DNS lookup.
    dicas.ai_flags = endereco.ip ? AI_NUMERICHOST : 0;
    addrinfo* lista = nullptr;
    const int resolvido =
        getaddrinfo(endereco.host.c_str(), endereco.porta.c_str(), &dicas, &lista);
    if (resolvido != 0) {
        Falhar(NomeNaoResolvido, Ansi("Não foi possível resolver o nome do servidor de ") + url +
                                     ": Could not resolve host: " + endereco.host + " (" +
                                     gai_strerror(resolvido) + ")");
    }
    // The list is taken into ownership only once resolution has succeeded.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> enderecos(lista, freeaddrinfo);
    int ultimoErro = 0;
    for (const addrinfo* alvo = lista; alvo; alvo = alvo->ai_next) {
        // SOCK_NONBLOCK makes connect return EINPROGRESS instead of blocking past the deadline;
        // SOCK_CLOEXEC keeps the descriptor out of child processes.
        Soquete soquete(
            socket(alvo->ai_family, alvo->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (soquete.Fd() < 0) {
            ultimoErro = errno;
            continue;
        }
        if (connect(soquete.Fd(), alvo->ai_addr, alvo->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                ultimoErro = errno;
                continue;
            }
            if (!Esperar(soquete.Fd(), POLLOUT, troca.prazo)) {
                troca.TempoEsgotado();
            }
            // Writability only says that the attempt finished; SO_ERROR tells whether it
            // succeeded, for example ECONNREFUSED.
            int erro = 0;
            socklen_t tamanho = sizeof erro;
            getsockopt(soquete.Fd(), SOL_SOCKET, SO_ERROR, &erro, &tamanho);
            if (erro != 0) {
                ultimoErro = erro;
                continue;
            }
        }
        SemAtraso(soquete.Fd());
        return soquete;
    }
    const std::string explicacao = "Failed to connect to " + endereco.host + " port " +
                                   endereco.porta + ": " + std::strerror(ultimoErro);
    // Both cases use the ConexaoRecusada category; only the text differs.
    if (ultimoErro == ECONNREFUSED) {
        Falhar(ConexaoRecusada, Ansi("Conexão recusada por ") + url + ": " + explicacao);
    }
    Falhar(ConexaoRecusada, Ansi("Não foi possível conectar a ") + url + ": " + explicacao);
}

struct LiberarSsl {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using ContextoTls = std::unique_ptr<SSL_CTX, LiberarContextoTls>;
using ConexaoTls = std::unique_ptr<SSL, LiberarSsl>;

// Builds a client context: TLS 1.2 or newer, peer verification required, trust from the given
// bundle or the system default, plus the client certificate, key and chain when a credential is
// given. The error queue is cleared first, so ErroOpenSsl reports only this setup's errors.
ContextoTls PrepararContexto(const RequisicaoHttps& requisicao,
                             const CredencialCliente* credencial) {
    const std::string& url = requisicao.url;
    ERR_clear_error();
    ContextoTls contexto(SSL_CTX_new(TLS_client_method()));
    if (!contexto) {
        Falhar(Tls, "Falha de TLS com " + url + ": " + ErroOpenSsl());
    }
    SSL_CTX_set_min_proto_version(contexto.get(), TLS1_2_VERSION);
    // A server that closes without close_notify has still ended its answer, as HTTP says.
    SSL_CTX_set_options(contexto.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    // With SSL_VERIFY_PEER and no callback, a chain that does not verify makes SSL_connect fail;
    // Apertar then reads the reason from SSL_get_verify_result.
    SSL_CTX_set_verify(contexto.get(), SSL_VERIFY_PEER, nullptr);
    if (!requisicao.caCertificados.empty()) {
        // Only the given bundle: the system's folder of CAs is not consulted as well.
        if (SSL_CTX_load_verify_locations(contexto.get(), requisicao.caCertificados.c_str(),
                                          nullptr) != 1) {
            Falhar(Tls, Ansi("Não foi possível ler os certificados de autoridade ") +
                            requisicao.caCertificados + ": " + ErroOpenSsl());
        }
    } else if (SSL_CTX_set_default_verify_paths(contexto.get()) != 1) {
        Falhar(Tls, "Falha de TLS com " + url + ": " + ErroOpenSsl());
    }
    if (credencial != nullptr) {
        // The certificate is set before the key, and OpenSSL checks the key against it.
        bool aceito = SSL_CTX_use_certificate(contexto.get(), credencial->certificado) == 1 &&
                      SSL_CTX_use_PrivateKey(contexto.get(), credencial->chave) == 1;
        for (x509_st* intermediario : credencial->cadeia) {
            // add1 takes its own reference, so the credential keeps ownership of each
            // intermediate. Once aceito is false, && skips the remaining calls.
            aceito = aceito && SSL_CTX_add1_chain_cert(contexto.get(), intermediario) == 1;
        }
        if (!aceito) {
            Falhar(CertificadoCliente,
                   "Certificado do cliente recusado ao conectar a " + url + ": " + ErroOpenSsl());
        }
    }
    return contexto;
}

// OpenSSL's words for a failed call, or the system's.
std::string Explicacao(int erroSsl) {
    // errno is saved first, before ErroOpenSsl's calls can change it. Order of preference: the
    // OpenSSL queue, then the system error for SSL_ERROR_SYSCALL, otherwise a fixed text for a
    // close with nothing reported.
    const int erroSistema = errno;
    std::string texto = ErroOpenSsl();
    if (!texto.empty()) {
        return texto;
    }
    if (erroSsl == SSL_ERROR_SYSCALL && erroSistema != 0) {
        return std::strerror(erroSistema);
    }
    return "Connection closed by the server";
}

// Waits for what OpenSSL asks for; false for any other outcome of the call.
bool EsperarTls(int erroSsl, int fd, const Troca& troca) {
    // WANT_READ and WANT_WRITE mean the non-blocking socket must first become readable or
    // writable. The wait runs under the shared deadline and throws TempoEsgotado when it runs out.
    if (erroSsl != SSL_ERROR_WANT_READ && erroSsl != SSL_ERROR_WANT_WRITE) {
        return false;
    }
    if (!Esperar(fd, erroSsl == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, troca.prazo)) {
        troca.TempoEsgotado();
    }
    return true;
}

void Apertar(SSL* ssl, int fd, Troca& troca) {
    const std::string& url = troca.requisicao.url;
    for (;;) {
        // The queue and errno are reset before each attempt, so what Explicacao reads belongs to
        // this call.
        ERR_clear_error();
        errno = 0;
        const int resultado = SSL_connect(ssl);
        if (resultado == 1) {
            troca.conectado = true;
            return;
        }
        const int erro = SSL_get_error(ssl, resultado);
        if (EsperarTls(erro, fd, troca)) {
            continue;
        }
        // A verification failure is reported from the verify result rather than from the queue.
        // The queue is cleared so its entries are not picked up later.
        const long verificacao = SSL_get_verify_result(ssl);
        if (verificacao != X509_V_OK) {
            ERR_clear_error();
            Falhar(Tls,
                   Ansi("Certificado do servidor de ") + url + Ansi(" não foi aceito: ") +
                       "SSL certificate problem: " + X509_verify_cert_error_string(verificacao));
        }
        Falhar(Tls, "Falha de TLS com " + url + ": " + Explicacao(erro));
    }
}

// With TLS 1.3 a server that refuses the client's certificate says so after the handshake, in an
// alert read where the answer was awaited.
[[noreturn]] void FalhaDaTroca(const Troca& troca, int erroSsl, const std::string& semResposta) {
    const std::string& url = troca.requisicao.url;
    // An explanation that mentions "alert", such as an alert the server sent, is a TLS failure;
    // anything else is an interrupted connection. On a clean close (SSL_ERROR_ZERO_RETURN), the
    // caller's semResposta text replaces the explanation.
    const std::string explicacao = Explicacao(erroSsl);
    if (Contem(explicacao, "alert")) {
        Falhar(Tls, "Falha de TLS com " + url + ": " + explicacao);
    }
    Falhar(ConexaoInterrompida, Ansi("Conexão com ") + url +
                                    " interrompida antes da resposta completa: " +
                                    (erroSsl == SSL_ERROR_ZERO_RETURN ? semResposta : explicacao));
}

void Escrever(SSL* ssl, int fd, const std::string& dados, const Troca& troca) {
    // Loops until every byte is accepted, advancing by what each call reports and waiting whenever
    // OpenSSL asks. Any other outcome goes to FalhaDaTroca, so an alert the server sends during
    // the write is classed there.
    std::size_t enviados = 0;
    while (enviados < dados.size()) {
        ERR_clear_error();
        errno = 0;
        std::size_t escritos = 0;
        const int resultado =
            SSL_write_ex(ssl, dados.data() + enviados, dados.size() - enviados, &escritos);
        if (resultado == 1) {
            enviados += escritos;
            continue;
        }
        const int erro = SSL_get_error(ssl, resultado);
        if (!EsperarTls(erro, fd, troca)) {
            FalhaDaTroca(troca, erro, "Connection closed while sending");
        }
    }
}

std::string Pedido(const RequisicaoHttps& requisicao, const Endereco& endereco) {
    // With acaoSoap "urn:x" and a body of 120 bytes, the head carries action="urn:x" in both
    // headers and "Content-Length: 120". size() counts bytes, which is what Content-Length needs
    // for a UTF-8 body.
    std::string texto =
        "POST " + endereco.caminho + " HTTP/1.1\r\nHost: " + endereco.cabecalhoHost +
        "\r\nUser-Agent: Travio\r\nAccept: */*\r\n"
        "Content-Type: application/soap+xml; charset=utf-8; action=\"" +
        requisicao.acaoSoap + "\"\r\nSOAPAction: \"" + requisicao.acaoSoap +
        "\"\r\nContent-Length: " + std::to_string(requisicao.corpo.size()) + "\r\n\r\n";
    texto += requisicao.corpo;
    return texto;
}

// How the end of the answer is found: Tamanho by Content-Length, Pedacos by chunked encoding,
// Fechamento by the server closing, Nenhuma for a status that has no body.
enum class Delimitacao { Tamanho, Pedacos, Fechamento, Nenhuma };

struct Cabecalho {
    long status = 0;
    std::string textoStatus;
    std::string tipoConteudo;
    // The default is Fechamento: without Content-Length or chunked encoding, the body runs until
    // the close.
    Delimitacao delimitacao = Delimitacao::Fechamento;
    std::size_t tamanho = 0;
};

[[noreturn]] void RespostaEstranha(const Troca& troca, const std::string& motivo) {
    Falhar(Outro, Ansi("Falha na comunicação com ") + troca.requisicao.url + ": " + motivo);
}

// Takes the header block without its final blank line. "HTTP/1.1 404 Not Found" gives status 404
// and textoStatus "Not Found"; "HTTP/1.1 200" has no second space, so textoStatus is "".
Cabecalho LerCabecalho(std::string_view texto, const Troca& troca) {
    Cabecalho cabecalho;
    std::size_t fimLinha = texto.find("\r\n");
    const std::string_view statusLinha = texto.substr(0, fimLinha);
    // "HTTP/1.1 404 Not Found": the phrase follows the code and may hold blanks or be empty.
    const std::size_t codigo = statusLinha.find(' ');
    if (!statusLinha.starts_with("HTTP/") || codigo == std::string_view::npos) {
        RespostaEstranha(troca, "Weird server reply");
    }
    // Up to three characters after the first space, and all of them must be digits: "2x0" is
    // rejected.
    const std::string_view numero = statusLinha.substr(codigo + 1, 3);
    const auto [fim, erro] =
        std::from_chars(numero.data(), numero.data() + numero.size(), cabecalho.status);
    if (erro != std::errc() || fim != numero.data() + numero.size()) {
        RespostaEstranha(troca, "Weird server reply");
    }
    const std::size_t frase = statusLinha.find(' ', codigo + 1);
    cabecalho.textoStatus =
        frase == std::string_view::npos ? std::string() : Aparar(statusLinha.substr(frase + 1));
    bool temTamanho = false;
    // fimLinha marks the end of the previous line, and the last line runs to the end of the block,
    // where the loop stops. Lines without a colon are skipped. Names are compared in lower case,
    // and a later Content-Type or Content-Length overrides an earlier one.
    while (fimLinha != std::string_view::npos) {
        const std::size_t inicio = fimLinha + 2;
        fimLinha = texto.find("\r\n", inicio);
        const std::string_view linha = texto.substr(inicio, fimLinha - inicio);
        const std::size_t doisPontos = linha.find(':');
        if (doisPontos == std::string_view::npos) {
            continue;
        }
        const std::string nome = Minusculas(Aparar(linha.substr(0, doisPontos)));
        const std::string valor = Aparar(linha.substr(doisPontos + 1));
        if (nome == "content-type") {
            cabecalho.tipoConteudo = valor;
        } else if (nome == "transfer-encoding" && Contem(valor, "chunked")) {
            cabecalho.delimitacao = Delimitacao::Pedacos;
        } else if (nome == "content-length") {
            // from_chars into size_t accepts no sign, so "-1" or "12abc" is rejected.
            const auto [f, e] =
                std::from_chars(valor.data(), valor.data() + valor.size(), cabecalho.tamanho);
            if (e != std::errc() || f != valor.data() + valor.size()) {
                RespostaEstranha(troca, "Invalid Content-Length: " + valor);
            }
            temTamanho = true;
        }
    }
    // 204 and 304 never carry a body, whatever the headers say. Chunked encoding wins over
    // Content-Length.
    if (cabecalho.status == 204 || cabecalho.status == 304) {
        cabecalho.delimitacao = Delimitacao::Nenhuma;
    } else if (cabecalho.delimitacao != Delimitacao::Pedacos && temTamanho) {
        cabecalho.delimitacao = Delimitacao::Tamanho;
    }
    return cabecalho;
}

[[noreturn]] void GrandeDemais(const Troca& troca) {
    Falhar(RespostaGrandeDemais, "Resposta de " + troca.requisicao.url + " maior que o limite de " +
                                     std::to_string(troca.requisicao.limiteResposta) + " bytes");
}

// The body of a chunked answer once it is whole; nothing while more must come.
std::optional<std::string> JuntarPedacos(std::string_view dados, const Troca& troca) {
    // Parses again from the start on each call, as the buffer grows. "5\r\nhello\r\n0\r\n\r\n"
    // gives "hello": size 5, the data ends at 3+5+2=10, then the zero chunk and the empty line end
    // it.
    std::string corpo;
    std::size_t posicao = 0;
    for (;;) {
        const std::size_t fimLinha = dados.find("\r\n", posicao);
        if (fimLinha == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view linha = dados.substr(posicao, fimLinha - posicao);
        // Chunk extensions after ';' are ignored.
        linha = linha.substr(0, linha.find(';'));
        std::size_t tamanho = 0;
        const auto [fim, erro] =
            std::from_chars(linha.data(), linha.data() + linha.size(), tamanho, 16);
        // The size is hexadecimal: "1a" is 26, while an empty line or "g" is rejected.
        if (erro != std::errc() || linha.empty()) {
            RespostaEstranha(troca, "Invalid chunk size");
        }
        posicao = fimLinha + 2;
        if (tamanho == 0) {
            // Trailers, if any, end in an empty line.
            if (dados.substr(posicao, 2) == "\r\n" ||
                dados.find("\r\n\r\n", posicao) != std::string_view::npos) {
                return corpo;
            }
            return std::nullopt;
        }
        // Compared by subtracting from the limit, so the sum cannot overflow. corpo.size() never
        // exceeds the limit, because every append passed this test.
        if (tamanho > troca.requisicao.limiteResposta - corpo.size()) {
            GrandeDemais(troca);
        }
        // A chunk counts as arrived only with the two bytes that follow it.
        if (dados.size() < posicao + tamanho + 2) {
            return std::nullopt;
        }
        corpo.append(dados.substr(posicao, tamanho));
        posicao += tamanho + 2;
    }
}

// Gathers the raw bytes and is asked after each read whether the answer is whole. The header block
// is parsed once; after that, only the part after inicioCorpo_ is examined.
class LeitorResposta {
  public:
    explicit LeitorResposta(const Troca& troca) : troca_(troca) {}

    void Receber(const char* dados, std::size_t tamanho) { bruto_.append(dados, tamanho); }

    // The answer once it is whole.
    std::optional<RespostaHttps> Completa() {
        // Once cabecalho_ is set, later calls skip parsing and reuse it with inicioCorpo_.
        if (!cabecalho_ && !LerCabecalhos()) {
            return std::nullopt;
        }
        const std::string_view corpo = std::string_view(bruto_).substr(inicioCorpo_);
        switch (cabecalho_->delimitacao) {
            case Delimitacao::Nenhuma:
                return Resposta(std::string());
            case Delimitacao::Tamanho:
                // Bytes beyond the declared length are dropped.
                if (corpo.size() >= cabecalho_->tamanho) {
                    return Resposta(std::string(corpo.substr(0, cabecalho_->tamanho)));
                }
                return std::nullopt;
            case Delimitacao::Pedacos:
                if (std::optional<std::string> inteiro = JuntarPedacos(corpo, troca_)) {
                    return Resposta(std::move(*inteiro));
                }
                return std::nullopt;
            case Delimitacao::Fechamento:
                // A close-delimited body cannot be whole before the server closes, so only the
                // size limit is enforced while its bytes arrive.
                if (corpo.size() > troca_.requisicao.limiteResposta) {
                    GrandeDemais(troca_);
                }
                return std::nullopt;
        }
        return std::nullopt;
    }

    // The server closed the connection: the answer that ends there, if it does.
    std::optional<RespostaHttps> Fechada() {
        // Only a close-delimited answer ends at the close. A close in the middle of a
        // Content-Length or chunked body gives nothing, and Ler reports the interruption.
        if (cabecalho_ && cabecalho_->delimitacao == Delimitacao::Fechamento) {
            return Resposta(bruto_.substr(inicioCorpo_));
        }
        return std::nullopt;
    }

    // Tells "Empty reply from server" apart from an answer cut short.
    bool Vazia() const { return bruto_.empty() && !cabecalho_; }

  private:
    bool LerCabecalhos() {
        for (;;) {
            const std::size_t fim = bruto_.find("\r\n\r\n");
            if (fim == std::string::npos) {
                // Bounds the buffer while the header section is still open.
                if (bruto_.size() > kLimiteCabecalhos) {
                    RespostaEstranha(troca_, "Header section too large");
                }
                return false;
            }
            Cabecalho cabecalho = LerCabecalho(std::string_view(bruto_).substr(0, fim), troca_);
            if (cabecalho.status >= 100 && cabecalho.status < 200) {
                // Erasing and looping handles a final header block that already came in the same
                // buffer.
                bruto_.erase(0, fim + 4);  // "100 Continue" and the like: the answer follows
                continue;
            }
            // A declared length over limiteResposta fails before any of the body is awaited.
            if (cabecalho.delimitacao == Delimitacao::Tamanho &&
                cabecalho.tamanho > troca_.requisicao.limiteResposta) {
                GrandeDemais(troca_);
            }
            cabecalho_ = std::move(cabecalho);
            // The +4 skips the blank line.
            inicioCorpo_ = fim + 4;
            return true;
        }
    }

    RespostaHttps Resposta(std::string corpo) const {
        RespostaHttps resposta;
        resposta.status = cabecalho_->status;
        resposta.textoStatus = cabecalho_->textoStatus;
        resposta.tipoConteudo = cabecalho_->tipoConteudo;
        resposta.corpo = std::move(corpo);
        return resposta;
    }

    const Troca& troca_;
    std::string bruto_;
    std::optional<Cabecalho> cabecalho_;
    std::size_t inicioCorpo_ = 0;
};

RespostaHttps Ler(SSL* ssl, int fd, const Troca& troca) {
    // Completa is asked before every read, so an answer that is already whole in the buffer,
    // including a body that came with the headers, is returned without reading again.
    LeitorResposta leitor(troca);
    std::array<char, 16384> buffer{};
    for (;;) {
        if (std::optional<RespostaHttps> resposta = leitor.Completa()) {
            return std::move(*resposta);
        }
        ERR_clear_error();
        errno = 0;
        std::size_t lidos = 0;
        const int resultado = SSL_read_ex(ssl, buffer.data(), buffer.size(), &lidos);
        if (resultado == 1) {
            leitor.Receber(buffer.data(), lidos);
            continue;
        }
        const int erro = SSL_get_error(ssl, resultado);
        if (EsperarTls(erro, fd, troca)) {
            continue;
        }
        // A clean close ends a close-delimited answer. With SSL_OP_IGNORE_UNEXPECTED_EOF, a bare
        // EOF is also reported as SSL_ERROR_ZERO_RETURN.
        if (erro == SSL_ERROR_ZERO_RETURN) {
            if (std::optional<RespostaHttps> resposta = leitor.Fechada()) {
                return std::move(*resposta);
            }
        }
        FalhaDaTroca(troca, erro,
                     leitor.Vazia() ? "Empty reply from server"
                                    : "Connection closed before the answer was complete");
    }
}

}  // namespace

RespostaHttps PostarSemProxy(const RequisicaoHttps& requisicao, const CredencialCliente* credencial,
                             ReusoTls* reuso) {
    // Order: URL, context, SIGPIPE guard, connection, TLS object, handshake, write, read,
    // shutdown. The locals are destroyed in reverse, so the SSL object and the socket go before
    // the guard restores the signal mask.
    const Endereco endereco = LerUrl(requisicao.url);
    // A zero or negative limit means kTempoPadrao.
    const int segundos =
        requisicao.tempoLimiteSegundos > 0 ? requisicao.tempoLimiteSegundos : kTempoPadrao;
    const Prazo prazo(segundos);
    Troca troca{requisicao, endereco, prazo, segundos};
    // A context made anew reads the CA bundle and loads the cipher suites again.
    ContextoTls proprio;
    SSL_CTX* contexto = nullptr;
    // The kept context is used only when it was built for the same CA bundle; the comparison
    // covers the bundle only, and a kept context carries the credential it was built with.
    if (reuso != nullptr && reuso->contexto && reuso->caCertificados == requisicao.caCertificados) {
        contexto = reuso->contexto.get();
    } else {
        proprio = PrepararContexto(requisicao, credencial);
        contexto = proprio.get();
    }
    const SemSigpipe semSigpipe;
    const Soquete soquete = Conectar(troca);

    ConexaoTls ssl(SSL_new(contexto));
    if (!ssl || SSL_set_fd(ssl.get(), soquete.Fd()) != 1) {
        Falhar(Tls, "Falha de TLS com " + requisicao.url + ": " + ErroOpenSsl());
    }
    X509_VERIFY_PARAM* verificacao = SSL_get0_param(ssl.get());
    // An IP literal is sent without SNI, which carries names only, and the certificate is checked
    // against the address. A name serves both SNI and the host check.
    if (endereco.ip) {
        X509_VERIFY_PARAM_set1_ip_asc(verificacao, endereco.host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl.get(), endereco.host.c_str());
        X509_VERIFY_PARAM_set1_host(verificacao, endereco.host.c_str(), 0);
    }
    // A session is offered only on a kept context (!proprio), since a session belongs to the
    // context that made it.
    if (reuso != nullptr && reuso->sessao && !proprio) {
        SSL_set_session(ssl.get(), reuso->sessao.get());
    }
    Apertar(ssl.get(), soquete.Fd(), troca);
    Escrever(ssl.get(), soquete.Fd(), Pedido(requisicao, endereco), troca);
    RespostaHttps resposta = Ler(ssl.get(), soquete.Fd(), troca);
    // A connection freed without close_notify has its session marked as not to be resumed.
    SSL_shutdown(ssl.get());
    // The result of SSL_shutdown is ignored; one call sends close_notify without waiting for the
    // server's.
    ERR_clear_error();
    if (reuso != nullptr) {
        // The session is taken after the read, so it reflects what OpenSSL has processed during
        // the exchange.
        SessaoTls nova(SSL_get1_session(ssl.get()));
        // A new context replaces the kept one, and the old session is dropped with it.
        if (proprio) {
            reuso->contexto = std::move(proprio);
            reuso->caCertificados = requisicao.caCertificados;
            reuso->sessao.reset();
        }
        // Only a resumable session replaces the stored one; otherwise any session already stored
        // stays.
        if (nova && SSL_SESSION_is_resumable(nova.get()) == 1) {
            reuso->sessao = std::move(nova);
        }
    }
    return resposta;
}

}  // namespace travio
