/*
 * Tests CatalogKeys, which loads public keys from a folder and checks catalog signatures against
 * them. Keys are generated in-process with OpenSSL and written as PEM public keys. Signatures are
 * made the way openssl dgst -sha256 -sign makes them, once with an EC P-256 key and once with an
 * Ed25519 key.
 */
#include "catalog/catalog_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "update/temp_dir.h"

namespace korvane {
namespace {

using testing::TempDir;

// Deleter for Key, so each generated OpenSSL key is freed when its Key goes out of scope.
struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;

// An EC key needs a curve name as an extra argument; ED25519 takes none.
Key makeKey(const char* type) {
  return Key(std::string(type) == "EC" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")
                                       : EVP_PKEY_Q_keygen(nullptr, nullptr, type));
}

void writePublicKey(const Key& key, const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // Only the public half reaches the folder; the private half stays in the Key and is used to
  // sign.
  PEM_write_PUBKEY(file, key.get());
  std::fclose(file);
}

// Signs as `openssl dgst -sha256 -sign` does (Ed25519: the message itself).
std::string sign(const Key& key, const std::string& data) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Ed25519 signs the message itself, so no digest is given for it; any other key signs over
  // SHA-256.
  const bool ed = EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_ED25519;
  EVP_DigestSignInit(context, nullptr, ed ? nullptr : EVP_sha256(), nullptr, key.get());
  std::size_t length = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // This first call, with no output buffer, only reports the largest possible length. The second
  // call writes the signature and sets length to its real size, which can be smaller (EC
  // signatures vary in length), hence the resize afterwards.
  EVP_DigestSign(context, nullptr, &length, bytes, data.size());
  std::string signature(length, '\0');
  EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length, bytes, data.size());
  EVP_MD_CTX_free(context);
  signature.resize(length);
  return signature;
}

TEST(CatalogSignature, AnInstalledKeyVerifiesItsSignatureAndNothingElse) {
  const std::string catalog = R"({"schema": 1, "firmware": []})";
  for (const char* type : {"EC", "ED25519"}) {
    TempDir keys;
    const Key key = makeKey(type);
    // A second key of the same type that is never installed, so its signature must fail.
    const Key stranger = makeKey(type);
    writePublicKey(key, keys.path() / "org.pem");
    const auto installed = CatalogKeys::load(keys.path());
    EXPECT_TRUE(installed.required()) << type;
    EXPECT_TRUE(installed.problems().empty()) << type;
    EXPECT_TRUE(installed.verifies(catalog, sign(key, catalog))) << type;
    EXPECT_FALSE(installed.verifies(catalog + " ", sign(key, catalog))) << type << ": a changed catalog";
    EXPECT_FALSE(installed.verifies(catalog, sign(stranger, catalog))) << type << ": another key";
    EXPECT_FALSE(installed.verifies(catalog, "")) << type;
  }
}

TEST(CatalogSignature, NoKeysNoCheckButADamagedKeyFileKeepsTheCheckOn) {
  TempDir keys;
  EXPECT_FALSE(CatalogKeys::load(keys.path()).required());
  EXPECT_FALSE(CatalogKeys::load(keys.path() / "missing").required());
  // A file that is not a PEM key is not a key: on its own it leaves the check off.
  keys.write("README", "not a key");
  EXPECT_FALSE(CatalogKeys::load(keys.path()).required());
  // The PEM markers are present but the content does not decode. That still turns the check on,
  // with no usable key, so nothing verifies.
  keys.write("broken.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  const auto loaded = CatalogKeys::load(keys.path());
  EXPECT_TRUE(loaded.required());
  ASSERT_EQ(loaded.problems().size(), 2u);  // the README is named as not used, the damaged key too
  const auto named = [&](const char* file) {
    return std::any_of(loaded.problems().begin(), loaded.problems().end(),
                       [&](const std::string& problem) { return problem.find(file) != std::string::npos; });
  };
  EXPECT_TRUE(named("broken.pem"));
  EXPECT_TRUE(named("README"));
  EXPECT_FALSE(loaded.verifies("anything", "anything"));
}

}  // namespace
}  // namespace korvane
