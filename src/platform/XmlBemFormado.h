#pragma once

#include <string>
#include <string_view>

namespace travio {

// True when the text is a well-formed XML document, namespaces included. Nothing outside the text
// is ever read: no DTD, no external entity, no network. A document type declaration is refused:
// no document this system reads carries one, and its entities are how a file would smuggle in
// other files, addresses or exponential expansions. On false, `motivo` tells why and where, as
// program text.
bool XmlBemFormado(std::string_view texto, std::string& motivo);

}  // namespace travio
