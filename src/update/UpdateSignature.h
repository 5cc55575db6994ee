#pragma once
// Detached Ed25519 signatures of update archives: the server publishes
// updates.zip.sig beside updates.zip, the updater checks it against the public
// key deployed in the program folder's System folder before unpacking.

#include <QString>

namespace tv {

struct SignatureCheck {
    bool ok = false;
    QString reason; // why the archive is refused
};

// System/update-public.pem of the given program folder.
QString UpdatePublicKeyPath(const QString& programFolder);

// Writes a new key pair as PEM files (the private key readable by its owner only).
bool GenerateUpdateKeyPair(const QString& privateKeyPath, const QString& publicKeyPath, QString* error = nullptr);
// Writes the 64-byte signature of the file.
bool SignUpdateFile(const QString& filePath, const QString& privateKeyPath, const QString& signaturePath,
                    QString* error = nullptr);
SignatureCheck VerifyUpdateSignature(const QString& filePath, const QString& signaturePath,
                                     const QString& publicKeyPath);

// Makes the files an update server publishes into outputFolder: a copy of the
// archive as updates.zip, its signature updates.zip.sig and latest.txt.
bool PublishUpdate(const QString& archivePath, const QString& privateKeyPath, const QString& outputFolder,
                   const QString& version, const QString& notes, const QString& manualAddress,
                   QString* error = nullptr);

} // namespace tv
