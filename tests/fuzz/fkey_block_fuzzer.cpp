// The function-key data block read back from a terminal or a .BIN file: any
// 4096 bytes decode or are refused, and what decodes encodes to a block that
// decodes to the same menu.
#include "FkeyBlock.h"
#include "FuzzSupport.h"

using namespace tv;
using tv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Short inputs are taken as the start of a block otherwise cleared.
    QByteArray block = FkeyBlock::clearBlock();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    if (input.size() >= fkey::BlockSize)
        block = input;
    else
        block.replace(0, input.size(), input);

    FkeyMenu menu;
    QString error;
    if (!FkeyBlock::decode(block, &menu, &error)) {
        require(!error.isEmpty(), "a block that does not decode says why");
        return 0;
    }
    const QByteArray again = FkeyBlock::encode(menu, &error);
    require(!again.isEmpty(), "a decoded menu encodes", error);
    FkeyMenu back;
    require(FkeyBlock::decode(again, &back, &error) && back == menu, "block round trip", error);
    return 0;
}
