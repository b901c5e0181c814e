#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document/Colecao.h"
#include "document/Currency.h"
#include "document/DataHora.h"
#include "document/Enumeracoes.h"

namespace travio {

// One MDF-e in memory, rooted in TCTe (the engine keeps the CT-e class names). Every group and
// list is a value: copying a TCTe copies the whole document.

struct TinfMDFe {
    // "MDFe" + 44 digits when the writer sets it; the 44 digits alone when the reader does.
    std::string ID;
};

struct TInfMunCarregaItem {
    int cMunCarrega = 0;
    std::string xMunCarrega;
};
class TInfMunCarrega : public TColecao<TInfMunCarregaItem> {};

struct TInfPercursoItem {
    std::string UFPer;
};
class TInfPercurso : public TColecao<TInfPercursoItem> {};

struct TIde {
    int cUF = 0;
    TTipoAmbiente tpAmb = TTipoAmbiente::taProducao;
    int tpEmit = 0;
    int tpTransp = 0;
    std::string modelo = "57";
    int serie = 0;
    int nMDF = 0;
    // 0 asks the key builder for a random code, -1 for one derived from nMDF.
    int cMDF = 0;
    TInfMunCarrega InfMunCarrega;
    TInfPercurso InfPercurso;
    TDateTime dhEmi;
    std::string dhEmi_TZD;
    TTipoEmissao tpEmis = TTipoEmissao::teNormal;
    int cDV = 0;
    TProcessoEmissao procEmi = TProcessoEmissao::peAplicativoContribuinte;
    std::string verProc = "1.0.0.0";
    TModal modal = TModal::mdRodoviario;
    std::string UFIni;
    std::string UFFim;
    TDateTime dhIniViagem;  // zero: not given
    std::string dhIniViagem_TZD;
    int indCanalVerde = 0;        // only 1 is written
    int indCarregaPosterior = 0;  // only 1 is written
};

struct TEnderEmit {
    std::string xLgr;
    std::string nro;
    std::string xCpl;
    std::string xBairro;
    int cMun = 0;
    std::string xMun;
    int CEP = 0;
    std::string UF;
    int cPais = 0;
    std::string xPais;
    std::string fone;
    std::string email;
};

struct TEmit {
    std::string CNPJCPF;
    std::string IE;
    std::string xNome;
    std::string xFant;
    TEnderEmit EnderEmit;
};

class TinfCIOTItem {
  public:
    // The code filled with zeros on the left to 12 characters; a code that needed it is stored so
    // from then on. A code of 12 or more characters is only trimmed.
    std::string CIOT();
    // The same value without storing it.
    std::string CIOT() const;
    void DefinirCIOT(std::string_view ciot) { CIOT_ = std::string(ciot); }
    // The code as stored, before any normalisation.
    const std::string& CIOTArmazenado() const { return CIOT_; }

    std::string CPFCNPJ;

  private:
    std::string CIOT_;
};
class TinfCIOT : public TColecao<TinfCIOTItem> {};

// A party is identified by CPF or CNPJ (CNPJCPF) or, when that is empty, by idEstrangeiro.
struct TinfContratanteItem {
    std::string xNome;
    std::string CNPJCPF;
    std::string idEstrangeiro;
    std::string NroContrato;  // the contract group is written only when this is given
    Currency vContratoGlobal;
};
class TinfContratanteCollection : public TColecao<TinfContratanteItem> {};

struct TCompItem {
    std::string tpComp;
    Currency vComp;
    std::string xComp;
};
class TCompCollection : public TColecao<TCompItem> {};

struct TinfPrazoItem {
    int nParcela = 0;
    TDateTime dVenc;
    Currency vParcela;
};
class TinfPrazoCollection : public TColecao<TinfPrazoItem> {};

// Exactly one of three forms: bank and branch, the payment institution's CNPJ, or a PIX key.
struct TinfBanc {
    std::string codBanco;
    std::string codAgencia;
    std::string CNPJIPEF;
    std::string PIX;
};

struct TinfPagItem {
    std::string xNome;
    std::string CNPJCPF;
    std::string idEstrangeiro;
    TCompCollection Comp;
    Currency vContrato;
    int indAltoDesemp = 0;  // only 1 is written
    int indPag = 0;
    std::optional<Currency> vAdiant;
    int indAntecipaAdiant = 0;  // only 1 is written
    std::optional<int> tpAntecip;
    TinfPrazoCollection infPrazo;
    TinfBanc infBanc;
};
class TinfPagCollection : public TColecao<TinfPagItem> {};

struct TdispCollectionItem {
    std::string CNPJForn;
    std::string CNPJPg;
    std::string nCompra;
    Currency vValePed;
    int tpValePed = 0;  // 0: none given
};
class TdispCollection : public TColecao<TdispCollectionItem> {};

struct TValePed {
    TdispCollection disp;
    int categCombVeic = 0;  // 0: none given

