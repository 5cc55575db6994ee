/*
 * Signs update archives with Ed25519 and checks them before use. Signing hashes the archive,
 * writes version, size and digest as a short text manifest, and signs that text; the signature
 * file holds both. Checking goes the other way: it parses the file, verifies the signature over
 * the manifest and only then compares the manifest with the offer and the archive. manifestText()
 * defines the signed bytes for both sides, so a change there makes existing signature files fail.
 * PublishUpdate() puts archive, signature and version file together in one folder.
 */
#include "update/UpdateSignature.h"

#include "base/ProgramFolder.h"
#include "update/VersionFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace tv {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The fixed length of an Ed25519 signature; it sizes the buffer for signing and is the only length
// accepted when checking.
constexpr int SignatureBytes = 64;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool readAll(const QString& path, QByteArray& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// Gives null for a file that cannot be read, is not PEM or holds another key type, so callers need
// only one test.
Pkey readKey(const QString& path, bool isPrivate)
{
    QByteArray pem;
    if (!readAll(path, pem))
        return nullptr;
    // The memory BIO reads pem in place without copying, so pem must live longer than bio.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    EVP_PKEY* key = isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                              : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    if (key && EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return Pkey(key);
}

// The signed part of a signature file: a format line, the version, the size
// in bytes and the SHA-256 digest in lower-case hexadecimal, each ending in LF.
QByteArray manifestText(const UpdateManifest& m)
{
    return QByteArrayLiteral("Tallyvane update\n") + m.version.toUtf8() + '\n' + QByteArray::number(m.size) + '\n'
           + m.sha256.toHex() + '\n';
}

// The manifest lines, then the signature in Base64 on a line of its own.
bool parseSignatureFile(const QByteArray& file, UpdateManifest& manifest, QByteArray& signedText, QByteArray& signature)
{
    // Five lines that each end in LF split into six pieces, the last one empty; a missing final LF
    // or extra text fails here.
    const QList<QByteArray> lines = file.split('\n');
    if (lines.size() != 6 || !lines.at(5).isEmpty() || lines.at(0) != "Tallyvane update")
        return false;
    manifest.version = QString::fromUtf8(lines.at(1));
    // At most 18 digits: 999999999999999999 still fits in a qint64, so the conversion cannot
    // overflow.
    const QByteArray& size = lines.at(2);
    if (size.isEmpty() || size.size() > 18
        || !std::all_of(size.cbegin(), size.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    manifest.size = size.toLongLong();
    // fromHex() skips characters that are not hexadecimal, so the digest is encoded again and
    // compared; upper-case digits fail this as well.
    manifest.sha256 = QByteArray::fromHex(lines.at(3));
    if (manifest.sha256.size() != 32 || manifest.sha256.toHex() != lines.at(3))
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(lines.at(4), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != SignatureBytes)
        return false;
    signature = decoded.decoded;
    // The manifest is rebuilt and must equal the start of the file byte for byte. A size written
    // "007" is read as 7, gives a different text and is rejected, so a manifest has one accepted
    // spelling.
    signedText = manifestText(manifest);
    return signedText == file.left(signedText.size());
}

bool digestFile(const QString& path, qint64& size, QByteArray& sha256)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The file is hashed as a stream, so a large archive is not loaded into memory whole; size and
    // digest come from the same read.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return false;
    size = f.pos(); // the bytes hashed
    sha256 = hash.result();
    return true;
}

bool writeBio(const QString& path, BIO* bio, bool ownerOnly)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // QSaveFile writes to a temporary file and replaces the target on commit(), which also reports
    // an earlier failed write.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Set before the data is written, so the private key is not readable by others in between.
    if (ownerOnly)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(data, n);
    return f.commit();
}

} // namespace

QString UpdatePublicKeyPath(const QString& programFolder)
{
    return SystemFolderOf(programFolder) + QStringLiteral("update-public.pem");
}

bool GenerateUpdateKeyPair(const QString& privateKeyPath, const QString& publicKeyPath, QString* error)
{
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                               &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_keygen(ctx.get(), &raw) <= 0) {
        setError(error, QStringLiteral("Unable to generate a key pair."));
        return false;
    }
    Pkey key(raw);
    std::unique_ptr<BIO, BioFree> priv(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, BioFree> pub(BIO_new(BIO_s_mem()));
    // Both keys are encoded in memory before either file is written, so an encoding error leaves
    // existing files alone. The null cipher means the private PEM is not encrypted.
    if (!priv || !pub || PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) <= 0
        || PEM_write_bio_PUBKEY(pub.get(), key.get()) <= 0) {
        setError(error, QStringLiteral("Unable to encode the key pair."));
        return false;
    }
    if (!writeBio(privateKeyPath, priv.get(), true)) {
        setError(error, QStringLiteral("Unable to write ") + privateKeyPath);
        return false;
    }
    if (!writeBio(publicKeyPath, pub.get(), false)) {
        setError(error, QStringLiteral("Unable to write ") + publicKeyPath);
        return false;
    }
    return true;
}

