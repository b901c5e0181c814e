#include "report/DAMDFE.h"

#include "document/ChaveAcesso.h"
#include "document/TextoUtil.h"
#include "platform/Arquivos.h"
#include "platform/Charset.h"
#include "platform/DocumentoPdf.h"
#include "platform/ProgramaPadrao.h"
#include "report/DesenhoDAMDFE.h"
#include "report/LayoutDAMDFE.h"
#include "report/PreenchimentoDAMDFE.h"

namespace travio {
namespace {

constexpr const char* kRelatorio = "rDAMDFe";
constexpr const char* kPagina = "pPage";
constexpr const char* kPaginaGlobal = "pGlobal";

TPagina& PaginaDoRelatorio(TRelatorio& relatorio, const std::string& nome) {
    TPagina* pagina = relatorio.Pagina(nome);
    if (pagina == nullptr) {
        throw Erro("A página \"" + nome + "\" informada nao foi encontrada dentro do .rav");
    }
    return *pagina;
}

std::string Renderizar(const TPagina& pagina, const TPagina& global) {
    DocumentoPdf pdf;
    DesenharPagina(pdf, pagina, &global);
    return pdf.Gerar();
}

}  // namespace

std::string CaminhoPDF(const TCTe& documento, const std::string& pathSalvarPDF) {
    return JuntarCaminho(pathSalvarPDF, CaracteresDaChave(documento.infCTe.ID) + ".pdf");
}

std::string RenderizarDAMDFE(const TCTe& documento, const ProtocoloDAMDFE& protocolo,
                             const ConfiguracaoDAMDFE& configuracao) {
    TLayout layout = LerLayout(configuracao.ArquivoLayout);
    TRelatorio* relatorio = layout.Relatorio(kRelatorio);
    if (relatorio == nullptr) {
        throw Erro("O nome do Report informado nao foi encontrado dentro do .rav");
    }
    TPagina& pagina = PaginaDoRelatorio(*relatorio, kPagina);
    TPagina& global = PaginaDoRelatorio(*relatorio, kPaginaGlobal);
    try {
        PreencherRelatorio(global, documento, protocolo,
                           {configuracao.LogoMarca, configuracao.Sistema});
        std::string bytes = Renderizar(pagina, global);
        if (bytes.empty()) {
            throw Erro("o PDF ficou vazio");
        }
        return bytes;
    } catch (const Erro& erro) {
        throw Erro("Falha ao gerar o DAMDFe: " + std::string(erro.what()));
    }
}

std::string GerarDAMDFE(const TCTe& documento, const ProtocoloDAMDFE& protocolo,
                        const ConfiguracaoDAMDFE& configuracao) {
    std::string bytes = RenderizarDAMDFE(documento, protocolo, configuracao);
    std::string caminho = CaminhoPDF(documento, configuracao.PathSalvarPDF);
    try {
        std::string pasta = PastaDoCaminho(caminho);
        if (!pasta.empty() && !PastaExiste(pasta)) {
            CriarPastas(pasta);
        }
        GravarArquivoAtomico(caminho, bytes);
    } catch (const ErroArquivo& erro) {
        throw Erro("Falha ao gerar o DAMDFe: " + std::string(erro.what()));
    }
    if (!ArquivoExiste(caminho)) {
        throw Erro("Falha ao gerar o DAMDFe: o arquivo " + caminho + " não foi gravado");
    }
    return caminho;
}

bool AbrirPDF(const TCTe& documento, const std::string& pathSalvarPDF,
              const std::string& abrirPDFAuto, bool aposEmissao, bool autorizado) {
    if (abrirPDFAuto != "S") {
        return false;
    }
    std::string caminho = CaminhoPDF(documento, pathSalvarPDF);
    if (aposEmissao && (!ArquivoExiste(caminho) || !autorizado)) {
        return false;
    }
    return AbrirComProgramaPadrao(caminho);
}

}  // namespace travio
