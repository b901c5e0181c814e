#pragma once

#include <string>

#include "document/ModeloMDFe.h"

namespace travio::teste {

// The key of an electronic invoice (model 55) or transport document (model 57) issued in Rio
// Grande do Sul in March 2024, numbered `numero`, with a valid check digit.
std::string ChaveDocumento(int modelo, int numero);

// A road manifest of the homologation environment that fills every group and optional element
// the writer can emit for layout 3.00, with valid CNPJ and CPF check digits and municipality
// codes: Porto Alegre to Campinas and São Paulo. Paper documents (infCT, infNF) and their
// counts are left out: layout 3.00 no longer has them. No signature values.
TCTe ManifestoCompleto();

// The complete manifest with what today's authority asks of a road manifest on top: the trip's
// start and indicators, a foreign contracting party with its contract, three payment groups (one
// of each bank form, with components, instalments and an advance), the port code, road seals,
// redeliveries and dangerous goods.
TCTe ManifestoComPagamento();

// The complete manifest with `quantidade` invoices in its first unloading municipality instead
// of its own documents.
TCTe ManifestoComNotas(int quantidade);

// Signature values of the right shape (base64, a 28-character digest), not a real signature.
void PreencherAssinaturaFicticia(TCTe& cte);

// An XML-DSig Signature element with those values, for a document whose Id is `id`.
std::string AssinaturaFicticiaXML(const std::string& id);

}  // namespace travio::teste
