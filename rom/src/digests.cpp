#include "n64rom/digests.hpp"

#include <gcrypt.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

namespace n64rom {

namespace {

// libgcrypt must be told once, before any other call, that no secure memory is needed: the
// sums hold no secrets, and a process that locked memory for them would need rights it lacks.
void initialise_library() {
    static const bool initialised = [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
            throw std::runtime_error("the hash library is older than the one built against");
        }
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)initialised;
}

template <std::size_t N>
void copy_sum(gcry_md_hd_t handle, int algorithm, std::array<std::uint8_t, N>& into) {
    const unsigned char* sum = gcry_md_read(handle, algorithm);
    for (std::size_t i = 0; i < N; ++i) into[i] = sum[i];
}

} // namespace

// One handle with all three algorithms enabled, so that each block is handed over once.
struct DigestPass::State {
    gcry_md_hd_t handle = nullptr;
};

DigestPass::DigestPass() : state_(std::make_unique<State>()) {
    initialise_library();
    // A system in FIPS mode refuses MD5, and then no pass can give what the DATs list.
    if (gcry_md_open(&state_->handle, GCRY_MD_MD5, 0) != 0 ||
        gcry_md_enable(state_->handle, GCRY_MD_SHA1) != 0 ||
        gcry_md_enable(state_->handle, GCRY_MD_CRC32) != 0) {
        gcry_md_close(state_->handle);
        throw std::runtime_error("the hash library cannot compute CRC-32, MD5 and SHA-1");
    }
}

DigestPass::~DigestPass() {
    gcry_md_close(state_->handle);
}

void DigestPass::add(std::span<const std::uint8_t> console_bytes) {
    gcry_md_write(state_->handle, console_bytes.data(), console_bytes.size());
}

ImageDigests DigestPass::finish() {
    ImageDigests digests;
    // The library gives the CRC as its four bytes, most significant first.
    std::array<std::uint8_t, 4> crc{};
    copy_sum(state_->handle, GCRY_MD_CRC32, crc);
    digests.crc32 = static_cast<std::uint32_t>(crc[0]) << 24 |
                    static_cast<std::uint32_t>(crc[1]) << 16 |
                    static_cast<std::uint32_t>(crc[2]) << 8 | static_cast<std::uint32_t>(crc[3]);
    copy_sum(state_->handle, GCRY_MD_MD5, digests.md5);
    copy_sum(state_->handle, GCRY_MD_SHA1, digests.sha1);
    reset();
    return digests;
}

void DigestPass::reset() {
    gcry_md_reset(state_->handle);
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text(2 * bytes.size(), '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string crc32_hex(std::uint32_t crc) {
    std::array<char, 16> digits{};
    std::snprintf(digits.data(), digits.size(), "%08" PRIx32, crc);
    return digits.data();
}

} // namespace n64rom
