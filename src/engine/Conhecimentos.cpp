#include "engine/Conhecimentos.h"

#include <utility>

#include "document/CTeR.h"
#include "document/CTeW.h"
#include "platform/Arquivos.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/Texto.h"
#include "signing/Assinatura.h"
#include "signing/ValidacaoSchema.h"

namespace travio {
namespace {

std::string JuntarAlertas(const std::vector<std::string>& alertas) {
    std::string texto;
    for (const auto& alerta : alertas) {
        texto += alerta + "\r\n";
    }
    return texto;
}

std::string SemDeclaracoes(std::string texto) {
    if (texto.find("<?xml") == std::string::npos) {
        return texto;
    }
    texto = Substituir(texto, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>", "");
    return Substituir(texto, "<?xml version=\"1.0\"?>", "");
}

}  // namespace

std::string ChaveDoId(const std::string& id) {
    // Only the prefix: the letters of an alphanumeric CNPJ may spell "MDFE" inside the key.
    return Maiusculas(id.substr(0, 4)) == "MDFE" ? id.substr(4) : id;
}

void Conhecimento::AplicarPadroes(const TConfiguracoes& configuracoes) {
    Manifesto = NovoManifesto(configuracoes);
}

bool Conhecimento::GravarXML(const std::string& caminho, const TGeralConf& geral,
                             const std::string& sufixo) {
    try {
        TCTeW escritor(Manifesto);
        escritor.GerarDocumento();
        std::string destino = caminho;
        if (destino.empty()) {
            const std::string& id = Manifesto.infCTe.ID;
            std::string chave = id.size() > 44 ? id.substr(id.size() - 44) : id;
            destino = JuntarCaminho(geral.PastaSalvar(), chave + sufixo);
        }
        return escritor.Gerador.GravarArquivo(destino);
    } catch (const std::exception&) {
        return false;
    }
}

void AssinarConhecimento(Conhecimento& item, TConfiguracoes& configuracoes) {
    TCTeW escritor(item.Manifesto);
    escritor.GerarDocumento();
    item.TextoAlertas = JuntarAlertas(escritor.Gerador.ListaDeAlertas);
    auto certificado = configuracoes.Certificados.ObterCertificado();
    std::string assinado;
    item.ArvoreAssinada.reset();
    auto arvore = std::make_shared<XmlAnalisado>();
    try {
        assinado = AssinarDocumento(escritor.Gerador.ArquivoFormatoXML, *certificado, arvore.get());
    } catch (const std::exception& e) {
        throw Erro("Falha ao assinar Conhecimento de Transporte Eletrônico " +
                   std::to_string(item.Manifesto.Ide.nMDF) + " " + e.what());
    }
    item.Manifesto.XMLAssinado = SemDeclaracoes(std::move(assinado));
    item.TextoXML = item.Manifesto.XMLAssinado;
    item.ArvoreAssinada = std::move(arvore);
    if (configuracoes.Geral.Salvar) {
        configuracoes.Geral.SalvarArquivo(ChaveDoId(item.Manifesto.infCTe.ID) + "-mdfe.xml",
                                          item.Manifesto.XMLAssinado);
    }
}

void ValidarConhecimento(Conhecimento& item, TConfiguracoes& configuracoes) {
    if (item.TextoXML.find("<Signature") == std::string::npos) {
        AssinarConhecimento(item, configuracoes);
    }
    std::string motivo;
    const std::shared_ptr<XmlAnalisado> arvore = std::move(item.ArvoreAssinada);
    item.ArvoreAssinada.reset();
    if (!ValidarDocumento(item.Manifesto.XMLAssinado, motivo, configuracoes.Geral.PathSchemas,
                          arvore.get())) {
        throw Erro("Falha na validação dos dados do manifesto " +
                   std::to_string(item.Manifesto.Ide.nMDF) + "\r\n" + item.TextoAlertas + motivo);
    }
}

bool LerConhecimento(const std::string& caminho, Conhecimento& item, std::string& motivo) {
    try {
        TCTeR leitor(item.Manifesto);
        leitor.Leitor.AbrirArquivo(caminho);
        leitor.LerDocumento();
        return true;
    } catch (const std::exception& e) {
        motivo = e.what();
        return false;
    }
}

}  // namespace travio
