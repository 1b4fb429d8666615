/*
 * Loads public keys from a folder of PEM files and checks a detached signature against them with
 * OpenSSL. load() lists the folder and sorts the .pem files. It parses each one into an owned
 * EVP_PKEY and records a problem sentence for every entry it skips or cannot use. required_ comes
 * from whether any .pem name is present, or whether the folder exists but cannot be listed.
 * verifies() then tries the loaded keys in order and accepts on the first that matches. The header
 * sees Keys only as a declared struct, so its users need no OpenSSL headers.
 */
#include "catalog/catalog_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>

#include "catalog/catalog_config.h"

namespace korvane {

// Outside the anonymous namespace: CatalogKeys::Keys holds them.
struct FreeCatalogKey {
  // Lets unique_ptr release each key with EVP_PKEY_free when the key list is destroyed.
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using CatalogKey = std::unique_ptr<EVP_PKEY, FreeCatalogKey>;

namespace {

namespace fs = std::filesystem;

struct FreeContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Returns null when the file cannot be opened or holds no PEM public key. The file is closed in
// both parse outcomes, and the returned key owns itself.
CatalogKey readPublicKey(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  CatalogKey key(PEM_read_PUBKEY(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return key;
}

// Ed25519 and Ed448 sign the message itself; the other kinds a SHA-256 digest of it.
const EVP_MD* digestFor(EVP_PKEY* key) {
  // A null digest is what EVP_DigestVerifyInit takes for the one-shot Ed algorithms.
  const int type = EVP_PKEY_get_base_id(key);
  return type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448 ? nullptr : EVP_sha256();
}

// Builds a fresh context for each key. A failure to allocate it or to initialise it, for example a
// key type that does not fit the digest, counts as not verifying rather than as an error.
// EVP_DigestVerify returns 1 only for a valid signature, so 0 and negative results both give
// false.
bool keyVerifies(EVP_PKEY* key, const std::string& data, const std::string& signature) {
  const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digestFor(key), nullptr, key) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

}  // namespace

struct CatalogKeys::Keys {
  std::vector<CatalogKey> list;
};

// Private, so only load() makes instances; keys_ is allocated here, which verifies() relies on.
CatalogKeys::CatalogKeys() : keys_(std::make_unique<Keys>()) {}
CatalogKeys::~CatalogKeys() = default;
// Defaulted here, where Keys is complete, because unique_ptr<Keys> needs the full type to destroy
// it.
CatalogKeys::CatalogKeys(CatalogKeys&&) noexcept = default;
CatalogKeys& CatalogKeys::operator=(CatalogKeys&&) noexcept = default;

CatalogKeys CatalogKeys::load(const fs::path& folder) {
  CatalogKeys keys;
  std::vector<fs::path> files;
  std::error_code error;
  // The error_code overload sets error instead of throwing, and the loop then runs no times.
  // Non-.pem entries, subfolders included, are reported but do not count towards required_.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".pem") {
      files.push_back(entry.path());
    } else {
      keys.problems_.push_back(entry.path().string() + " is not a *.pem file; it is not used as a catalog key");
    }
  }
  std::sort(files.begin(), files.end());
  // Set before any file is parsed, so a .pem file that fails to parse still keeps the check on.
  keys.required_ = !files.empty();
  // A folder that is there but cannot be listed keeps the check on: its keys may be in it.
  if (error && error != std::errc::no_such_file_or_directory) {
    keys.required_ = true;
    keys.problems_.push_back("the catalog keys in " + folder.string() + " cannot be read (" + error.message() +
                             "); every catalog is refused until they can");
  }
  for (const auto& file : files) {
    if (CatalogKey key = readPublicKey(file)) {
      keys.keys_->list.push_back(std::move(key));
    } else {
      keys.problems_.push_back(file.string() + " holds no public key in PEM form; it is not used");
    }
  }
  return keys;
}

// With an empty key list any_of returns false.
bool CatalogKeys::verifies(const std::string& data, const std::string& signature) const {
  return std::any_of(keys_->list.begin(), keys_->list.end(),
                     [&](const CatalogKey& key) { return keyVerifies(key.get(), data, signature); });
}

fs::path catalogKeysDir() { return machineConfigDir() / "catalog-keys"; }

}  // namespace korvane
