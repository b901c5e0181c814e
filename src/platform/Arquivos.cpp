#include "platform/Arquivos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::runtime_error FalhaDoSistema(const std::string& acao, const std::string& caminho) {
    return std::runtime_error(acao + " " + caminho + ": " + std::strerror(errno));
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
    std::error_code erro;
    fs::create_directories(fs::path(NoSistema(pasta)), erro);
    return PastaExiste(pasta);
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

void GravarArquivoAtomico(const std::string& caminho, std::string_view conteudo, unsigned modo) {
    std::string modelo = NoSistema(caminho) + ".XXXXXX";
    std::vector<char> nome(modelo.begin(), modelo.end());
    nome.push_back('\0');
    Descritor fd(::mkstemp(nome.data()));
    if (fd.Get() < 0) {
        throw FalhaDoSistema("mkstemp", caminho);
    }
    std::string temporario(nome.data());
    try {
        if (::fchmod(fd.Get(), static_cast<mode_t>(modo)) != 0) {
            throw FalhaDoSistema("fchmod", caminho);
        }
        EscreverTudo(fd.Get(), conteudo, caminho);
        if (::fsync(fd.Get()) != 0) {
            throw FalhaDoSistema("fsync", caminho);
        }
        if (::close(fd.Liberar()) != 0) {
            throw FalhaDoSistema("close", caminho);
        }
        if (::rename(temporario.c_str(), NoSistema(caminho).c_str()) != 0) {
            throw FalhaDoSistema("rename", caminho);
        }
    } catch (...) {
        ::unlink(temporario.c_str());
        throw;
    }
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

}  // namespace travio
