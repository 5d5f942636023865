// PBKDF2-HMAC-SHA1 on every engine this processor runs, against OpenSSL's PKCS5_PBKDF2_HMAC. The
// first byte gives the iterations (1 to 8), the second the key length (1 to 128), the third where
// the password ends and the salt begins in the rest.

#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "crypto/PBKDF2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvs;
  if (size < 3) return 0;
  const unsigned iterations = 1 + data[0] % 8;
  const std::size_t keySize = 1 + data[1] % 128;
  const std::span<const std::uint8_t> rest(data + 3, size - 3);
  const std::size_t split = rest.empty() ? 0 : data[2] % (rest.size() + 1);
  const auto password = rest.first(split), salt = rest.subspan(split);
  std::vector<std::uint8_t> expected(keySize);
  if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha1(),
                        static_cast<int>(keySize), expected.data()) != 1)
    std::abort();
  std::vector<TPBKDF2Engine> engines{TPBKDF2Engine::OpenSSL, TPBKDF2Engine::Automatic};
  if (HasSHAInstructions()) engines.push_back(TPBKDF2Engine::SHAInstructions);
  for (const TPBKDF2Engine engine : engines) {
    std::vector<std::uint8_t> key(keySize);
    PBKDF2HMACSHA1(password, salt, iterations, key, engine);
    if (key != expected) std::abort();
  }
  return 0;
}
