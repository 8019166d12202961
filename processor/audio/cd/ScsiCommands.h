// The command bytes the CD layer sends to drives, and the parameter lists of its
// mode selections.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kalderin::cd {

// A command block: up to 16 bytes, of which `length` are sent.
struct Cdb {
    std::array<uint8_t, 16> bytes{};
    uint8_t length = 0;
    bool operator==(const Cdb&) const = default;
};

inline constexpr uint32_t kSectorBytes = 2352;
// A table of contents: a 4-byte header and 100 track descriptors of 8 bytes.
inline constexpr uint32_t kTocBytes = 804;
// Bytes of INQUIRY data a device keeps for answering INQUIRY itself.
inline constexpr uint32_t kInquiryBytes = 36;

Cdb inquiryCommand(uint8_t allocationLength);
// READ TOC (0x43), format 0 from track 0, allocation length 804.
Cdb readTocCommand(bool msf);
// READ CD (0xBE) of audio sectors with the given transfer flags in byte 9.
Cdb readCdCommand(uint32_t sector, uint8_t count, uint8_t transferFlags);
// READ (10) (0x28), the LUN in the top three bits of byte 1.
Cdb read10Command(uint8_t lun, uint32_t sector, uint8_t count);
// Vendor CD-DA reads: 0xD8 (12 bytes, count in byte 9) and 0xD4 (10 bytes, count in byte 8).
Cdb vendorReadD8Command(uint32_t sector, uint8_t count);
Cdb vendorReadD4Command(uint32_t sector, uint8_t count);
// MODE SELECT (6) (0x15) with byte 1 and the parameter list length.
Cdb modeSelectCommand(uint8_t byte1, uint8_t parameterLength);
// PAUSE/RESUME (0x4B) asking to pause.
Cdb pauseCommand();

// Mode header (0, 0, 0, 8) and one block descriptor: 12 bytes.
std::vector<uint8_t> blockDescriptorList(uint8_t density, uint32_t blockLength);
// The same followed by an 8-byte mode page.
std::vector<uint8_t> blockDescriptorListWithPage(uint8_t density, uint32_t blockLength,
                                                 const std::array<uint8_t, 8>& page);

// The two mode pages of the eighth read method.
inline constexpr std::array<uint8_t, 8> kVendorModePage = {0x23, 6, 0, 0, 0, 0, 0, 0x80};
inline constexpr std::array<uint8_t, 8> kErrorRecoveryPage = {0x01, 6, 0x20, 7, 0, 0, 0, 0};
// Page-format bit of MODE SELECT (6) byte 1.
inline constexpr uint8_t kPageFormat = 0x10;

}  // namespace kalderin::cd
