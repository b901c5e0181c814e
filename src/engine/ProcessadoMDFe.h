#pragma once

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

// Raises with the field's name when the protocol number is not 15 digits.
void ExigirProtocolo(const std::string& nProt);

// Text escaped for XML content: the five special characters as entities, characters beyond
// ASCII as numeric references (the file declares no encoding, so it is read as UTF-8), control
// characters as blanks.
std::string EscaparTextoXML(std::string_view texto);

}  // namespace travio
