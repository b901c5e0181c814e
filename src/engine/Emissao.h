#pragma once

namespace travio {

class TKoraCTe;

// Signs and sends the engine's manifest so that no authorisation is lost or doubled: runs of
// the same number wait for each other, the signed text is kept before it leaves, and a manifest
// of this number that an earlier run left pending, or that the authority names as the holder of
// the number, is sent again or consulted rather than a new key drawn. True when authorised.
bool EmitirDocumento(TKoraCTe& motor, int lote);

}  // namespace travio
