/*
 * Reads a whole file into memory, refusing anything that is not a regular disk file or that is
 * larger than a byte bound. The opened handle's type and attributes decide whether the file is
 * regular, and the size they report is checked against the bound first. The content is then read
 * in 16 KiB chunks with the bound checked again, because the file can change after the size check.
 * Each failure carries a status and, where Windows gave an error code, that code's text.
 */
#include "platform/windows/win_file_reader.h"

#include <windows.h>

#include <algorithm>
#include <exception>

#include "platform/windows/utf.h"

namespace cvk {

namespace {

// Builds a failed result; a code of 0 means no Windows error applies, so reason stays unset.
FileRead failed(FileReadStatus status, DWORD code = 0)
{
    FileRead r;
    r.status = status;
    if (code != 0)
        r.reason = win::errorText(code);
    return r;
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle()
    {
        if (h_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

}  // namespace

FileRead WinFileReader::read(const std::string& path, std::size_t maxBytes)
{
    // A pipe or a device opens without waiting; the type of the opened
    // handle then tells it from a disk file.
    const Handle file(::CreateFileW(win::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return failed(FileReadStatus::Failed, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return failed(FileReadStatus::NotRegular);
    // The size is split into two 32-bit halves: high 1 and low 16 give 4294967312 bytes.
    const unsigned long long size =
        static_cast<unsigned long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    if (size > maxBytes)
        return failed(FileReadStatus::TooLarge);
    FileRead r;
    r.status = FileReadStatus::Ok;
    try {
        r.bytes.reserve(static_cast<std::size_t>(size));
        char chunk[16384];
        // One byte past the bound tells a file that grew while it was read.
        while (r.bytes.size() <= maxBytes) {
            // With maxBytes 20000 and 16384 bytes already read, want is min(16384, 20001 - 16384)
            // = 3617, so no more than maxBytes + 1 bytes are ever held.
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(sizeof chunk, maxBytes + 1 - r.bytes.size()));
            DWORD got = 0;
            if (!::ReadFile(file.get(), chunk, want, &got, nullptr))
                return failed(FileReadStatus::Failed, ::GetLastError());
            if (got == 0)
                break;
            r.bytes.append(chunk, got);
        }
    } catch (const std::exception&) {
        return failed(FileReadStatus::Failed, ERROR_NOT_ENOUGH_MEMORY);
    }
    // Reached only when the file grew past the bound after its size was checked.
    if (r.bytes.size() > maxBytes)
        return failed(FileReadStatus::TooLarge);
    return r;
}

}  // namespace cvk
