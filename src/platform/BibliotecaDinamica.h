#pragma once

#include <string>

namespace travio {

// For the platform layer only: a shared library opened (dlopen) at its first use instead of
// being linked, so that the runs that never call it do not load, relocate and initialise it and
// the libraries it brings. Closed with the object.
class BibliotecaDinamica {
  public:
    // Throws Erro naming the library when it cannot be opened.
    explicit BibliotecaDinamica(const char* nome);
    ~BibliotecaDinamica();
    BibliotecaDinamica(const BibliotecaDinamica&) = delete;
    BibliotecaDinamica& operator=(const BibliotecaDinamica&) = delete;

    // Throws Erro naming the function and the library when it is not there.
    void* Simbolo(const char* funcao) const;

    // The function with its type, as `decltype(curl_easy_init)` gives it.
    template <typename Funcao>
    Funcao* FuncaoDe(const char* nome) const {
        return reinterpret_cast<Funcao*>(Simbolo(nome));
    }

  private:
    std::string nome_;
    void* biblioteca_;
};

}  // namespace travio
