/*
 * Writes and reads back the processed manifest file: the signed manifest wrapped with the protocol
 * of its authorisation. MontarMDFeProc builds that file from the reception's answer, passing every
 * answer value through EscaparTextoXML. NomeProcessado names it from the access key.
 * LerRegistroProcessado parses a stored file and returns it only when every field it checks still
 * matches the key and environment asked for. ExigirProtocolo and SoDigitos hold the 15-digit rule
 * for protocol numbers.
 */
#include "engine/ProcessadoMDFe.h"

#include <cstdint>
#include <exception>

#include "document/ChaveAcesso.h"
#include "document/CodigosAutoridade.h"
#include "document/Constantes.h"
#include "document/Enumeracoes.h"
#include "document/TextoUtil.h"
#include "platform/Arquivos.h"
#include "platform/ArvoreXml.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/EscapeXml.h"
#include "platform/Texto.h"

namespace travio {
namespace {

// True only for exactly `tamanho` characters that TextoNumerico accepts, so a 14- or 16-digit
// protocol fails as surely as one with letters.
bool SoDigitos(const std::string& texto, std::size_t tamanho) {
    return texto.size() == tamanho && TextoNumerico(texto);
}

// The Unicode code point of one Windows-1252 byte.
std::uint32_t PontoDeCodigo(unsigned char c) {
    // Converts the single byte to UTF-8 and decodes the result by hand: two bytes carry 5 + 6
    // bits, three bytes carry 4 + 6 + 6 bits.
    const std::string utf8 = AnsiParaUtf8(std::string(1, static_cast<char>(c)));
    const auto b = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i]));
    };
    if (utf8.size() == 2) {
        return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    }
    if (utf8.size() == 3) {
        return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    }
    // Any other length, such as a one-byte result, falls back to 0x20, so the caller writes a
    // reference to a space instead of an arbitrary byte.
    return 0x20;
}

// Appended, not "<" + temporary: GCC 12 inlines that into a false -Wrestrict warning.
std::string Elemento(std::string_view nome, std::string_view valor) {
    // Only the value is escaped; the element name is written as given, so callers pass fixed ASCII
    // names.
    std::string elemento = "<";
    elemento.append(nome).append(">").append(EscaparTextoXML(valor));
    return elemento.append("</").append(nome).append(">");
}

}  // namespace

// First narrows to Windows-1252 and escapes the special characters, then rewrites each remaining
// byte: bytes of 0x80 and above become a decimal reference from PontoDeCodigo, and control bytes
// and DEL become a space. The output is therefore pure ASCII.
std::string EscaparTextoXML(std::string_view utf8) {
    // By Windows-1252 byte, as the layout's text: a character it cannot hold is "?".
    // The references the escaper writes are plain ASCII, so the second pass leaves them be.
    const std::string escapado = EscaparXml(Utf8ParaAnsi(utf8), escapes_xml::kValor);
    std::string saida;
    saida.reserve(escapado.size());
    // The loop works on bytes, which is correct only because the text is single-byte Windows-1252
    // at this point.
    for (const char c : escapado) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            // One byte can grow to a reference of up to eight characters, so the reserve above is
            // only a lower bound.
            saida += "&#" + std::to_string(PontoDeCodigo(u)) + ";";
        } else if (u < 0x20 || u == 0x7F) {
            saida += ' ';
        } else {
            saida += c;
        }
    }
    return saida;
}

std::string NomeProcessado(const std::string& chave) {
    // The key becomes part of a file name, so anything that fails TemFormatoDeChave raises before
    // reaching the path.
    if (!TemFormatoDeChave(chave)) {
        throw Erro("Chave de acesso invalida para nomear o MDF-e processado: '" + chave +
                   "' (esperados 44 digitos)");
    }
    return chave + "-mdfe.xml";
}

std::optional<RegistroProcessado> LerRegistroProcessado(const std::string& caminho,
                                                        const std::string& chave, int tpAmb) {
    std::string texto;
    NoXml raiz;
    // A missing file and a malformed tree are handled alike: both yield no record.
    try {
        texto = LerArquivo(caminho);
        raiz = LerArvoreXml(texto);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const NoXml* ide = FilhoDe(FilhoDe(FilhoDe(&raiz, "MDFe"), "infMDFe"), "ide");
    const NoXml* prot = FilhoDe(FilhoDe(&raiz, "protMDFe"), "infProt");
    const NoXml* ambiente = FilhoDe(ide, "tpAmb");
    const NoXml* dhEmi = FilhoDe(ide, "dhEmi");
    const NoXml* cStat = FilhoDe(prot, "cStat");
    const NoXml* nProt = FilhoDe(prot, "nProt");
    const NoXml* chMDFe = FilhoDe(prot, "chMDFe");
    // The signed manifest is cut from the raw text rather than rebuilt from the tree, so its
    // bytes, and with them its signature, stay exactly as stored.
    const auto inicio = texto.find("<MDFe");
    const auto fim = texto.find("</MDFe>");
    // Every condition must hold: root mdfeProc, matching environment and key, status kAutorizado,
    // a 15-digit protocol, and both manifest tags present in order. dhEmi is the only optional
    // field.
    if (raiz.nome != "mdfeProc" || ambiente == nullptr || cStat == nullptr || nProt == nullptr ||
        chMDFe == nullptr || Aparar(ambiente->texto) != std::to_string(tpAmb) ||
        Aparar(cStat->texto) != std::to_string(kAutorizado) || Aparar(chMDFe->texto) != chave ||
        Aparar(nProt->texto).size() != 15 || !TextoNumerico(Aparar(nProt->texto)) ||
        inicio == std::string::npos || fim == std::string::npos || fim < inicio) {
        return std::nullopt;
    }
    // The 7 added to `fim` is the length of "</MDFe>", so the substring runs from "<MDFe" through
    // the closing tag.
    return RegistroProcessado{caminho, chave, texto.substr(inicio, fim + 7 - inicio),
                              Aparar(nProt->texto), dhEmi ? Aparar(dhEmi->texto) : std::string()};
}

void ExigirProtocolo(const std::string& nProt) {
    // The protocol is escaped in the message as well, so a hostile or garbled answer cannot inject
    // markup into whatever displays the error.
    if (!SoDigitos(nProt, 15)) {
        throw Erro("Protocolo de autorizacao invalido na resposta: '" + EscaparTextoXML(nProt) +
                   "' (esperados 15 digitos)");
    }
}

std::string MontarMDFeProc(const std::string& xmlAssinado, const TCTeRecepcao& recepcao) {
    // The signed XML is inserted as it stands, while every answer field goes through Elemento or
    // EscaparTextoXML. The infProt Id is "ID" followed by the protocol number, and any environment
    // other than production is written as "2".
    return "<mdfeProc xmlns=\"" + std::string(kNamespaceMDFe) + "\" versao=\"3.00\">" +
           xmlAssinado + "<protMDFe versao=\"3.00\"><infProt Id=\"ID" +
           EscaparTextoXML(recepcao.nProt) + "\">" +
           Elemento("tpAmb", recepcao.tpAmb == TTipoAmbiente::taProducao ? "1" : "2") +
           Elemento("verAplic", recepcao.verAplic) + Elemento("chMDFe", recepcao.chMDFe) +
           Elemento("dhRecbto", recepcao.DataHora) + Elemento("nProt", recepcao.nProt) +
           Elemento("digVal", recepcao.digVal) + Elemento("cStat", std::to_string(recepcao.cStat)) +
           Elemento("xMotivo", recepcao.xMotivo) + "</infProt></protMDFe></mdfeProc>";
}

}  // namespace travio
