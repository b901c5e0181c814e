#include "platform/BibliotecaDinamica.h"

#include <dlfcn.h>

#include "platform/Erro.h"

namespace travio {
namespace {

std::string UltimoErroDl() {
    const char* texto = dlerror();
    return texto != nullptr ? texto : "";
}

}  // namespace

// Lazy: the functions of the library and of those it brings that are never called are never
// bound (libcurl brings some thirty libraries).
BibliotecaDinamica::BibliotecaDinamica(const char* nome)
    : nome_(nome), biblioteca_(dlopen(nome, RTLD_LAZY | RTLD_LOCAL)) {
    if (biblioteca_ == nullptr) {
        throw Erro("Biblioteca " + nome_ + " nao pode ser carregada: " + UltimoErroDl());
    }
}

BibliotecaDinamica::~BibliotecaDinamica() {
    dlclose(biblioteca_);
}

void* BibliotecaDinamica::Simbolo(const char* funcao) const {
    dlerror();
    void* endereco = dlsym(biblioteca_, funcao);
    if (endereco == nullptr) {
        throw Erro(std::string("Funcao ") + funcao + " ausente de " + nome_ + ": " +
                   UltimoErroDl());
    }
    return endereco;
}

}  // namespace travio
