// The pack signer on the Windows cryptography services: keys live in a
// throw-away key container of the RSA provider. PEM files hold PKCS #8: the
// certificate services decode the RSA key inside, while the key's DER and
// the thin PKCS #8 wrapper around it are written and read here, since not
// every implementation of those services encodes them.
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/Error.h"
#include "qelpack/PackSigner.h"

namespace qel::pack_tool {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// The AlgorithmIdentifier of rsaEncryption (1.2.840.113549.1.1.1) with NULL
// parameters, as DER.
constexpr uint8_t kRsaAlgorithm[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                     0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};

[[noreturn]] void Fail(const std::string& what) {
  throw EQelError(what + " (error " + std::to_string(GetLastError()) + ")");
}

// Memory the certificate services allocated for a decoded or encoded object.
struct TLocalFree {
  void operator()(void* memory) const { LocalFree(memory); }
};
using TLocalBytes = std::unique_ptr<BYTE, TLocalFree>;

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot open " + path);
  std::vector<uint8_t> bytes;
  uint8_t piece[4096];
  DWORD got = 0;
  while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0)
    bytes.insert(bytes.end(), piece, piece + got);
  CloseHandle(file);
  return bytes;
}

void WriteWholeFile(const std::string& path, const std::string& text) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot create " + path);
  DWORD written = 0;
  const bool whole = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                     written == text.size();
  CloseHandle(file);
  if (!whole) Fail("cannot write " + path);
}

// An ASN.1 object read by CryptDecodeObjectEx into memory it allocates.
TLocalBytes Decode(LPCSTR type, const std::vector<uint8_t>& der, DWORD& size) {
  BYTE* decoded = nullptr;
  if (!CryptDecodeObjectEx(kEncoding, type, der.data(), static_cast<DWORD>(der.size()),
                           CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size))
    Fail("cannot read the key");
  return TLocalBytes(decoded);
}

// Reads one DER element's header at `at`: its tag, and the span of its
// content. Raises EQelError when it does not fit in `der`.
std::span<const uint8_t> DerElement(std::span<const uint8_t> der, size_t& at, uint8_t tag) {
  if (at + 2 > der.size() || der[at] != tag) throw EQelError("not a PKCS #8 key");
  size_t length = der[at + 1];
  at += 2;
  if (length & 0x80) {
    const size_t bytes = length & 0x7F;
    if (bytes == 0 || bytes > 4 || at + bytes > der.size()) throw EQelError("not a PKCS #8 key");
    length = 0;
    for (size_t i = 0; i < bytes; ++i) length = (length << 8) | der[at++];
  }
  if (length > der.size() - at) throw EQelError("not a PKCS #8 key");
  const std::span<const uint8_t> content = der.subspan(at, length);
  at += length;
  return content;
}

// PrivateKeyInfo ::= SEQUENCE { version, AlgorithmIdentifier, OCTET STRING }:
// the RSA key's DER, once the algorithm is checked to be RSA.
std::vector<uint8_t> UnwrapPkcs8(std::span<const uint8_t> der) {
  size_t at = 0;
  const std::span<const uint8_t> info = DerElement(der, at, 0x30);
  size_t inside = 0;
  DerElement(info, inside, 0x02);  // version
  const size_t algorithm_start = inside;
  DerElement(info, inside, 0x30);
  const std::span<const uint8_t> algorithm = info.subspan(algorithm_start, inside - algorithm_start);
  if (!std::equal(algorithm.begin(), algorithm.end(), std::begin(kRsaAlgorithm), std::end(kRsaAlgorithm)))
    throw EQelError("not an RSA key");
  const std::span<const uint8_t> key = DerElement(info, inside, 0x04);
  return {key.begin(), key.end()};
}

void PutDerHeader(std::vector<uint8_t>& out, uint8_t tag, size_t length) {
  out.push_back(tag);
  if (length < 0x80) {
    out.push_back(static_cast<uint8_t>(length));
    return;
  }
  uint8_t bytes[4];
  int count = 0;
  for (size_t rest = length; rest != 0; rest >>= 8) bytes[count++] = static_cast<uint8_t>(rest);
  out.push_back(static_cast<uint8_t>(0x80 | count));
  while (count > 0) out.push_back(bytes[--count]);
}

