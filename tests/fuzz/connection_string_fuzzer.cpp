// Connection strings: parsing and formatting agree, what a string names
// survives formatting it again, and the masked form never shows a password.
#include "db/ConnectionString.h"

#include "FuzzSupport.h"

using namespace tv;
using tv::fuzz::require;

namespace {

bool isPasswordKey(const QString& key)
{
    return key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0
           || key.compare(QLatin1String("Pwd"), Qt::CaseInsensitive) == 0;
}

// The text after every "password=" / "pwd=" (blanks allowed around the key
// and the '=') is the mask.
bool everyPasswordHidden(const QString& masked)
{
    // The search works on plain text, so it also covers strings too broken to split into items.
    // For "Pwd =*****" the key is found at 0, eq starts at 3 and steps over the blank to 4, and
    // the five characters from 5 are the mask.
    for (const QLatin1String key : {QLatin1String("password"), QLatin1String("pwd")}) {
        for (qsizetype at = masked.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
             at = masked.indexOf(key, at + 1, Qt::CaseInsensitive)) {
            qsizetype eq = at + key.size();
            while (eq < masked.size() && masked.at(eq).isSpace())
                ++eq;
            // The bounds test comes first because at() needs a valid index. A hit with no '='
            // after it is just the word inside other text and proves nothing, so the search moves
            // on.
            if (eq >= masked.size() || masked.at(eq) != QLatin1Char('='))
                continue;
            if (masked.mid(eq + 1, 5) != QLatin1String("*****"))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto items = ParseConnectionString(text);
    const QString masked = MaskConnectionString(text);

    if (items) {
        // A failed second parse gives an empty result, which differs from the filled items, so it
        // fails this check too.
        require(ParseConnectionString(FormatConnectionString(*items)) == items, "format and parse agree", text);
        const auto maskedItems = ParseConnectionString(masked);
        require(maskedItems.has_value(), "the masked form of a valid string is valid", masked);
        // The sizes are compared before the loop because it reads both lists with the same index.
        require(maskedItems->size() == items->size(), "masking keeps every item", masked);
        for (qsizetype i = 0; i < items->size(); ++i) {
            const auto& [key, value] = items->at(i);
            require(maskedItems->at(i).first == key, "masking keeps the keys", masked);
            if (isPasswordKey(key))
                require(maskedItems->at(i).second == QLatin1String("*****"), "a password is masked", masked);
            else
                require(maskedItems->at(i).second == value, "masking keeps other values", masked);
        }
    } else {
        // With no items to compare pair by pair, the masked text itself is searched.
        require(everyPasswordHidden(masked), "a password in a malformed string is masked", masked);
    }

    // Targets are compared rather than strings, since formatting may spell the same target
    // differently from the input.
    if (const auto target = ResolveConnectionString(text)) {
        const QString formatted = FormatConnectionTarget(*target);
        const auto again = ResolveConnectionString(formatted);
        require(again.has_value(), "a formatted target resolves", formatted);
        require(*again == *target, "a target survives formatting", text + QStringLiteral("\n-> ") + formatted);
    }
    return 0;
}
