#include "frontend/Programa.h"

#include "platform/Console.h"

namespace travio {

int ExecutarPrograma(int, char**) {
    EscreverConsole("Travio - Aplicativo para Manifesto Eletronico de Documentos Fiscais");
    return 0;
}

}  // namespace travio
