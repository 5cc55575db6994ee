// User record lines and template texts: any line reads or gives a message,
// what reads is written back the same, and template texts and bytes convert
// both ways.
#include "terminal/TemplateText.h"
#include "terminal/UserRecordLine.h"

#include "FuzzSupport.h"

using namespace tv;
using tv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    UserRecordLine record;
    QString error;
    if (ReadUserRecordLine(line, record, error)) {
        const QString written = record.toText();
        UserRecordLine again;
        require(ReadUserRecordLine(written, again, error), "a written line reads", written);
        require(again.UserID == record.UserID && again.Template == record.Template
                    && again.Authority == record.Authority && again.Reject == record.Reject
                    && again.TimeZone == record.TimeZone,
                "user record line round trip", line + QStringLiteral("\n-> ") + written);
    } else {
        require(!error.isEmpty(), "a line that does not read says why", line);
    }

    // Any 18 characters without a comma or blanks at the ends are a template
    // text the line carries unchanged, whatever they hold ("%2" included).
    const QString templateText = line.left(TemplateTextLength);
    if (templateText.size() == TemplateTextLength && !templateText.contains(QLatin1Char(','))
        && templateText.trimmed() == templateText) {
        const QString written = UserRecordLine::Format(QStringLiteral("1234"), templateText, 5, 200, 3);
        UserRecordLine read;
        require(ReadUserRecordLine(written, read, error), "a line with any template text reads", written);
        require(read.Template == templateText && read.Authority == 5 && read.Reject == 200 && read.TimeZone == 3,
                "the template text is carried unchanged", written);
    }

    uint8_t bytes[9] = {};
    if (TemplateTextToBytes(templateText, bytes, error))
        require(TemplateBytesToText(bytes) == templateText.toUpper(), "template text round trip", templateText);
    else
        require(!error.isEmpty(), "a template text that does not convert says why", templateText);
    if (size >= 9) {
        const QString text = TemplateBytesToText(data);
        uint8_t back[9] = {};
        require(TemplateTextToBytes(text, back, error) && std::equal(back, back + 9, data), "template bytes round trip",
                text);
    }
    return 0;
}
