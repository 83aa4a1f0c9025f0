/*
 * Feeds one archive entry to expat piece by piece and turns expat's C callbacks into the virtual
 * OnStart, OnEnd and OnText calls. Resume drives the parse: it fills expat's buffer from FStream,
 * parses it, and returns when a handler has paused or the entry is used up. The callbacks run
 * through Guarded, which parks an exception in FError, since it must not unwind through expat's C
 * frames; Resume throws it afterwards. FSuspended, FLastPiece and FEnded carry the state from one
 * Resume to the next.
 */
#include "job/TXmlStream.h"

// The declarations of expat's limits on entity expansion stand behind the
// macro of the DTD support that Debian's expat is built with.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <cstring>

namespace dodediz {

namespace {

// What expat is handed at a time.
constexpr int PieceBytes = 64 * 1024;

} // namespace

TXmlStream::TXmlStream(TZipArchive& archive, const std::string& entry, std::uint64_t maxBytes)
    : FName(archive.Name())
    , FStream(archive, entry, maxBytes)
    , FParser(XML_ParserCreate(nullptr))
{
    if (!FParser)
        throw std::bad_alloc();
    XML_SetUserData(FParser, this);
    XML_SetElementHandler(FParser, &TXmlStream::StartHandler, &TXmlStream::EndHandler);
    XML_SetCharacterDataHandler(FParser, &TXmlStream::TextHandler);
    XML_SetStartDoctypeDeclHandler(FParser, &TXmlStream::DoctypeHandler);
    XML_SetParamEntityParsing(FParser, XML_PARAM_ENTITY_PARSING_NEVER);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
    // Never reached while a document type is refused; kept on, and tight,
    // should that ever change.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(FParser, 10.0F);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(FParser, std::uint64_t { 1024 } * 1024);
#endif
}

TXmlStream::~TXmlStream()
{
    XML_ParserFree(FParser);
}

bool TXmlStream::Resume()
{
    for (;;) {
        XML_Status status = XML_STATUS_OK;
        // A suspended parser still holds the unparsed rest of its piece, so that must be finished
        // before a new buffer is asked for. FLastPiece keeps the value of that piece, so the end
        // test below holds after a pause too.
        if (FSuspended) {
            FSuspended = false;
            status = XML_ResumeParser(FParser);
        } else if (FEnded) {
            return false;
        } else {
            void* buffer = XML_GetBuffer(FParser, PieceBytes);
            if (!buffer)
                throw std::bad_alloc();
            const std::size_t read = FStream.Read(static_cast<char*>(buffer), PieceBytes);
            // The end shows only as a read of 0 bytes. Expat is then given an empty final piece,
            // which is what makes it report a part that breaks off inside an element.
            FLastPiece = read == 0;
            status = XML_ParseBuffer(FParser, static_cast<int>(read), FLastPiece ? XML_TRUE : XML_FALSE);
        }
        if (status == XML_STATUS_ERROR) {
            // A handler's exception also reaches this point as a parser error, so FError is looked
            // at first; otherwise its message would be lost behind expat's own "parsing aborted".
            if (FError)
                std::rethrow_exception(FError);
            throw Damaged(XML_ErrorString(XML_GetErrorCode(FParser)));
        }
        if (status == XML_STATUS_SUSPENDED) {
            FSuspended = true;
            return true;
        }
        if (FLastPiece) {
            FEnded = true;
            return false;
        }
    }
}

void TXmlStream::ParseAll()
{
    while (Resume()) { }
}

void TXmlStream::Pause()
{
    // XML_TRUE makes the stop resumable. Expat may still deliver a callback after it: when the
    // start handler of an empty element pauses, the element's end handler runs before Resume
    // returns.
    XML_StopParser(FParser, XML_TRUE);
}

EDodedizError TXmlStream::Damaged(const std::string& detail) const
{
    return FName.Damaged(
        FStream.Entry() + ", line " + std::to_string(XML_GetCurrentLineNumber(FParser)) + ": " + detail);
}

std::string_view TXmlStream::LocalName(const char* name)
{
    // "x:row" gives "row". The view points into expat's memory, so a handler must copy a name it
    // wants to keep.
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

const char* TXmlStream::Attribute(const char** attributes, std::string_view local, std::string_view prefix)
{
    const char* any = nullptr;
    // Expat ends the list with a null name and puts each value right after its name, hence the
    // step of 2.
    for (const char** at = attributes; at[0]; at += 2) {
        const std::string_view name = at[0];
        if (!name.ends_with(local))
            continue;
        const std::string_view before = name.substr(0, name.size() - local.size());
        // The part before the local name must be empty or end in a colon, so "datavalue" does not
        // pass for "value". With the prefix "office", "office:value" leaves "office:", 7
        // characters for a prefix of 6, and is returned at once; the first other match is kept as
        // the fallback.
        if (before.empty() || before.back() == ':') {
            if (prefix.empty() || (before.size() == prefix.size() + 1 && before.starts_with(prefix)))
                return at[1];
            if (!any)
                any = at[1];
        }
    }
    return any;
}

template<class F> void TXmlStream::Guarded(void* self, F&& handler)
{
    auto* stream = static_cast<TXmlStream*>(self);
    // Callbacks that still arrive after a failure are dropped, so the first error is the one kept.
    if (stream->FError)
        return;
    try {
        handler(*stream);
    } catch (...) {
        stream->FError = std::current_exception();
        XML_StopParser(stream->FParser, XML_FALSE);
    }
}

void TXmlStream::StartHandler(void* self, const char* name, const char** attributes)
{
    Guarded(self, [name, attributes](TXmlStream& stream) {
        if (++stream.FDepth > MaxDepth)
            throw stream.Damaged("its elements nest deeper than " + std::to_string(MaxDepth));
        stream.OnStart(LocalName(name), attributes);
    });
}

void TXmlStream::EndHandler(void* self, const char* name)
{
    Guarded(self, [name](TXmlStream& stream) {
        --stream.FDepth;
        stream.OnEnd(LocalName(name));
    });
}

void TXmlStream::TextHandler(void* self, const char* text, int length)
{
    Guarded(self, [text, length](TXmlStream& stream) {
        // Expat may split one run of text over several calls, at a piece's end for example, so
        // OnText has to append.
        stream.OnText(std::string_view(text, static_cast<std::size_t>(length)));
    });
}

void TXmlStream::DoctypeHandler(void* self, const char*, const char*, const char*, int)
{
    Guarded(self,
        [](TXmlStream& stream) -> void { throw stream.Damaged("it declares a document type, which no workbook has"); });
}

} // namespace dodediz
