#include "PageFile.h"

#include "base/EDodedizError.h"
#include "platform/FileAccess.h"
#include "platform/TSafeFile.h"

namespace dodediz::encrypt {

void WritePageFile(const std::string& fileName, const std::function<void(const TPagePieceWriter&)>& produce)
{
    // The pieces are gathered and written a block at a time: a page is one
    // write, and the page around a huge value is still never held whole.
    constexpr std::size_t Block = std::size_t { 64 } * 1024;
    try {
        TSafeFile file(fileName, { TLinkRule::Refuse, false });
        file.Open();
        std::string pending;
        produce([&file, &pending](std::string_view piece) {
            if (pending.size() + piece.size() > Block) {
                file.Write(pending);
                pending.clear();
            }
            if (piece.size() >= Block)
                file.Write(piece);
            else
                pending.append(piece);
        });
        file.Write(pending);
        file.Commit();
    } catch (const EFileError& error) {
        const char* what = error.GetStage() == TFileStage::Create ? "Unable to create file" : "Unable to write file";
        throw EDodedizError(std::string(what) + " \"" + fileName + "\": " + error.Reason());
    }
}

void WritePageFile(const std::string& fileName, std::string_view bytes)
{
    WritePageFile(fileName, [bytes](const TPagePieceWriter& write) { write(bytes); });
}

std::optional<std::string> InputFileAtPage(const std::string& page, const std::vector<std::string>& inputs)
{
    const auto link = IdentityOfFile(page, TLinkRule::Refuse);
    if (!link)
        return std::nullopt; // nothing at all has the page's name
    const auto target = IdentityOfFile(page, TLinkRule::Follow);
    for (const auto& input : inputs) {
        const auto identity = IdentityOfFile(input, TLinkRule::Follow);
        if (identity && (identity == target || identity == link))
            return input;
    }
    return std::nullopt;
}

void RemoveOldPage(const std::string& page, const std::vector<std::string>& inputs) noexcept
{
    try {
        if (!StampOfFile(page, TLinkRule::Refuse) || InputFileAtPage(page, inputs))
            return;
        // The same checks that writing the page makes; the probe leaves
        // nothing behind.
        TSafeFile probe(page, { TLinkRule::Refuse, false });
        probe.Open();
        probe.Discard();
        RemoveRegularFile(page);
    } catch (...) {
        // Not a page this run could have written: it stays.
    }
}

} // namespace dodediz::encrypt
