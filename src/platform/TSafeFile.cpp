// What the file layer's safe writes do alike on every system: the
// system's own steps are in posix/TSafeFile.cpp and windows/TSafeFile.cpp.
#include "platform/TSafeFile.h"

#include "base/SystemErrorText.h"

namespace dodediz {

TSafeFile::TSafeFile(std::string fileName, TWriteOptions options)
    : FFileName(std::move(fileName))
    , FOptions(options)
{
}

TSafeFile::~TSafeFile()
{
    Discard();
}

void TSafeFile::Fail(TFileStage stage, int systemError, const char* reason, const std::string& keptAs)
{
    Discard();
    throw EFileError(
        stage, FFileName, systemError, reason ? std::string(reason) : SystemErrorText(systemError), keptAs);
}

void WriteFileAtomically(const std::string& fileName, std::string_view bytes, TWriteOptions options)
{
    TSafeFile file(fileName, options);
    file.Open();
    file.Write(bytes);
    file.Commit();
}

} // namespace dodediz
