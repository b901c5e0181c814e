#include "frontend/ComandoEmitir.h"

#include "document/TextoUtil.h"
#include "engine/KoraCTe.h"
#include "frontend/Resultado.h"
#include "import/ImportadorTXT.h"
#include "platform/Arquivos.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

void ExigirArquivo(const std::string& caminho) {
    if (!ArquivoExiste(caminho)) {
        throw Erro("Arquivo '" + Substituir(caminho, "'", "''") + "' informado nao existe");
    }
}

bool EhXml(const std::string& caminho) {
    return caminho.size() >= 4 && Maiusculas(caminho.substr(caminho.size() - 4)) == ".XML";
}

void CarregarEntrada(TKoraCTe& motor, const std::string& caminho) {
    if (EhXml(caminho)) {
        std::string motivo;
        if (!motor.Documentos.CarregarArquivo(caminho, motivo)) {
            throw Erro(motivo);
        }
    } else {
        ImportarTXT(motor, caminho);
    }
}

std::string ChaveDoPrimeiroDocumento(const TKoraCTe& motor) {
    return motor.Documentos.Count() > 0
               ? FiltrarDigitos(motor.Documentos.Items(0).Manifesto.infCTe.ID)
               : std::string();
}

}  // namespace

void ExecutarEmitir(Execucao& execucao) {
    const std::string caminho = execucao.argumentos.Caminho(2);
    ExigirArquivo(caminho);
    TKoraCTe& motor = *execucao.motor;
    try {
        CarregarEntrada(motor, caminho);
        motor.VincularDACTe(nullptr);
        motor.EnviarDocumentos(0);
    } catch (const std::exception& e) {
        GravarResultado(execucao.opcoes.arquivoResultado, "EMITIRMDF",
                        ChaveDoPrimeiroDocumento(motor), "", "", "", "", "", false,
                        std::string("ERRO: ") + e.what());
        execucao.resultadoGravado = true;
    }
}

}  // namespace travio
