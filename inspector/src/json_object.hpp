#pragma once

#include "hdrpeek/inspection.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace hdrpeek {

// The JSON object of one image, whose values the JSON and the CSV outputs both write.
nlohmann::ordered_json image_object(const OutputParts& parts, std::string_view name,
                                    const ImageReport& report);

} // namespace hdrpeek
