#include "webservices/WebServices.h"

#include "platform/Erro.h"

namespace travio {

bool TWebServices::EnviarLote(int) {
    throw Erro(
        "O envio ao autorizador (MDFeRecepcaoSinc) ainda nao esta disponivel nesta versao do "
        "Travio: o MDF-e foi assinado, validado e guardado, mas nao foi enviado");
}

}  // namespace travio
