// Enciphered list files: any file gives lines, a message or a CipherError,
// and the lines written come back.
#include "crypto/StoredTextCipher.h"

#include "FuzzSupport.h"

#include <QStringList>

using namespace tv;
using tv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const QString key = BuildStoredTextKey(BuiltInKeySource());
    static tv::fuzz::ScratchFile file(QStringLiteral("list.dat"));
    tv::fuzz::Input input(data, size);
    // The byte 0xFF never occurs in valid UTF-8, so it can part the raw file bytes from the lines
    // without cutting into their text. An input lacking it goes wholly into the raw file; rest()
    // is then empty, splits into one empty line, and the run ends before the round trip.
    const QByteArray raw = input.until('\xFF');

    QStringList lines;
    try {
        const ListFileResult result = DecipherListFile(file.write(raw), key, lines);
        require(result.ok || !result.message.isEmpty(), "a list file that is not read says why");
    } catch (const CipherError&) {
    }

    // Lines without the ';' the file joins them with.
    QStringList written;
    for (const QByteArray& line : input.rest().split('\n'))
        written << QString::fromUtf8(line);
    if (written.isEmpty() || written == QStringList{QString()})
        return 0;
    QStringList read;
    try {
        const ListFileResult result = DecipherListFile(file.write(EncipherListFile(written, key)), key, read);
        // Arbitrary bytes may raise CipherError above, but here the file comes from
        // EncipherListFile, so a refusal or an exception fails the run.
        require(result.ok, "a written list file is read", result.message);
    } catch (const CipherError& e) {
        require(false, "a written list file deciphers", e.message());
    }
    require(read == written, "list file round trip", written.join(QLatin1Char('|')));
    return 0;
}
