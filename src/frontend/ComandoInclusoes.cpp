#include "frontend/ComandoInclusoes.h"

#include <cstdint>
#include <exception>

#include "document/CodigosAutoridade.h"
#include "document/TextoUtil.h"
#include "frontend/ArgumentosEvento.h"
#include "frontend/EnvioEvento.h"
#include "frontend/RegistroEvento.h"
#include "import/TxtInclusaoDFe.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

void ExigirNomeDoCondutor(const std::string& nome) {
    const std::size_t tamanho = Aparar(nome).size();
    if (tamanho < 2 || tamanho > 60) {
        throw Erro("Nome do condutor deve ter de 2 a 60 caracteres: '" + nome + "'");
    }
}

}  // namespace

void ExecutarIncluirCondutor(Execucao& execucao) {
    const Argumentos& argumentos = execucao.argumentos;
    const std::string chave = argumentos.Posicao(2);
    const std::string nome = Aparar(argumentos.Posicao(3));
    const std::string cpf = Aparar(argumentos.Posicao(4));
    ExigirChaveValida(chave);
    ExigirNomeDoCondutor(nome);
    ExigirCPF(cpf, "CPF do condutor");
    const PedidoEvento pedido{kTipoInclusaoCondutor, [&](U_Evento::TInfEvento& inf) {
                                  inf.InclusaoCondutor().xNome = nome;
                                  inf.InclusaoCondutor().CPF = cpf;
                              }};
    std::string resultado;
    std::int64_t protocolo = 0;
    try {
        RegistrarEvento(execucao, chave, pedido, resultado, protocolo);
    } catch (const std::exception& e) {
        resultado = e.what();
    }
    GravarDesfechoEvento(execucao, "INCLUIRCONDUTOR", chave, resultado, protocolo);
}

void ExecutarIncluirDFe(Execucao& execucao) {
    RegistrarEventoDeArquivo<U_Evento::TInclusaoDFe>(
        execucao, "INCLUIRDFE", kTipoInclusaoDFe, ImportarInclusaoDFe,
        [](const U_Evento::TInclusaoDFe& lido, U_Evento::TInfEvento& inf) {
            U_Evento::TInclusaoDFe& det = inf.InclusaoDFe();
            det.nProt = lido.nProt;
            det.cMunCarrega = lido.cMunCarrega;
            det.xMunCarrega = lido.xMunCarrega;
            det.infDoc = lido.infDoc;
        });
}

}  // namespace travio
