#include "platform/DocumentoPdf.h"

#include <hpdf.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/Charset.h"
#include "platform/LeituraLimitada.h"
#include "platform/Texto.h"

namespace travio {
namespace {

constexpr double kPontosPorMm = 72.0 / 25.4;

double Pontos(double mm) {
    return mm * kPontosPorMm;
}

struct Falha {
    HPDF_STATUS codigo = HPDF_OK;
    HPDF_STATUS detalhe = 0;
};

// libharu is C: its handler only notes the failure, and the call that caused it turns it into
// an exception once control is back here.
void AnotarFalha(HPDF_STATUS codigo, HPDF_STATUS detalhe, void* dados) {
    auto* falha = static_cast<Falha*>(dados);
    if (falha->codigo == HPDF_OK) {
        falha->codigo = codigo;
        falha->detalhe = detalhe;
    }
}

std::string Motivo(HPDF_STATUS codigo, HPDF_STATUS detalhe) {
    const char* texto = nullptr;
    switch (codigo) {
        case HPDF_FAILD_TO_ALLOC_MEM:
            texto = "sem memória";
            break;
        case HPDF_UNSUPPORTED_FUNC:
            texto = "imagem em formato não suportado";
            break;
        case HPDF_INVALID_PNG_IMAGE:
            texto = "imagem PNG inválida";
            break;
        case HPDF_INVALID_JPEG_DATA:
            texto = "imagem JPEG inválida";
            break;
        case HPDF_UNSUPPORTED_JPEG_FORMAT:
            texto = "imagem JPEG em formato não suportado";
            break;
        case HPDF_LIBPNG_ERROR:
            texto = "imagem PNG inválida";
            break;
        case HPDF_INVALID_FONT_NAME:
            texto = "fonte desconhecida";
            break;
        case HPDF_PAGE_OUT_OF_RANGE:
            texto = "posição fora da página";
            break;
        default:
            break;
    }
    char numero[48];
    std::snprintf(numero, sizeof numero, "erro 0x%04X/%u da biblioteca PDF",
                  static_cast<unsigned>(codigo), static_cast<unsigned>(detalhe));
    return texto != nullptr ? Ansi(texto) + " (" + numero + ")" : std::string(numero);
}

std::string NomeFontePadrao(const EstiloFonte& fonte) {
    std::string familia = Minusculas(Aparar(fonte.familia));
    std::string base;
    const char* negrito = "-Bold";
    const char* italico = "-Oblique";
    const char* ambos = "-BoldOblique";
    if (familia == "helvetica" || familia == "arial") {
        base = "Helvetica";
    } else if (familia == "courier" || familia == "courier new") {
        base = "Courier";
    } else if (familia == "times" || familia == "times new roman") {
        base = "Times";
        italico = "-Italic";
        ambos = "-BoldItalic";
        if (!fonte.negrito && !fonte.italico) {
            return "Times-Roman";
        }
    } else {
        throw ErroPdf(Ansi("fonte desconhecida: ") + fonte.familia);
    }
    if (fonte.negrito && fonte.italico)
        return base + ambos;
    if (fonte.negrito)
        return base + negrito;
    if (fonte.italico)
        return base + italico;
    return base;
}

struct LiberarDocumento {
    void operator()(HPDF_Doc documento) const { HPDF_Free(documento); }
};

}  // namespace

struct DocumentoPdf::Estado {
    Falha falha;
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, LiberarDocumento> documento;
    HPDF_Page pagina = nullptr;
    std::map<std::string, HPDF_Image> imagens;

    void Verificar(HPDF_STATUS retorno) {
        if (retorno != HPDF_OK || falha.codigo != HPDF_OK) {
            Falha ocorrida = falha.codigo != HPDF_OK ? falha : Falha{retorno, 0};
            falha = Falha{};
            HPDF_ResetError(documento.get());
            throw ErroPdf(Motivo(ocorrida.codigo, ocorrida.detalhe));
        }
    }
    template <typename T>
    T Obtido(T valor) {
        Verificar(valor == nullptr && falha.codigo == HPDF_OK ? HPDF_INVALID_OBJECT : HPDF_OK);
        return valor;
    }
    HPDF_Page Pagina() {
        if (pagina == nullptr) {
            throw ErroPdf(Ansi("o documento PDF não tem página"));
        }
        return pagina;
    }
    double Y(double mm) const { return Pontos(kAlturaA4 - mm); }

