#pragma once
// Signed update manifests. Beside updates.zip the server publishes
// updates.zip.sig: a short text naming the version the archive is, its size
// and its SHA-256 digest, followed by an Ed25519 signature of that text. The
// updater checks it against the public key deployed in the program folder's
// System folder, refuses an archive whose signed version or size differs from
// what latest.txt offers, and unpacks only an archive matching the digest.
// docs/updates.md describes the format.

#include <QByteArray>
#include <QString>

namespace tv {

// Larger signature files are refused; the real one is five short lines.
constexpr qint64 MaxSignatureFileBytes = 4096;

// What a signature vouches for.
struct UpdateManifest {
    QString version;
    qint64 size = -1;
    QByteArray sha256; // 32 bytes
};

struct SignatureCheck {
    bool ok = false;
    QString reason;          // why the archive is refused
    UpdateManifest manifest; // filled once the signature verifies
};

// System/update-public.pem of the given program folder.
QString UpdatePublicKeyPath(const QString& programFolder);

// Writes a new key pair as PEM files (the private key readable by its owner only).
bool GenerateUpdateKeyPair(const QString& privateKeyPath, const QString& publicKeyPath, QString* error = nullptr);
// Writes the signature file of an archive published as the given version.
bool SignUpdateFile(const QString& archivePath, const QString& version, const QString& privateKeyPath,
                    const QString& signaturePath, QString* error = nullptr);
// Verifies the signature file with the key, then that it names the offered
// version and size, then that the archive is the one it describes.
SignatureCheck VerifyUpdateSignature(const QString& archivePath, const QString& signaturePath,
                                     const QString& publicKeyPath, const QString& offeredVersion, qint64 offeredSize);

// Makes the files an update server publishes into outputFolder: a copy of the
// archive as updates.zip, its signature file updates.zip.sig and latest.txt.
bool PublishUpdate(const QString& archivePath, const QString& privateKeyPath, const QString& outputFolder,
                   const QString& version, const QString& notes, const QString& manualAddress,
                   QString* error = nullptr);

} // namespace tv