    // Empty or non-numeric text leaves the category as it is; no error is raised.
    void DefinirCategCombVeic(std::string_view texto);
};

struct Tprop {
    std::string CNPJCPF;
    std::string RNTRC;
    std::string xNome;
    std::string IE;
    std::string UF;
    int tpProp = 0;
};

struct TMotoristaCollectionItem {
    std::string xNome;
    std::string CPF;
};
class TMotoristaCollection : public TColecao<TMotoristaCollectionItem> {};

// Every vehicle has its owner and its (possibly empty) driver list from the moment it exists.
struct TVeiculoCollectionItem {
    std::string cInt;
    std::string placa;
    std::string RENAVAM;
    int tara = 0;
    int capKG = 0;
    int capM3 = 0;
    TPropVeic tpProp = TPropVeic::pvProprio;
    Tprop Prop;
    TMotoristaCollection condutor;
    std::string tpRod;
    std::string tpCar;
    std::string UF;
};
class TVeiculoCollection : public TColecao<TVeiculoCollectionItem> {};

struct TLacresItem {
    std::string nLacre;
};
class TLacres : public TColecao<TLacresItem> {};

struct TRodo {
    std::string RNTRC;
    TinfCIOT infCIOT;
    TinfContratanteCollection infContratante;
    TinfPagCollection infPag;
    TVeiculoCollection veicTracao;  // only the first item is the traction vehicle
    TVeiculoCollection veicReboque;
    TValePed valePed;
    std::string codAgPorto;
    TLacres lacRodo;
};

struct TInfModal {
    std::string versaoModal = "1.00";
    TRodo rodo;
};

// Dangerous goods carried under one transported document.
struct TperiItem {
    std::string nONU;
    std::string xNomeAE;
    std::string xClaRisco;
    std::string grEmb;
    std::string qTotProd;
    std::string qVolTipo;
};
class TperiCollection : public TColecao<TperiItem> {};

struct TInfCTeItem {
    std::string ID;
    std::string chCTe;
    std::string SegCodBarra;
    int indReentrega = 0;  // only 1 is written
    TperiCollection peri;
};
class TInfCTeCollection : public TColecao<TInfCTeItem> {};

struct TInfCTItem {
    std::string nCT;
    int Serie = 0;
    int SubSer = 0;
    TDateTime DEmi;
    Currency vCarga;
};
class TInfCTCollection : public TColecao<TInfCTItem> {};

struct TInfNFeItem {
    std::string chNFe;
    std::string SegCodBarra;
    int indReentrega = 0;  // only 1 is written
    TperiCollection peri;
};
class TInfNFeCollection : public TColecao<TInfNFeItem> {};

struct TInfNFItem {
    std::string CNPJ;
    std::string UF;
    std::string nNF;
    int serie = 0;
    TDateTime dEmi;
    Currency vNF;
    int PIN = 0;  // 0: none given
};
class TInfNFCollection : public TColecao<TInfNFItem> {};

struct TInfMunDescargaItem {
    int cMunDescarga = 0;
    std::string xMunDescarga;
    TInfCTeCollection InfCTe;
    TInfCTCollection InfCT;
    TInfNFeCollection InfNFe;
    TInfNFCollection InfNF;
};
class TInfMunDescarga : public TColecao<TInfMunDescargaItem> {};

struct TInfDoc {
    TInfMunDescarga InfMunDescarga;
};

struct TsegAverCI {
    std::string nAver;
};
class TsegAver : public TColecao<TsegAverCI> {};

struct TsegCI {
    // -1: the responsible party (infResp) is not given. Every way of creating an item starts
    // here, so no insurance item can appear with a responsible party it was not given.
    int respSeg = -1;
    std::string CNPJCPF;
    std::string xSeg;
    std::string CNPJ;
    std::string nApol;
    TsegAver aver;
};
class Tseg : public TColecao<TsegCI> {};

struct TinfLocalCarregaDescarrega {
    int CEP = 0;
    double latitude = 0.0;
    double longitude = 0.0;
};

struct TinfLotacao {
    std::optional<TinfLocalCarregaDescarrega> infLocalCarrega;
    std::optional<TinfLocalCarregaDescarrega> infLocalDescarrega;
};

struct TprodPred {
    int tpCarga = 0;
    std::string xProd;
    std::string cEAN;
    std::string NCM;
    std::optional<TinfLotacao> infLotacao;
};

struct TTot {
    int qCTe = 0;  // the four counts: 0 means none given
    int qCT = 0;
    int qNFe = 0;
    int qNF = 0;
    Currency vCarga;
    int cUnid = 0;
    double qCarga = 0.0;
};

struct TautXMLCollectionItem {
    std::string CNPJCPF;
};
class TautXMLCollection : public TColecao<TautXMLCollectionItem> {
  public:
    using TColecao::Add;
    TautXMLCollectionItem& Add(std::string_view CNPJCPF) {
        TautXMLCollectionItem& item = Add();
        item.CNPJCPF = std::string(CNPJCPF);
        return item;
    }
};

struct TInfAdic {
    std::string infAdFisco;
    std::string infCpl;
};

// Authorisation protocol as read from an authorised file.
struct TinfProt {
    std::string ID;
    int tpAmb = 0;
    std::string verAplic;
    std::string chMDFe;
    TDateTime dhRecbto;
    std::string nProt;
    std::string digVal;
    int cStat = 0;
    std::string xMotivo;
    std::string Signature;
};

// Signature values read from a signed file, re-emitted by the writer.
struct TSignature {
    std::string URI;
    std::string DigestValue;
    std::string SignatureValue;
    std::string X509Certificate;
};

// The technical responsible for the issuing software. CSRT is the secret the authority gave it:
// only its hash with the key goes into the XML, so a manifest read back never holds it; hashCSRT
// keeps the hash such a manifest carries.
struct TinfRespTec {
    std::string CNPJ;
    std::string xContato;
    std::string email;
    std::string fone;
    int idCSRT = 0;
    std::string CSRT;
    std::string hashCSRT;
};

struct TCTe {
    std::string TZD;
    TinfMDFe infCTe;
    TIde Ide;
    TEmit Emit;
    TInfModal InfModal;
    TInfDoc InfDoc;
    TTot Tot;
    TLacres Lacres;
    TautXMLCollection autXML;
    TInfAdic InfAdic;
    std::string XMLAssinado;
    TinfProt infProt;
    Tseg seg;
    std::optional<TprodPred> prodPred;  // only when the input carries the group
    std::optional<TinfRespTec> infRespTec;
    TSignature signature;

    // Query address of the QR code: the portal page, the key (the Id without "MDFe") and the
    // environment code.
    std::string qrCodMDFe() const;
};

}  // namespace travio
