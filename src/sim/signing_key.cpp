/*
 * Wraps one RSA-3072 EVP_PKEY in a shared_ptr, so copies of a SigningKey share the same key. The
 * key is obtained through generate, fromPem or load, exported through pem and save, and used
 * through modulus and sign. fromPem refuses any key that is not RSA with 3072 bits and exponent
 * 65537, so a loaded key matches the dock's 384-byte blocks. save writes the unencrypted PEM
 * through an owner-only temporary file that is renamed over the target. sign uses the same PSS
 * parameters as verifyPssSignature.
 */
#include "sim/signing_key.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "sim/openssl_handles.h"
#include "sim/signature_check.h"

namespace korvane::sim {
namespace {

constexpr unsigned kKeyBits = 3072;
constexpr unsigned long kPublicExponent = 65537;

// EVP_PKEY_free becomes the deleter, so the key is freed when the last SigningKey sharing it is
// destroyed.
std::shared_ptr<EVP_PKEY> share(EVP_PKEY* key) { return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free); }

// write may take fewer bytes than asked, so the loop advances past what was written. An
// interruption by a signal (EINTR) is retried, and any other error fails.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes a secret so that only its owner can ever read it: the text goes into a new file that
// mkostemp creates with mode 0600, which then replaces the target. An existing file's wider
// mode never applies, and no reader sees a half-written key.
bool writeOwnerOnlyFile(const std::filesystem::path& file, std::string_view text) {
  // mkostemp replaces the six X characters. The temporary file sits next to the target, so the
  // rename only swaps names within one directory.
  std::string temporary = file.string() + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // fsync runs before the rename, so the target name is only switched once the new contents have
  // been flushed.
  const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (written && closed && std::rename(temporary.c_str(), file.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

// EVP_PKEY_get_bn_param allocates a fresh BIGNUM that the caller must free, hence the owning
// wrapper.
std::optional<unsigned long> publicExponent(EVP_PKEY* key) {
  BIGNUM* e = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) != 1) return std::nullopt;
  OpenSslPtr<BIGNUM> owned(e);
  return BN_get_word(e);
}

}  // namespace

std::optional<SigningKey> SigningKey::generate() {
  OpenSslPtr<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  // No exponent is set here, so OpenSSL's default of 65537 applies.
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), static_cast<int>(kKeyBits)) != 1) {
    return std::nullopt;
  }
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_generate(context.get(), &key) != 1) return std::nullopt;
  return SigningKey(share(key));
}

std::optional<SigningKey> SigningKey::fromPem(std::string_view pem, std::string& error) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  EVP_PKEY* raw = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (raw == nullptr) {
    error = "not a PEM private key";
    return std::nullopt;
  }
  auto key = share(raw);
  // Any other key type, size or exponent is refused, because the dock's check only works with a
  // 384-byte modulus and e = 65537.
  if (!EVP_PKEY_is_a(key.get(), "RSA") || EVP_PKEY_get_bits(key.get()) != static_cast<int>(kKeyBits) ||
      publicExponent(key.get()) != kPublicExponent) {
    error = "the key must be RSA-3072 with public exponent 65537";
    return std::nullopt;
  }
  return SigningKey(std::move(key));
}

std::optional<SigningKey> SigningKey::load(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read key file " + file.string();
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto key = fromPem(text.str(), error);
  // The file name is prefixed to the reason fromPem gave.
  if (!key) error = file.string() + ": " + error;
  return key;
}

std::string SigningKey::pem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  // Passing a null cipher writes the private key unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  // The data pointer points into the BIO's memory, so it is copied into the string before the BIO
  // is freed.
  return std::string(data, static_cast<std::size_t>(length));
}

bool SigningKey::save(const std::filesystem::path& file, std::string& error) const {
  const auto text = pem();
  if (text.empty() || !writeOwnerOnlyFile(file, text)) {
    error = "cannot write key file " + file.string();
    return false;
  }
  return true;
}

Bytes SigningKey::modulus() const {
  BIGNUM* n = nullptr;
  if (EVP_PKEY_get_bn_param(key_.get(), OSSL_PKEY_PARAM_RSA_N, &n) != 1) return {};
  OpenSslPtr<BIGNUM> owned(n);
  Bytes bytes(kRsaBlockLength);
  // BN_bn2binpad left-pads with zeros to exactly 384 bytes, so a modulus with leading zero bytes
  // still fills the whole block.
  if (BN_bn2binpad(n, bytes.data(), static_cast<int>(bytes.size())) < 0) return {};
  return bytes;
}

Bytes SigningKey::sign(std::span<const std::uint8_t> message) const {
  OpenSslPtr<EVP_MD_CTX> digest(EVP_MD_CTX_new());
  EVP_PKEY_CTX* keyContext = nullptr;  // owned by the digest context
  if (!digest ||
      EVP_DigestSignInit_ex(digest.get(), &keyContext, "SHA256", nullptr, nullptr, key_.get(), nullptr) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md_name(keyContext, "SHA256", nullptr) != 1 ||
      EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, kPssSaltLength) != 1) {
    return {};
  }
  std::size_t length = 0;
  // The first call, with a null buffer, only reports the largest possible signature length. The
  // second call signs, and the resize keeps only the length actually written.
  if (EVP_DigestSign(digest.get(), nullptr, &length, message.data(), message.size()) != 1) return {};
  Bytes signature(length);
  if (EVP_DigestSign(digest.get(), signature.data(), &length, message.data(), message.size()) != 1) return {};
  signature.resize(length);
  return signature;
}

}  // namespace korvane::sim
