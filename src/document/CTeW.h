#pragma once

#include <string>
#include <string_view>

#include "document/DataHora.h"
#include "document/Enumeracoes.h"
#include "document/Gerador.h"
#include "document/ModeloMDFe.h"

namespace travio {

// The writer's settings, with the values every caller uses.
struct TOpcoesCTeW {
    TTagAssinatura GerarTagAssinatura = TTagAssinatura::taSomenteSeAssinada;
};

// Writes one MDF-e of the model as the layout 3.00 XML sent for signing, on one line and
// without a declaration, and collects the layout problems as alerts.
// hashCSRT of the technical responsible: Base64 of the SHA-1 digest of the CSRT followed by the
// 44 characters of the access key.
std::string HashCSRT(std::string_view csrt, std::string_view chave);

class TCTeW {
  public:
    explicit TCTeW(TCTe& cte);

    TGerador Gerador;
    TCTe& CTe;  // not owned
    TOpcoesCTeW Opcoes;
    // The computer's date: from 2020-09-08 on, production documents carry the predominant
    // product and the contracting party's name.
    TDateTime DataAtual;
    // Generator of the re-emitted signature element; its alerts stay here.
    TGerador GeradorAssinatura;

    // The XML goes to Gerador.ArquivoFormatoXML; true when no alert was raised. Sets the
    // model's Id ("MDFe" + access key) and check digit. Raises Erro when no access key can be
    // built (the alert "A01" is raised first) and ErroConversao for a number field whose text is
    // not a number.
    bool GerarDocumento();

  private:
    void GerarChave();
    void GerarIde();
    std::string CodigoNumerico() const;
    void GerarEmit();
    void GerarEnderEmit();
    void GerarInfModal();
    void GerarInfANTT(TRodo& rodo);
    void GerarInfCIOT(TRodo& rodo);
    void GerarValePed(const TValePed& valePed);
    void GerarInfContratante(const TinfContratanteItem& contratante);
    void GerarIdentificacaoParte(const std::string& cnpjcpf, const std::string& estrangeiro,
                                 int minimoEstrangeiro);
    void GerarReentregaEPerigosos(int indReentrega, const TperiCollection& perigosos);
    static bool ParteIdentificada(const TinfContratanteItem& parte);
    void GerarVeiculo(const TVeiculoCollectionItem& veiculo, bool tracao);
    void GerarProp(const Tprop& prop);
    void GerarInfDoc();
    void GerarMunicipioDescarga(const TInfMunDescargaItem& municipio);
    void GerarSeg();
    void GerarProdPred();
    void GerarLocal(const char* grupo, const TinfLocalCarregaDescarrega& local);
    void GerarTot();
    void GerarLacresAutXMLInfAdic();
    void GerarInfRespTec();
    void GerarInfMDFeSupl();
    void GerarAssinatura();
    bool EmiteAssinatura() const;
    bool ExigenciasDe2020() const;

    void Campo(TipoCampo tipo, const char* id, const char* tag, int minimo, int maximo,
               int ocorrencia, const TValorCampo& valor, std::string_view descricao = "",
               std::string_view sufixo = "");
};

}  // namespace travio
