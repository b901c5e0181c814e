#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "webservices/Recepcao.h"

namespace travio {

// The processed manifest (mdfeProc): the signed document followed by the protocol the
// reception brought back. Values from the answer are escaped, so that any reason keeps the file
// well-formed.
std::string MontarMDFeProc(const std::string& xmlAssinado, const TCTeRecepcao& recepcao);

// The name of the processed file of an access key: the key and "-mdfe.xml". Raises when the key
// is not 44 digits, so that nothing else ever becomes part of a path.
std::string NomeProcessado(const std::string& chave);

// A processed manifest as it is stored: its file, the signed manifest inside it, the
// authorisation protocol and the emission time as written (dhEmi).
struct RegistroProcessado {
    std::string caminho;
    std::string chave;
    std::string mdfe;
    std::string nProt;
    std::string dhEmi;
};

// The processed manifest stored at `caminho` when it holds the authorisation (100) of `chave` in
// environment `tpAmb` with a protocol of 15 digits; none when the file is missing, unreadable, not
// well-formed or anything else.
std::optional<RegistroProcessado> LerRegistroProcessado(const std::string& caminho,
                                                        const std::string& chave, int tpAmb);

// Raises with the field's name when the protocol number is not 15 digits.
void ExigirProtocolo(const std::string& nProt);

// Text escaped for XML content: the five special characters as entities, characters beyond
// ASCII as numeric references (the file declares no encoding, so it is read as UTF-8), control
// characters as blanks.
std::string EscaparTextoXML(std::string_view texto);

}  // namespace travio
