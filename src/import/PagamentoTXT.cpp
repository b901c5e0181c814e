#include "import/PagamentoTXT.h"

#include <string>
#include <utility>

#include "platform/Erro.h"

namespace travio {
namespace {

constexpr bool kObrigatorio = true;
constexpr bool kOpcional = false;

void ConferirFormaBancaria(const TinfBanc& banco) {
    const bool temBanco = !banco.codBanco.empty();
    const bool temAgencia = !banco.codAgencia.empty();
    if (temBanco != temAgencia) {
        throw Erro("Dados bancários incompletos: codBanco e codAgencia são informados juntos");
    }
    const int formas =
        (temBanco ? 1 : 0) + (banco.CNPJIPEF.empty() ? 0 : 1) + (banco.PIX.empty() ? 0 : 1);
    if (formas == 0) {
        throw Erro(
            "Dados bancários não informados: informe codBanco e codAgencia, CNPJIPEF ou "
            "PIX");
    }
    if (formas > 1) {
        throw Erro(
            "Dados bancários em mais de uma forma: informe só codBanco e codAgencia, só "
            "CNPJIPEF ou só PIX");
    }
}

TinfPagItem& UltimoPagamento(TinfPagCollection& pagamentos) {
    if (pagamentos.Count() == 0) {
        throw Erro("Nenhum grupo de pagamento (infPag) antes desta linha");
    }
    return pagamentos.Items(pagamentos.Count() - 1);
}

}  // namespace

void LerLinhaInfPag(TinfPagCollection& pagamentos, const TCampos& campos) {
    // Read whole before appending: a line refused for its bank data leaves no half group behind.
    TinfPagItem pagamento;
    pagamento.CNPJCPF = LerCampoTexto(campos, "CNPJCPF", 1, kOpcional);
    pagamento.idEstrangeiro = LerCampoTexto(campos, "idEstrangeiro", 2, kOpcional);
    pagamento.xNome = LerCampoTexto(campos, "xNome", 3, kOpcional);
    pagamento.vContrato = LerCampoMoeda(campos, "vContrato", 4, kObrigatorio);
    pagamento.indPag = LerCampoInteiro(campos, "indPag", 5, kObrigatorio);
    if (!LerCampoTexto(campos, "vAdiant", 6, kOpcional).empty()) {
        pagamento.vAdiant = LerCampoMoeda(campos, "vAdiant", 6, kOpcional);
    }
    pagamento.indAntecipaAdiant = LerCampoInteiro(campos, "indAntecipaAdiant", 7, kOpcional);
    if (!LerCampoTexto(campos, "tpAntecip", 8, kOpcional).empty()) {
        pagamento.tpAntecip = LerCampoInteiro(campos, "tpAntecip", 8, kOpcional);
    }
    pagamento.indAltoDesemp = LerCampoInteiro(campos, "indAltoDesemp", 9, kOpcional);
    TinfBanc& banco = pagamento.infBanc;
    banco.codBanco = LerCampoTexto(campos, "codBanco", 10, kOpcional);
    banco.codAgencia = LerCampoTexto(campos, "codAgencia", 11, kOpcional);
    banco.CNPJIPEF = LerCampoTexto(campos, "CNPJIPEF", 12, kOpcional);
    banco.PIX = LerCampoTexto(campos, "PIX", 13, kOpcional);
    ConferirFormaBancaria(banco);
    pagamentos.Add() = std::move(pagamento);
}

void LerLinhaCompPag(TinfPagCollection& pagamentos, const TCampos& campos) {
    TinfPagItem& pagamento = UltimoPagamento(pagamentos);
    TCompItem componente;
    componente.tpComp = LerCampoTexto(campos, "tpComp", 1, kObrigatorio);
    componente.vComp = LerCampoMoeda(campos, "vComp", 2, kObrigatorio);
    componente.xComp = LerCampoTexto(campos, "xComp", 3, kOpcional);
    pagamento.Comp.Add() = std::move(componente);
}

void LerLinhaPrazoPag(TinfPagCollection& pagamentos, const TCampos& campos) {
    TinfPagItem& pagamento = UltimoPagamento(pagamentos);
    TinfPrazoItem prazo;
    prazo.nParcela = LerCampoInteiro(campos, "nParcela", 1, kObrigatorio);
    prazo.dVenc = LerCampoData(campos, "dVenc", 2, kObrigatorio);
    prazo.vParcela = LerCampoMoeda(campos, "vParcela", 3, kObrigatorio);
    pagamento.infPrazo.Add() = prazo;
}

}  // namespace travio
