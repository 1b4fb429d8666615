/*
 * Checks an RSA-PSS signature the way the dock does. The 384-byte modulus becomes an OpenSSL
 * public key with e = 65537. A digest-verify context set up for SHA-256, MGF1 SHA-256 and a
 * 32-byte salt then checks the signature over the whole message.
 */
#include "sim/signature_check.h"

#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include "sim/openssl_handles.h"

namespace korvane::sim {
namespace {

constexpr unsigned long kPublicExponent = 65537;

// BN_bin2bn reads the modulus as a big-endian unsigned integer. Any failure along the way yields a
// null key, which the caller treats as a failed check.
OpenSslPtr<EVP_PKEY> publicKeyFromModulus(std::span<const std::uint8_t> modulus) {
  OpenSslPtr<BIGNUM> n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
  OpenSslPtr<BIGNUM> e(BN_new());
  OpenSslPtr<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
  if (!n || !e || !builder || BN_set_word(e.get(), kPublicExponent) != 1) return nullptr;
  if (OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1) {
    return nullptr;
  }
  OpenSslPtr<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
  // The key is built from the raw n and e parameters through the provider API, not decoded from a
  // key encoding.
  OpenSslPtr<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return nullptr;
  return OpenSslPtr<EVP_PKEY>(key);
}

}  // namespace

bool verifyPssSignature(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> signature,
                        std::span<const std::uint8_t> message) {
  // Wrong-length inputs are refused before any OpenSSL work is done.
  if (modulus.size() != kRsaBlockLength || signature.size() != kRsaBlockLength) return false;
  const auto key = publicKeyFromModulus(modulus);
  OpenSslPtr<EVP_MD_CTX> digest(EVP_MD_CTX_new());
  if (!key || !digest) return false;
  EVP_PKEY_CTX* keyContext = nullptr;  // owned by the digest context
  if (EVP_DigestVerifyInit_ex(digest.get(), &keyContext, "SHA256", nullptr, nullptr, key.get(), nullptr) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md_name(keyContext, "SHA256", nullptr) != 1 ||
      EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, kPssSaltLength) != 1) {
    return false;
  }
  // EVP_DigestVerify returns 1 only for a valid signature; 0 (mismatch) and negative values
  // (errors) both give false.
  return EVP_DigestVerify(digest.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace korvane::sim
