#pragma once
// Reading a file the user names on Windows: only a disk file that is no
// directory, checked on the opened handle, and read to at most the bound.

#include "platform/file_reader.h"

namespace cvk {

class WinFileReader final : public IFileReader {
public:
    FileRead read(const std::string& path, std::size_t maxBytes) override;
};

}  // namespace cvk
