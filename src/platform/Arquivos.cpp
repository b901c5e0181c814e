#include "platform/Arquivos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/Charset.h"
#include "platform/Descritor.h"

namespace travio {
namespace fs = std::filesystem;

namespace {

// Paths are program text (Windows-1252); the file system names files in UTF-8.
std::string NoSistema(const std::string& caminho) {
    return AnsiParaUtf8(caminho);
}

ErroArquivo FalhaDoSistema(const std::string& acao, const std::string& caminho) {
    std::string motivo = std::strerror(errno);
    return ErroArquivo(acao + " " + caminho + ": " + motivo, motivo);
}

void EscreverTudo(int fd, std::string_view conteudo, const std::string& caminho) {
    while (!conteudo.empty()) {
        ssize_t n = ::write(fd, conteudo.data(), conteudo.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FalhaDoSistema("write", caminho);
        }
        conteudo.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

bool ArquivoExiste(const std::string& caminho) {
    struct stat st {};
    return !caminho.empty() && ::stat(NoSistema(caminho).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PastaExiste(const std::string& caminho) {
    struct stat st {};
    return !caminho.empty() && ::stat(NoSistema(caminho).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PastaDoCaminho(const std::string& caminho) {
    auto pos = caminho.find_last_of('/');
    return pos == std::string::npos ? std::string() : caminho.substr(0, pos + 1);
}

std::string NomeDoArquivo(const std::string& caminho) {
    auto pos = caminho.find_last_of('/');
    return pos == std::string::npos ? caminho : caminho.substr(pos + 1);
}

std::string JuntarCaminho(const std::string& pasta, const std::string& nome) {
    if (pasta.empty() || pasta.back() == '/') {
        return pasta + nome;
    }
    return pasta + '/' + nome;
}

std::string CaminhoDoPrograma() {
    std::error_code erro;
    auto caminho = fs::read_symlink("/proc/self/exe", erro);
    return erro ? std::string() : Utf8ParaAnsi(caminho.string());
}

std::string PastaDoPrograma() {
    return PastaDoCaminho(CaminhoDoPrograma());
}

bool CriarPasta(const std::string& pasta) {
    std::string semBarra = pasta;
    while (semBarra.size() > 1 && semBarra.back() == '/') {
        semBarra.pop_back();
    }
    return ::mkdir(NoSistema(semBarra).c_str(), 0755) == 0 || PastaExiste(semBarra);
}

bool CriarPastas(const std::string& pasta) {
    std::string motivo;
    return CriarPastas(pasta, motivo);
}

bool CriarPastas(const std::string& pasta, std::string& motivo) {
    std::error_code erro;
    fs::create_directories(fs::path(NoSistema(pasta)), erro);
    if (PastaExiste(pasta)) {
        return true;
    }
    // Without a reported error the path names something that is not a folder.
    motivo = erro ? erro.message() : std::strerror(ENOTDIR);
    return false;
}

std::string LerArquivo(const std::string& caminho) {
    Descritor fd(::open(NoSistema(caminho).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        throw FalhaDoSistema("open", caminho);
    }
    std::string conteudo;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FalhaDoSistema("read", caminho);
        }
        if (n == 0) {
            break;
        }
        conteudo.append(buffer.data(), static_cast<size_t>(n));
    }
    return conteudo;
}

namespace {

constexpr int kMaximoDeLigacoes = 40;

// Follows symbolic links to the file they name, which may not exist yet, so that replacing
// a linked result file changes what the link points at and leaves the link itself alone.
std::string AlvoDasLigacoes(const std::string& caminho) {
    std::string atual = caminho;
    for (int i = 0; i < kMaximoDeLigacoes; ++i) {
        struct stat st {};
        if (::lstat(atual.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return atual;
        }
        std::vector<char> destino(static_cast<size_t>(PATH_MAX) + 1);
        ssize_t n = ::readlink(atual.c_str(), destino.data(), destino.size() - 1);
        if (n < 0) {
            throw FalhaDoSistema("readlink", atual);
        }
        std::string apontado(destino.data(), static_cast<size_t>(n));
        atual = !apontado.empty() && apontado.front() == '/' ? apontado
                                                             : PastaDoCaminho(atual) + apontado;
    }
    errno = ELOOP;
    throw FalhaDoSistema("readlink", caminho);
}

// A device or a named pipe is written where it is: replacing it by a file would lose what
// its reader waits for (or, as root, replace a system device).
void EscreverNoLugar(const std::string& caminho, std::string_view conteudo) {
    // Without a reader a pipe would block the run for ever; O_NONBLOCK makes it fail instead.
    Descritor fd(::open(caminho.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        throw FalhaDoSistema("open", caminho);
    }
    int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw FalhaDoSistema("fcntl", caminho);
    }
    EscreverTudo(fd.Get(), conteudo, caminho);
    if (::close(fd.Liberar()) != 0) {
        throw FalhaDoSistema("close", caminho);
    }
}

// The mode of the replacement: the old file's, so a reader the owner allowed keeps reading
// and nobody else starts to; a secret (no group or other bits asked) is never widened by an
// older, wider file.
mode_t ModoDaSubstituicao(const struct stat& antigo, unsigned modo) {
    mode_t herdado = antigo.st_mode & 07777;
    return (modo & 077) == 0 ? (herdado & static_cast<mode_t>(modo)) : herdado;
}

void SubstituirArquivo(const std::string& alvo, std::string_view conteudo, mode_t modo,
                       const struct stat* antigo) {
    std::string modelo = alvo + ".XXXXXX";
    std::vector<char> nome(modelo.begin(), modelo.end());
    nome.push_back('\0');
    Descritor fd(::mkstemp(nome.data()));
    if (fd.Get() < 0) {
        throw FalhaDoSistema("mkstemp", alvo);
    }
    std::string temporario(nome.data());
    try {
        if (antigo) {
            // Only root may give a file away; anyone else keeps their own, which is fine.
            if (::fchown(fd.Get(), antigo->st_uid, antigo->st_gid) != 0 && errno != EPERM) {
                throw FalhaDoSistema("fchown", alvo);
            }
        }
        if (::fchmod(fd.Get(), modo) != 0) {
            throw FalhaDoSistema("fchmod", alvo);
        }
        EscreverTudo(fd.Get(), conteudo, alvo);
        if (::fsync(fd.Get()) != 0) {
            throw FalhaDoSistema("fsync", alvo);
        }
        if (::close(fd.Liberar()) != 0) {
            throw FalhaDoSistema("close", alvo);
        }
        if (::rename(temporario.c_str(), alvo.c_str()) != 0) {
            throw FalhaDoSistema("rename", alvo);
        }
    } catch (...) {
        ::unlink(temporario.c_str());
        throw;
    }
}

}  // namespace

void GravarArquivoAtomico(const std::string& caminho, std::string_view conteudo, unsigned modo) {
    std::string alvo = AlvoDasLigacoes(NoSistema(caminho));
    struct stat st {};
    if (::stat(alvo.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            throw FalhaDoSistema("stat", alvo);
        }
        SubstituirArquivo(alvo, conteudo, static_cast<mode_t>(modo), nullptr);
        return;
    }
    if (S_ISREG(st.st_mode)) {
        SubstituirArquivo(alvo, conteudo, ModoDaSubstituicao(st, modo), &st);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        throw FalhaDoSistema("open", alvo);
    }
    EscreverNoLugar(alvo, conteudo);
}

bool RemoverArquivoRegular(const std::string& caminho) {
    std::string sistema = NoSistema(caminho);
    struct stat st {};
    return !caminho.empty() && ::lstat(sistema.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::unlink(sistema.c_str()) == 0;
}

void AnexarAoArquivo(const std::string& caminho, std::string_view conteudo) {
    Descritor fd(
        ::open(NoSistema(caminho).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.Get() < 0) {
        throw FalhaDoSistema("open", caminho);
    }
    EscreverTudo(fd.Get(), conteudo, caminho);
    if (::close(fd.Liberar()) != 0) {
        throw FalhaDoSistema("close", caminho);
    }
}

std::vector<std::string> ArquivosDaPasta(const std::string& pasta) {
    std::vector<std::string> nomes;
    std::error_code erro;
    for (fs::directory_iterator it(NoSistema(pasta), erro), fim; !erro && it != fim;
         it.increment(erro)) {
        if (it->is_regular_file(erro)) {
            nomes.push_back(Utf8ParaAnsi(it->path().filename().string()));
        }
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

}  // namespace travio
