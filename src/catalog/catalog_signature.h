// The catalog's detached signature: the catalog's own address plus ".sig", made with
// `openssl dgst -sha256 -sign KEY.pem` (RSA or EC keys; Ed25519 with `openssl pkeyutl
// -sign -rawin`), checked against the public keys the administrator installs as PEM files in
// /etc/korvane-vad/catalog-keys/. When any key is installed, a catalog without a signature
// that one of them verifies is refused.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class CatalogKeys {
 public:
  // The keys in `folder` (every *.pem file, in name order). Files that hold no public key are
  // listed in problems() and not used.
  static CatalogKeys load(const std::filesystem::path& folder);
  ~CatalogKeys();
  CatalogKeys(CatalogKeys&&) noexcept;
  CatalogKeys& operator=(CatalogKeys&&) noexcept;

  // True when any *.pem file is installed, even one that holds no key: a damaged key file
  // must not turn the check off.
  bool required() const { return required_; }
  const std::vector<std::string>& problems() const { return problems_; }

  // True when one of the keys verifies `signature` over `data`.
  bool verifies(const std::string& data, const std::string& signature) const;

 private:
  CatalogKeys();
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::vector<std::string> problems_;
  bool required_ = false;
};

// The folder of the catalog keys: catalog-keys/ in the machine's configuration folder.
std::filesystem::path catalogKeysDir();

}  // namespace korvane