// A DER INTEGER of a non-negative number held least significant byte first.
void PutDerInteger(std::vector<uint8_t>& out, std::span<const uint8_t> little_endian) {
  std::vector<uint8_t> big(little_endian.rbegin(), little_endian.rend());
  const auto first = std::find_if(big.begin(), big.end(), [](uint8_t b) { return b != 0; });
  big.erase(big.begin(), first);
  if (big.empty() || (big.front() & 0x80)) big.insert(big.begin(), 0);
  PutDerHeader(out, 0x02, big.size());
  out.insert(out.end(), big.begin(), big.end());
}

// RSAPrivateKey ::= SEQUENCE { 0, n, e, d, p, q, d mod (p-1), d mod (q-1),
// q^-1 mod p } from a private-key blob, which holds n, p, q, the two
// exponents, the coefficient and d after its headers.
std::vector<uint8_t> RsaKeyDer(const std::vector<uint8_t>& blob) {
  const auto* rsa = reinterpret_cast<const RSAPUBKEY*>(blob.data() + sizeof(BLOBHEADER));
  const size_t whole = rsa->bitlen / 8;
  const size_t half = rsa->bitlen / 16;
  if (blob.size() < sizeof(BLOBHEADER) + sizeof(RSAPUBKEY) + whole * 2 + half * 5)
    throw EQelError("cannot export the key");
  std::span<const uint8_t> rest(blob.data() + sizeof(BLOBHEADER) + sizeof(RSAPUBKEY),
                                blob.size() - sizeof(BLOBHEADER) - sizeof(RSAPUBKEY));
  const auto take = [&rest](size_t size) {
    const std::span<const uint8_t> part = rest.first(size);
    rest = rest.subspan(size);
    return part;
  };
  const auto modulus = take(whole), prime1 = take(half), prime2 = take(half);
  const auto exponent1 = take(half), exponent2 = take(half), coefficient = take(half);
  const auto private_exponent = take(whole);
  const uint8_t public_exponent[4] = {static_cast<uint8_t>(rsa->pubexp), static_cast<uint8_t>(rsa->pubexp >> 8),
                                      static_cast<uint8_t>(rsa->pubexp >> 16),
                                      static_cast<uint8_t>(rsa->pubexp >> 24)};
  std::vector<uint8_t> content = {0x02, 0x01, 0x00};
  for (const std::span<const uint8_t> number :
       {modulus, std::span<const uint8_t>(public_exponent), private_exponent, prime1, prime2, exponent1,
        exponent2, coefficient})
    PutDerInteger(content, number);
  std::vector<uint8_t> der;
  PutDerHeader(der, 0x30, content.size());
  der.insert(der.end(), content.begin(), content.end());
  return der;
}

std::vector<uint8_t> WrapPkcs8(const std::vector<uint8_t>& rsa_der) {
  std::vector<uint8_t> content = {0x02, 0x01, 0x00};  // version 0
  content.insert(content.end(), std::begin(kRsaAlgorithm), std::end(kRsaAlgorithm));
  PutDerHeader(content, 0x04, rsa_der.size());
  content.insert(content.end(), rsa_der.begin(), rsa_der.end());
  std::vector<uint8_t> der;
  PutDerHeader(der, 0x30, content.size());
  der.insert(der.end(), content.begin(), content.end());
  return der;
}

}  // namespace

struct TPackSigner::TState {
  HCRYPTPROV Provider = 0;
  HCRYPTKEY Key = 0;
  ~TState() {
    if (Key != 0) CryptDestroyKey(Key);
    if (Provider != 0) CryptReleaseContext(Provider, 0);
  }

