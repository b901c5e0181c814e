#include "platform/BibliotecaCurl.h"

#include <curl/curl.h>

#include "platform/BibliotecaDinamica.h"
#include "platform/Erro.h"
#include "platform/SemDestruir.h"

namespace travio {
namespace {

class BibliotecaCurl {
  public:
    BibliotecaCurl() {
        if (biblioteca_.FuncaoDe<decltype(curl_global_init)>("curl_global_init")(
                CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw Erro("libcurl nao pode ser iniciada");
        }
    }
    ~BibliotecaCurl() {
        biblioteca_.FuncaoDe<decltype(curl_global_cleanup)>("curl_global_cleanup")();
    }
    BibliotecaCurl(const BibliotecaCurl&) = delete;
    BibliotecaCurl& operator=(const BibliotecaCurl&) = delete;

    void* Simbolo(const char* nome) const { return biblioteca_.Simbolo(nome); }

  private:
    BibliotecaDinamica biblioteca_{"libcurl.so.4"};
};

}  // namespace

void* FuncaoCurl(const char* nome) {
    // A function-local static is built exactly once, whichever thread comes first; a failed
    // load is tried again at the next call. Closing libcurl and its thirty libraries one by one
    // at exit cost a tenth of a run: the process drops them as they are.
    static SemDestruir<BibliotecaCurl> biblioteca;
    return biblioteca->Simbolo(nome);
}

}  // namespace travio
