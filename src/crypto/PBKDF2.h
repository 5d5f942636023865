#pragma once
// PBKDF2 with HMAC-SHA1 (RFC 8018), the key derivation of the WinZip AES format.
//
// The HMAC key's inner and outer states are computed once per derivation, and each of the
// iterations then costs exactly two SHA-1 compressions of fixed-form blocks (the previous 20-byte
// result and its padding). Two engines run those compressions: the processor's SHA instructions
// (x86 SHA extensions, two output blocks interleaved so that their rounds overlap) and OpenSSL's
// SHA-1 block function (which picks the fastest code the processor allows). Both give exactly what
// PKCS5_PBKDF2_HMAC gives.

#include <cstdint>
#include <span>
#include <stdexcept>

namespace qvs {

enum class TPBKDF2Engine {
  Automatic,        // the SHA instructions when the processor has them, otherwise OpenSSL
  SHAInstructions,  // only on a processor with the SHA extensions (see HasSHAInstructions)
  OpenSSL,
};

// Whether this processor has the SHA extensions (with SSSE3 and SSE4.1) that the engine needs.
bool HasSHAInstructions();

// Fills `derived` with the key PBKDF2-HMAC-SHA1 derives from the password and the salt (any
// lengths; only the 20-byte blocks the length needs are computed). Throws std::invalid_argument
// when iterations is 0 or the SHA instructions are asked for on a processor without them.
void PBKDF2HMACSHA1(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                    unsigned iterations, std::span<std::uint8_t> derived,
                    TPBKDF2Engine engine = TPBKDF2Engine::Automatic);

}  // namespace qvs
