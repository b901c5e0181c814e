#include "platform/BibliotecaCurl.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <string>

#include "platform/Erro.h"

namespace travio {
namespace {

constexpr const char* kBiblioteca = "libcurl.so.4";

std::string UltimoErroDl() {
    const char* texto = dlerror();
    return texto != nullptr ? texto : "";
}

class BibliotecaCurl {
  public:
    BibliotecaCurl() : biblioteca_(dlopen(kBiblioteca, RTLD_NOW | RTLD_LOCAL)) {
        if (biblioteca_ == nullptr) {
            throw Erro(std::string("Biblioteca ") + kBiblioteca +
                       " nao pode ser carregada: " + UltimoErroDl());
        }
        try {
            if (Funcao<decltype(curl_global_init)>("curl_global_init")(CURL_GLOBAL_DEFAULT) !=
                CURLE_OK) {
                throw Erro("libcurl nao pode ser iniciada");
            }
        } catch (...) {
            dlclose(biblioteca_);
            throw;
        }
    }
    ~BibliotecaCurl() {
        Funcao<decltype(curl_global_cleanup)>("curl_global_cleanup")();
        dlclose(biblioteca_);
    }
    BibliotecaCurl(const BibliotecaCurl&) = delete;
    BibliotecaCurl& operator=(const BibliotecaCurl&) = delete;

    void* Simbolo(const char* nome) const {
        dlerror();
        void* endereco = dlsym(biblioteca_, nome);
        if (endereco == nullptr) {
            throw Erro(std::string("Funcao ") + nome + " ausente de " + kBiblioteca + ": " +
                       UltimoErroDl());
        }
        return endereco;
    }

  private:
    template <typename F>
    F* Funcao(const char* nome) const {
        return reinterpret_cast<F*>(Simbolo(nome));
    }

    void* biblioteca_;
};

}  // namespace

void* FuncaoCurl(const char* nome) {
    // A function-local static is built exactly once, whichever thread comes first; a failed
    // load is tried again at the next call.
    static const BibliotecaCurl biblioteca;
    return biblioteca.Simbolo(nome);
}

}  // namespace travio
