// The result store: analysis key -> cache text file, persisted in the index file.
#pragma once

#include <map>
#include <string>

#include "result/ArchiveFile.h"

namespace kalderin {

class ResultIndex : public Archivable {
public:
    static constexpr const char* kSignature = "Kalderin";
    static constexpr uint32_t kVersion = 0;

    // Reads the index; on any error the whole map is cleared and nothing is raised.
    // Entries whose audio file or cache file is gone are dropped.
    void load(ArchiveFile& archive) override;
    void save(ArchiveFile& archive) override;

    std::map<std::string, std::string> entries;
    // Entries this process added that the file on disk may not hold yet; not persisted.
    std::map<std::string, std::string> unsaved;
};

}  // namespace kalderin