  void Open() {
    if (!CryptAcquireContextA(&Provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
      Fail("cannot open the RSA provider");
  }

  std::vector<uint8_t> Export(DWORD blob_type) const {
    DWORD size = 0;
    if (!CryptExportKey(Key, 0, blob_type, 0, nullptr, &size)) Fail("cannot export the key");
    std::vector<uint8_t> blob(size);
    if (!CryptExportKey(Key, 0, blob_type, 0, blob.data(), &size)) Fail("cannot export the key");
    blob.resize(size);
    return blob;
  }
};

TPackSigner::TPackSigner(std::unique_ptr<TState> state) : State_(std::move(state)) {}
TPackSigner::~TPackSigner() = default;

std::unique_ptr<TPackSigner> TPackSigner::Generate() {
  auto state = std::make_unique<TState>();
  state->Open();
  if (!CryptGenKey(state->Provider, AT_SIGNATURE, (DWORD{kKeyBits} << 16) | CRYPT_EXPORTABLE,
                   &state->Key))
    Fail("cannot generate an RSA key");
  return std::unique_ptr<TPackSigner>(new TPackSigner(std::move(state)));
}

std::unique_ptr<TPackSigner> TPackSigner::Load(const std::string& pem_path) {
  const std::vector<uint8_t> pem = ReadWholeFile(pem_path);
  DWORD der_size = 0;
  if (!CryptStringToBinaryA(reinterpret_cast<const char*>(pem.data()), static_cast<DWORD>(pem.size()),
                            CRYPT_STRING_BASE64HEADER, nullptr, &der_size, nullptr, nullptr))
    throw EQelError(pem_path + " holds no PEM key");
  std::vector<uint8_t> der(der_size);
  if (!CryptStringToBinaryA(reinterpret_cast<const char*>(pem.data()), static_cast<DWORD>(pem.size()),
                            CRYPT_STRING_BASE64HEADER, der.data(), &der_size, nullptr, nullptr))
    throw EQelError(pem_path + " holds no PEM key");
  der.resize(der_size);

  // PKCS #8 wraps the RSA key, which decodes straight into a private-key blob.
  const std::vector<uint8_t> rsa_der = UnwrapPkcs8(der);
  DWORD blob_size = 0;
  const TLocalBytes blob = Decode(PKCS_RSA_PRIVATE_KEY, rsa_der, blob_size);
  auto* header = reinterpret_cast<BLOBHEADER*>(blob.get());
  header->aiKeyAlg = CALG_RSA_SIGN;
  const auto* rsa = reinterpret_cast<const RSAPUBKEY*>(blob.get() + sizeof(BLOBHEADER));
  if (rsa->bitlen != kKeyBits)
    throw EQelError(pem_path + ": the key must have " + std::to_string(kKeyBits) + " bits");

  auto state = std::make_unique<TState>();
  state->Open();
  if (!CryptImportKey(state->Provider, blob.get(), blob_size, 0, CRYPT_EXPORTABLE, &state->Key))
    Fail("cannot import the key of " + pem_path);
  return std::unique_ptr<TPackSigner>(new TPackSigner(std::move(state)));
}

void TPackSigner::SavePrivateKey(const std::string& pem_path) const {
  const std::vector<uint8_t> blob = State_->Export(PRIVATEKEYBLOB);
  const std::vector<uint8_t> der = WrapPkcs8(RsaKeyDer(blob));

  DWORD length = 0;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCR;
  if (!CryptBinaryToStringA(der.data(), static_cast<DWORD>(der.size()), flags, nullptr, &length))
    Fail("cannot write the key");
  std::string base64(length, '\0');
  if (!CryptBinaryToStringA(der.data(), static_cast<DWORD>(der.size()), flags, base64.data(), &length))
    Fail("cannot write the key");
  base64.resize(length);
  WriteWholeFile(pem_path, "-----BEGIN PRIVATE KEY-----\n" + base64 + "-----END PRIVATE KEY-----\n");
}

std::vector<uint8_t> TPackSigner::PublicBlob() const {
  std::vector<uint8_t> blob = State_->Export(PUBLICKEYBLOB);
  // The library's blob names the signature algorithm, whatever the provider says.
  reinterpret_cast<BLOBHEADER*>(blob.data())->aiKeyAlg = CALG_RSA_SIGN;
  return blob;
}

std::vector<uint8_t> TPackSigner::Sign(std::span<const uint8_t> data) const {
  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(State_->Provider, CALG_SHA1, 0, 0, &hash)) Fail("cannot sign");
  DWORD length = 0;
  const bool signed_ok =
      CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0) &&
      CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, nullptr, &length);
  std::vector<uint8_t> signature(length);
  // Already least significant byte first, as the library reads signatures.
  const bool made = signed_ok && CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, signature.data(), &length);
  CryptDestroyHash(hash);
  if (!made) Fail("cannot sign");
  signature.resize(length);
  return signature;
}

}  // namespace qel::pack_tool
