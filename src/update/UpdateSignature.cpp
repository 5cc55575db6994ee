#include "update/UpdateSignature.h"

#include "base/ProgramFolder.h"
#include "update/VersionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

Pkey readKey(const QString& path, bool isPrivate)
{
    QByteArray pem;
    if (!readAll(path, pem))
        return nullptr;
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

bool writeBio(const QString& path, BIO* bio, bool ownerOnly)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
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

bool SignUpdateFile(const QString& filePath, const QString& privateKeyPath, const QString& signaturePath,
                    QString* error)
{
    Pkey key = readKey(privateKeyPath, true);
    if (!key) {
        setError(error, QStringLiteral("Unable to read the Ed25519 private key ") + privateKeyPath);
        return false;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Unable to read ") + filePath);
        return false;
    }
    const qint64 size = file.size();
    const uchar* data = size > 0 ? file.map(0, size) : reinterpret_cast<const uchar*>("");
    if (!data) {
        setError(error, QStringLiteral("Unable to read ") + filePath);
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned char sig[SignatureBytes];
    size_t sigLen = sizeof sig;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) <= 0
        || EVP_DigestSign(ctx.get(), sig, &sigLen, data, size_t(size)) <= 0) {
        setError(error, QStringLiteral("Unable to sign ") + filePath);
        return false;
    }
    QSaveFile out(signaturePath);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(reinterpret_cast<const char*>(sig), qint64(sigLen)) != qint64(sigLen) || !out.commit()) {
        setError(error, QStringLiteral("Unable to write ") + signaturePath);
        return false;
    }
    return true;
}

SignatureCheck VerifyUpdateSignature(const QString& filePath, const QString& signaturePath,
                                     const QString& publicKeyPath)
{
    SignatureCheck check;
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
    QByteArray sig;
    if (!QFileInfo(signaturePath).isFile() || !readAll(signaturePath, sig)) {
        check.reason = QStringLiteral("The update archive is not signed (no ") + QFileInfo(signaturePath).fileName()
                       + QStringLiteral(").");
        return check;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        check.reason = QStringLiteral("Unable to read the update archive.");
        return check;
    }
    const qint64 size = file.size();
    const uchar* data = size > 0 ? file.map(0, size) : reinterpret_cast<const uchar*>("");
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!data || !ctx || sig.size() != SignatureBytes
        || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) <= 0
        || EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()), size_t(sig.size()),
                            data, size_t(size))
               != 1) {
        check.reason = QStringLiteral("The signature of the update archive is not valid; the archive was not applied.");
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
    if (QFileInfo(archivePath).absoluteFilePath() != QFileInfo(zip).absoluteFilePath()) {
        QFile::remove(zip);
        if (!QFile::copy(archivePath, zip)) {
            setError(error, QStringLiteral("Unable to copy ") + archivePath + QStringLiteral(" to ") + zip);
            return false;
        }
    }
    if (!SignUpdateFile(zip, privateKeyPath, zip + QStringLiteral(".sig"), error))
        return false;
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
