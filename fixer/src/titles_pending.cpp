#include "romfix/titles.hpp"

namespace romfix {

// Stands in for the DAT and database readers until the library has them.
struct TitleBooks::Books {};

TitleBooks::TitleBooks() = default;

TitleBooks::~TitleBooks() = default;

bool TitleBooks::load_dat(const char* /*path*/, std::string& message) {
    message = "-n is not available in this build";
    return false;
}

bool TitleBooks::load_rdb(const char* /*path*/, std::string& message) {
    message = "-n is not available in this build";
    return false;
}

TitleBooks::Result TitleBooks::find(ImageSource& /*source*/, const NewImage& /*image*/,
                                    const hdrpeek::SettingsKey& /*key*/, std::string& /*title*/) {
    return Result::None;
}

} // namespace romfix
