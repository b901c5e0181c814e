#include "webservices/WebServicesBase.h"

#include <cstdio>

#include "document/DataHora.h"
#include "platform/Charset.h"
#include "platform/Console.h"
#include "platform/Erro.h"
#include "platform/RespostaXml.h"
#include "platform/Texto.h"
#include "signing/EnderecosServicos.h"
#include "webservices/WebServices.h"

namespace travio {
namespace {

bool ComecaCom(const std::string& texto, std::string_view prefixo) {
    return Minusculas(texto).rfind(prefixo, 0) == 0;
}

}  // namespace

TWebServicesBase::TWebServicesBase(const TWebServices& servicos, const DescricaoServico& descricao)
    : servicos_(servicos), descricao_(descricao) {}

TWebServicesBase::~TWebServicesBase() = default;

bool TWebServicesBase::Transmitir() {
    MontarCorpo();
    const TConfiguracoes& conf = servicos_.Configuracoes();
    EnderecoServico = ObterURL(
        conf.WebServices.UFCodigo(), conf.WebServices.AmbienteCodigo(), descricao_.codigoEndereco,
        {conf.WebServices.EnderecoProducao, conf.WebServices.EnderecoHomologacao});
    return false;
}

RequisicaoHttps TWebServicesBase::MontarRequisicao() const {
    const TWebServicesConf& ws = servicos_.Configuracoes().WebServices;
    RequisicaoHttps requisicao;
    requisicao.url = EnderecoServico;
    requisicao.acaoSoap =
        NamespaceDoServico(descricao_.nome) + "/" + std::string(descricao_.operacao);
    requisicao.corpo = ComQuebrasCRLF(
        MontarEnvelope(descricao_.forma, descricao_.nome, ws.UFCodigo(), CorpoEnvio));
    requisicao.caCertificados = ws.CACertificados;
    requisicao.tlsSomentePkcs1 = servicos_.Configuracoes().Certificados.TlsSomentePkcs1();
    requisicao.proxyHost = ws.ProxyHost;
    requisicao.proxyPorta = ws.ProxyPort;
    requisicao.proxyUsuario = ws.ProxyUser;
    requisicao.proxySenha = ws.ProxyPass;
    requisicao.tempoLimiteSegundos = ws.TimeOut;
    return requisicao;
}

void TWebServicesBase::ExigirRespostaXml(const RespostaHttps& resposta) const {
    if (resposta.status >= 300 && resposta.status != 500) {
        char texto[64];
        std::snprintf(texto, sizeof texto, " (%ld) - '", resposta.status);
        throw Erro(resposta.textoStatus + texto + EnderecoServico + "'");
    }
    if (ComecaCom(resposta.tipoConteudo, "text/html") ||
        ComecaCom(resposta.tipoConteudo, "text/plain")) {
        throw Erro("O WebService respondeu com " + resposta.tipoConteudo +
                   " em vez de uma mensagem SOAP: '" + EnderecoServico + "'");
    }
}

std::string TWebServicesBase::MotivoSemRetorno() const {
    return FalhaSoap.empty() ? FalhaLeitura : "SOAP Fault: " + FalhaSoap;
}

void TWebServicesBase::ExtrairRetorno(const std::string& corpo) {
    RespostaXml resposta(corpo);
    if (!resposta.Lida()) {
        FalhaLeitura = "A resposta do WebService não pôde ser lida: " + resposta.Falha();
        return;
    }
    FalhaSoap = resposta.MotivoFalhaSoap().value_or(std::string());
    std::optional<std::string> resultado = resposta.Elemento(descricao_.resultado);
    if (resultado && descricao_.chave != descricao_.resultado) {
        // The message may have come escaped inside the result element: read it as XML again.
        resultado = RespostaXml(*resultado).Elemento(descricao_.chave);
    }
    if (!resultado && descricao_.chave != descricao_.resultado) {
        resultado = resposta.Elemento(descricao_.chave);
    }
    RetornoXML = resultado.value_or(std::string());
    if (RetornoXML.empty()) {
        FalhaLeitura = "A resposta do WebService não trouxe " + std::string(descricao_.chave);
    }
}

void TWebServicesBase::Trocar() {
    RetornoXML.clear();
    FalhaSoap.clear();
    FalhaLeitura.clear();
    RequisicaoHttps requisicao = MontarRequisicao();
    // Without the issuer's certificate nothing is sent: the message names what was looked for.
    auto certificado = servicos_.ObterCertificado();
    if (!certificado) {
        throw Erro("Certificado Digital nao encontrado!");
    }
    RespostaHttps resposta = servicos_.Transportar(requisicao, *certificado);
    ExigirRespostaXml(resposta);
    ExtrairRetorno(resposta.corpo);
}

void TWebServicesBase::Salvar(const std::string& nome, const std::string& texto) const {
    if (servicos_.Configuracoes().Geral.Salvar) {
        servicos_.Configuracoes().Geral.SalvarArquivo(nome, texto);
    }
}

std::string TWebServicesBase::Carimbo() {
    return FormatarDataHora("yyyymmddhhnnss", Agora());
}

}  // namespace travio
