#pragma once

namespace travio {

// For the platform layer only: libcurl is opened (dlopen) and initialised at the first use, so
// that only the runs that mail or go through a proxy pay for it and the twenty-odd libraries it
// brings. The address of one of its functions; throws Erro naming the library or the function
// when it cannot be had.
void* FuncaoCurl(const char* nome);

// The function with its type, as `decltype(curl_easy_init)` gives it.
template <typename Funcao>
Funcao* FuncaoCurlDe(const char* nome) {
    return reinterpret_cast<Funcao*>(FuncaoCurl(nome));
}

}  // namespace travio
