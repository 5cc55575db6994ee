// Function-key menus: any menu file parses or names the line at fault; a menu
// the block can hold encodes to a block that reads back as the same menu.
#include "FkeyBlock.h"
#include "FkeyMenuParser.h"
#include "FuzzSupport.h"

#include <algorithm>

using namespace tv;
using tv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    FkeyMenu menu;
    FkeyMenuError error;
    if (!FkeyMenuParser::parse(text, &menu, &error)) {
        require(error.line >= 0 && !error.message.isEmpty(), "a menu that does not parse says where and why");
        return 0;
    }
    QString blockError;
    const QByteArray block = FkeyBlock::encode(menu, &blockError);
    require(block.isEmpty() == !FkeyBlock::check(menu), "encode refuses exactly what check refuses", blockError);
    if (block.isEmpty())
        return 0;
    require(block.size() == fkey::BlockSize, "a block is 4096 bytes");
    FkeyMenu back;
    require(FkeyBlock::decode(block, &back, &blockError), "an encoded block decodes", blockError);
    // The block keeps the keys in F-number order, whatever the file's order.
    std::stable_sort(menu.keys.begin(), menu.keys.end(),
                     [](const FkeyKey& a, const FkeyKey& b) { return a.number < b.number; });
    require(back == menu, "menu round trip through the block");
    return 0;
}
