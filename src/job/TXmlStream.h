#pragma once

#include "job/TZipArchive.h"

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

struct XML_ParserStruct;

namespace dodediz {

// One XML part of a workbook parsed through expat as it unpacks, a piece at
// a time, so that a part of any size costs only what its handlers keep. A
// handler can pause the parse (a row is ready) and Resume goes on from
// there. A document type declaration is refused, which no workbook part
// has: no entity is ever declared, let alone expanded or fetched. Elements
// nest at most MaxDepth deep.
class TXmlStream {
public:
    static constexpr std::size_t MaxDepth = 256;

    TXmlStream(TZipArchive& archive, const std::string& entry, std::uint64_t maxBytes);
    virtual ~TXmlStream();
    TXmlStream(const TXmlStream&) = delete;
    TXmlStream& operator=(const TXmlStream&) = delete;

    // Parses on until a handler pauses (true) or the part ends (false).
    // A part that is no well-formed XML fails with the workbook's
    // "damaged" error; a handler's error is thrown here, once expat has
    // returned.
    bool Resume();
    // Parses the whole part.
    void ParseAll();

protected:
    // Names are the element's local name (its prefix, if any, taken off);
    // attributes as expat gives them, name and value after each other.
    // Workbooks keep to the prefixes their formats name, so the parse
    // does not resolve namespaces, which would cost a third of its time.
    virtual void OnStart(std::string_view name, const char** attributes) = 0;
    virtual void OnEnd(std::string_view name) = 0;
    virtual void OnText(std::string_view text) = 0;

    // From a handler: the parse stops after it, until Resume. What a
    // handler throws stops the parse, and Resume throws it.
    void Pause();
    // The workbook's "damaged" error for this part at the parser's line.
    EDodedizError Damaged(const std::string& detail) const;

    static std::string_view LocalName(const char* name);
    // The value of the attribute of that local name, the one with that
    // prefix first ("office:value" before "calcext:value"), or nullptr.
    static const char* Attribute(const char** attributes, std::string_view local, std::string_view prefix = {});

    const TWorkbookName& Name() const { return FName; }

private:
    static void StartHandler(void* self, const char* name, const char** attributes);
    static void EndHandler(void* self, const char* name);
    static void TextHandler(void* self, const char* text, int length);
    static void DoctypeHandler(void* self, const char* name, const char* sysid, const char* pubid, int internal);
    // Runs a handler; what it throws is held until expat has returned.
    template<class F> static void Guarded(void* self, F&& handler);

    TWorkbookName FName;
    TZipArchive::TStream FStream;
    XML_ParserStruct* FParser;
    std::size_t FDepth = 0;
    bool FSuspended = false;
    bool FLastPiece = false;
    bool FEnded = false;
    std::exception_ptr FError;
};

} // namespace dodediz