    HPDF_Image CarregarImagem(const std::string& caminho) {
        auto achada = imagens.find(caminho);
        if (achada != imagens.end()) {
            return achada->second;
        }
        // A logo takes kilobytes; a file far larger is no logo, and the library's sizes are of
        // 32 bits.
        constexpr std::size_t kTamanhoMaximoImagem = 16u * 1024u * 1024u;
        std::optional<std::string> lidos = LerArquivoLimitado(caminho, kTamanhoMaximoImagem);
        if (!lidos) {
            throw ErroPdf(Ansi("a imagem ") + caminho + Ansi(" é maior que o limite de ") +
                          std::to_string(kTamanhoMaximoImagem) + " bytes");
        }
        const std::string bytes = std::move(*lidos);
        auto* dados = reinterpret_cast<const HPDF_BYTE*>(bytes.data());
        auto tamanho = static_cast<HPDF_UINT>(bytes.size());
        HPDF_Image imagem = nullptr;
        if (bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
            imagem = Obtido(HPDF_LoadPngImageFromMem(documento.get(), dados, tamanho));
        } else if (bytes.size() > 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) {
            imagem = Obtido(HPDF_LoadJpegImageFromMem(documento.get(), dados, tamanho));
        } else {
            throw ErroPdf(Ansi("a imagem não é PNG nem JPEG"));
        }
        imagens.emplace(caminho, imagem);
        return imagem;
    }
};

DocumentoPdf::DocumentoPdf() : estado_(std::make_unique<Estado>()) {
    estado_->documento.reset(HPDF_New(AnotarFalha, &estado_->falha));
    if (!estado_->documento) {
        throw ErroPdf(Ansi("a biblioteca PDF não pôde criar o documento"));
    }
    estado_->Verificar(HPDF_SetInfoAttr(estado_->documento.get(), HPDF_INFO_CREATOR, "Travio"));
}

DocumentoPdf::~DocumentoPdf() = default;

void DocumentoPdf::NovaPagina() {
    HPDF_Page pagina = estado_->Obtido(HPDF_AddPage(estado_->documento.get()));
    estado_->Verificar(HPDF_Page_SetSize(pagina, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT));
    estado_->pagina = pagina;
}

void DocumentoPdf::DefinirCinza(double nivel) {
    HPDF_Page pagina = estado_->Pagina();
    auto cinza = static_cast<HPDF_REAL>(std::clamp(nivel, 0.0, 1.0));
    estado_->Verificar(HPDF_Page_SetGrayFill(pagina, cinza));
    estado_->Verificar(HPDF_Page_SetGrayStroke(pagina, cinza));
}

void DocumentoPdf::DefinirFonte(const EstiloFonte& fonte) {
    HPDF_Page pagina = estado_->Pagina();
    std::string nome = NomeFontePadrao(fonte);
    HPDF_Font hpdfFonte =
        estado_->Obtido(HPDF_GetFont(estado_->documento.get(), nome.c_str(), "WinAnsiEncoding"));
    estado_->Verificar(
        HPDF_Page_SetFontAndSize(pagina, hpdfFonte, static_cast<HPDF_REAL>(fonte.tamanho)));
}

double DocumentoPdf::LarguraTexto(const std::string& texto) const {
    HPDF_REAL largura = HPDF_Page_TextWidth(estado_->Pagina(), texto.c_str());
    estado_->Verificar(HPDF_OK);
    return largura / kPontosPorMm;
}

void DocumentoPdf::EscreverTexto(double x, double linhaDeBase, const std::string& texto) {
    HPDF_Page pagina = estado_->Pagina();
    estado_->Verificar(HPDF_Page_BeginText(pagina));
    HPDF_STATUS escrita =
        HPDF_Page_TextOut(pagina, static_cast<HPDF_REAL>(Pontos(x)),
                          static_cast<HPDF_REAL>(estado_->Y(linhaDeBase)), texto.c_str());
    HPDF_STATUS fim = HPDF_Page_EndText(pagina);
    estado_->Verificar(escrita);
    estado_->Verificar(fim);
}

void DocumentoPdf::Linha(double x1, double y1, double x2, double y2, double espessura) {
    HPDF_Page pagina = estado_->Pagina();
    estado_->Verificar(HPDF_Page_SetLineWidth(pagina, static_cast<HPDF_REAL>(Pontos(espessura))));
    estado_->Verificar(HPDF_Page_MoveTo(pagina, static_cast<HPDF_REAL>(Pontos(x1)),
                                        static_cast<HPDF_REAL>(estado_->Y(y1))));
    estado_->Verificar(HPDF_Page_LineTo(pagina, static_cast<HPDF_REAL>(Pontos(x2)),
                                        static_cast<HPDF_REAL>(estado_->Y(y2))));
    estado_->Verificar(HPDF_Page_Stroke(pagina));
}

void DocumentoPdf::Retangulo(const RetanguloMm& area, double espessura) {
    HPDF_Page pagina = estado_->Pagina();
    estado_->Verificar(HPDF_Page_SetLineWidth(pagina, static_cast<HPDF_REAL>(Pontos(espessura))));
    estado_->Verificar(HPDF_Page_Rectangle(pagina, static_cast<HPDF_REAL>(Pontos(area.x)),
                                           static_cast<HPDF_REAL>(estado_->Y(area.y + area.altura)),
                                           static_cast<HPDF_REAL>(Pontos(area.largura)),
                                           static_cast<HPDF_REAL>(Pontos(area.altura))));
    estado_->Verificar(HPDF_Page_Stroke(pagina));
}

void DocumentoPdf::Preencher(const std::vector<RetanguloMm>& areas) {
    if (areas.empty()) {
        return;
    }
    HPDF_Page pagina = estado_->Pagina();
    for (const RetanguloMm& area : areas) {
        estado_->Verificar(
            HPDF_Page_Rectangle(pagina, static_cast<HPDF_REAL>(Pontos(area.x)),
                                static_cast<HPDF_REAL>(estado_->Y(area.y + area.altura)),
                                static_cast<HPDF_REAL>(Pontos(area.largura)),
                                static_cast<HPDF_REAL>(Pontos(area.altura))));
    }
    estado_->Verificar(HPDF_Page_Fill(pagina));
}

void DocumentoPdf::Imagem(const std::string& caminho, const RetanguloMm& area) {
    HPDF_Page pagina = estado_->Pagina();
    HPDF_Image imagem = estado_->CarregarImagem(caminho);
    double larguraImagem = HPDF_Image_GetWidth(imagem);
    double alturaImagem = HPDF_Image_GetHeight(imagem);
    estado_->Verificar(HPDF_OK);
    if (larguraImagem <= 0 || alturaImagem <= 0) {
        return;
    }
    double escala = std::min(area.largura / larguraImagem, area.altura / alturaImagem);
    double largura = larguraImagem * escala;
    double altura = alturaImagem * escala;
    double x = area.x + (area.largura - largura) / 2;
    double y = area.y + (area.altura - altura) / 2;
    estado_->Verificar(HPDF_Page_DrawImage(pagina, imagem, static_cast<HPDF_REAL>(Pontos(x)),
                                           static_cast<HPDF_REAL>(estado_->Y(y + altura)),
                                           static_cast<HPDF_REAL>(Pontos(largura)),
                                           static_cast<HPDF_REAL>(Pontos(altura))));
}

std::string DocumentoPdf::Gerar() {
    HPDF_Doc documento = estado_->documento.get();
    estado_->Verificar(HPDF_SaveToStream(documento));
    estado_->Verificar(HPDF_ResetStream(documento));
    std::string bytes;
    bytes.reserve(HPDF_GetStreamSize(documento));
    HPDF_BYTE bloco[16384];
    for (;;) {
        HPDF_UINT32 lidos = sizeof bloco;
        HPDF_STATUS retorno = HPDF_ReadFromStream(documento, bloco, &lidos);
        bytes.append(reinterpret_cast<const char*>(bloco), lidos);
        if (retorno == HPDF_STREAM_EOF) {
            break;
        }
        estado_->Verificar(retorno);
        if (lidos == 0) {
            break;
        }
    }
    // Reaching the end of the stream is reported through the handler too.
    estado_->falha = Falha{};
    HPDF_ResetError(documento);
    return bytes;
}

}  // namespace travio
