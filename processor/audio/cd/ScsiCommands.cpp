/*
 * Builds each command block by listing its bytes in order, with make setting length to the number
 * listed, then writing the sector address into bytes 3 to 5 for the read commands. The mode
 * parameter lists are built the same way as byte vectors.
 */
#include "audio/cd/ScsiCommands.h"

namespace kalderin::cd {

namespace {

Cdb make(std::initializer_list<uint8_t> bytes) {
    Cdb c;
    // A 6-byte list yields length 6; lists must not exceed the 16-byte array.
    for (uint8_t b : bytes) c.bytes[c.length++] = b;
    return c;
}

// Sector addresses take bytes 3 to 5, most significant first; byte 2 stays 0.
void putAddress(Cdb& c, uint32_t sector) {
    // Only 24 bits are written: sector 0x012345 gives bytes 01 23 45.
    c.bytes[3] = static_cast<uint8_t>(sector >> 16);
    c.bytes[4] = static_cast<uint8_t>(sector >> 8);
    c.bytes[5] = static_cast<uint8_t>(sector);
}

}  // namespace

Cdb inquiryCommand(uint8_t allocationLength) { return make({0x12, 0, 0, 0, allocationLength, 0}); }

Cdb readTocCommand(bool msf) {
    // 804 is 0x0324, so bytes 7 and 8 are 0x03 and 0x24; byte 1 value 0x02 asks for
    // minute-second-frame addresses.
    return make({0x43, static_cast<uint8_t>(msf ? 0x02 : 0x00), 0, 0, 0, 0, 0, static_cast<uint8_t>(kTocBytes >> 8),
                 static_cast<uint8_t>(kTocBytes & 0xFF), 0});
}

Cdb readCdCommand(uint32_t sector, uint8_t count, uint8_t transferFlags) {
    Cdb c = make({0xBE, 0, 0, 0, 0, 0, 0, 0, count, transferFlags, 0, 0});
    putAddress(c, sector);
    return c;
}

Cdb read10Command(uint8_t lun, uint32_t sector, uint8_t count) {
    // Example: LUN 1 puts 0x20 in byte 1.
    Cdb c = make({0x28, static_cast<uint8_t>(lun << 5), 0, 0, 0, 0, 0, 0, count, 0});
    putAddress(c, sector);
    return c;
}

Cdb vendorReadD8Command(uint32_t sector, uint8_t count) {
    Cdb c = make({0xD8, 0, 0, 0, 0, 0, 0, 0, 0, count, 0, 0});
    putAddress(c, sector);
    return c;
}

Cdb vendorReadD4Command(uint32_t sector, uint8_t count) {
    Cdb c = make({0xD4, 0, 0, 0, 0, 0, 0, 0, count, 0});
    putAddress(c, sector);
    return c;
}

Cdb modeSelectCommand(uint8_t byte1, uint8_t parameterLength) { return make({0x15, byte1, 0, 0, parameterLength, 0}); }

Cdb pauseCommand() { return make({0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }

std::vector<uint8_t> blockDescriptorList(uint8_t density, uint32_t blockLength) {
    // A block length of 2352 (0x000930) fills bytes 9 to 11 with 00 09 30.
    return {0,       0, 0, 8,  // mode header: block descriptor length 8
            density, 0, 0, 0,  // density code, number of blocks 0
            0,       static_cast<uint8_t>(blockLength >> 16), static_cast<uint8_t>(blockLength >> 8),
            static_cast<uint8_t>(blockLength)};
}

std::vector<uint8_t> blockDescriptorListWithPage(uint8_t density, uint32_t blockLength,
                                                 const std::array<uint8_t, 8>& page) {
    std::vector<uint8_t> list = blockDescriptorList(density, blockLength);
    // An 8-byte page makes 20 bytes, the parameter length modeSelect then sends.
    list.insert(list.end(), page.begin(), page.end());
    return list;
}

}  // namespace kalderin::cd
