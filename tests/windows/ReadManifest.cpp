// dodediz-manifest PROGRAM.exe: prints the program's application manifest
// (resource 1 of type RT_MANIFEST) as the file carries it, once Windows has
// read it as the program's activation context, as it does when it starts
// the program. Exits 1 when there is none or Windows refuses it.
#include <cstdio>
#include <string>

#include <windows.h>

namespace {

std::wstring Wide(const char* text)
{
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(wide.size() - 1);
    return wide;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: dodediz-manifest PROGRAM.exe\n", stderr);
        return 2;
    }
    const std::wstring program = Wide(argv[1]);
    HMODULE module
        = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HRSRC resource = module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) {
        std::fprintf(stderr, "dodediz-manifest: %s carries no application manifest\n", argv[1]);
        return 1;
    }
    const std::string manifest(static_cast<const char*>(bytes), SizeofResource(module, resource));
    ACTCTXW context {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = program.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE activation = CreateActCtxW(&context);
    if (activation == INVALID_HANDLE_VALUE) {
        std::fprintf(
            stderr, "dodediz-manifest: Windows refuses the manifest of %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    ReleaseActCtx(activation);
    FreeLibrary(module);
    std::fwrite(manifest.data(), 1, manifest.size(), stdout);
    return 0;
}
