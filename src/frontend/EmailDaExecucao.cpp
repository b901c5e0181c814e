#include "frontend/EmailDaExecucao.h"

#include "engine/KoraCTe.h"
#include "frontend/Resultado.h"

namespace travio {

ContextoEmail ContextoEmailDaExecucao(Execucao& execucao) {
    const TGeralConf& geral = execucao.motor->Configuracoes.Geral;
    return ContextoEmail{execucao.configuracao.Email,      geral.PathSalvarPDF, geral.PathSalvarXML,
                         execucao.opcoes.arquivoResultado, GravarArquivoErro,   TentativasEmail{}};
}

}  // namespace travio
