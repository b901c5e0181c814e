#pragma once

#include <string>

#include "platform/DocumentoPdf.h"
#include "report/LayoutDAMDFE.h"

namespace travio {

// Draws the page's visible components, then those of its global page, on a new page of the PDF.
void DesenharPagina(DocumentoPdf& pdf, const TPagina& pagina, const TPagina* global);

// The memo's text broken into the lines it prints: at every line break, and between words where
// a line would be wider than `largura` in the PDF's current font.
std::vector<std::string> QuebrarLinhas(const DocumentoPdf& pdf, const std::string& texto,
                                       double largura);

}  // namespace travio
