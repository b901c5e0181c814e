#pragma once

#include <string>

#include "support/Instalacao.h"
#include "support/Processo.h"

namespace travio::teste {

// xmllint of a file against a schema of the official package.
ResultadoProcesso ValidarArquivoComXmllint(const std::string& esquema, const std::string& arquivo);

// xmlsec1 --verify of a signed event (its infEvento), trusting the test CA only.
ResultadoProcesso VerificarEventoComXmlsec(const std::string& arquivo);

// The part of `texto` from the start tag of `elemento` to its end tag, written to `destino` as a
// document of its own (declaring the MDF-e namespace when its start tag does not); `destino`.
std::string ExtrairElemento(const std::string& texto, const std::string& elemento,
                            const std::string& destino);

// What an event command left in the installation `inst`, judged by the independent checkers:
// the signed request "salvar/KEY-SEQ-NOME.xml" against eventoMDFe_v3.00.xsd, its detail element
// against `esquemaDetalhe` and its signature, then the record "xml/PROTOCOL_v01.00-eventoNOME.xml"
// against procEventoMDFe_v3.00.xsd and its signature. The signed request's text; empty, and a
// failure, when a file is missing.
std::string ConferirEventoArmazenado(const Instalacao& inst, const std::string& chave,
                                     int sequencia, const std::string& nome,
                                     const std::string& esquemaDetalhe, const std::string& elemento,
                                     const std::string& protocolo);

}  // namespace travio::teste
