#pragma once

namespace travio {

// The status codes (cStat) of the authority's answers that the program acts on.
inline constexpr int kAutorizado = 100;
inline constexpr int kCancelado = 101;
inline constexpr int kServicoEmOperacao = 107;
inline constexpr int kEncerrado = 132;
inline constexpr int kEventoRegistrado = 135;
// Registered without being linked to the manifest; still a registration.
inline constexpr int kEventoRegistradoSemVinculo = 136;
// The manifest was already authorised; the answer carries its protocol.
inline constexpr int kDuplicidade = 204;
inline constexpr int kNaoConsta = 217;
// The time allowed for cancelling has passed.
inline constexpr int kPrazoCancelamentoEsgotado = 220;
// The number was authorised before under another access key.
inline constexpr int kNumeroComOutraChave = 539;
// The event's sequence number is taken.
inline constexpr int kEventoDuplicado = 631;
// The answers of the query of manifests not closed: some found, none.
inline constexpr int kNaoEncerradosEncontrados = 111;
inline constexpr int kNaoEncerradosNenhum = 112;

// The event types (tpEvento), as numbers and as they are written in the XML.
inline constexpr int kTipoCancelamento = 110111;
inline constexpr int kTipoEncerramento = 110112;
inline constexpr int kTipoInclusaoCondutor = 110114;
inline constexpr int kTipoInclusaoDFe = 110115;
inline constexpr int kTipoPagamentoOperacao = 110116;
inline constexpr int kTipoAlteracaoPagamento = 110118;
inline constexpr char kEventoCancelamento[] = "110111";
inline constexpr char kEventoEncerramento[] = "110112";

}  // namespace travio
