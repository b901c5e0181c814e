#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace travio {

// One gzip member (RFC 1952) of the bytes, as the synchronous reception takes a manifest: a
// 10-byte header with no name, time or system (1F 8B 08 00 00000000 00 00), raw deflate at the
// default level with a 15-bit window and memory level 9, then CRC-32 and length.
std::string CompactarGzip(std::string_view dados);

// The bytes of one gzip member, for reading back what was compressed. Throws Erro when the data
// is not a whole, intact gzip member or would expand beyond `limite` bytes.
std::string DescompactarGzip(std::string_view gzip, std::size_t limite = 64u * 1024u * 1024u);

// Base64 of RFC 4648: standard alphabet, "=" padding, one line.
std::string CodificarBase64(std::string_view dados);

}  // namespace travio
