#include "webservices/ConsultaNaoEncerrados.h"

#include <exception>

#include "document/ChaveAcesso.h"
#include "document/CodigosAutoridade.h"
#include "document/Constantes.h"
#include "document/Enumeracoes.h"
#include "document/TextoUtil.h"
#include "platform/ArvoreXml.h"
#include "platform/Erro.h"
#include "platform/Texto.h"
#include "signing/EnderecosServicos.h"
#include "webservices/ConferenciaRetorno.h"
#include "webservices/WebServices.h"

namespace travio {
namespace {

const DescricaoServico kNaoEncerrados{
    kServicoConsultaNaoEncerrados, FormaEnvelope::A,   "MDFeConsNaoEnc", "mdfeConsNaoEnc",
    "mdfeConsNaoEncResult",        "retConsMDFeNaoEnc"};

const std::string kFalha = "WebService mdfeConsNaoEnc Invativo ou Inoperante. Tente novamente. ";

std::string TextoDe(const NoXml* no) {
    return no == nullptr ? std::string() : Aparar(no->texto);
}

}  // namespace

TConsultaNaoEncerrados::TConsultaNaoEncerrados(const TWebServices& servicos)
    : TWebServicesBase(servicos, kNaoEncerrados) {}

// Written by hand: the generator's text filter would take the accent off the one value the
// schema fixes with one ("CONSULTAR NÃO ENCERRADOS"). The others are checked before: the
// environment's code and a CNPJ or CPF.
void TConsultaNaoEncerrados::MontarCorpo() {
    const std::string& documento = CNPJCPF;
    const std::string tag = documento.size() == 14 ? "CNPJ" : "CPF";
    CorpoEnvio = "<consMDFeNaoEnc xmlns=\"" + std::string(kNamespaceMDFe) +
                 "\" versao=\"3.00\"><tpAmb>" +
                 AmbienteParaTexto(servicos_.Configuracoes().WebServices.Ambiente()) +
                 "</tpAmb><xServ>CONSULTAR NÃO ENCERRADOS</xServ><" + tag + ">" + documento + "</" +
                 tag + "></consMDFeNaoEnc>";
}

// Keys and protocols of the answer reach the result file: each must have its form.
void TConsultaNaoEncerrados::Ler() {
    const NoXml raiz = LerArvoreXml(RetornoXML);
    if (raiz.nome != "retConsMDFeNaoEnc") {
        throw Erro("A resposta não trouxe retConsMDFeNaoEnc");
    }
    cStat = TextoParaInteiro(TextoDe(FilhoDe(&raiz, "cStat"))).value_or(0);
    xMotivo = TextoDe(FilhoDe(&raiz, "xMotivo"));
    ConferirTexto(xMotivo, "xMotivo", 255);
    for (const NoXml& filho : raiz.filhos) {
        if (filho.nome != "infMDFe") {
            continue;
        }
        MDFeNaoEncerrado mdfe{TextoDe(FilhoDe(&filho, "chMDFe")),
                              TextoDe(FilhoDe(&filho, "nProt"))};
        if (!TemFormatoDeChave(mdfe.chMDFe)) {
            throw Erro("Chave invalida na resposta do WebService: " + ValorCitado(mdfe.chMDFe));
        }
        ConferirProtocolo(mdfe.nProt);
        Manifestos.push_back(mdfe);
    }
}

bool TConsultaNaoEncerrados::Transmitir() {
    cStat = 0;
    xMotivo.clear();
    Manifestos.clear();
    TWebServicesBase::Transmitir();
    try {
        Trocar();
        if (RetornoXML.empty()) {
            throw Erro(MotivoSemRetorno().empty()
                           ? std::string("A resposta não trouxe retConsMDFeNaoEnc")
                           : MotivoSemRetorno());
        }
        Ler();
    } catch (const std::exception& e) {
        Manifestos.clear();
        throw Erro(kFalha + e.what());
    }
    Salvar(Carimbo() + "-retConsMDFeNaoEnc.xml", RetornoXML);
    return cStat == kNaoEncerradosEncontrados || cStat == kNaoEncerradosNenhum;
}

}  // namespace travio
