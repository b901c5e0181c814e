#include "platform/BibliotecaCurl.h"

#include <curl/curl.h>

#include <stdexcept>

namespace travio {
namespace {

class BibliotecaCurl {
  public:
    BibliotecaCurl() {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl nao pode ser iniciada");
        }
    }
    ~BibliotecaCurl() { curl_global_cleanup(); }
    BibliotecaCurl(const BibliotecaCurl&) = delete;
    BibliotecaCurl& operator=(const BibliotecaCurl&) = delete;
};

}  // namespace

void IniciarCurl() {
    // A function-local static is built exactly once, whichever thread comes first.
    static const BibliotecaCurl biblioteca;
}

}  // namespace travio