bool SignUpdateFile(const QString& archivePath, const QString& version, const QString& privateKeyPath,
                    const QString& signaturePath, QString* error)
{
    // The manifest is split at line ends, so a line break in the version would shift the size and
    // digest lines.
    if (version.isEmpty() || version.contains(QLatin1Char('\n')) || version.contains(QLatin1Char('\r'))) {
        setError(error, QStringLiteral("The version text must be one line."));
        return false;
    }
    Pkey key = readKey(privateKeyPath, true);
    if (!key) {
        setError(error, QStringLiteral("Unable to read the Ed25519 private key ") + privateKeyPath);
        return false;
    }
    UpdateManifest manifest;
    manifest.version = version;
    if (!digestFile(archivePath, manifest.size, manifest.sha256)) {
        setError(error, QStringLiteral("Unable to read ") + archivePath);
        return false;
    }
    const QByteArray text = manifestText(manifest);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned char sig[SignatureBytes];
    size_t sigLen = sizeof sig;
    // Ed25519 takes no separate digest, hence the null type, and signs the whole text in one call.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) <= 0
        || EVP_DigestSign(ctx.get(), sig, &sigLen, reinterpret_cast<const unsigned char*>(text.constData()),
                          size_t(text.size()))
               <= 0) {
        setError(error, QStringLiteral("Unable to sign ") + archivePath);
        return false;
    }
    const QByteArray file = text + QByteArray(reinterpret_cast<const char*>(sig), qsizetype(sigLen)).toBase64() + '\n';
    QSaveFile out(signaturePath);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit()) {
        setError(error, QStringLiteral("Unable to write ") + signaturePath);
        return false;
    }
    return true;
}

// Checks run from the key to the archive and the first failure fills reason; ok turns true only
// after the last.
SignatureCheck VerifyUpdateSignature(const QString& archivePath, const QString& signaturePath,
                                     const QString& publicKeyPath, const QString& offeredVersion, qint64 offeredSize)
{
    SignatureCheck check;
    const QString invalid =
        QStringLiteral("The signature of the update archive is not valid; the archive was not applied.");
    if (!QFileInfo(publicKeyPath).isFile()) {
        check.reason = QStringLiteral("The update key is missing: ") + QDir::toNativeSeparators(publicKeyPath);
        return check;
    }
    Pkey key = readKey(publicKeyPath, false);
    if (!key) {
        check.reason =
            QStringLiteral("The update key is not an Ed25519 public key: ") + QDir::toNativeSeparators(publicKeyPath);
        return check;
    }
    const QFileInfo sigInfo(signaturePath);
    QByteArray file;
    if (!sigInfo.isFile()) {
        check.reason =
            QStringLiteral("The update archive is not signed (no ") + sigInfo.fileName() + QStringLiteral(").");
        return check;
    }
    UpdateManifest manifest;
    QByteArray text, sig;
    // The size is tested before the file is read, so an oversized one is not loaded.
    if (sigInfo.size() > MaxSignatureFileBytes || !readAll(signaturePath, file)
        || !parseSignatureFile(file, manifest, text, sig)) {
        check.reason = invalid;
        return check;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // EVP_DigestVerify() returns 1 for a match, 0 for a mismatch and may return a negative number
    // for an error, so only 1 is accepted.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) <= 0
        || EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()), size_t(sig.size()),
                            reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()))
               != 1) {
        check.reason = invalid;
        return check;
    }
    // Filled once the signature holds, also when a later check fails; callers must go by ok.
    check.manifest = manifest;
    // An archive correctly signed for another release is stopped here, even though its signature
    // verifies.
    if (manifest.version != offeredVersion) {
        check.reason = QStringLiteral("The update archive is signed as version %1, not as the offered version %2; "
                                      "the archive was not applied.")
                           .arg(manifest.version, offeredVersion);
        return check;
    }
    if (manifest.size != offeredSize) {
        check.reason = QStringLiteral("The update archive is signed with a size of %1 bytes, not the %2 bytes the "
                                      "server announced; the archive was not applied.")
                           .arg(manifest.size)
                           .arg(offeredSize);
        return check;
    }
    qint64 size = -1;
    QByteArray sha256;
    if (!digestFile(archivePath, size, sha256)) {
        check.reason = QStringLiteral("Unable to read the update archive.");
        return check;
    }
    if (size != manifest.size || sha256 != manifest.sha256) {
        check.reason = invalid;
        return check;
    }
    check.ok = true;
    return check;
}

bool PublishUpdate(const QString& archivePath, const QString& privateKeyPath, const QString& outputFolder,
                   const QString& version, const QString& notes, const QString& manualAddress, QString* error)
{
    const QDir out(outputFolder);
    if (!out.mkpath(QStringLiteral("."))) {
        setError(error, QStringLiteral("Unable to create ") + outputFolder);
        return false;
    }
    const QString zip = out.filePath(QStringLiteral("updates.zip"));
    // When the archive already is the target, removing the target would destroy it. Otherwise the
    // removal is needed because QFile::copy() does not overwrite.
    if (QFileInfo(archivePath).absoluteFilePath() != QFileInfo(zip).absoluteFilePath()) {
        QFile::remove(zip);
        if (!QFile::copy(archivePath, zip)) {
            setError(error, QStringLiteral("Unable to copy ") + archivePath + QStringLiteral(" to ") + zip);
            return false;
        }
    }
    if (!SignUpdateFile(zip, version, privateKeyPath, zip + QStringLiteral(".sig"), error))
        return false;
    // latest.txt comes last, so a failure before it leaves the previous version file in place. Its
    // size is read from the archive that was just signed, so it agrees with the signed size that
    // VerifyUpdateSignature() compares.
    QSaveFile latest(out.filePath(QStringLiteral("latest.txt")));
    if (!latest.open(QIODevice::WriteOnly)
        || latest.write(BuildVersionFile(version, notes, QFileInfo(zip).size(), manualAddress)) < 0
        || !latest.commit()) {
        setError(error, QStringLiteral("Unable to write latest.txt in ") + outputFolder);
        return false;
    }
    return true;
}

} // namespace tv
