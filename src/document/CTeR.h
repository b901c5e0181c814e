#pragma once

#include "document/Enumeracoes.h"
#include "document/Leitor.h"
#include "document/ModeloMDFe.h"

namespace travio {

// Reads a stored MDF-e (a signed MDFe, or an mdfeProc with its authorisation protocol) into the
// model. Open the file or text with Leitor first.
class TCTeR {
  public:
    explicit TCTeR(TCTe& cte) : CTe(cte) {}

    TLeitor Leitor;
    TCTe& CTe;  // not owned

    // Fills CTe from what Leitor opened; groups and fields the file does not carry leave the
    // model's values as they were. A value that does not convert (a number with letters, a date
    // out of range, a code outside its table) raises ErroConversao, whose message names the file
    // ("O arquivo XML <origem> não pôde ser lido: ...") and the tag; what was read before stays.
    void LerDocumento();

  private:
    void LerInfMDFe();
    void LerIde();
    void LerEmit();
    void LerInfModal();
    void LerInfANTT(TRodo& rodo);
    void LerValePed(TValePed& valePed);
    void LerInfPag(TinfPagItem& pagamento);
    void LerPerigosos(TperiCollection& perigosos);
    void LerVeicTracao(TRodo& rodo);
    void LerVeicReboque(TRodo& rodo);
    void LerVeiculo(TVeiculoCollectionItem& veiculo);
    void LerProp(Tprop& prop);
    void LerInfDoc();
    void LerMunicipioDescarga(TInfMunDescargaItem& municipio);
    void LerSeg();
    void LerProdPred();
    void LerLocal(TinfLocalCarregaDescarrega& local);
    void LerTot();
    void LerLacresAutXML();
    void LerInfAdic();
    void LerInfRespTec();
    void LerProtocolo();
    void LerAssinatura();
};

}  // namespace travio
